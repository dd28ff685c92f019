#pragma once

#include "localbackup/kbackupfilerecord.h"

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

class QListWidget;
class SavrixCombobox;
class SavrixLineEdit;
class SavrixPictureBoxEx;
class KBackupListItemWidget;

// The search box of the local backup page: a line edit with a hint, a search picture and
// a drop-down list of document suggestions filtered as the user types.
class SavrixComboboxEx : public QWidget
{
    Q_OBJECT
public:
    SavrixComboboxEx(QWidget* parent, const QImage& searchImage, const QImage& clearImage);

    // Adds a suggestion row; a hidden copy is kept as the source for filtering.
    void addItem(QWidget* itemWidget);
    void clearItems();
    // Shows the suggestions whose text contains text, case ignored (all when empty).
    void filterItems(const QString& text);
    // asHint: the text becomes the hint that counts as empty.
    void setText(const QString& text, bool asHint);
    QString text() const;

    // The suggestion list and the line edit, for owners and tests.
    QListWidget* suggestionList() const { return list; }
    SavrixLineEdit* editor() const { return lineEdit; }
    bool isPopupShown() const;
    // Picks the suggestion shown by row, as a click on it does.
    void pickSuggestion(const QWidget* row);

Q_SIGNALS:
    void searchFiles(QString text, FileInfoCategory category);

public Q_SLOTS:
    void onSearchBtnClicked();
    void onActivated(int index);
    void onLineEditMouseRelease();
    void onLineEditingFinished();
    void onTextEdited(QString text);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void appendRow(KBackupListItemWidget* source);

    SavrixCombobox* combo = nullptr;
    QListWidget* list = nullptr;
    QImage searchImage;
    QImage clearImage;
    SavrixPictureBoxEx* searchButton = nullptr;
    SavrixLineEdit* lineEdit = nullptr;
    QVector<KBackupListItemWidget*> items;
};
