// Backup list benchmarks: filling the list, a sort click, and the GUI thread's longest
// stall while the list deletes through the worker. They need widgets and a QApplication,
// so they run in the helper savrix-bench-gui next to this executable.

#include "benchmark.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

namespace {

void runInHelper(const char* name)
{
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/savrix-bench-gui");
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

SAVRIX_BENCHMARK(list_fill)
{
    runInHelper("list_fill");
}

SAVRIX_BENCHMARK(list_sort)
{
    runInHelper("list_sort");
}

SAVRIX_BENCHMARK(delete_stall)
{
    runInHelper("delete_stall");
}
