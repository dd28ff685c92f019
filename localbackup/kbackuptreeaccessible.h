#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QVector>

class QTreeWidget;
class QTreeWidgetItem;
class KBackupFileInfoWidget;

// The backup list as a screen reader meets it: a tree of rows whose cells read the row's
// texts and offer the row's own actions (open, open all, delete, expand, tick), run as
// the row's buttons run them. The stock tree's cells offer only a selection toggle.
class KBackupTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    KBackupTreeAccessible(QTreeWidget* tree, KBackupFileInfoWidget* owner);
    ~KBackupTreeAccessible() override;

    // Registers the factory that gives backup lists' trees this interface; once is enough.
    static void install();

    void* interface_cast(QAccessible::InterfaceType t) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return QString(); }
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    QTreeWidget* treeWidget() const { return tree; }
    KBackupFileInfoWidget* list() const { return owner; }
    // The row a shown item takes, counted from the top as the view lays them out; -1 when
    // it is not shown (inside a closed document).
    int rowOf(const QTreeWidgetItem* item) const;
    // The cell of an item (null item: the header) and column.
    QAccessibleInterface* cell(QTreeWidgetItem* item, int column) const;

private:
    const QVector<QTreeWidgetItem*>& shownRows() const;
    void forgetCells() const;

    QPointer<QTreeWidget> tree;
    QPointer<KBackupFileInfoWidget> owner;
    // Keeps the connections to the tree and its model exactly as long as this interface.
    QObject watcher;
    mutable QHash<QPair<QTreeWidgetItem*, int>, QAccessible::Id> cells;
    mutable QVector<QTreeWidgetItem*> rows;
    mutable bool rowsKnown = false;
};
