// A writer of the profile's common settings in a process of its own, for the tests of
// writers that take turns:  storewriter KEY COUNT  (the profile: $RAVOVU_HOME)
// writes COUNT values of one size under KEY, each through a store of its own, and exits
// with the number of writes that were not reported done.

#include "host/ksettings.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 255;
    const QString key = args.at(1);
    const int count = args.at(2).toInt();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        KCommonSettings store;
        store.setValue(key, QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
        store.sync();
        if (store.status() != QSettings::NoError)
            ++failed;
    }
    return qMin(failed, 254);
}
