#pragma once

#include "localbackup/kbackupfilerecord.h"

#include <QVector>
#include <QWidget>

class QLabel;
class QStackedWidget;
class KBackupFileEmptyWidget;
class KBackupFileInfoWidget;
class SavrixButton;
class SavrixComboboxEx;
class SavrixTipWidget;

// The window's local backups page: search box, category buttons, the backup list or its
// empty state, and the tip bar about the retention period.
class KLocalBackupPage : public QWidget
{
    Q_OBJECT
public:
    explicit KLocalBackupPage(QWidget* parent = nullptr);

    bool isBuilt() const { return built; }
    int shownRetentionDays() const { return shownDays; }
    SavrixComboboxEx* searchWidget() const { return searchBox; }
    // The category buttons in the order doc, slide, sheet, PDF, all.
    QVector<SavrixButton*> categoryButtons() const;
    SavrixTipWidget* tipBar() const { return tipWidget; }
    QStackedWidget* content() const { return contentStack; }
    KBackupFileInfoWidget* fileList() const { return listWidget; }
    KBackupFileEmptyWidget* emptyState() const { return emptyWidget; }

Q_SIGNALS:
    void mouseButtonPress();
    void openSetup();
    void updateUserInfo();
    void filterBackupFiles(QVector<KBakcupFileInfoStorage>& entries);

public Q_SLOTS:
    void onChangeSaveCycle();
    void onTitleMousePress();
    void onSearchBackupFile(const QString& text, FileInfoCategory category);
    void onButtonClicked();
    void onUpdateUserInfo();
    void onTipClose();
    void onOpenSettingPage();
    void onUpdateContentWidget();
    void onBackupFilesReloaded();

protected:
    void showEvent(QShowEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void build();
    void updateSearchItems();
    void refreshForRetention();
    void showEntries(QVector<KBakcupFileInfoStorage>& entries);
    void showMoveNotice();
    void setNotice(QLabel* notice, const QString& text);
    void unselectCategoryButtons();
    // The button of a category; null for a category without one.
    SavrixButton* categoryButton(FileInfoCategory category) const;
    QVector<KBakcupFileInfoStorage> searchEntries(const QString& text, FileInfoCategory category) const;
    QVector<KBakcupFileInfoStorage> recentEntries(FileInfoCategory category) const;

    bool built = false;
    SavrixComboboxEx* searchBox = nullptr;
    SavrixButton* docButton = nullptr;
    SavrixButton* slideButton = nullptr;
    SavrixButton* sheetButton = nullptr;
    SavrixButton* pdfButton = nullptr;
    SavrixButton* allButton = nullptr;
    SavrixTipWidget* tipWidget = nullptr;
    QStackedWidget* contentStack = nullptr;
    int shownDays = 0;
    KBackupFileEmptyWidget* emptyWidget = nullptr;
    QLabel* moveNotice = nullptr;
    QLabel* movePendingNotice = nullptr;
    QLabel* keptNotice = nullptr;
    // The move run whose kept backups this page tells of.
    QString keptToldRun;
    KBackupFileInfoWidget* listWidget = nullptr;
    // The search the list shows, if it shows one rather than a category: rebuilds of the
    // content (a deletion, a rescan) keep showing what the box says.
    bool searching = false;
    QString searchText;
    FileInfoCategory searchCategory = CategoryAll;
};
