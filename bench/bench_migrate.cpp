// The start-up move of old backups: 20,000 backups of 4 KiB from an old folder into the
// new one, within one file system against a plain rename loop, and across file systems
// against cp of the same files.

#include "benchmark.h"

#include "host/standin/kbackupmigrator.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 20000;
constexpr int kRuns = 3;

QStringList backupNames()
{
    QStringList names;
    names.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        // 200 documents with 100 backups each, as a busy old folder holds them.
        const int document = i / 100;
        names.append(QStringLiteral("Document %1.docx.%2.202612%3%4%5.ovix")
                         .arg(document)
                         .arg(QStringLiteral("%1").arg(document, 32, 10, QLatin1Char('0')))
                         .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                         .arg(i % 100 % 24, 2, 10, QLatin1Char('0'))
                         .arg(i % 60 * 100 + i / 60 % 60, 7, 10, QLatin1Char('0')));
    }
    return names;
}

void writeFiles(const QString& dir, const QStringList& names)
{
    QDir().mkpath(dir);
    const QByteArray content(4096, 'b');
    for (const QString& name : names) {
        QFile file(dir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            std::fprintf(stderr, "migrate_20k: cannot write %s\n", qPrintable(file.fileName()));
    }
}

void removeTree(const QString& dir)
{
    QDir(dir).removeRecursively();
}

double migrateMs(const QString& from, const QString& to)
{
    KBackupMigrator migrator;
    KBackupMigrator::Plan plan;
    plan.target = to;
    plan.folders = QStringList{from};
    KBackupMigrator::Report report;
    const double ms = bench::elapsedMs([&] { report = migrator.run(plan); });
    if (!report.complete || report.moved != kFiles)
        std::fprintf(stderr, "migrate_20k: moved %d of %d\n", report.moved, kFiles);
    return ms;
}

bool sameFileSystem(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// The old backups on one file system, the new folder on another. Two floors: cp of the
// same files, and cp followed by rm of the originals, which is what a move by hand costs.
void acrossFileSystems(const char* name, const char* nameWithRemoval, const QString& sourceRoot,
                       const QString& targetRoot, const QStringList& names)
{
    const QString from = sourceRoot + QStringLiteral("/old");
    const QString to = targetRoot + QStringLiteral("/new");
    const QString copied = targetRoot + QStringLiteral("/copied");
    bench::Comparison copyRuns;
    bench::Comparison moveRuns;
    for (int run = 0; run < kRuns; ++run) {
        writeFiles(from, names);
        QDir().mkpath(copied);
        const double copy = bench::elapsedMs([&] {
            QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), from + QStringLiteral("/."), copied});
        });
        const double removal = bench::elapsedMs([&] {
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-r"), from});
        });
        removeTree(copied);
        writeFiles(from, names);
        const double ours = migrateMs(from, to);
        copyRuns.add(ours, copy);
        moveRuns.add(ours, copy + removal);
        removeTree(to);
        removeTree(from);
    }
    bench::reportRatio(name, copyRuns);
    bench::reportRatio(nameWithRemoval, moveRuns);
}

} // namespace

SAVRIX_BENCHMARK(migrate_20k)
{
    const QStringList names = backupNames();
    const QString root = bench::scratchPath(QStringLiteral("migrate"));
    const QString from = root + QStringLiteral("/old");
    const QString to = root + QStringLiteral("/new");
    writeFiles(from, names);
    std::vector<QByteArray> there;
    std::vector<QByteArray> back;
    for (const QString& name : names) {
        there.push_back(QFile::encodeName(to + QLatin1Char('/') + name));
        back.push_back(QFile::encodeName(from + QLatin1Char('/') + name));
    }
    bench::Comparison runs;
    for (int run = 0; run < kRuns; ++run) {
        const double ours = migrateMs(from, to);
        // The floor moves them back the same way, so each run starts alike.
        runs.add(ours, bench::elapsedMs([&] {
            for (size_t i = 0; i < there.size(); ++i)
                ::rename(there[i].constData(), back[i].constData());
        }));
    }
    bench::reportRatio("migrate_20k", runs);

    // Across file systems: the disk and a memory file system, where there is one.
    const QString memory = QStringLiteral("/dev/shm");
    if (!QFileInfo(memory).isDir() || ::access("/dev/shm", W_OK) != 0 || sameFileSystem(root, memory)) {
        std::printf("migrate_20k_across: skipped (no memory file system beside %s)\n", qPrintable(root));
        return;
    }
    removeTree(from);
    QTemporaryDir shm(memory + QStringLiteral("/savrix-bench-XXXXXX"));
    acrossFileSystems("migrate_20k_across", "migrate_20k_across_vs_cp_rm", root, shm.path(), names);
    acrossFileSystems("migrate_20k_across_to_disk", "migrate_20k_across_to_disk_vs_cp_rm",
                      shm.path(), root, names);
}
