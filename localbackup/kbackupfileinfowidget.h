#pragma once

#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackuptreeitemwidget.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QKeyEvent;
class QKeySequence;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;
class KBackupPreviewPresenter;
class KFloatTips;
class KLocalBackupHeaderWidget;
class KRemoveBkFilesWorker;
class SavrixLinkEx;

// The backup list of the local page: one row per document and day with its backup files
// below, a footer link, the header above; deletes the checked documents on a worker thread.
// Row widgets exist only for rows that are in sight or near it: a tree item widget costs
// far more than the item itself, and thousands of them make every move and paint slow.
class KBackupFileInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KBackupFileInfoWidget(QWidget* parent = nullptr);
    ~KBackupFileInfoWidget() override;

    void rebuildTree(const QVector<KBakcupFileInfoStorage>& entries);
    void updateSelection(KBackupTreeItemWidget* row);
    void startRemoval(QList<KBackupFileRecord> records);

    // Document rows: the tree's top-level items without the footer; 0 without a tree.
    int documentRowCount() const;
    // The row's widget, or null while the row has not come near the visible part.
    KBackupTreeItemWidget* documentRow(int index) const;
    // The checked document rows' items, in the order they were checked.
    QList<QTreeWidgetItem*> selection() const;
    KLocalBackupHeaderWidget* headerWidget() const { return header; }
    QTreeWidget* treeWidget() const { return tree; }
    // The footer's link; null while the footer row is far from sight.
    SavrixLinkEx* footer() const { return footerLink; }
    KFloatTips* floatingTips() const { return floatTips; }
    bool isRemoving() const;
    KBackupFileInfoManager::FileInfoSortType currentSortType() const { return sortType; }
    // What a screen reader reads in a cell of the tree: name, size or time of a row.
    QString cellText(const QTreeWidgetItem* item, int column) const;
    // Where an item of the tree stands among its siblings, at once for the list's own items
    // (a linear search per row makes a screen reader's walk of the list quadratic).
    static int rowPosition(const QTreeWidgetItem* item);
    bool isAscending() const { return ascending; }
    // The backup file a row of the tree stands for; null for document rows and the footer.
    const KBackupFileRecord* fileRecordOf(const QTreeWidgetItem* item) const;
    // What the preview card says of a file row; empty for other rows.
    QString previewText(const QTreeWidgetItem* item) const;
    // The preview card and the damage check of the listed backups; null until built.
    KBackupPreviewPresenter* previewPresenter() const { return previews; }

    // What a row of the tree offers a screen reader, and doing it as its buttons do: a
    // document opens all, deletes, expands and ticks, a file opens, the footer presses.
    bool isDocumentItem(const QTreeWidgetItem* item) const;
    bool isItemTicked(const QTreeWidgetItem* item) const;
    QStringList itemActions(const QTreeWidgetItem* item) const;
    void doItemAction(QTreeWidgetItem* item, const QString& action);
    // The key that does the same in the list; empty when there is none.
    QKeySequence itemActionKeys(const QTreeWidgetItem* item, const QString& action) const;

Q_SIGNALS:
    void openSettingPage();
    void deleteFileNotify();
    void treeItemPress();

public Q_SLOTS:
    void onFilterBackupFiles(QVector<KBakcupFileInfoStorage>& entries);
    void onTreeItemDoubleClicked(QTreeWidgetItem* item);
    void onDeleteSelectItems();
    void onHeaderSelectAllStateChanged(bool bChecked);
    void onTreeItemCheckStateChanged(int state);
    void onTabClicked(KBackupFileInfoManager::FileInfoSortType type);
    void onOpenDocuments(QVector<KBackupTreeItemWidget*> list, KBackupTreeItemWidget::OpenWay way);
    void onDeleteFilesFinished(const QStringList& files);
    void onCancelDeleteClicked();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The opening itself, once any question about damaged backups is answered.
    void openRecords(const QVector<KBackupFileRecord>& records, KBackupTreeItemWidget::OpenWay way);

    // Where a row widget's item sits: its document and, for a file row, its file.
    struct RowPlace
    {
        int document = -1;
        int file = -1; // -1: the document row itself
    };

    void build();
    // The items of a document's backup files, made on its first expansion.
    void makeFileItems(QTreeWidgetItem* item, int index);
    void makeDocumentRow(int index);
    void makeFileRow(int document, int file);
    void releaseRow(QTreeWidgetItem* item, const RowPlace& place);
    // The footer's link, made while the footer row is in sight.
    void makeFooter(QTreeWidgetItem* item);
    // Widgets for the rows in sight and a page above and below it; the others lose theirs.
    // fromTop: the list was just filled and shows its first rows; only those in sight.
    void makeRowsInSight(bool fromTop = false);
    void syncExpandButton(QTreeWidgetItem* item);
    // The row under the pointer shows its hover controls, and only that one: rows that
    // move under a still pointer (scroll, expand, rebuild) get no Enter or Leave.
    void followPointer();
    void setRowChecked(int index, bool checked);
    void placeFloatTips();
    // Space, Return, Ctrl+Return and Delete on the current row; true when taken.
    bool handleTreeKey(QKeyEvent* e);
    KBackupTreeItemWidget* ensuredDocumentRow(QTreeWidgetItem* item);

    bool built = false;
    bool ascending = false;
    bool rebuilding = false;
    KLocalBackupHeaderWidget* header = nullptr;
    QTreeWidget* tree = nullptr;
    SavrixLinkEx* footerLink = nullptr;
    // Indexes of the checked document rows, in the order they were checked.
    QList<int> selectedRows;
    // What the running deletion was given: to tell why a file stayed.
    QList<KBackupFileRecord> removing;
    KBackupFileInfoManager::FileInfoSortType sortType = KBackupFileInfoManager::SortByTime;
    QVector<KBakcupFileInfoStorage> storages;
    // Parallel to the document rows: the entry each shows and whether it is checked.
    QVector<KBakcupFileInfoStorage> rowEntries;
    QVector<bool> rowChecked;
    // The items that have a row widget now: a few pages' worth, whatever the list holds.
    QHash<QTreeWidgetItem*, RowPlace> widgetRows;
    KRemoveBkFilesWorker* worker = nullptr;
    QThread* thread = nullptr;
    KFloatTips* floatTips = nullptr;
    KBackupPreviewPresenter* previews = nullptr;
};
