// Catalogue benchmarks: scanning, querying, deleting through the worker, memory.

#include "backupdata.h"
#include "benchmark.h"

#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kremovebkfilesworker.h"

#include <QEventLoop>
#include <QHash>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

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
    const bench::Comparison runs = bench::compare(
        kRuns,
        [&] {
            std::unique_ptr<KBackupFileInfoManager> catalogue;
            return bench::elapsedMs([&] {
                catalogue = std::make_unique<KBackupFileInfoManager>([folders] { return folders; });
            });
        },
        [&] {
            return bench::elapsedMs([&] {
                for (const QString& f : folders)
                    bench::rawListing(f);
            });
        });
    bench::reportRatio(name, runs);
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

namespace {

struct Query {
    FileInfoCategory category;
    QDate since;
    KBackupFileInfoManager::FileInfoSortType sortType;
};

// The questions the local page asks: the whole list, the list within the retention, a
// search by kind with and without it, and a sort by name.
std::vector<Query> pageQueries()
{
    const QDate since(2022, 12, 11);
    return {{CategoryAll, QDate(), KBackupFileInfoManager::SortByTime},
            {CategoryAll, since, KBackupFileInfoManager::SortByTime},
            {CategoryOvix, since, KBackupFileInfoManager::SortByTime},
            {CategoryGrix, QDate(), KBackupFileInfoManager::SortByTime},
            {CategoryAll, since, KBackupFileInfoManager::SortByName}};
}

} // namespace

// Each question once, against the same answers made from a plain vector of the entries in
// the order the catalogue keeps them (newest first) with each entry's newest time at hand.
SAVRIX_BENCHMARK(query_all)
{
    const QString folder = folder100k();
    KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });

    const QVector<KBakcupFileInfoStorage> entries =
        catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    QVector<qint64> newest;
    newest.reserve(entries.size());
    for (const KBakcupFileInfoStorage& s : entries)
        newest.append(s.latest.backupTime.wallClockKey());
    constexpr qint64 kMsecsPerDay = 86400000;
    const std::vector<Query> queries = pageQueries();

    int oursSize = 0;
    int floorSize = 0;
    const bench::Comparison runs = bench::compare(
        kRuns * 2,
        [&] {
            oursSize = 0;
            return bench::elapsedMs([&] {
                for (const Query& q : queries)
                    oursSize += catalogue.getBackupFiles(q.category, q.since, q.sortType).size();
            });
        },
        [&] {
            floorSize = 0;
            return bench::elapsedMs([&] {
                for (const Query& q : queries) {
                    QVector<KBakcupFileInfoStorage> result;
                    if (q.category == CategoryAll && !q.since.isValid()
                        && q.sortType == KBackupFileInfoManager::SortByTime) {
                        result = entries;
                    } else {
                        const qint64 since = q.since.isValid() ? q.since.toJulianDay() * kMsecsPerDay
                                                               : std::numeric_limits<qint64>::min();
                        QVector<int> picked;
                        picked.reserve(entries.size());
                        for (int i = 0; i < entries.size(); ++i) {
                            if ((q.category == CategoryAll || entries.at(i).fileType == q.category)
                                && newest.at(i) >= since)
                                picked.append(i);
                        }
                        if (q.sortType == KBackupFileInfoManager::SortByName) {
                            std::sort(picked.begin(), picked.end(), [&entries](int a, int b) {
                                return entries.at(b).name < entries.at(a).name;
                            });
                        }
                        result.reserve(picked.size());
                        for (int i : qAsConst(picked))
                            result.append(entries.at(i));
                    }
                    floorSize += result.size();
                }
            });
        });
    if (oursSize != floorSize)
        std::printf("query_all: the catalogue answered %d entries, the floor %d\n", oursSize, floorSize);
    bench::reportRatio("query_all", runs);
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

// The worker against a plain unlink loop over the paths, three runs each. Both remove files
// of the same names (write) from folders of their own (plainStem, stem): the cost of an
// unlink depends on the length of the name.
void deleteBenchmark(const char* name, int files, void (*write)(const QString&, int),
                     const QString& plainStem, const QString& stem)
{
    int run = 0;
    const bench::Comparison runs = bench::compare(
        3,
        [&] {
            const QString folder = bench::scratchPath(stem + QString::number(run++));
            write(folder, files);
            return workerDeletesAll(name, folder, files);
        },
        [&] {
            const QString plain = bench::scratchPath(plainStem + QString::number(run));
            write(plain, files);
            const QVector<QByteArray> paths = bench::rawPaths(plain);
            return bench::elapsedMs([&] {
                for (const QByteArray& p : paths)
                    ::unlink(p.constData());
            });
        });
    bench::reportRatio(name, runs);
}

} // namespace

SAVRIX_BENCHMARK(delete_20k)
{
    deleteBenchmark("delete_20k", 20000,
                    [](const QString& folder, int count) { bench::writeBackups(folder, count); },
                    QStringLiteral("unlink"), QStringLiteral("delete"));
}

// One document with 8,000 backups on one day: the catalogue forgets them all from one entry.
SAVRIX_BENCHMARK(delete_8000)
{
    deleteBenchmark("delete_8000", 8000, bench::writeOneDocument, QStringLiteral("remove8000-"),
                    QStringLiteral("delete8000-"));
}

namespace {

// Heap the catalogue of a 100,000-file folder holds, per file.
void memoryBenchmark(const char* name, const QString& folder)
{
    // Warm-up: first-use allocations of Qt (meta types, time zone) are not the catalogue's.
    { KBackupFileInfoManager warmUp([folder] { return QStringList{folder}; }); }
    bench::Samples perFile;
    for (int run = 0; run < 3; ++run) {
        const double before = bench::heapInUse();
        KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });
        const double after = bench::heapInUse();
        const int files = catalogue.backupFileCount(QDate());
        perFile.add(files > 0 ? (after - before) / files : 0);
    }
    bench::reportBytes(name, perFile);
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

// The backup before each of 2,000 backups (the first of their day, so that the answer lies
// on an earlier day) in a catalogue of 400,000, as the preview card asks it; against a
// look-up in a table made beforehand of each document's backups in time order. The first
// ask after a change notes each entry's day before once: it is told apart.
SAVRIX_BENCHMARK(previous_400k)
{
    const QString folder = bench::scratchPath(QStringLiteral("backup400k"));
    bench::writeBackups(folder, 400000);
    KBackupFileInfoManager catalogue([folder] { return QStringList{folder}; });
    const QVector<KBakcupFileInfoStorage> entries =
        catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    QVector<KBackupFileRecord> asked;
    const int step = qMax(1, entries.size() / 2000);
    for (int i = 0; i < entries.size(); i += step)
        asked.append(entries.at(i).files.constFirst());

    // The floor's table: each document's backups, earliest first.
    QHash<QString, QVector<KBackupFileRecord>> byDocument;
    for (const KBakcupFileInfoStorage& s : entries)
        byDocument[s.key.withoutDigits(8)] += s.files;
    for (QVector<KBackupFileRecord>& files : byDocument) {
        std::sort(files.begin(), files.end(), [](const KBackupFileRecord& a, const KBackupFileRecord& b) {
            return a.backupTime.wallClockKey() < b.backupTime.wallClockKey();
        });
    }

    KBackupFileRecord previous;
    const double firstMs = bench::elapsedMs([&] { catalogue.previousBackup(asked.constFirst(), &previous); });
    int oursFound = 0;
    int floorFound = 0;
    const bench::Comparison runs = bench::compare(
        kRuns,
        [&] {
            oursFound = 0;
            return bench::elapsedMs([&] {
                for (const KBackupFileRecord& r : qAsConst(asked))
                    oursFound += catalogue.previousBackup(r, &previous);
            });
        },
        [&] {
            floorFound = 0;
            return bench::elapsedMs([&] {
                for (const KBackupFileRecord& r : qAsConst(asked)) {
                    const QVector<KBackupFileRecord>& files = byDocument[r.dayKey.withoutDigits(8)];
                    const qint64 key = r.backupTime.wallClockKey();
                    const auto at = std::lower_bound(files.cbegin(), files.cend(), key,
                                                     [](const KBackupFileRecord& f, qint64 k) {
                                                         return f.backupTime.wallClockKey() < k;
                                                     });
                    if (at != files.cbegin()) {
                        previous = *(at - 1);
                        ++floorFound;
                    }
                }
            });
        });
    if (oursFound != floorFound)
        std::printf("previous_400k: the catalogue found %d, the floor %d\n", oursFound, floorFound);
    bench::reportRatio("previous_400k", runs,
                       QStringLiteral(" (%1 asked of %2 entries; the first ask after a change: %3 ms)")
                           .arg(asked.size())
                           .arg(entries.size())
                           .arg(firstMs, 0, 'f', 1));
}
