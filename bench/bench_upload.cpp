// Cloud upload benchmarks: 1,000 files through the upload dialog into the stand-in's
// drive, and one poll answer of 10,000 file states. They need widgets and a QApplication,
// so they run in the helper savrix-bench-cloud next to this executable.

#include "benchmark.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

namespace {

void runInCloudHelper(const char* name)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/savrix-bench-cloud");
    std::fflush(stdout); // the helper writes to the same stdout
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(helper, {QString::fromLatin1(name)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::printf("%s: failed (%s)\n", name, qPrintable(child.errorString()));
    std::fflush(stdout);
}

} // namespace

SAVRIX_BENCHMARK(upload_1000)
{
    runInCloudHelper("upload_1000");
}

SAVRIX_BENCHMARK(upload_poll_10k)
{
    runInCloudHelper("upload_poll_10k");
}
