// Home page benchmark: its full refresh over a catalogue of 100,000 backup files kept in
// the retention period. It needs widgets, so it runs in the helper savrix-bench-gui.

#include "benchmark.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

SAVRIX_BENCHMARK(home_refresh_100k)
{
    const QString helper =
        QCoreApplication::applicationDirPath() + QStringLiteral("/savrix-bench-gui");
    std::fflush(stdout); // the helper writes to the same stdout
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(helper, {QStringLiteral("home_refresh_100k")});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        std::printf("home_refresh_100k: failed (%s)\n", qPrintable(child.errorString()));
    std::fflush(stdout);
}
