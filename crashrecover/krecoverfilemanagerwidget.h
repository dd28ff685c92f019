#pragma once

#include <QMap>
#include <QStringList>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class KCrashRecoverHeaderWidget;
class KCrashRecoverTreeItemWidget;

// The list view of the crash recovery page: the files the suite handed over after an
// unexpected quit, each with a tick, read once on the first display.
class KRecoverFileManagerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KRecoverFileManagerWidget(QWidget* parent = nullptr);

    bool isShown() const { return shown; }
    KCrashRecoverHeaderWidget* headerWidget() const { return header; }
    QTreeWidget* treeWidget() const { return tree; }
    QStringList handedOver() const { return crashFiles; }
    // The row widgets from top to bottom.
    const QList<KCrashRecoverTreeItemWidget*> rows() const;
    // The paths of the ticked rows, top to bottom.
    QStringList tickedPaths() const;

Q_SIGNALS:
    void recoverCrashedFiles(const QStringList& files);
    void recoverFileFinished();
    void viewEarlierBakcups(const QString& fileName);

public Q_SLOTS:
    void onRecoverSelectedFile();
    void onHeaderCheckedChanged(int state);
    void onTreeItemClicked(QTreeWidgetItem* item, int column);

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // After a scroll, the hover link goes to the row now under the pointer.
    void followPointer();
    void build();
    void fillTree();
    void updateHeaderCheck();
    void dropRow(QTreeWidgetItem* item);

    bool shown = false;
    KCrashRecoverHeaderWidget* header = nullptr;
    QTreeWidget* tree = nullptr;
    QStringList crashFiles;
    QMap<QTreeWidgetItem*, QString> itemPaths;
};
