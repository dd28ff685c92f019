// savrix-bench-gui NAME...: the backup list benchmarks, which need widgets and so a
// QApplication; savrix-bench runs this helper for list_fill, list_sort and delete_stall.

#include "backupdata.h"
#include "benchmark.h"

#include "host/kcoreapplication.h"
#include "host/kprofile.h"
#include "host/savrixhelper.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackupfileinfowidget.h"
#include "localbackup/kbackuptreeitemwidget.h"
#include "localbackup/klocalbackupheaderwidget.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/savrixlabel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>

namespace bench {

// The helper's own copy of savrix-bench's line format.
void reportRatio(const char* name, double oursMs, double floorMs)
{
    std::printf("%s: ours %.2f ms, floor %.2f ms, ratio %.2f\n", name, oursMs, floorMs,
                floorMs > 0 ? oursMs / floorMs : 0.0);
    std::fflush(stdout);
}

} // namespace bench

namespace {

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
    QTreeWidget* tree = list.treeWidget();
    const QRect view = tree->viewport()->rect();
    auto rowsInSightBuilt = [&] {
        for (int i = 0; i < list.documentRowCount(); ++i) {
            if (!tree->visualItemRect(tree->topLevelItem(i)).intersects(view))
                return true;
            KBackupTreeItemWidget* row = list.documentRow(i);
            if (!row || !row->isBuilt())
                return false;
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (pass > 0 && rowsInSightBuilt())
            break;
    }
    list.repaint();
}

// The floor: the same rows as plain text items in a bare tree, shown.
void plainFill(QTreeWidget& tree, const QVector<KBakcupFileInfoStorage>& entries)
{
    tree.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(entries.size());
    for (const KBakcupFileInfoStorage& entry : entries) {
        auto* item = new QTreeWidgetItem(QStringList(entry.name));
        for (const KBackupFileRecord& file : entry.files)
            new QTreeWidgetItem(item, QStringList(file.fileName + file.docSuffix));
        items.append(item);
    }
    tree.addTopLevelItems(items);
    if (!items.isEmpty())
        items.first()->setExpanded(true);
    QCoreApplication::processEvents();
    tree.repaint();
}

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
    double ours = 1e300;
    double floor = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        floor = std::min(floor, bench::elapsedMs([&] { plainFill(shown.floorTree, entries); }));
        ours = std::min(ours, bench::elapsedMs([&] {
            shown.list.onFilterBackupFiles(entries);
            settle(shown.list);
        }));
    }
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

    QList<KBackupFileRecord> records;
    for (const KBakcupFileInfoStorage& entry : qAsConst(entries))
        records.append(QList<KBackupFileRecord>(entry.files.begin(), entry.files.end()));

    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    // What the page does on the notice: ask the catalogue again and rebuild.
    QObject::connect(&list, &KBackupFileInfoWidget::deleteFileNotify, &list, [&] {
        QVector<KBakcupFileInfoStorage> rest =
            catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        list.onFilterBackupFiles(rest);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
    });
    clock.start();
    ticks.start();
    list.startRemoval(records);
    loop.exec();
    ticks.stop();

    int left = 0;
    for (const KBackupFileRecord& record : qAsConst(records))
        left += QFile::exists(record.filePath) ? 1 : 0;
    if (left != 0) {
        std::printf("delete_stall: %d files were left\n", left);
        return 1;
    }
    std::printf("delete_stall: %.0f ms\n", double(worst) / 1e6);
    return 0;
}

} // namespace

int homeRefresh(); // guibench_home.cpp

int main(int argc, char* argv[])
{
    // The same clock conditions as savrix-bench, which starts this helper with TZ set.
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir profile;
    orbalis::setProfileDir(profile.path());
    int status = 0;
    {
        KCoreApplication app(argc, argv);
        const auto names = app.arguments().mid(1);
        for (const QString& name : names) {
            if (name == QLatin1String("list_fill"))
                status |= listFill();
            else if (name == QLatin1String("list_sort"))
                status |= listSort();
            else if (name == QLatin1String("delete_stall"))
                status |= deleteStall();
            else if (name == QLatin1String("home_refresh_100k"))
                status |= homeRefresh();
            else
                status |= 2;
        }
        SavrixManagerInstance::destroyInstance();
    }
    return status;
}
