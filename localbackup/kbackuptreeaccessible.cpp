/*
 * Presents the backup tree to screen readers as a table of cells. backupTreeFactory makes a
 * KBackupTreeAccessible for a QTreeWidget whose parent is a KBackupFileInfoWidget, and that table
 * makes its cells on demand through cell(), keeping their ids in a map. Row numbers come from
 * shownRows(), a flat list of the visible items that is rebuilt after rowsKnown is cleared. Cells
 * hold plain item pointers, so signals of the model drop them before the items are deleted.
 * Actions chosen on a cell are handed to the owner list from the event loop.
 */
#include "localbackup/kbackuptreeaccessible.h"

#include "localbackup/kbackupfileinfowidget.h"
#include "widgets/kaccessibility.h"

#include <QHeaderView>
#include <QKeySequence>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>
#include <QWindow>

namespace {

// The model index of a two-level tree's item, and back (the tree's own are protected).
QModelIndex indexOf(const QTreeWidget* tree, QTreeWidgetItem* item)
{
    QAbstractItemModel* model = tree->model();
    if (QTreeWidgetItem* parent = item->parent()) {
        // A child's index is only reached through its parent's, so the document's index is built
        // first.
        const QModelIndex top = model->index(KBackupFileInfoWidget::rowPosition(parent), 0);
        return model->index(KBackupFileInfoWidget::rowPosition(item), 0, top);
    }
    return model->index(KBackupFileInfoWidget::rowPosition(item), 0);
}

QTreeWidgetItem* itemAt(const QTreeWidget* tree, const QPersistentModelIndex& index)
{
    // Qt invalidates a persistent index when its row is removed or the model is reset, and
    // otherwise moves it along with its row, so an old place finds its own row or none.
    if (!index.isValid() || index.model() != tree->model())
        return nullptr;
    const QModelIndex parent = index.parent();
    if (!parent.isValid())
        return tree->topLevelItem(index.row());
    QTreeWidgetItem* top = tree->topLevelItem(parent.row());
    return top && !parent.parent().isValid() ? top->child(index.row()) : nullptr;
}

// One cell of the backup tree, or of its (hidden) header when item is null.
class KBackupTreeCell : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleActionInterface
{
public:
    KBackupTreeCell(const KBackupTreeAccessible* table, QTreeWidgetItem* item, int column)
        : owningTree(table), item(item), column(column)
    {
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        // Header cells have no item and offer no actions.
        if (t == QAccessible::ActionInterface && item)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // Only the view is checked. That the item still exists rests on the table, which deletes its
    // cells in forgetCells() before rows go.
    bool isValid() const override { return tree() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QTreeWidget* view = tree();
        return view ? view->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(tree());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        QTreeWidget* view = tree();
        if (!view)
            return QString();
        if (!item) {
            const QTreeWidgetItem* header = view->headerItem();
            return t == QAccessible::Name && header ? header->text(column) : QString();
        }
        if (t == QAccessible::Name) {
            // The accessible text set on the item wins; the plain cell text is the fallback for an
            // item without one.
            const QString spoken = item->data(column, Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? item->text(column) : spoken;
        }
        if (t == QAccessible::Description)
            return item->data(column, Qt::AccessibleDescriptionRole).toString();
        return QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QTreeWidget* view = tree();
        if (!view || !item || view->isColumnHidden(column))
            return QRect();
        // The row widget spans the row: the first cell stands for all of it.
        const QRect local = view->visualItemRect(item);
        if (local.isEmpty())
            return QRect();
        return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override
    {
        return item ? QAccessible::TreeItem : QAccessible::ColumnHeader;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        QTreeWidget* view = tree();
        if (!view)
            return st;
        if (!item) {
            st.invisible = view->isHeaderHidden();
            return st;
        }
        // A row scrolled out of the viewport does not meet this rectangle, and neither does the
        // empty one that rect() gives for a hidden column: both are reported as invisible.
        const QRect globalView(view->viewport()->mapToGlobal(QPoint(0, 0)),
                               view->viewport()->size());
        if (!globalView.intersects(rect()))
            st.invisible = true;
        st.selectable = true;
        st.focusable = true;
        st.selected = item->isSelected();
        // One cell per row reports the focus, the same first cell that focusChild() returns.
        st.focused = view->currentItem() == item && column == 0;
        KBackupFileInfoWidget* owner = owningTree->list();
        if (owner && owner->isDocumentItem(item)) {
            // Backup files are listed when a document first opens: it can open before.
            st.expandable = true;
            st.expanded = item->isExpanded();
            st.checkable = true;
            st.checked = owner->isItemTicked(item);
        }
        return st;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return item && item->isSelected(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        // A null item asks the table for the header cell, which comes from the same cache as the
        // cells of the rows.
        QAccessibleInterface* header = owningTree->cell(nullptr, column);
        return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>();
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column; }
    int rowIndex() const override { return item ? owningTree->rowOf(item) : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override
    {
        return QAccessible::queryAccessibleInterface(tree());
    }

    // QAccessibleActionInterface
    QStringList actionNames() const override
    {
        KBackupFileInfoWidget* owner = owningTree->list();
        return owner && item && tree() ? owner->itemActions(item) : QStringList();
    }
    void doAction(const QString& name) override
    {
        KBackupFileInfoWidget* owner = owningTree->list();
        QTreeWidget* view = tree();
        if (!owner || !item || !view || !owner->itemActions(item).contains(name))
            return;
        // Later, from the event loop: the screen reader waits for this call to return, and
        // most actions ask a question first. The row is found again by its place, unless
        // the list changed in between.
        const QPersistentModelIndex place(indexOf(view, item));
        QPointer<KBackupFileInfoWidget> list(owner);
        QPointer<QTreeWidget> guard(view);
        // owner is also the context object: Qt drops the queued call if the list is deleted first.
        QMetaObject::invokeMethod(
            owner,
            [list, guard, place, name] {
                QTreeWidgetItem* again = guard ? itemAt(guard, place) : nullptr;
                // Tested again because the actions of the row can have changed while the call was
                // waiting in the event loop.
                if (list && again && list->itemActions(again).contains(name))
                    list->doItemAction(again, name);
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        KBackupFileInfoWidget* owner = owningTree->list();
        if (!owner || !item)
            return {};
        const QKeySequence keys = owner->itemActionKeys(item, name);
        if (keys.isEmpty())
            return {};
        return {keys.toString(QKeySequence::NativeText)};
    }
    QString localizedActionName(const QString& name) const override
    {
        // The list's own actions come translated; only the standard ones need it.
        if (name == pressAction() || name == toggleAction())
            return QAccessibleActionInterface::localizedActionName(name);
        return name;
    }

private:
    QTreeWidget* tree() const { return owningTree->treeWidget(); }

    const KBackupTreeAccessible* owningTree = nullptr;
    // Null for a header cell. Not owned, and not cleared when the tree deletes the item.
    QTreeWidgetItem* item = nullptr;
    int column = 0;
};

QAccessibleInterface* backupTreeFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QTreeWidget") || !object)
        return nullptr;
    auto* tree = qobject_cast<QTreeWidget*>(object);
    auto* owner = tree ? qobject_cast<KBackupFileInfoWidget*>(tree->parent()) : nullptr;
    // A tree counts only when its direct parent is the list widget; nullptr leaves other objects
    // to the remaining factories.
    if (!owner)
        return nullptr;
    return new KBackupTreeAccessible(tree, owner);
}

} // namespace

void KBackupTreeAccessible::install()
{
    KAccessibility::installFactory(backupTreeFactory);
}

KBackupTreeAccessible::KBackupTreeAccessible(QTreeWidget* view, KBackupFileInfoWidget* list)
    : QAccessibleWidget(view, QAccessible::Tree), tree(view), owner(list)
{
    // Inserted, moved, expanded or closed rows change the row numbers but leave the items alive,
    // so the cells can stay.
    const auto rowsChanged = [this] { rowsKnown = false; };
    // Cells must go while their items still exist, hence the two signals sent before a removal or
    // reset. The row list is marked stale once more by rowsRemoved and modelReset, since a
    // question asked in between would list the old items again.
    const auto itemsGo = [this] {
        rowsKnown = false;
        forgetCells();
    };
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &watcher, itemsGo);
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &watcher, itemsGo);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &watcher, rowsChanged);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &watcher, rowsChanged);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, &watcher, rowsChanged);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &watcher, rowsChanged);
    QObject::connect(model, &QAbstractItemModel::modelReset, &watcher, rowsChanged);
    // Expanding and closing change the shown rows without inserting or removing any in the model.
    QObject::connect(view, &QTreeWidget::itemExpanded, &watcher, rowsChanged);
    QObject::connect(view, &QTreeWidget::itemCollapsed, &watcher, rowsChanged);
}

KBackupTreeAccessible::~KBackupTreeAccessible()
{
    // The cells keep a plain pointer to this table, so they are deleted with it.
    forgetCells();
}

void KBackupTreeAccessible::forgetCells() const
{
    const QHash<QPair<QTreeWidgetItem*, int>, QAccessible::Id> gone = cells;
    // Emptied before the loop, so that no lookup made during a deletion can return an id that is
    // on its way out.
    cells.clear();
    for (QAccessible::Id id : gone)
        QAccessible::deleteAccessibleInterface(id);
}

void* KBackupTreeAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

const QVector<QTreeWidgetItem*>& KBackupTreeAccessible::shownRows() const
{
    if (rowsKnown || !tree)
        return rows;
    rows.clear();
    // Depth first, as the view lays out its rows; closed items hide their children.
    QVector<QTreeWidgetItem*> pending;
    // Pushed from last to first, as takeLast() takes the end. With documents A (open, with files
    // a1 and a2) and B, pending is B A, then B a2 a1, and the rows come out as A, a1, a2, B.
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        pending.append(tree->topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeLast();
        // A hidden item takes its children with it: they are not pushed.
        if (item->isHidden())
            continue;
        rows.append(item);
        if (!item->isExpanded())
            continue;
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.append(item->child(i));
    }
    rowsKnown = true;
    return rows;
}

int KBackupTreeAccessible::rowOf(const QTreeWidgetItem* item) const
{
    return shownRows().indexOf(const_cast<QTreeWidgetItem*>(item));
}

QAccessibleInterface* KBackupTreeAccessible::cell(QTreeWidgetItem* item, int column) const
{
    if (!tree || column < 0 || column >= tree->columnCount())
        return nullptr;
    const QPair<QTreeWidgetItem*, int> key(item, column);
    // The same item and column give the same object until forgetCells() runs, so a screen reader
    // can recognise a cell it has seen. A null item in the key stands for the header.
    const auto found = cells.constFind(key);
    if (found != cells.constEnd())
        return QAccessible::accessibleInterface(found.value());
    auto* made = new KBackupTreeCell(this, item, column);
    // Registering passes the cell to Qt's cache, which frees it in deleteAccessibleInterface(); it
    // must not be deleted directly.
    cells.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

int KBackupTreeAccessible::columnCount() const
{
    return tree ? tree->columnCount() : 0;
}

int KBackupTreeAccessible::rowCount() const
{
    return shownRows().size();
}

// The children are the header's cells, then each shown row's cells: the numbering the
// view itself uses when it reports the focus moving to a cell.
int KBackupTreeAccessible::childCount() const
{
    return (rowCount() + 1) * columnCount();
}

QAccessibleInterface* KBackupTreeAccessible::child(int index) const
{
    const int columns = columnCount();
    if (index < 0 || columns == 0)
        return nullptr;
    // With two columns, index 1 gives row -1, the header, and index 5 gives 5 / 2 - 1 = row 1,
    // column 1. An index past the end is refused by cellAt().
    const int row = index / columns - 1;
    if (row < 0)
        return cell(nullptr, index % columns);
    return cellAt(row, index % columns);
}

int KBackupTreeAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    auto* iface = const_cast<QAccessibleInterface*>(child);
    QAccessibleTableCellInterface* c = iface->tableCellInterface();
    if (!c || !dynamic_cast<const KBackupTreeCell*>(child))
        return -1;
    // The class alone is not enough: the cells of another backup tree have it too, so the id is
    // looked up among this table's own.
    const QAccessible::Id id = QAccessible::uniqueId(iface);
    bool ours = false;
    for (QAccessible::Id known : qAsConst(cells)) {
        if (known == id) {
            ours = true;
            break;
        }
    }
    if (!ours)
        return -1;
    // Tested before the row, because rowIndex() is -1 for the header as well as for an item that
    // is not shown.
    if (child->role() == QAccessible::ColumnHeader)
        return c->columnIndex();
    const int row = c->rowIndex();
    // Inverse of child(): row 1, column 1 of two columns gives (1 + 1) * 2 + 1 = 5.
    return row < 0 ? -1 : (row + 1) * columnCount() + c->columnIndex();
}

QAccessibleInterface* KBackupTreeAccessible::childAt(int x, int y) const
{
    if (!tree)
        return nullptr;
    const QPoint local = tree->viewport()->mapFromGlobal(QPoint(x, y));
    QTreeWidgetItem* item = tree->itemAt(local);
    // The first cell answers for a hit anywhere in the row, in line with rect(), where its area
    // spans the row.
    return item ? cell(item, 0) : nullptr;
}

QAccessibleInterface* KBackupTreeAccessible::focusChild() const
{
    if (!tree || !tree->hasFocus() || !tree->currentItem())
        return nullptr;
    return cell(tree->currentItem(), 0);
}

QAccessibleInterface* KBackupTreeAccessible::cellAt(int row, int column) const
{
    const QVector<QTreeWidgetItem*>& shown = shownRows();
    if (row < 0 || row >= shown.size())
        return nullptr;
    return cell(shown.at(row), column);
}

QString KBackupTreeAccessible::columnDescription(int column) const
{
    const QTreeWidgetItem* header = tree ? tree->headerItem() : nullptr;
    return header ? header->text(column) : QString();
}

int KBackupTreeAccessible::selectedCellCount() const
{
    // Builds the full list, so cells not asked for before are made and registered here.
    return selectedCells().size();
}

int KBackupTreeAccessible::selectedRowCount() const
{
    return selectedRows().size();
}

QList<QAccessibleInterface*> KBackupTreeAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> found;
    if (!tree)
        return found;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    for (QTreeWidgetItem* item : selected) {
        // A selected file can sit inside a closed document; it has no row and is left out, as in
        // selectedRows().
        if (rowOf(item) < 0)
            continue;
        for (int c = 0; c < columnCount(); ++c)
            found.append(cell(item, c));
    }
    return found;
}

QList<int> KBackupTreeAccessible::selectedRows() const
{
    QList<int> found;
    if (!tree)
        return found;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    for (QTreeWidgetItem* item : selected) {
        const int row = rowOf(item);
        if (row >= 0)
            found.append(row);
    }
    return found;
}

bool KBackupTreeAccessible::isRowSelected(int row) const
{
    const QVector<QTreeWidgetItem*>& shown = shownRows();
    return row >= 0 && row < shown.size() && shown.at(row)->isSelected();
}

bool KBackupTreeAccessible::selectRow(int row)
{
    const QVector<QTreeWidgetItem*>& shown = shownRows();
    if (!tree || row < 0 || row >= shown.size())
        return false;
    // Also moves the keyboard position; what happens to the earlier selection depends on the
    // view's selection mode.
    tree->setCurrentItem(shown.at(row));
    return true;
}

bool KBackupTreeAccessible::unselectRow(int row)
{
    const QVector<QTreeWidgetItem*>& shown = shownRows();
    if (!tree || row < 0 || row >= shown.size())
        return false;
    // Clears the selection only; the current item stays where it is.
    shown.at(row)->setSelected(false);
    return true;
}

void KBackupTreeAccessible::modelChange(QAccessibleTableModelChangeEvent* event)
{
    // Cells know their item and not their row number, so only a reset or a removal costs them; for
    // other changes renewing the row list is enough.
    rowsKnown = false;
    if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset
        || event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsRemoved)
        forgetCells();
}
