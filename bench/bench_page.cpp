// The local backup page at scale: a keystroke among thousands of search suggestions, a
// document with 20,000 backups on one day (opening the page, expanding the document) and
// the open of the window on 10,000 to 400,000 backups. Each runs in the helper
// savrix-bench-page next to this executable, in a process of its own (an open reports
// that process's peak memory).

#include "backupdata.h"
#include "benchmark.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <cstdio>

SAVRIX_HELPER_BENCHMARK(suggest_keystroke_2000, "savrix-bench-page")
SAVRIX_HELPER_BENCHMARK(suggest_keystroke_20000, "savrix-bench-page")
SAVRIX_HELPER_BENCHMARK(open_big_document, "savrix-bench-page")
SAVRIX_HELPER_BENCHMARK(expand_big_document, "savrix-bench-page")

namespace {

struct OpenRuns
{
    bench::Comparison time;
    bench::Samples heapPerBackup;
    bench::Samples rssPerBackup;
    double peakMb = 0;
    QString shares; // of the fastest run
};

// Our time per backup of each size of open measured in this run, for the growth lines.
QHash<int, bench::Samples>& perBackupTimes()
{
    static QHash<int, bench::Samples> times;
    return times;
}

// The first open of a process cannot be repeated within it: three processes on one folder
// written beforehand, each reporting its open and its floor.
bool measureOpen(const char* name, int backups, OpenRuns* runs)
{
    constexpr int kProcesses = 3;
    const QString folder = bench::scratchPath(QStringLiteral("open-%1").arg(backups));
    bench::writeOpenBackups(folder, backups);
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/savrix-bench-page");
    const QRegularExpression line(QStringLiteral(
        R"(open_run: ours ([0-9.]+) floor ([0-9.]+) rows ([0-9]+) peak ([0-9.]+) heap (-?[0-9.]+) shares (.*))"));
    double fastest = 1e300;
    bool ok = true;
    for (int run = 0; run < kProcesses && ok; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(helper, {QString::fromLatin1(name), folder});
        const bool ended = child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit
            && child.exitCode() == 0;
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QRegularExpressionMatch match = line.match(output);
        if (!ended || !match.hasMatch() || match.captured(3).toInt() != backups) {
            std::printf("%s: failed (%s)\n", name, qPrintable(output.trimmed()));
            ok = false;
            break;
        }
        const double ours = match.captured(1).toDouble();
        runs->time.add(ours, match.captured(2).toDouble());
        const double peak = match.captured(4).toDouble();
        runs->peakMb = std::max(runs->peakMb, peak);
        runs->rssPerBackup.add(peak * 1024 * 1024 / backups);
        runs->heapPerBackup.add(match.captured(5).toDouble() / backups);
        if (ours < fastest) {
            fastest = ours;
            runs->shares = match.captured(6);
        }
    }
    QDir(folder).removeRecursively();
    return ok;
}

void openBenchmark(const char* name, int backups)
{
    OpenRuns runs;
    if (!measureOpen(name, backups, &runs))
        return;
    bench::reportRatio(name, runs.time,
                       QStringLiteral(" (%1 rows; fastest: %2; peak RSS %3 MB)")
                           .arg(QString::number(backups), runs.shares, QString::number(runs.peakMb, 'f', 0)));
    const QByteArray memory = QByteArray(name) + "_memory";
    bench::reportBytes(memory.constData(), runs.heapPerBackup, "backup");
    const QByteArray rss = QByteArray(name) + "_peak_rss";
    bench::reportBytes(rss.constData(), runs.rssPerBackup, "backup");

    bench::Samples perBackup;
    for (double ms : runs.time.ours.all())
        perBackup.add(ms * 1000.0 / backups);
    perBackupTimes().insert(backups, perBackup);
    if (backups == 10000)
        return;
    // Linear: the time per backup against that of the open of 10,000, measured here too
    // unless it was already.
    if (!perBackupTimes().contains(10000)) {
        OpenRuns small;
        if (!measureOpen("open_10k", 10000, &small))
            return;
        bench::Samples smallPerBackup;
        for (double ms : small.time.ours.all())
            smallPerBackup.add(ms * 1000.0 / 10000);
        perBackupTimes().insert(10000, smallPerBackup);
    }
    const bench::Samples& base = perBackupTimes()[10000];
    bench::Comparison growth;
    for (int i = 0; i < perBackup.size() && i < base.size(); ++i)
        growth.add(perBackup.all()[size_t(i)], base.all()[size_t(i)]);
    const QByteArray growthName = QByteArray(name) + "_vs_10k";
    bench::reportRatio(growthName.constData(), growth,
                       QStringLiteral(" (time per backup; floor: that of the open of 10,000)"), "us");
}

} // namespace

SAVRIX_BENCHMARK(open_10k)
{
    openBenchmark("open_10k", 10000);
}

SAVRIX_BENCHMARK(open_100k)
{
    openBenchmark("open_100k", 100000);
}

SAVRIX_BENCHMARK(open_200k)
{
    openBenchmark("open_200k", 200000);
}

SAVRIX_BENCHMARK(open_400k)
{
    openBenchmark("open_400k", 400000);
}
