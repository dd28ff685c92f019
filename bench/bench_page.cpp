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

namespace {

void runPageHelper(const char* name)
{
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/savrix-bench-page");
    std::fflush(stdout); // the helper writes to the same stdout
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(helper, {QString::fromLatin1(name)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        std::printf("%s: failed (%s)\n", name, qPrintable(child.errorString()));
    std::fflush(stdout);
}

} // namespace

SAVRIX_BENCHMARK(suggest_keystroke_2000)
{
    runPageHelper("suggest_keystroke_2000");
}

SAVRIX_BENCHMARK(suggest_keystroke_20000)
{
    runPageHelper("suggest_keystroke_20000");
}

SAVRIX_BENCHMARK(open_big_document)
{
    runPageHelper("open_big_document");
}

SAVRIX_BENCHMARK(expand_big_document)
{
    runPageHelper("expand_big_document");
}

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
    std::printf("open_100k: ours %.2f ms, floor %.2f ms, ratio %.2f (best of %d processes; %s;"
                " peak RSS %.0f MB)\n",
                ours, floor, floor > 0 ? ours / floor : 0.0, kProcesses, qPrintable(shares), peak);
    std::fflush(stdout);
}
