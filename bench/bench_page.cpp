// The local backup page at scale: a keystroke among thousands of search suggestions, a
// document with 20,000 backups on one day (opening the page, expanding the document) and
// the open on 100,000 backups. Each runs in the helper savrix-bench-page next to this
// executable, in a process of its own (open_100k reports that process's peak memory).

#include "benchmark.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <cstdio>

SAVRIX_HELPER_BENCHMARK(suggest_keystroke_2000, "savrix-bench-page")
SAVRIX_HELPER_BENCHMARK(suggest_keystroke_20000, "savrix-bench-page")
SAVRIX_HELPER_BENCHMARK(open_big_document, "savrix-bench-page")
SAVRIX_HELPER_BENCHMARK(expand_big_document, "savrix-bench-page")

// The first open of a process cannot be repeated within it: three processes, the best of
// each figure (ours and the floor), the peak memory of the worst.
SAVRIX_BENCHMARK(open_100k)
{
    constexpr int kProcesses = 3;
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/savrix-bench-page");
    const QRegularExpression line(QStringLiteral(
        R"(open_100k: ours ([0-9.]+) ms, floor ([0-9.]+) ms, ratio [0-9.]+ \((.*); peak RSS ([0-9.]+) MB\))"));
    double ours = 1e300;
    double floor = 1e300;
    double peak = 0;
    QString shares;
    for (int run = 0; run < kProcesses; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(helper, {QStringLiteral("open_100k")});
        const bool ended = child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit
            && child.exitCode() == 0;
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QRegularExpressionMatch match = line.match(output);
        if (!ended || !match.hasMatch()) {
            std::printf("open_100k: failed (%s)\n", qPrintable(output.trimmed()));
            return;
        }
        const double runOurs = match.captured(1).toDouble();
        if (runOurs < ours) {
            ours = runOurs;
            shares = match.captured(3);
        }
        floor = std::min(floor, match.captured(2).toDouble());
        peak = std::max(peak, match.captured(4).toDouble());
    }
    const QString parts = QStringLiteral(" (best of %1 processes; %2; peak RSS %3 MB)")
                              .arg(QString::number(kProcesses), shares, QString::number(peak, 'f', 0));
    bench::reportRatio("open_100k", ours, floor, parts);
}
