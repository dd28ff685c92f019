// The local backup page at scale: a keystroke among thousands of search suggestions, a
// document with 20,000 backups on one day (opening the page, expanding the document) and
// the open on 100,000 backups. Each runs in the helper savrix-bench-page next to this
// executable, in a process of its own (open_100k reports that process's peak memory).

#include "benchmark.h"

#include <QCoreApplication>
#include <QProcess>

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

SAVRIX_BENCHMARK(open_100k)
{
    runPageHelper("open_100k");
}
