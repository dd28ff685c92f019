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

#include <cstdio>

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

// The floor: the same rows as plain text items in a bare tree, shown.
void plainFill(QTreeWidget& tree, const QVector<KBakcupFileInfoStorage>& entries)
{
    bench::fillPlainTree(tree, entries);
    QCoreApplication::processEvents();
    tree.repaint();
}

// Both windows are shown and have handled their first events before timing starts, and they stay
// up across runs, so later fills replace existing rows.
struct Shown
{
    Shown()
    {
        list.resize(720, 380);
        list.show();
        floorTree.resize(680, 316);
        floorTree.show();
        QCoreApplication::processEvents();
    }
    KBackupFileInfoWidget list;
    QTreeWidget floorTree;
};

int listFill()
{
    QTemporaryDir dir;
    QVector<KBakcupFileInfoStorage> entries = benchEntries(dir.path());
    Shown shown;
    // Larger than any real time, so the first run always replaces it.
    double ours = 1e300;
    double floor = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        floor = std::min(floor, bench::elapsedMs([&] { plainFill(shown.floorTree, entries); }));
        ours = std::min(ours, bench::elapsedMs([&] {
            shown.list.onFilterBackupFiles(entries);
            settle(shown.list);
        }));
    }
    // 20,000 files at 10 an entry give 2,000 rows; the count after five fills also shows that each
    // fill replaced the last.
    if (shown.list.documentRowCount() != 2000)
        return 1;
    bench::reportRatio("list_fill", ours, floor);
    return 0;
}

int listSort()
{
    QTemporaryDir dir;
    QVector<KBakcupFileInfoStorage> entries = benchEntries(dir.path());
    Shown shown;
    shown.list.onFilterBackupFiles(entries);
    settle(shown.list);
    SavrixLabel* timeCaption = shown.list.headerWidget()->timeCaption();
    double ours = 1e300;
    double floor = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        floor = std::min(floor, bench::elapsedMs([&] { plainFill(shown.floorTree, entries); }));
        ours = std::min(ours, bench::elapsedMs([&] {
            // Emitting the caption's signal starts the sort without a mouse event.
            emit timeCaption->clicked();
            settle(shown.list);
        }));
    }
    bench::reportRatio("list_sort", ours, floor);
    return 0;
}

int deleteStall()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("backup"));
    QDir().mkpath(folder);
    bench::writeBackups(folder, kFiles);
    SavrixHelper::setBackupPath(folder);
    KBackupFileInfoManager* catalogue = SavrixManagerInstance::instance()->fileInfoManager();
    QVector<KBakcupFileInfoStorage> entries =
        catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);

    KBackupFileInfoWidget list;
    list.resize(720, 380);
    list.show();
    list.onFilterBackupFiles(entries);
    settle(list);

    // Flattens the entries into one removal list, 2,000 entries of 10 files giving 20,000 records.
    QList<KBackupFileRecord> records;
    for (const KBakcupFileInfoStorage& entry : qAsConst(entries))
        records.append(QList<KBackupFileRecord>(entry.files.begin(), entry.files.end()));

    StallWatch stalls(10);
    QEventLoop loop;
    // What the page does on the notice: ask the catalogue again and rebuild.
    QObject::connect(&list, &KBackupFileInfoWidget::deleteFileNotify, &list, [&] {
        QVector<KBakcupFileInfoStorage> rest =
            catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        list.onFilterBackupFiles(rest);
        // The delay keeps the loop turning for 50 ms after the rebuild, so work the rebuild queued
        // still counts towards the stall.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
    });
    stalls.start();
    list.startRemoval(records);
    // Only the timer set by the notice ends this loop.
    loop.exec();
    stalls.stop();

    // The time is printed only if every file is really gone from disk.
    int left = 0;
    for (const KBackupFileRecord& record : qAsConst(records))
        left += QFile::exists(record.filePath) ? 1 : 0;
    if (left != 0) {
        std::printf("delete_stall: %d files were left\n", left);
        return 1;
    }
    std::printf("delete_stall: %.0f ms\n", stalls.longestMs());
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
