/*
 * Shows the backups as a tree: a top-level row per document entry, its files beneath it and a
 * footer row last. rebuildTree() takes the entries into rowEntries and makes bare items;
 * makeRowsInSight() then gives row widgets to the items near the viewport and takes them back from
 * the others as the list scrolls, expands or resizes. State is therefore kept by row index and not
 * in widgets: rowEntries, rowChecked and selectedRows, with widgetRows noting which items have a
 * widget. Opening goes through openRecords(); deleting ticked rows goes through startRemoval() to
 * a worker thread and comes back in onDeleteFilesFinished().
 */
#include "localbackup/kbackupfileinfowidget.h"

#include "host/klitestyle.h"
#include "localbackup/kbackuppreviewpresenter.h"
#include "localbackup/kbackuptreeaccessible.h"
#include "localbackup/klocalbackupheaderwidget.h"
#include "localbackup/kremovebkfilesworker.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/kaccessibility.h"
#include "widgets/kfloattips.h"
#include "widgets/ktipsdialog.h"
#include "widgets/ktwoiconbutton.h"
#include "widgets/savrixlink.h"
#include "widgets/savrixlinkex.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* kTreeStyle =
    "QTreeWidget {background-color:#ffffff;border:none;}"
    "QTreeWidget::item{background: #ffffff; border-radius:4px}"
    "QTreeWidget::item:hover{background: #ebebeb;}"
    "QTreeWidget::item:selected{background: #e0e0e0;}"
    "QTreeWidget::item:selected:active{background: #e0e0e0;}"
    "QScrollBar:vertical{width:8px;background:#ffffff;}"
    "QScrollBar::handle:vertical{background:#d9d9d9; min-height:40px;border-radius:4px}"
    "QScrollBar::handle:vertical:hover{background:#d9d9d9;}"
    "QScrollBar::handle:vertical:press{background:#d9d9d9;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:#ffffff;border-radius:4px}"
    "QScrollBar::add-line:vertical{height:1px; border:none;subcontrol-position: bottom;}"
    "QScrollBar::sub-line:vertical{height:1px; border:none;subcontrol-position: top;}";

// Gives the type's name for the usage event. A category outside the four gives an empty string, on
// which openRecords() leaves the field out of the event.
QString documentTypeName(int fileType)
{
    switch (fileType) {
    case CategoryOvix:
        return QStringLiteral("ovix");
    case CategoryGrix:
        return QStringLiteral("grix");
    case CategoryPrezl:
        return QStringLiteral("prezl");
    case CategoryPdf:
        return QStringLiteral("pdf");
    default:
        return QString();
    }
}

// The switch has no default case; a value outside the three listed falls through to the empty
// string at the end, and openRecords() then sends no open_type.
QString openTypeName(KBackupTreeItemWidget::OpenWay way)
{
    switch (way) {
    case KBackupTreeItemWidget::OpenAll:
        return QStringLiteral("all");
    case KBackupTreeItemWidget::OpenByButton:
        return QStringLiteral("one_btn_click");
    case KBackupTreeItemWidget::OpenByDoubleClick:
        return QStringLiteral("one_double_click");
    }
    return QString();
}

// A row of the tree whose cells a screen reader reads (name, size, time), worked out
// only when asked: the row widget draws what is seen.
class KBackupTreeItem : public QTreeWidgetItem
{
public:
    // Marks these items so that rowPosition() can tell them from plain ones by type() and cast
    // without a dynamic check. Qt reserves the values below UserType for itself.
    static constexpr int kType = QTreeWidgetItem::UserType + 1;

    // position: where the item goes among its siblings. Rows are never moved, only
    // rebuilt, so it stays true; rowPosition() checks it all the same.
    KBackupTreeItem(const KBackupFileInfoWidget* owner, int position)
        : QTreeWidgetItem(kType), position(position), owner(owner)
    {
    }

    // The item's index among its siblings, and so also its index in rowEntries for a document, or
    // in that entry's files for a file row.
    const int position;

    // Answers just the accessible text and description roles itself, from the owner's records; the
    // other roles go to the base class, so the item stores no text of its own.
    QVariant data(int column, int role) const override
    {
        if (role == Qt::AccessibleTextRole && owner)
            return owner->cellText(this, column);
        if (role == Qt::AccessibleDescriptionRole && column == 0 && treeWidget()) {
            if (parent()) {
                // What the preview card says, then how to open it.
                const QString card = owner ? owner->previewText(this) : QString();
                const QString keys = KBackupFileInfoWidget::tr("Return opens the backup");
                return card.isEmpty() ? keys : card + QLatin1Char('\n') + keys;
            }
            // The last top-level row is the footer. With three documents there are four top-level
            // rows, and positions 0 to 2 pass the test; position 3 falls through to the base class
            // and gets no key hints.
            if (KBackupFileInfoWidget::rowPosition(this) < treeWidget()->topLevelItemCount() - 1)
                return KBackupFileInfoWidget::tr(
                    "Space ticks, Right and Left expand and collapse, Ctrl+Return opens all, "
                    "Delete deletes");
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    // Not owned. The texts are fetched through it from the entries shown at the time of the call.
    const KBackupFileInfoWidget* owner = nullptr;
};

// The rows' sizes by their kind (document, backup file, footer): every item of a kind has
// the same, so the items carry none (tens of thousands of size values otherwise).
class BackupRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Tells the kind of a row from its place alone: a row with a parent is a file, the last
    // top-level row is the footer, the rest are documents. makeRowsInSight() adds up the same
    // heights, 38 and 24, so a change here must be made there too.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (index.parent().isValid())
            return KLiteStyle::dpiScaledSize(674, 24);
        if (index.row() == index.model()->rowCount() - 1)
            return KLiteStyle::dpiScaledSize(674, 20);
        return KLiteStyle::dpiScaledSize(674, 38);
    }
};

} // namespace

// Makes no child widgets. They come with build(), on the first show or the first list to fill in,
// whichever is earlier.
KBackupFileInfoWidget::KBackupFileInfoWidget(QWidget* parent) : QWidget(parent)
{
    // Registers the type under the exact name a signal would carry it by; Qt needs this to copy
    // such an argument into a queued call between threads.
    qRegisterMetaType<QVector<KBakcupFileInfoStorage>>("QVector<KBakcupFileInfoStorage>");
    KBackupTreeAccessible::install();
}

// The thread is a child of this widget and goes with it, but a QThread must not be destroyed while
// it runs, so it is stopped here first.
KBackupFileInfoWidget::~KBackupFileInfoWidget()
{
    if (thread && thread->isRunning()) {
        // A running deletion goes to its end first.
        thread->quit();
        // quit() merely asks the event loop to end, which it does once the running slot returns.
        // Without the wait the worker would be deleted while its thread may still be using it.
        thread->wait();
    }
    // Its thread has stopped and has no event loop left to delete it later: nothing
    // else reaches the worker any more.
    delete worker;
}

// Makes the whole user interface. It does not test built itself: the callers do, and a second call
// would make a second header and tree.
void KBackupFileInfoWidget::build()
{
    built = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    header = new KLocalBackupHeaderWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(scaledPx(34));
    connect(header, &KLocalBackupHeaderWidget::itemClicked, this, &KBackupFileInfoWidget::onTabClicked);
    connect(header, &KLocalBackupHeaderWidget::deleteSelectItems, this,
            &KBackupFileInfoWidget::onDeleteSelectItems);
    connect(header, &KLocalBackupHeaderWidget::selectAllStateChanged, this,
            &KBackupFileInfoWidget::onHeaderSelectAllStateChanged);
    headerRow->addWidget(header);
    layout->addLayout(headerRow);
    layout->addSpacing(scaledPx(5));

    auto* treeBox = new QVBoxLayout;
    treeBox->setContentsMargins(scaledPx(20), 0, 0, 0);
    treeBox->setSpacing(scaledPx(8));
    // Its style sheet goes on before it has a parent: set under an ancestor that has a sheet
    // of its own (the window's page stack), it never reaches the tree's scroll bar.
    tree = new QTreeWidget;
    tree->setStyleSheet(QLatin1String(kTreeStyle));
    tree->setParent(this);
    tree->setObjectName(QStringLiteral("tree"));
    tree->setHeaderHidden(true);
    tree->header()->setSectionResizeMode(QHeaderView::Fixed);
    tree->header()->setDefaultAlignment(Qt::AlignLeft);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One Tab stop for all rows; a click on a row gives the list the keys as well.
    tree->setFocusPolicy(Qt::StrongFocus);
    tree->setAccessibleName(tr("Backup files"));
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setRootIsDecorated(false);
    // Size and time are columns only for screen readers; the row widgets show them.
    tree->setColumnCount(3);
    tree->setHeaderLabels({tr("File Name"), tr("Size"), tr("Backup Time")});
    tree->setColumnHidden(1, true);
    tree->setColumnHidden(2, true);
    tree->setIndentation(0);
    tree->setFixedWidth(scaledPx(680));
    // Leaves a strip on the right for the scroll bar: at a scale of 1 the viewport gets 680 - 16 =
    // 664 pixels.
    tree->viewport()->setFixedWidth(tree->width() - scaledPx(16));
    tree->setFixedHeight(scaledPx(316));
    tree->setItemDelegate(new BackupRowDelegate(tree));
    connect(tree, &QTreeWidget::itemPressed, this, &KBackupFileInfoWidget::treeItemPress);
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            &KBackupFileInfoWidget::onTreeItemDoubleClicked);
    // File items are made at the first expansion; on later ones childCount() is above zero and
    // they are kept. They must exist before makeRowsInSight() runs, which walks the rows to find
    // those that need a widget.
    connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!item->parent() && item->childCount() == 0)
            makeFileItems(item, rowPosition(item));
        syncExpandButton(item);
        makeRowsInSight();
    });
    // Collapsing moves the rows below upwards, so rows that had no widget may now be in sight.
    connect(tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        syncExpandButton(item);
        makeRowsInSight();
    });
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { makeRowsInSight(); });
    // Two objects are watched, since key presses arrive at the tree and resizing is observed on
    // its viewport; eventFilter() tells them apart.
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
    // The presenter gets records through this callback and so need not know how rows map to
    // entries. The callback gives null for rows that are not files.
    previews = new KBackupPreviewPresenter(
        tree, [this](const QTreeWidgetItem* item) { return fileRecordOf(item); }, this);
    treeBox->addWidget(tree);
    layout->addLayout(treeBox);
    layout->addStretch();
    KAccessibility::placeInTabOrder(this);
}

// Each show starts without ticks. The widgets are made here if no list came earlier, so header
// exists below.
void KBackupFileInfoWidget::showEvent(QShowEvent* e)
{
    if (!built)
        build();
    // setRowChecked() leaves selectedRows alone, so the list can be walked here and is emptied
    // afterwards in one go.
    for (int index : qAsConst(selectedRows))
        setRowChecked(index, false);
    selectedRows.clear();
    header->setDeleteCount(0);
    QWidget::showEvent(e);
}

// Returning true keeps a key from the tree. A key that handleTreeKey() declines, such as an arrow,
// goes on to the tree's own navigation.
bool KBackupFileInfoWidget::eventFilter(QObject* watched, QEvent* e)
{
    if (tree && watched == tree && e->type() == QEvent::KeyPress
        && handleTreeKey(static_cast<QKeyEvent*>(e)))
        return true;
    if (tree && watched == tree->viewport() && e->type() == QEvent::Resize)
        makeRowsInSight();
    return QWidget::eventFilter(watched, e);
}

// Leaves out the footer, which is the last top-level row. A tree not yet filled has none, and
// qMax() turns the resulting -1 into 0.
int KBackupFileInfoWidget::documentRowCount() const
{
    return tree ? qMax(0, tree->topLevelItemCount() - 1) : 0;
}

// Gives null not just for an index out of range but also for a document whose row has no widget at
// the moment, so callers must test the result. ensuredDocumentRow() makes the widget first.
KBackupTreeItemWidget* KBackupFileInfoWidget::documentRow(int index) const
{
    if (!tree || index < 0 || index >= documentRowCount())
        return nullptr;
    return qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(tree->topLevelItem(index), 0));
}

bool KBackupFileInfoWidget::isRemoving() const
{
    return thread && thread->isRunning();
}

// Shows a new list and resets the sort to time, descending. The entries are shown in the order
// given, as nothing sorts them here, so they must already be in that order for the header's
// indicator to be true. An empty list changes nothing: the rows, ticks and sort stay as they were.
void KBackupFileInfoWidget::onFilterBackupFiles(QVector<KBakcupFileInfoStorage>& entries)
{
    if (entries.isEmpty())
        return;
    if (!built)
        build();
    sortType = KBackupFileInfoManager::SortByTime;
    ascending = false;
    header->setSortIndicator(sortType, ascending);
    rebuildTree(entries);
}

// The ticked documents' items in the order they were ticked, not in the order of the rows.
QList<QTreeWidgetItem*> KBackupFileInfoWidget::selection() const
{
    QList<QTreeWidgetItem*> items;
    for (int index : selectedRows)
        items.append(tree->topLevelItem(index));
    return items;
}

// Replaces all rows, dropping the ticks and the scroll position. The old widgets let go of their
// items first, then items and entries are replaced together, and row widgets are made last, when
// indices, items and entries agree again.
void KBackupFileInfoWidget::rebuildTree(const QVector<KBakcupFileInfoStorage>& entries)
{
    if (!built)
        build();
    // Clearing, expanding and scrolling below emit signals that lead to makeRowsInSight(). The
    // flag makes it return at once, as it would otherwise read entries and items that do not match
    // yet.
    rebuilding = true;
    tree->setUpdatesEnabled(false);
    // The old rows are deleted later; their items go now.
    for (auto it = widgetRows.cbegin(); it != widgetRows.cend(); ++it) {
        if (auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(it.key(), 0)))
            row->detachItem();
    }
    // The keys are item pointers that tree->clear() is about to make invalid, so the map must be
    // emptied before or with it.
    widgetRows.clear();
    tree->clear();
    // The view disposes of the link together with the footer item; a kept pointer would dangle,
    // and makeRowsInSight() tests it.
    footerLink = nullptr;
    selectedRows.clear();
    // Let go, not cleared: clear() copies a shared block first, or writes into one whose
    // other holders may have been on other threads.
    rowEntries = QVector<KBakcupFileInfoStorage>();

    QList<QTreeWidgetItem*> items;
    // One more than the entries, for the footer item.
    items.reserve(entries.size() + 1);
    // Shared with the caller's vector unless entries without files must be left out.
    const bool allHaveFiles = std::all_of(entries.cbegin(), entries.cend(),
                                          [](const KBakcupFileInfoStorage& entry) {
                                              return !entry.files.isEmpty();
                                          });
    if (allHaveFiles)
        rowEntries = entries;
    // Skipping entries without files keeps positions in step: for the entries A, an empty one and
    // C, the items get positions 0 and 1, rowEntries holds A and C, and the footer gets position
    // 2, which equals rowEntries.size(). The rest of the class relies on that equality to
    // recognise the footer.
    for (const KBakcupFileInfoStorage& entry : entries) {
        if (entry.files.isEmpty())
            continue;
        // The file items come when the document is first opened: most never are.
        auto* item = new KBackupTreeItem(this, items.size());
        // The item has no children yet, so it must claim to have some; the view would otherwise
        // treat it as a leaf and not expand it.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        items.append(item);
        if (!allHaveFiles)
            rowEntries.append(entry);
    }
    // The first document is shown open, so its files are needed now. Made before the item joins
    // the tree, they cause no row insertions in the view of their own.
    if (!rowEntries.isEmpty())
        makeFileItems(items.first(), 0);
    rowChecked = QVector<bool>(rowEntries.size(), false);
    auto* footerItem = new KBackupTreeItem(this, items.size());
    items.append(footerItem);
    // Added in a single call, so the model announces one insertion rather than one for each row.
    tree->addTopLevelItems(items);
    // An item can be expanded only once it is in a tree, hence after addTopLevelItems(). The
    // handler finds children already there and makes none.
    if (!rowEntries.isEmpty())
        items.first()->setExpanded(true);

    tree->scrollToTop();
    rebuilding = false;
    tree->setUpdatesEnabled(true);
    makeRowsInSight(true);
    // Laid out now rather than by the view's timer after the first paint, which would
    // then paint every row again.
    tree->doItemsLayout();

    // Keeps the full list, entries without files included, for onTabClicked() to sort again. That
    // method passes storages itself as entries, so storages must not change before this point.
    storages = entries;
    header->setDeleteCount(0);
    previews->setEntries(rowEntries);
}

// Finds a file's record by position: the parent's row gives the entry, the item's own row the file
// in it. Documents, the footer and items of another tree give null. The pointer leads into
// rowEntries and holds only until the next rebuildTree().
const KBackupFileRecord* KBackupFileInfoWidget::fileRecordOf(const QTreeWidgetItem* item) const
{
    const QTreeWidgetItem* document = item ? item->parent() : nullptr;
    if (!document || !tree || item->treeWidget() != tree)
        return nullptr;
    const int index = rowPosition(document);
    const int file = rowPosition(item);
    if (index < 0 || index >= rowEntries.size() || file < 0 || file >= rowEntries.at(index).files.size())
        return nullptr;
    return &rowEntries.at(index).files.at(file);
}

QString KBackupFileInfoWidget::previewText(const QTreeWidgetItem* item) const
{
    const KBackupFileRecord* record = fileRecordOf(item);
    return record && previews ? previews->cardText(*record) : QString();
}

// Adds one item for each file of the entry. It does nothing for a document that has its items
// already, nor for the footer, whose index equals rowEntries.size().
void KBackupFileInfoWidget::makeFileItems(QTreeWidgetItem* item, int index)
{
    if (index < 0 || index >= rowEntries.size() || item->childCount() > 0)
        return;
    QList<QTreeWidgetItem*> files;
    const int count = rowEntries.at(index).files.size();
    files.reserve(count);
    for (int f = 0; f < count; ++f)
        files.append(new KBackupTreeItem(this, f));
    item->addChildren(files);
}

// Gives a document its row widget, filled from rowEntries and rowChecked. Calling it again is
// harmless: it returns if the widget exists, and also for the footer.
void KBackupFileInfoWidget::makeDocumentRow(int index)
{
    QTreeWidgetItem* item = tree->topLevelItem(index);
    if (!item || index >= rowEntries.size() || tree->itemWidget(item, 0))
        return;
    const KBakcupFileInfoStorage& entry = rowEntries.at(index);
    auto* row = new KBackupTreeItemWidget(tree->viewport(), item, true);
    row->setRecord(entry.latest);
    row->setFileRecords(entry.files);
    // The tick is restored before checkStateChanged is connected, so a row that scrolls back into
    // sight does not report an old tick as a new one.
    row->setChecked(rowChecked.at(index));
    connect(row, &KBackupTreeItemWidget::previewFileClicked, this,
            &KBackupFileInfoWidget::onOpenDocuments);
    connect(row, &KBackupTreeItemWidget::deleteFile, this, &KBackupFileInfoWidget::deleteFileNotify);
    connect(row, &KBackupTreeItemWidget::checkStateChanged, this,
            &KBackupFileInfoWidget::onTreeItemCheckStateChanged);
    tree->setItemWidget(item, 0, row);
    // File rows in sight may have kept their widgets while this row had none.
    for (auto it = widgetRows.cbegin(); it != widgetRows.cend(); ++it) {
        if (it.value().document == index && it.value().file >= 0)
            row->setFileRow(it.value().file,
                            qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(it.key(), 0)));
    }
    // File -1 marks a document's row. Entered after the loop above, which must not see the map
    // change while it walks it.
    widgetRows.insert(item, {index, -1});
}

// The counterpart of makeDocumentRow() for one file of a document. The file's item must exist
// already, that is, the document must have been opened once; otherwise nothing is made.
void KBackupFileInfoWidget::makeFileRow(int document, int file)
{
    QTreeWidgetItem* parent = tree->topLevelItem(document);
    QTreeWidgetItem* child = parent ? parent->child(file) : nullptr;
    if (!child || document >= rowEntries.size() || file >= rowEntries.at(document).files.size()
        || tree->itemWidget(child, 0))
        return;
    auto* row = new KBackupTreeItemWidget(tree->viewport(), child, false);
    row->setRecord(rowEntries.at(document).files.at(file));
    connect(row, &KBackupTreeItemWidget::previewFileClicked, this,
            &KBackupFileInfoWidget::onOpenDocuments);
    tree->setItemWidget(child, 0, row);
    widgetRows.insert(child, {document, file});
    // The document's row keeps track of its file rows' widgets. If it has no widget itself now,
    // makeDocumentRow() passes this one on later.
    if (KBackupTreeItemWidget* owner = documentRow(document))
        owner->setFileRow(file, row);
}

// Takes the widget from a row that has gone out of sight; the item stays. The caller removes the
// entry from widgetRows, as it is walking that map at the time.
void KBackupFileInfoWidget::releaseRow(QTreeWidgetItem* item, const RowPlace& place)
{
    if (auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(item, 0))) {
        // The widget can outlive this call, as the view deletes it later, so it must drop its item
        // pointer now.
        row->detachItem();
        // The document's row may still hold this file row's pointer and must forget it before the
        // widget goes. If the document's widget has gone already, there is nothing to tell.
        if (place.file >= 0) {
            if (KBackupTreeItemWidget* owner = documentRow(place.document))
                owner->setFileRow(place.file, nullptr);
        }
    }
    tree->removeItemWidget(item, 0);
}

// Makes the link of the last row. makeRowsInSight() takes it away again when the footer leaves its
// range, so it is made anew each time and must be set up fully here.
void KBackupFileInfoWidget::makeFooter(QTreeWidgetItem* item)
{
    if (tree->itemWidget(item, 0))
        return;
    footerLink = new SavrixLinkEx(tree->viewport(), Qt::AlignCenter);
    footerLink->setObjectName(QStringLiteral("footerLink"));
    footerLink->setTextColors(QStringLiteral("#999999"));
    footerLink->setTexts(tr("Nothing found? "), tr("set save cycle"), tr(" to view more backup files"));
    footerLink->setLinkPart(2);
    connect(footerLink, &SavrixLinkEx::clicked, this, &KBackupFileInfoWidget::openSettingPage);
    // Reached as the list's last row (Return), not as a Tab stop of its own.
    for (int part = 0; part < 3; ++part)
        footerLink->part(part)->setFocusPolicy(Qt::NoFocus);
    tree->setItemWidget(item, 0, footerLink);
}

// Brings the row widgets in line with the scroll position in three steps: collect the places near
// sight, make the widgets missing there, then release the widgets elsewhere. With fromTop, which
// is for a list just filled and scrolled to its start, the places are worked out from the entries
// instead of from the view.
void KBackupFileInfoWidget::makeRowsInSight(bool fromTop)
{
    if (!tree || rowEntries.isEmpty() || rebuilding)
        return;
    // Every item widget costs the view on each layout and scroll step (it places them
    // all, and placing one far down walks every row above it), so rows far from sight
    // give theirs back: a few pages' worth stay, whatever the length of the list. The
    // footer is such a row too.
    // Before the first show the viewport has no size of its own yet; the tree's is fixed.
    const int page = qMax(tree->viewport()->height(), tree->height());
    // Must equal the heights BackupRowDelegate gives, because the walks below add these up instead
    // of asking the view about each row.
    const int documentHeight = KLiteStyle::dpiScaledSize(674, 38).height();
    const int fileHeight = KLiteStyle::dpiScaledSize(674, 24).height();
    // The walk comes first and makes nothing: each new widget asks the view for another
    // layout, which the walk would then wait for at every step.
    QVector<RowPlace> places;
    bool footerInSight = false;
    if (fromTop) {
        // Just filled: the view has not laid out its rows yet and need not do so twice.
        // From the top, the rows are those of the entries and of the open documents. Only
        // the rows in sight: the first paint waits for them, the rows further down come as
        // the list moves.
        int y = 0;
        // The extra round, where document equals the number of entries, stands for the footer. At
        // a scale of 1 with a page of 316 and a first document of five files, y is 38 + 5 * 24 =
        // 158 after it; five more documents start at 158, 196, 234, 272 and 310, and the walk ends
        // at 348.
        for (int document = 0; document <= rowEntries.size() && y < page; ++document) {
            if (document == rowEntries.size()) {
                footerInSight = true;
                break;
            }
            places.append({document, -1});
            y += documentHeight;
            QTreeWidgetItem* item = tree->topLevelItem(document);
            if (!item->isExpanded())
                continue;
            for (int file = 0; file < item->childCount() && y < page; ++file) {
                places.append({document, file});
                y += fileHeight;
            }
        }
    } else {
        // Starts one page above the viewport's top and goes on to two pages below it. With a page
        // of 316 that is y from -316 to 632, or about 25 document rows of 38 pixels. Nearer to the
        // list's start there may be no row so far up, and the walk then begins at the first row.
        QModelIndex index = tree->indexAt(QPoint(1, -page));
        if (!index.isValid())
            index = tree->model()->index(0, 0);
        // y starts from the first row's real top, which may be negative, and then grows by the
        // fixed heights, so the view is asked for a rectangle just once.
        for (int y = tree->visualRect(index).top(); index.isValid() && y <= 2 * page;
             index = tree->indexBelow(index)) {
            const QModelIndex parent = index.parent();
            // A valid parent means a file row, and the parent's row is then the document's index.
            // A top-level row at or past rowEntries.size() is the footer, after which nothing
            // follows.
            if (parent.isValid()) {
                places.append({parent.row(), index.row()});
                y += fileHeight;
            } else if (index.row() < rowEntries.size()) {
                places.append({index.row(), -1});
                y += documentHeight;
            } else {
                footerInSight = true;
                break;
            }
        }
    }
    QSet<QTreeWidgetItem*> inSight;
    inSight.reserve(places.size());
    // A walk that starts among a document's files holds no place for the document itself, so file
    // rows can get widgets while their document has none.
    for (const RowPlace& place : qAsConst(places)) {
        QTreeWidgetItem* document = tree->topLevelItem(place.document);
        if (place.file < 0) {
            makeDocumentRow(place.document);
            inSight.insert(document);
        } else {
            makeFileRow(place.document, place.file);
            inSight.insert(document->child(place.file));
        }
    }
    for (auto it = widgetRows.begin(); it != widgetRows.end();) {
        if (inSight.contains(it.key())) {
            ++it;
            continue;
        }
        // Both are copied out before erase(), which makes this iterator invalid; erase() returns
        // the next one to go on with.
        const RowPlace place = it.value();
        QTreeWidgetItem* item = it.key();
        it = widgetRows.erase(it);
        releaseRow(item, place);
    }
    QTreeWidgetItem* footerItem = tree->topLevelItem(rowEntries.size());
    if (footerInSight) {
        makeFooter(footerItem);
    } else if (footerLink) {
        // removeItemWidget() disposes of the link, so the pointer is dropped with it.
        footerLink = nullptr;
        tree->removeItemWidget(footerItem, 0);
    }
    // Rows may have moved or gained widgets under a pointer that stands still, in which case no
    // mouse event would update the hover state.
    followPointer();
}

// Leaves at most one row hovered, the one under the pointer. The others are cleared before it is
// set, and if the pointer is outside the viewport all are cleared.
void KBackupFileInfoWidget::followPointer()
{
    if (!tree)
        return;
    QWidget* viewport = tree->viewport();
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    KBackupTreeItemWidget* under = nullptr;
    // Both tests are needed: the position alone would also match when another window covers the
    // list at that point.
    if (viewport->underMouse() && viewport->rect().contains(at)) {
        if (QTreeWidgetItem* item = tree->itemAt(at))
            under = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(item, 0));
    }
    // Only rows near sight have widgets: a few pages' worth.
    for (auto it = widgetRows.cbegin(); it != widgetRows.cend(); ++it) {
        auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(it.key(), 0));
        if (row && row != under && row->isHovered())
            row->setHovered(false);
    }
    if (under && !under->isHovered())
        under->setHovered(true);
}

void KBackupFileInfoWidget::syncExpandButton(QTreeWidgetItem* item)
{
    // However the expansion changed, the arrow shows what a click on it will do.
    auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(item, 0));
    if (row && row->expandBtn())
        row->expandBtn()->setFirstIcon(!item->isExpanded());
}

// A click on the current sort turns its direction; a click on the other one starts descending.
// From time descending, a click on time gives time ascending, and a click on name after that gives
// name descending. The rebuild drops all ticks.
void KBackupFileInfoWidget::onTabClicked(KBackupFileInfoManager::FileInfoSortType type)
{
    if (type == sortType) {
        ascending = !ascending;
    } else {
        sortType = type;
        ascending = false;
    }
    sortBackupStorages(storages, sortType, ascending);
    header->setSortIndicator(sortType, ascending);
    rebuildTree(storages);
}

// Finds the row by sender(), so this slot works only when called through a row's signal. Code that
// has the row at hand calls updateSelection().
void KBackupFileInfoWidget::onTreeItemCheckStateChanged(int)
{
    if (auto* row = qobject_cast<KBackupTreeItemWidget*>(sender()))
        updateSelection(row);
}

// Carries a document row's tick over to rowChecked, selectedRows and the header's count. It
// compares with the stored mark first, so calling it twice for one change, as can happen after
// actorDo(), neither adds the row twice nor miscounts. File rows are ignored.
void KBackupFileInfoWidget::updateSelection(KBackupTreeItemWidget* row)
{
    if (!row || !tree)
        return;
    const auto place = widgetRows.constFind(row->treeItem());
    if (place == widgetRows.cend() || place.value().file >= 0)
        return;
    const int index = place.value().document;
    if (index < 0 || index >= rowChecked.size())
        return;
    const bool checked = row->isChecked();
    if (checked && !rowChecked.at(index))
        selectedRows.append(index);
    else if (!checked && rowChecked.at(index))
        selectedRows.removeOne(index);
    rowChecked[index] = checked;
    if (header)
        header->setDeleteCount(selectedRows.size());
}

// Sets the mark and, where there is one, the row's widget. selectedRows and the header's count are
// left to the caller.
void KBackupFileInfoWidget::setRowChecked(int index, bool checked)
{
    if (index < 0 || index >= rowChecked.size())
        return;
    // Stored before the widget is told: should setChecked() report the change back,
    // updateSelection() finds the mark already equal and leaves selectedRows alone, which
    // showEvent() is walking at the time.
    rowChecked[index] = checked;
    if (KBackupTreeItemWidget* row = documentRow(index))
        row->setChecked(checked);
}

void KBackupFileInfoWidget::onHeaderSelectAllStateChanged(bool bChecked)
{
    if (!tree)
        return;
    // Rows without a widget are marked too: they take the mark when they get one.
    if (bChecked) {
        // Appends just the rows not ticked yet, so none is listed twice and earlier ticks keep
        // their place: with five rows and row 3 ticked, the list becomes 3, 0, 1, 2, 4.
        for (int i = 0; i < rowChecked.size(); ++i) {
            if (!rowChecked.at(i))
                selectedRows.append(i);
        }
    } else {
        selectedRows.clear();
    }
    // All marks are set before any widget is changed, so signals from setChecked() below find
    // nothing left to add or remove.
    rowChecked.fill(bChecked);
    for (auto it = widgetRows.cbegin(); it != widgetRows.cend(); ++it) {
        if (it.value().file >= 0)
            continue;
        if (auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(it.key(), 0)))
            row->setChecked(bChecked);
    }
    if (header)
        header->setDeleteCount(selectedRows.size());
}

// The view emits this signal before it toggles the item, so the icon is chosen for the state to
// come: an item still expanded gets the first icon, the one syncExpandButton() gives a collapsed
// one.
void KBackupFileInfoWidget::onTreeItemDoubleClicked(QTreeWidgetItem* item)
{
    if (!tree || !item)
        return;
    auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(item, 0));
    if (row && row->expandBtn())
        row->expandBtn()->setFirstIcon(item->treeWidget() && item->isExpanded());
}

// Asks once for all ticked documents and, if confirmed, hands every file of theirs to
// startRemoval(). The usage event is sent whatever the answer.
void KBackupFileInfoWidget::onDeleteSelectItems()
{
    if (selectedRows.isEmpty())
        return;
    const int answer = KTipsDialog::showTips(
        this, tr("delete tips"),
        tr("About to delete all backup files were selected? the file can't restored after deletion"),
        KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel);
    // Read before the removal: a finished run rebuilds the tree.
    const QString remark = QStringLiteral("backup_delete:del_select:%1-%2")
                               .arg(selectedRows.size())
                               .arg(documentRowCount());
    // Of the dialog's answers, 2 means confirmed and 3 cancelled; any other value is reported as a
    // plain close.
    if (answer == 2) {
        QList<KBackupFileRecord> records;
        for (int index : qAsConst(selectedRows)) {
            // The records are copied out here, so the removal does not depend on rows or entries
            // that a rebuild may replace meanwhile.
            if (index < 0 || index >= rowEntries.size())
                continue;
            for (const KBackupFileRecord& file : rowEntries.at(index).files)
                records.append(file);
        }
        startRemoval(records);
    }
    QString action = QStringLiteral("close");
    if (answer == 2)
        action = QStringLiteral("confirm");
    else if (answer == 3)
        action = QStringLiteral("cancel");
    postUsageEvent(QStringLiteral("pop"), {{QStringLiteral("type"), QStringLiteral("backup_delete")},
                                           {QStringLiteral("action"), action},
                                           {QStringLiteral("remark"), remark},
                                           {QStringLiteral("role"), userTypeText()}});
}

// Turns rows into records and has them checked before they open. The item of the first row that is
// not null serves as the anchor for the presenter.
void KBackupFileInfoWidget::onOpenDocuments(QVector<KBackupTreeItemWidget*> list,
                                            KBackupTreeItemWidget::OpenWay way)
{
    QVector<KBackupFileRecord> records;
    QTreeWidgetItem* anchor = nullptr;
    for (KBackupTreeItemWidget* row : qAsConst(list)) {
        if (!row)
            continue;
        if (!anchor)
            anchor = row->treeItem();
        // A document row stands for all of its files.
        if (row->isDocumentRow())
            records += row->documentFileRecords();
        else
            records.append(row->backupRecord());
    }
    // The presenter comes with build(); without it the records are opened unchecked.
    if (!previews) {
        openRecords(records, way);
        return;
    }
    // Backups the check has not reached are checked first: a damaged one is asked about.
    previews->openChecked(this, anchor, records, [this, records, way] { openRecords(records, way); });
}

// Sends the usage event, splits the records into those present, those with an unreadable name and
// those gone, opens the first group and then tells the user about the other two.
void KBackupFileInfoWidget::openRecords(const QVector<KBackupFileRecord>& records,
                                        KBackupTreeItemWidget::OpenWay way)
{
    // The event counts the request, before it is known which files still exist. A mixed selection
    // is reported under the type of its first record.
    if (!records.isEmpty()) {
        QHash<QString, QString> fields{{QStringLiteral("action"), QStringLiteral("backup_open")}};
        const QString documentType = documentTypeName(records.first().fileType);
        if (!documentType.isEmpty())
            fields.insert(QStringLiteral("document_type"), documentType);
        const QString openType = openTypeName(way);
        if (!openType.isEmpty())
            fields.insert(QStringLiteral("open_type"), openType);
        postUsageEvent(QStringLiteral("backupfile"), fields);
    }
    // A backup can vanish after the scan (an editor's clean-up, another window): the
    // launcher gets only those still there, and the user hears of the others.
    // A name that is no valid text stands for no file: the launcher would get a wrong name.
    QVector<KBackupFileRecord> present;
    QStringList vanished;
    QStringList unheld;
    for (const KBackupFileRecord& record : qAsConst(records)) {
        // Existence is tested first, so a file that can be reached is opened whatever its name;
        // hasUnheldName() merely decides which message a missing one gets.
        if (QFileInfo::exists(record.filePath))
            present.append(record);
        else if (KBackupFileInfoManager::hasUnheldName(record.filePath))
            unheld.append(record.fileName + record.docSuffix);
        else
            vanished.append(record.fileName + record.docSuffix);
    }
    // Opened before the dialogs below, each of which waits for an answer, so the backups that are
    // there do not wait for the user.
    openBackupFiles(present);
    if (!unheld.isEmpty()) {
        KTipsDialog::showTips(this, tr("recover tips"),
                              tr("failed to open backup file, the name of \"%1\" cannot be read "
                                 "on this system, please rename the file in its folder.")
                                  .arg(unheld.first()),
                              KTipsDialog::TipsConfirm);
    }
    // Just vanished files make the list out of date. Names that cannot be read cause a message but
    // no reload.
    if (vanished.isEmpty())
        return;
    const QString text = vanished.size() == 1
        ? tr("The backup file \"%1\" no longer exists. The list has been refreshed.")
              .arg(vanished.first())
        : tr("%1 backup files no longer exist, \"%2\" among them. The list has been refreshed.")
              .arg(QString::number(vanished.size()), vanished.first());
    KTipsDialog::showTips(this, tr("recover tips"), text, KTipsDialog::TipsConfirm);
    if (KBackupFileInfoManager* files = SavrixManagerInstance::instance()->fileInfoManager())
        files->reloadBackupFiles();
}

// Starts deleting the records on a thread of its own and returns at once; the outcome arrives in
// onDeleteFilesFinished(). One run is allowed at a time, and a request during a run is refused
// with a message.
void KBackupFileInfoWidget::startRemoval(QList<KBackupFileRecord> records)
{
    if (records.isEmpty())
        return;
    // Thread, worker and the progress box are made at the first deletion and used again for later
    // ones.
    if (!thread) {
        thread = new QThread(this);
        thread->setObjectName(QStringLiteral("backupRemoval"));
        // Moved to the thread below, which Qt does not allow for an object with a parent; hence
        // the destructor deletes it by hand.
        worker = new KRemoveBkFilesWorker(SavrixManagerInstance::instance()->fileInfoManager());
        // Qt picks the way of delivery when the signal is emitted, not here, so onStart() runs in
        // the worker's thread although the worker is moved there after this connection is made.
        connect(thread, &QThread::started, worker, &KRemoveBkFilesWorker::onStart,
                Qt::UniqueConnection);
        connect(worker, &KRemoveBkFilesWorker::finished, this,
                &KBackupFileInfoWidget::onDeleteFilesFinished, Qt::UniqueConnection);
        floatTips = new KFloatTips(this);
        floatTips->setObjectName(QStringLiteral("floatTips"));
        connect(floatTips, &KFloatTips::closeTips, this, &KBackupFileInfoWidget::onCancelDeleteClicked);
    }
    if (thread->isRunning()) {
        KTipsDialog::showTips(this, tr("delete tips"),
                              tr("Another delete worker is running, please wait and try later."),
                              KTipsDialog::TipsConfirm);
        return;
    }
    placeFloatTips();
    floatTips->show();
    // An object can be moved only from the thread it lives in. After the first run the worker
    // belongs to this thread for good, and moving it again from here would fail.
    if (worker->thread() != thread)
        worker->moveToThread(thread);
    // Kept for onDeleteFilesFinished(), which gets names alone and needs the paths.
    removing = records;
    // Must come before start(): while the thread is not running, nothing else uses the worker, so
    // its list can be set from here without a lock.
    worker->prepareRun(records);
    thread->start(QThread::InheritPriority);
}

// Centres the box over the tree, or over this widget if there is no tree. The size is adjusted
// first because the position is worked out from it: a box of 200 by 80 goes 100 left of and 40
// above the centre.
void KBackupFileInfoWidget::placeFloatTips()
{
    floatTips->adjustSize();
    const QWidget* over = tree ? static_cast<QWidget*>(tree) : this;
    const QPoint centre = over->mapToGlobal(over->rect().center());
    floatTips->move(centre - QPoint(floatTips->width() / 2, floatTips->height() / 2));
}

// Asks the worker to stop and hides the box without waiting. The run counts as going on until the
// worker reports, so a new deletion may still be refused for a moment.
void KBackupFileInfoWidget::onCancelDeleteClicked()
{
    if (worker)
        worker->cancel();
    if (floatTips)
        floatTips->hide();
}

// Ends a run. files holds the names of the backups that could not be deleted, also after a
// cancelled run. It stops the thread, sorts the failures by cause, shows one message and emits
// deleteFileNotify().
void KBackupFileInfoWidget::onDeleteFilesFinished(const QStringList& files)
{
    const bool stopped = worker && worker->isCancelled();
    if (thread && thread->isRunning()) {
        // The worker has reported; waiting for its loop to end lets the next deletion
        // start at once instead of being refused as still running.
        thread->quit();
        thread->wait();
    }
    if (floatTips)
        floatTips->hide();
    // Files that stayed in a folder that cannot be written: no closing of a file helps.
    QStringList unwritable;
    QStringList unheld;
    // The run's records supply the path for each reported name. Several records can bear the same
    // name, such as backups of one document, so each name is listed just once.
    for (const KBackupFileRecord& record : qAsConst(removing)) {
        if (!files.contains(record.fileName))
            continue;
        // Tested before the folder, since a name that stands for no file needs its own advice even
        // if the folder is read-only too.
        if (KBackupFileInfoManager::hasUnheldName(record.filePath)) {
            if (!unheld.contains(record.fileName))
                unheld.append(record.fileName);
        } else if (!unwritable.contains(record.fileName)
                   && KBackupFileInfoManager::isInUnwritableFolder(record.filePath)) {
            unwritable.append(record.fileName);
        }
    }
    removing.clear();
    // One dialog at most is shown, for the first cause that applies: unreadable name, folder that
    // cannot be written, file in use. If a, b and c failed and b alone lies in a read-only folder,
    // the dialog names b and leaves the others out.
    if (!unheld.isEmpty()) {
        KTipsDialog::showTips(this, tr("delete tips"),
                              tr("failed to delete backup file, the name of \"%1\" cannot be read "
                                 "on this system, please delete or rename the file in its folder.")
                                  .arg(unheld.first()),
                              KTipsDialog::TipsConfirm);
    } else if (unwritable.size() == 1) {
        KTipsDialog::showTips(this, tr("delete tips"),
                              tr("failed to delete backup file, the folder of \"%1\" cannot be "
                                 "written, please check that it is not read-only and try again.")
                                  .arg(unwritable.first()),
                              KTipsDialog::TipsConfirm);
    } else if (unwritable.size() > 1) {
        KTipsDialog::showTips(this, tr("delete tips"),
                              tr("failed to delete backup file, \"%1\" etc. %2 files are in "
                                 "folders that cannot be written, please check that they are not "
                                 "read-only and try again.")
                                  .arg(unwritable.first(), QString::number(unwritable.size())),
                              KTipsDialog::TipsConfirm);
    } else if (files.size() == 1) {
        KTipsDialog::showTips(this, tr("delete tips"),
                              tr("failed to delete backup file, the file \"%1\" is in use,please "
                                 "close the file and try again.")
                                  .arg(files.first()),
                              KTipsDialog::TipsConfirm);
    } else if (files.size() > 1) {
        KTipsDialog::showTips(this, tr("delete tips"),
                              tr("failed to delete backup file, \"%1\" etc. %2 files were in "
                                 "use,please close the file and try again.")
                                  .arg(files.first(), QString::number(files.size())),
                              KTipsDialog::TipsConfirm);
    } else {
        // Reached when no failure was reported. There is no dialog then, just a spoken message
        // that tells a stopped run from a finished one.
        KAccessibility::announce(this, stopped ? tr("The deletion was stopped")
                                               : tr("The selected backups were deleted"));
    }
    // Emitted after failures and cancelled runs too, since some of the files may be gone all the
    // same.
    emit deleteFileNotify();
}

// Gives an item's index among its siblings, or -1 for null or a top-level item outside a tree. The
// stored position answers in constant time; searching the siblings would make each lookup grow
// with the list's length.
int KBackupFileInfoWidget::rowPosition(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    const QTreeWidgetItem* parent = item->parent();
    const QTreeWidget* tree = item->treeWidget();
    if (item->type() == KBackupTreeItem::kType) {
        const int known = static_cast<const KBackupTreeItem*>(item)->position;
        // The stored position counts only if that very item is found there. child() and
        // topLevelItem() give null for an index out of range, so a wrong position leads to the
        // search below and not to a wrong answer.
        if (parent ? parent->child(known) == item : tree && tree->topLevelItem(known) == item)
            return known;
    }
    // Qt's search functions take a non-const pointer but do not change the item.
    auto* self = const_cast<QTreeWidgetItem*>(item);
    if (parent)
        return parent->indexOfChild(self);
    return tree ? tree->indexOfTopLevelItem(self) : -1;
}

// Builds a cell's text for screen readers from the entries, so it also works for rows without a
// widget. Column 0 holds the whole row in one text; columns 1 and 2 repeat the size or count and
// the time on their own.
QString KBackupFileInfoWidget::cellText(const QTreeWidgetItem* item, int column) const
{
    if (!tree || !item)
        return QString();
    if (const QTreeWidgetItem* document = item->parent()) {
        const int index = rowPosition(document);
        const int file = rowPosition(item);
        if (index < 0 || index >= rowEntries.size() || file < 0
            || file >= rowEntries.at(index).files.size())
            return QString();
        const KBackupFileRecord& record = rowEntries.at(index).files.at(file);
        const QString size = fileSizeText(record.filePath);
        const QString time = record.backupTime.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
        switch (column) {
        case 0:
            // Screen readers that read only the cells in sight hear the whole row here.
            if (previews && previews->isDamaged(record.filePath.toString()))
                return tr("%1, damaged, %2, %3").arg(record.fileName + record.docSuffix, size, time);
            return QStringLiteral("%1, %2, %3").arg(record.fileName + record.docSuffix, size, time);
        case 1:
            return size;
        case 2:
            return time;
        default:
            return QString();
        }
    }
    const int index = rowPosition(item);
    if (index < 0)
        return QString();
    // A top-level index equal to the number of entries is the footer. Its text is put together
    // from the same three parts makeFooter() gives the link.
    if (index >= rowEntries.size()) {
        // The footer row.
        return column == 0 ? tr("Nothing found? ") + tr("set save cycle")
                                 + tr(" to view more backup files")
                           : QString();
    }
    const KBakcupFileInfoStorage& entry = rowEntries.at(index);
    const QString count = tr("%1 backup files").arg(entry.files.size());
    const QString day = entry.latest.backupTime.date().toString(QStringLiteral("yyyy/MM/dd"));
    switch (column) {
    case 0:
        return QStringLiteral("%1, %2, %3").arg(entry.latest.fileName, count, day);
    case 1:
        return count;
    case 2:
        return day;
    default:
        return QString();
    }
}

// True for a top-level row of this tree that has an entry; file rows and the footer give false.
bool KBackupFileInfoWidget::isDocumentItem(const QTreeWidgetItem* item) const
{
    if (!tree || !item || item->parent() || item->treeWidget() != tree)
        return false;
    const int index = rowPosition(item);
    return index >= 0 && index < rowEntries.size();
}

// Read from rowChecked and not from the widget, so it is right for rows out of sight as well.
bool KBackupFileInfoWidget::isItemTicked(const QTreeWidgetItem* item) const
{
    if (!isDocumentItem(item))
        return false;
    const int index = rowPosition(item);
    return index < rowChecked.size() && rowChecked.at(index);
}

// Names the actions a row offers at the moment; a document's depend on whether it is expanded.
// itemActionKeys() and doItemAction() accept nothing outside this list.
QStringList KBackupFileInfoWidget::itemActions(const QTreeWidgetItem* item) const
{
    if (!tree || !item || item->treeWidget() != tree)
        return {};
    if (isDocumentItem(item))
        return KBackupTreeItemWidget::actionNames(true, item->isExpanded());
    if (item->parent())
        return KBackupTreeItemWidget::actionNames(false, false);
    // The footer row: its link leads to the settings.
    return {QAccessibleActionInterface::pressAction()};
}

// Gives the key for an action, in line with handleTreeKey(); Right and Left are handled by the
// tree itself. The names are compared in translated form, so they must be translated in the row
// widget's context, as here, to match.
QKeySequence KBackupFileInfoWidget::itemActionKeys(const QTreeWidgetItem* item,
                                                   const QString& action) const
{
    if (!itemActions(item).contains(action))
        return {};
    if (action == KBackupTreeItemWidget::tr("Open All"))
        return QKeySequence(Qt::CTRL | Qt::Key_Return);
    if (action == KBackupTreeItemWidget::tr("Delete"))
        return QKeySequence(Qt::Key_Delete);
    if (action == KBackupTreeItemWidget::tr("Expand"))
        return QKeySequence(Qt::Key_Right);
    if (action == KBackupTreeItemWidget::tr("Collapse"))
        return QKeySequence(Qt::Key_Left);
    if (action == QAccessibleActionInterface::toggleAction())
        return QKeySequence(Qt::Key_Space);
    return QKeySequence(Qt::Key_Return);
}

// Carries out an action chosen through accessibility by handing it to the row's widget, which is
// made first if the row is out of sight. An action the row does not offer at the moment is
// ignored.
void KBackupFileInfoWidget::doItemAction(QTreeWidgetItem* item, const QString& action)
{
    if (!itemActions(item).contains(action))
        return;
    if (QTreeWidgetItem* document = item->parent()) {
        // A file row: its widget may not exist while the row is out of sight.
        makeFileRow(rowPosition(document), rowPosition(item));
        if (auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(item, 0)))
            row->actorDo(action);
        return;
    }
    if (!isDocumentItem(item)) {
        emit openSettingPage();
        return;
    }
    KBackupTreeItemWidget* row = ensuredDocumentRow(item);
    if (!row)
        return;
    row->actorDo(action);
    // A row that was never shown has no box to report the tick.
    if (action == QAccessibleActionInterface::toggleAction())
        updateSelection(row);
}

// Gives the document's widget, making it if need be, and null for a file row or the footer. A
// widget made for a row out of sight is entered in widgetRows like the others and goes at the next
// makeRowsInSight().
KBackupTreeItemWidget* KBackupFileInfoWidget::ensuredDocumentRow(QTreeWidgetItem* item)
{
    const int index = item && !item->parent() ? rowPosition(item) : -1;
    if (index < 0 || index >= rowEntries.size())
        return nullptr;
    makeDocumentRow(index);
    return documentRow(index);
}

// Handles Delete, Space and Return for the current row; true means the key is used up. The row's
// widget is made on demand, because the current row can be scrolled out of sight.
bool KBackupFileInfoWidget::handleTreeKey(QKeyEvent* e)
{
    QTreeWidgetItem* current = tree->currentItem();
    // Repeats of a held key are left to the tree, so holding Space or Return does not toggle or
    // open again and again.
    if (!current || e->isAutoRepeat())
        return false;
    // For a file row this is its parent, so Delete on a file asks about the whole document.
    QTreeWidgetItem* document = current->parent() ? current->parent() : current;
    const bool isFile = current->parent() != nullptr;
    const bool isFooter = !isFile && rowPosition(current) >= rowEntries.size();
    const int key = e->key();
    // Keys of the numeric pad carry KeypadModifier even when no other key is held, so that counts
    // as plain too.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;

    if (key == Qt::Key_Delete && plain) {
        // Ticked documents go together, as with "delete(N)"; else the current one alone.
        if (!selectedRows.isEmpty()) {
            onDeleteSelectItems();
        } else if (!isFooter) {
            if (KBackupTreeItemWidget* row = ensuredDocumentRow(document))
                row->askDelete();
        }
        return true;
    }
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Return follows the link to the settings. Space has nothing to tick here but is still used
    // up, so it does not reach the tree.
    if (isFooter) {
        if (key != Qt::Key_Space)
            emit openSettingPage();
        return true;
    }
    // On a file, plain Space shows or hides the preview card and plain Return opens the backup.
    // With a modifier both are used up without effect.
    if (isFile) {
        if (key == Qt::Key_Space && plain)
            previews->toggleCard(current);
        if (key == Qt::Key_Space || !plain)
            return true;
        makeFileRow(rowPosition(document), rowPosition(current));
        if (auto* row = qobject_cast<KBackupTreeItemWidget*>(tree->itemWidget(current, 0)))
            row->openFile();
        return true;
    }
    KBackupTreeItemWidget* row = ensuredDocumentRow(document);
    if (!row)
        return true;
    if (key == Qt::Key_Space) {
        row->actorDo(QAccessibleActionInterface::toggleAction());
        // The row may not have reported the tick itself; if it has, this second call finds nothing
        // to change.
        updateSelection(row);
    } else if (e->modifiers() & Qt::ControlModifier) {
        row->askOpenAll();
    } else {
        // Emits the tree's expanded or collapsed signal, whose handler makes the file items, turns
        // the arrow and fills the rows in sight.
        current->setExpanded(!current->isExpanded());
    }
    return true;
}
