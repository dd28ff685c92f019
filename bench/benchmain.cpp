// savrix-bench [NAME...]: runs the named benchmarks, or all of them.

#include "benchmark.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>


namespace bench {

namespace {

struct Entry {
    const char* name;
    BenchFunction function;
};

std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}

std::unique_ptr<QTemporaryDir>& scratchRoot()
{
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}

} // namespace

bool registerBenchmark(const char* name, BenchFunction function)
{
    registry().push_back({name, function});
    return true;
}

void runInHelper(const char* helper, const char* name, const QStringList& arguments)
{
    const QString path =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(helper);
    std::fflush(stdout); // the helper writes to the same stdout
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(path, QStringList{QString::fromLatin1(name)} + arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        std::printf("%s: failed (%s)\n", name, qPrintable(child.errorString()));
    std::fflush(stdout);
}

QString scratchPath(const QString& name)
{
    auto& root = scratchRoot();
    if (!root)
        root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/savrix-bench-XXXXXX"));
    const QString path = root->path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

} // namespace bench

int main(int argc, char* argv[])
{
    // Without TZ glibc reads the zone file on every local-time conversion, a cost the
    // product's own platform does not have.
    const bool tzGiven = qEnvironmentVariableIsSet("TZ");
    if (!tzGiven) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
    std::printf(tzGiven ? "TZ: taken from the environment (%s)\n"
                        : "TZ: set by savrix-bench to %s (it was unset)\n",
                qgetenv("TZ").constData());

    QCoreApplication app(argc, argv);
    const QStringList wanted = app.arguments().mid(1);
    for (const QString& name : wanted) {
        if (name == QLatin1String("--list")) {
            for (const auto& entry : bench::registry())
                std::printf("%s\n", entry.name);
            return 0;
        }
        const auto& entries = bench::registry();
        if (std::none_of(entries.begin(), entries.end(),
                         [&name](const auto& e) { return name == QLatin1String(e.name); })) {
            std::fprintf(stderr, "savrix-bench: no benchmark named %s (try --list)\n", qPrintable(name));
            return 2;
        }
    }
    for (const auto& entry : bench::registry()) {
        if (wanted.isEmpty() || wanted.contains(QLatin1String(entry.name)))
            entry.function();
    }
    bench::scratchRoot().reset();
    return 0;
}
