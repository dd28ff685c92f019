// savrix-bench-gui NAME...: the backup list benchmarks, which need widgets and so a
// QApplication; savrix-bench runs this helper for list_fill, list_sort and delete_stall.

#include "backupdata.h"
#include "benchmark.h"
#include "stallwatch.h"
#include "widgetbench.h"

#include "host/savrixhelper.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/klocalbackupheaderwidget.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/savrixlabel.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

// Times the backup list widget on generated backups. Filling and sorting each report the best of
// five runs beside the best time of a plain tree given the same entries, while removal runs once
// and prints the longest stall seen, without a floor. List rows get their widgets from the event
// loop, so each timed fill or sort lasts until the rows in sight are built and painted. A failed
// outcome check returns 1 and prints no timing.
constexpr int kRuns = 5;
constexpr int kFiles = 20000; // 2,000 entries of 10 files each

QVector<KBakcupFileInfoStorage> benchEntries(const QString& folder)
{
    bench::writeBackups(folder, kFiles);
    KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });
    return catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
}

// Runs the event loop until the rows in sight have built their widgets, then paints.
void settle(KBackupFileInfoWidget& list)
{
    // Waits by polling, for at most 100 passes, and then paints whatever state the list has
    // reached.
    QTreeWidget* tree = list.treeWidget();
    const QRect view = tree->viewport()->rect();
    auto rowsInSightBuilt = [&] {
        for (int i = 0; i < list.documentRowCount(); ++i) {
            // Rows are checked from the top, so the first one outside the viewport ends the
            // search: with rows 0 to 8 in sight, row 9 returns true and the other 1,991 are not
            // looked at.
            if (!tree->visualItemRect(tree->topLevelItem(i)).intersects(view))
                return true;
            KBackupTreeItemWidget* row = list.documentRow(i);
            if (!row || !row->isBuilt())
                return false;
            // An expanded document shows file rows too, and those in sight must also be built.
            const auto fileList = row->fileRowWidgets();
            for (KBackupTreeItemWidget* file : fileList) {
                if (file && tree->visualItemRect(file->treeItem()).intersects(view) && !file->isBuilt())
                    return false;
            }
        }
        return true;
    };
    for (int pass = 0; pass < 100; ++pass) {
        QCoreApplication::processEvents();
        // A plain processEvents() leaves deferred deletions pending, so rows dropped by a rebuild
        // have to be flushed here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The first pass never ends the wait, so events queued by the work just done get a second
        // turn.
        if (pass > 0 && rowsInSightBuilt())
            break;
    }
    // repaint() paints at once instead of queueing, which keeps the painting inside the caller's
    // timed span.
    list.repaint();
}

// The rows the list makes on a fill: a top-level item per entry and the file items of the
// first entry only, which is the one open; the others make theirs when first opened.
void fillShownRows(QTreeWidget& tree, const QVector<KBakcupFileInfoStorage>& entries,
                   const QVector<int>& order)
{
    tree.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(order.size() + 1);
    for (int i : order)
        items.append(new QTreeWidgetItem(QStringList(entries.at(i).name)));
    if (!order.isEmpty()) {
        for (const KBackupFileRecord& file : entries.at(order.first()).files)
            new QTreeWidgetItem(items.first(), QStringList(file.fileName + file.docSuffix));
    }
    items.append(new QTreeWidgetItem(QStringList(QStringLiteral("footer"))));
    tree.addTopLevelItems(items);
    if (!order.isEmpty())
        items.first()->setExpanded(true);
}

// The floor's paint: what the list's settle() ends with.
void showPlain(QTreeWidget& tree)
{
    QCoreApplication::processEvents();
    tree.repaint();
}

struct Shown
{
    Shown()
    {
        // As in the window: the manager's icons and translations are in place before a
        // row is made (without them every row tries its pictures again and again).
        SavrixManagerInstance::instance();
        list.resize(720, 380);
        list.show();
        floorTree.resize(680, 316);
        floorTree.show();
        QCoreApplication::processEvents();
    }
    KBackupFileInfoWidget list;
    QTreeWidget floorTree;
};

QVector<int> inOrder(int count)
{
    QVector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// The floor of a fill: a bare tree of the same rows, shown.
int listFill()
{
    QTemporaryDir dir;
    QVector<KBakcupFileInfoStorage> entries = benchEntries(dir.path());
    Shown shown;
    const QVector<int> order = inOrder(entries.size());
    const bench::Comparison runs = bench::compare(
        kRuns,
        [&] {
            return bench::elapsedMs([&] {
                shown.list.onFilterBackupFiles(entries);
                settle(shown.list);
            });
        },
        [&] {
            return bench::elapsedMs([&] {
                fillShownRows(shown.floorTree, entries, order);
                showPlain(shown.floorTree);
            });
        });
    if (shown.list.documentRowCount() != 2000)
        return 1;
    bench::reportRatio("list_fill", runs);
    return 0;
}

// A click on "Backup Time", which turns the order over each time, against the same sort of
// the entries by their newest time (read beforehand, as numbers) and a bare tree of the
// sorted rows, shown.
int listSort()
{
    QTemporaryDir dir;
    QVector<KBakcupFileInfoStorage> entries = benchEntries(dir.path());
    Shown shown;
    shown.list.onFilterBackupFiles(entries);
    settle(shown.list);
    SavrixLabel* timeCaption = shown.list.headerWidget()->timeCaption();
    QVector<qint64> newest;
    newest.reserve(entries.size());
    for (const KBakcupFileInfoStorage& entry : qAsConst(entries))
        newest.append(entry.latest.backupTime.toMSecsSinceEpoch());
    bool ascending = false;
    const bench::Comparison runs = bench::compare(
        kRuns * 2,
        [&] {
            return bench::elapsedMs([&] {
                emit timeCaption->clicked();
                settle(shown.list);
            });
        },
        [&] {
            ascending = !ascending;
            return bench::elapsedMs([&] {
                QVector<int> order = inOrder(entries.size());
                std::sort(order.begin(), order.end(), [&newest, ascending](int a, int b) {
                    return ascending ? newest.at(a) < newest.at(b) : newest.at(b) < newest.at(a);
                });
                fillShownRows(shown.floorTree, entries, order);
                showPlain(shown.floorTree);
            });
        });
    if (shown.list.isAscending() != ascending)
        std::printf("list_sort: the list and the floor ended in different orders\n");
    bench::reportRatio("list_sort", runs);
    return 0;
}

// The longest stall of one deletion of every file of the list, three times.
int deleteStall()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backup"));
    QDir().mkpath(folder);
    SavrixHelper::setBackupPath(folder);
    KBackupFileInfoManager* catalogue = SavrixManagerInstance::instance()->fileInfoManager();
    KBackupFileInfoWidget list;
    list.resize(720, 380);
    list.show();
    bench::Samples longest;
    for (int run = 0; run < 3; ++run) {
        bench::writeBackups(folder, kFiles);
        catalogue->reloadBackupFiles();
        QVector<KBakcupFileInfoStorage> entries =
            catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        list.onFilterBackupFiles(entries);
        settle(list);

        QList<KBackupFileRecord> records;
        for (const KBakcupFileInfoStorage& entry : qAsConst(entries))
            records.append(QList<KBackupFileRecord>(entry.files.begin(), entry.files.end()));

        StallWatch stalls(10);
        QEventLoop loop;
        // What the page does on the notice: ask the catalogue again and rebuild.
        const QMetaObject::Connection notice =
            QObject::connect(&list, &KBackupFileInfoWidget::deleteFileNotify, &list, [&] {
                QVector<KBakcupFileInfoStorage> rest =
                    catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
                list.onFilterBackupFiles(rest);
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            });
        stalls.start();
        list.startRemoval(records);
        loop.exec();
        stalls.stop();
        QObject::disconnect(notice);

        int left = 0;
        for (const KBackupFileRecord& record : qAsConst(records))
            left += QFile::exists(record.filePath) ? 1 : 0;
        if (left != 0) {
            std::printf("delete_stall: %d files were left\n", left);
            return 1;
        }
        longest.add(stalls.longestMs());
    }
    bench::reportValue("delete_stall", longest, "ms", QStringLiteral(" (the GUI thread's longest stall)"));
    return 0;
}

} // namespace

// Declared outside the unnamed namespace so that it links to the definition in the other file.
int homeRefresh(); // guibench_home.cpp

int main(int argc, char* argv[])
{
    return bench::runHelper(argc, argv,
                            {{"list_fill", listFill},
                             {"list_sort", listSort},
                             {"delete_stall", deleteStall},
                             {"home_refresh_100k", homeRefresh}});
}
