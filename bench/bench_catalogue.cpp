// Catalogue benchmarks: scanning, querying, deleting through the worker, memory.

#include "backupdata.h"
#include "benchmark.h"

#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kremovebkfilesworker.h"

#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <memory>

#include <unistd.h>

namespace {

constexpr int kRuns = 5;
constexpr double kWorkerPauseMs = 200;

// The 100,000-file folder, written once and shared by the benchmarks that read it.
const QString& folder100k()
{
    static const QString folder = [] {
        const QString path = bench::scratchPath(QStringLiteral("backup"));
        bench::writeBackups(path, 100000);
        return path;
    }();
    return folder;
}

void scanBenchmark(const char* name, const QStringList& folders)
{
    double floor = 1e300;
    double ours = 1e300;
    // Interleaved, so that both see the same state of the caches.
    for (int run = 0; run < kRuns; ++run) {
        floor = std::min(floor, bench::elapsedMs([&] {
            for (const QString& f : folders)
                bench::rawListing(f);
        }));
        std::unique_ptr<KBackupFileInfoManager> catalogue;
        ours = std::min(ours, bench::elapsedMs([&] {
            catalogue = std::make_unique<KBackupFileInfoManager>([folders] { return folders; });
        }));
    }
    bench::reportRatio(name, ours, floor);
}

} // namespace

SAVRIX_BENCHMARK(scan_10k)
{
    const QString folder = bench::scratchPath(QStringLiteral("backup10k"));
    bench::writeBackups(folder, 10000);
    scanBenchmark("scan_10k", {folder});
}

SAVRIX_BENCHMARK(scan_100k)
{
    scanBenchmark("scan_100k", {folder100k()});
}

SAVRIX_BENCHMARK(scan_100k_4dirs)
{
    QStringList folders;
    for (int i = 0; i < 4; ++i) {
        folders.append(bench::scratchPath(QStringLiteral("backup4dirs/%1").arg(i)));
        bench::writeBackups(folders.constLast(), 25000, i * 1000);
    }
    scanBenchmark("scan_100k_4dirs", folders);
}

SAVRIX_BENCHMARK(query_all)
{
    const QString folder = folder100k();
    KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });

    QVector<KBakcupFileInfoStorage> entries =
        catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByName);
    QVector<qint64> keys;
    keys.reserve(entries.size());
    for (const KBakcupFileInfoStorage& s : entries)
        keys.append(s.latest.backupTime.toMSecsSinceEpoch());

    double floor = 1e300;
    double ours = 1e300;
    for (int run = 0; run < kRuns * 2; ++run) {
        QVector<KBakcupFileInfoStorage> copy;
        floor = std::min(floor, bench::elapsedMs([&] {
            QVector<int> order(entries.size());
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] > keys[b]; });
            copy.reserve(entries.size());
            for (int i : order)
                copy.append(entries.at(i));
        }));
        QVector<KBakcupFileInfoStorage> result;
        ours = std::min(ours, bench::elapsedMs([&] {
            result = catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        }));
        if (result.size() != copy.size())
            std::printf("query_all: result holds %d entries, expected %d\n", result.size(), copy.size());
    }
    bench::reportRatio("query_all", ours, floor);
}

namespace {

// The worker deleting every backup of folder as the list runs it (on its own thread, the
// result through a signal), less its fixed pause before the first file.
double workerDeletesAll(const char* name, const QString& folder, int files)
{
    KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });
    QList<KBackupFileRecord> records;
    const auto listed = catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    for (const KBakcupFileInfoStorage& s : listed) {
        for (const KBackupFileRecord& r : s.files)
            records.append(r);
    }
    if (records.size() != files)
        std::printf("%s: the catalogue lists %d files, expected %d\n", name, int(records.size()), files);

    QThread thread;
    KRemoveBkFilesWorker worker(&catalogue);
    worker.moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, &worker, &KRemoveBkFilesWorker::onStart);
    QEventLoop loop;
    QObject::connect(&worker, &KRemoveBkFilesWorker::finished, &loop, &QEventLoop::quit);
    if (!worker.prepareRun(records))
        std::printf("%s: the worker refused the run\n", name);
    const double ms = bench::elapsedMs([&] {
        thread.start();
        loop.exec();
    }) - kWorkerPauseMs;
    thread.quit();
    thread.wait();
    if (catalogue.backupFileCount(QDate()) != 0)
        std::printf("%s: %d files left in the catalogue\n", name, catalogue.backupFileCount(QDate()));
    if (!catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime).isEmpty())
        std::printf("%s: entries left in the catalogue\n", name);
    return ms;
}

// Best of three: the worker against removeAll timing a plain removal of the paths. Both
// remove files of the same names (write) from folders of their own (plainStem, stem): the
// cost of an unlink depends on the length of the name.
template <typename Remove>
void deleteBenchmark(const char* name, int files, void (*write)(const QString&, int),
                     const QString& plainStem, const QString& stem, Remove removeAll)
{
    double floor = 1e300;
    double ours = 1e300;
    for (int run = 0; run < 3; ++run) {
        const QString plain = bench::scratchPath(plainStem + QString::number(run));
        write(plain, files);
        floor = std::min(floor, removeAll(bench::rawPaths(plain)));

        const QString folder = bench::scratchPath(stem + QString::number(run));
        write(folder, files);
        ours = std::min(ours, workerDeletesAll(name, folder, files));
    }
    bench::reportRatio(name, ours, floor);
}

} // namespace

SAVRIX_BENCHMARK(delete_20k)
{
    deleteBenchmark("delete_20k", 20000,
                    [](const QString& folder, int count) { bench::writeBackups(folder, count); },
                    QStringLiteral("unlink"), QStringLiteral("delete"),
                    [](const QVector<QByteArray>& paths) {
                        return bench::elapsedMs([&] {
                            for (const QByteArray& p : paths)
                                ::unlink(p.constData());
                        });
                    });
}

// One document with 8,000 backups on one day: the catalogue forgets them all from one entry.
SAVRIX_BENCHMARK(delete_8000)
{
    deleteBenchmark("delete_8000", 8000, bench::writeOneDocument, QStringLiteral("remove8000-"),
                    QStringLiteral("delete8000-"), [](const QVector<QByteArray>& raw) {
                        QStringList paths;
                        for (const QByteArray& p : raw)
                            paths.append(QFile::decodeName(p));
                        return bench::elapsedMs([&] {
                            for (const QString& p : qAsConst(paths))
                                QFile::remove(p);
                        });
                    });
}

namespace {

// Heap the catalogue of a 100,000-file folder holds, per file.
void memoryBenchmark(const char* name, const QString& folder)
{
    // Warm-up: first-use allocations of Qt (meta types, time zone) are not the catalogue's.
    { KBackupFileInfoManager warmUp([folder] { return QStringList{folder}; }); }
    const double before = bench::heapInUse();
    KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });
    const double after = bench::heapInUse();
    const int files = catalogue.backupFileCount(QDate());
    bench::reportBytes(name, files > 0 ? (after - before) / files : 0);
}

} // namespace

// The folder path has 31 characters.
SAVRIX_BENCHMARK(memory_100k)
{
    memoryBenchmark("memory_100k", folder100k());
}

// The same files in a folder whose path has 120 characters: the cost per file must not
// grow with it.
SAVRIX_BENCHMARK(memory_100k_longpath)
{
    const int base = bench::scratchPath(QString()).size();
    QString name = QStringLiteral("backups of a folder deep down in the profile");
    name += QString(qMax(1, 120 - base - name.size()), QLatin1Char('x'));
    const QString folder = bench::scratchPath(name);
    bench::writeBackups(folder, 100000);
    if (folder.size() != 120)
        std::printf("memory_100k_longpath: the folder has %d characters, not 120\n", int(folder.size()));
    memoryBenchmark("memory_100k_longpath", folder);
}
