#pragma once

#include "localbackup/kbackupfilerecord.h"

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

class QKeyEvent;
class QListWidget;
class SavrixCombobox;
class SavrixLineEdit;
class SavrixPictureBoxEx;
class KBackupListItemWidget;
class SuggestionDelegate;

// The search box of the local backup page: a line edit with a hint, a search picture and
// a drop-down list of document suggestions filtered as the user types.
// Thousands of suggestions stay cheap: they are kept as data, the list holds plain rows,
// and only the rows in sight (and a page around them) get a row widget, taken from the
// ones that went out of use.
class SavrixComboboxEx : public QWidget
{
    Q_OBJECT
public:
    SavrixComboboxEx(QWidget* parent, const QImage& searchImage, const QImage& clearImage);
    ~SavrixComboboxEx() override;

    // Adds a suggestion from a KBackupListItemWidget, which the box takes over and reuses
    // as a row widget; any other widget is no suggestion and is deleted.
    void addItem(QWidget* itemWidget);
    // Adds a suggestion without making a widget for it.
    void addItem(const QString& text, const QImage& image, int category);
    void clearItems();
    // Shows the suggestions whose text contains text, case ignored (all when empty).
    void filterItems(const QString& text);
    // asHint: the text becomes the hint that counts as empty.
    void setText(const QString& text, bool asHint);
    QString text() const;
    // The box shows its hint or nothing: there is no text to search.
    bool showsHint() const;

    // The suggestion list and the line edit, for owners and tests.
    QListWidget* suggestionList() const { return list; }
    SavrixLineEdit* editor() const { return lineEdit; }
    bool isPopupShown() const;
    // Picks the suggestion shown by row, as a click on it does.
    void pickSuggestion(const QWidget* row);
    int suggestionCount() const { return items.size(); }
    QString suggestionText(int index) const;
    // The suggestion that row of the list shows; empty beyond the rows shown.
    QString shownText(int row) const;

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
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Suggestion
    {
        QString text;
        QString folded; // text.toCaseFolded(), for a case-blind test without folding per keystroke
        QImage image;
        int category = 0;
    };
    friend class SuggestionDelegate;

    int rowHeight() const;
    void updateTextLook();
    void fillList(const QVector<int>& rows);
    void makeRowsInSight();
    void recycleRow(KBackupListItemWidget* row);
    void onPopupShownChanged(bool shown);
    bool isOwnClick(const QWidget* receiver, const QPoint& globalPos) const;
    // Down from the box: the focus goes to the first suggestion (opening them if needed);
    // Up from the first one brings it back.
    void enterSuggestions();
    void leaveSuggestions();
    // Down, Up and Return between the box and its suggestions; true when taken.
    bool handleSuggestionKey(QObject* watched, QKeyEvent* e);

    SuggestionDelegate* delegate = nullptr;
    SavrixCombobox* combo = nullptr;
    QListWidget* list = nullptr;
    QImage searchImage;
    QImage clearImage;
    SavrixPictureBoxEx* searchButton = nullptr;
    SavrixLineEdit* lineEdit = nullptr;
    QVector<Suggestion> items;
    // Positions in items of the list's rows, row by row.
    QVector<int> shownRows;
    // The list no longer matches items (suggestions changed since the last filter).
    bool listStale = false;
    bool refilterQueued = false;
    // Row widgets out of use, hidden in the list's viewport.
    QVector<KBackupListItemWidget*> spareRows;
    // A press outside closed the popup: its release and double click go nowhere either.
    bool swallowClick = false;
    // The focus went down into the suggestions and comes back to the box when they close.
    bool focusInSuggestions = false;
};
