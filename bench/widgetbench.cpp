/*
 * Starts a widget helper under fixed surroundings and runs the benchmarks it is asked for by name.
 * The environment is set before the application object exists, because the platform is read when
 * that object is built. The tree filler is separate and takes a tree from its caller.
 */
#include "widgetbench.h"

#include "host/kcoreapplication.h"
#include "host/standin/kprofile.h"
#include "shell/savrixmanagerinstance.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <ctime>

namespace bench {

int runHelper(int& argc, char* argv[], const std::vector<HelperBenchmark>& benchmarks)
{
    // The same clock conditions as savrix-bench, which starts its helpers with TZ set.
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared outside the inner scope, so the directory outlives the application that uses it and
    // is removed last.
    QTemporaryDir profile;
    orbalis::setProfileDir(profile.path());
    int status = 0;
    {
        KCoreApplication app(argc, argv);
        const QStringList names = app.arguments().mid(1);
        for (const QString& name : names) {
            const auto found = std::find_if(benchmarks.begin(), benchmarks.end(),
                                            [&name](const HelperBenchmark& benchmark) {
                                                return name == QLatin1String(benchmark.first);
                                            });
            // Results are combined as bits and a bad name stops nothing: one failed run (1) and
            // one unknown name (2) give 3.
            status |= found != benchmarks.end() ? found->second() : 2;
        }
        // Has to happen while the application object still exists.
        SavrixManagerInstance::destroyInstance();
    }
    return status;
}

void fillPlainTree(QTreeWidget& tree, const QVector<KBakcupFileInfoStorage>& entries)
{
    tree.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(entries.size());
    for (const KBakcupFileInfoStorage& entry : entries) {
        // Made without a tree, so that all rows go in with one insertion below.
        auto* item = new QTreeWidgetItem(QStringList(entry.name));
        for (const KBackupFileRecord& file : entry.files)
            new QTreeWidgetItem(item, QStringList(file.fileName + file.docSuffix));
        items.append(item);
    }
    tree.addTopLevelItems(items);
    if (!items.isEmpty())
        items.first()->setExpanded(true);
}

} // namespace bench
