/*
 * Posts usage events through the shell code and reads back what the collector recorded. Before
 * each test, and before each data row, init() switches the collector and plugin manager on and
 * empties the recorded events, so the counts checked belong to that one run. The tests for opening
 * first set the backup mode and save cycle on the shared SavrixManagerInstance and then call
 * reportOpen(), which reads both. The plugin version outlives a single test, so the order of the
 * tests matters. The last test looks at the file in the profile folder instead of the collector.
 */
#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kdcinfo.h"
#include "host/standin/kprofile.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "tests/common/savrixtestmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// Asked for anew on each call and not kept, because getDcInfo() gives null while
// noCollectorPostsNothing() has the collector switched off.
KDcInfoC* collector()
{
    return KCoreApplication::getDcInfo();
}
}

// Qt Test runs the slots in the order they are declared here. A test that posts with the plugin
// manager on, if moved to the top, would fill the version before the test for the empty version
// runs.
class tst_UsageEvents : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    // First: the version cache must still be empty.
    void missingPluginManagerGivesEmptyVersionAndAsksAgain();
    void postCarriesPrefixAndReplacesVersion();
    void openReportsPageModeAndRetention_data();
    void openReportsPageModeAndRetention();
    void openWithoutEntryReportsEmptyFrom();
    void openReportsTheModeInUse_data();
    void openReportsTheModeInUse();
    void noCollectorPostsNothing();
    void eventsReachTheUsageFile();
};

void tst_UsageEvents::init()
{
    // The switches come before the clearing, since collector() is null while the collector is off.
    // They also undo what a test left behind when a failed check made it return early.
    orbalis::standin::setDcInfoEnabled(orbalis::standin::coreApp(), true);
    orbalis::standin::setPluginMgrEnabled(orbalis::standin::coreApp(), true);
    orbalis::standin::clearEvents(collector());
}

void tst_UsageEvents::postCarriesPrefixAndReplacesVersion()
{
    // The caller passes a plugin_version of its own to show that it is overwritten: "bogus" goes
    // in, "1.0.0" must come out, while pagetype passes through unchanged.
    QHash<QString, QString> fields{{"pagetype", "local_backup"}, {"plugin_version", "bogus"}};
    SavrixManagerInstance::instance()->infoC()->postEvent(QStringLiteral("page"), fields);
    const auto events = orbalis::standin::events(collector());
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).name, QStringLiteral("vas_backupcenter_page"));
    QCOMPARE(events.at(0).fields.value("pagetype"), QStringLiteral("local_backup"));
    QCOMPARE(events.at(0).fields.value("plugin_version"), QStringLiteral("1.0.0"));
}

void tst_UsageEvents::missingPluginManagerGivesEmptyVersionAndAsksAgain()
{
    // With the plugin manager off, the event must still be posted, carrying an empty version.
    orbalis::standin::setPluginMgrEnabled(orbalis::standin::coreApp(), false);
    postUsageEvent(QStringLiteral("button"), {{"name", "feedback"}});
    QCOMPARE(orbalis::standin::events(collector()).size(), 1);
    const QString first = orbalis::standin::events(collector()).constLast().fields.value("plugin_version");
    // value() gives an empty string for an absent key too, so contains() is what proves that the
    // field was sent at all.
    QVERIFY(orbalis::standin::events(collector()).constLast().fields.contains("plugin_version"));
    orbalis::standin::setPluginMgrEnabled(orbalis::standin::coreApp(), true);
    // The same event again, now with a plugin manager to ask. It carries "1.0.0" only if the empty
    // answer from the first post was not kept as the version.
    postUsageEvent(QStringLiteral("button"), {{"name", "feedback"}});
    QCOMPARE(orbalis::standin::events(collector()).constLast().fields.value("plugin_version"), QStringLiteral("1.0.0"));
    QVERIFY(first.isEmpty());
}

void tst_UsageEvents::openReportsPageModeAndRetention_data()
{
    QTest::addColumn<int>("pageType");
    QTest::addColumn<QString>("page");
    QTest::addRow("home") << 0 << "home";
    QTest::addRow("local") << 1 << "local";
    QTest::addRow("cloud") << 2 << "cloud";
    QTest::addRow("repair") << 3 << "repair";
    QTest::addRow("crash recovery") << 4 << "crashRecover";
    QTest::addRow("setup") << 5 << "setup";
    // Page types 6 and 10 have no page name of their own in the event; both are reported as
    // "other".
    QTest::addRow("recover finished") << 6 << "other";
    QTest::addRow("on top") << 10 << "other";
}

void tst_UsageEvents::openReportsPageModeAndRetention()
{
    QFETCH(int, pageType);
    QFETCH(QString, page);
    // Mode and cycle are the same for each row, so the rows differ in the page alone. The 90 set
    // here comes back as "ninetydays" in the third event.
    SavrixManagerInstance::instance()->backupOptionMgr()->setIncrementMode(true);
    setSaveCycle(90);
    reportOpen({{"entry", "vodiv_appcenter"}}, pageType);
    const auto events = orbalis::standin::events(collector());
    // One opening gives three events in a fixed order: the start with page and origin, then the
    // backup mode, then the save cycle.
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(0).name, QStringLiteral("vas_backupcenter_start"));
    QCOMPARE(events.at(0).fields.value("page"), page);
    QCOMPARE(events.at(0).fields.value("from"), QStringLiteral("vodiv_appcenter"));
    QCOMPARE(events.at(1).fields.value("name"), QStringLiteral("backup_mode"));
    QCOMPARE(events.at(1).fields.value("status"), QStringLiteral("inc_backup"));
    QCOMPARE(events.at(1).fields.value("position"), QStringLiteral("backup_start"));
    QCOMPARE(events.at(2).fields.value("name"), QStringLiteral("backup_cycle"));
    QCOMPARE(events.at(2).fields.value("status"), QStringLiteral("ninetydays"));
}

void tst_UsageEvents::openWithoutEntryReportsEmptyFrom()
{
    // Another mode and cycle than in the test before, so settings left over from it would show up
    // as wrong statuses below.
    SavrixManagerInstance::instance()->backupOptionMgr()->setTimedMode(20);
    setSaveCycle(30);
    reportOpen({}, 0);
    const auto events = orbalis::standin::events(collector());
    QCOMPARE(events.size(), 3);
    // Without an entry parameter the "from" field stays in the event with an empty value. The
    // comparison on the next line would also pass if the field were absent, hence this check.
    QVERIFY(events.at(0).fields.contains("from"));
    QCOMPARE(events.at(0).fields.value("from"), QString());
    QCOMPARE(events.at(1).fields.value("status"), QStringLiteral("timer_backup"));
    QCOMPARE(events.at(2).fields.value("status"), QStringLiteral("thirtydays"));
}

void tst_UsageEvents::openReportsTheModeInUse_data()
{
    QTest::addColumn<int>("mode"); // as stored: 1 smart, 2 timed, 3 increment
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("cycle");
    QTest::addRow("smart") << 1 << 30 << "smart_backup" << "thirtydays";
    QTest::addRow("timed") << 2 << 90 << "timer_backup" << "ninetydays";
    QTest::addRow("increment") << 3 << 30 << "inc_backup" << "thirtydays";
}

void tst_UsageEvents::openReportsTheModeInUse()
{
    QFETCH(int, mode);
    QFETCH(int, days);
    QFETCH(QString, status);
    QFETCH(QString, cycle);
    KBackupOptionMgr* options = SavrixManagerInstance::instance()->backupOptionMgr();
    // From another mode each time, so that a mode left over cannot pass for the one set.
    if (mode == 1) {
        options->setIncrementMode(true);
        options->setSmartMode();
    } else if (mode == 2) {
        options->setSmartMode();
        options->setTimedMode(45);
    } else {
        options->setTimedMode(45);
        options->setIncrementMode(true);
    }
    // The cycle is set after the mode, and reportOpen() comes last because it reports the settings
    // as they are when it is called.
    setSaveCycle(days);
    reportOpen({{"entry", "x"}}, 1);
    const auto events = orbalis::standin::events(collector());
    QCOMPARE(events.size(), 3);
    QCOMPARE(events.at(1).name, QStringLiteral("vas_backupcenter_switch"));
    QCOMPARE(events.at(1).fields.value("status"), status);
    QCOMPARE(events.at(2).name, QStringLiteral("vas_backupcenter_switch"));
    QCOMPARE(events.at(2).fields.value("status"), cycle);
    QCOMPARE(events.at(2).fields.value("position"), QStringLiteral("backup_start"));
}

void tst_UsageEvents::noCollectorPostsNothing()
{
    orbalis::standin::setDcInfoEnabled(orbalis::standin::coreApp(), false);
    // Makes sure that the switch took effect; otherwise the two calls below would not run without
    // a collector.
    QVERIFY(!KCoreApplication::getDcInfo());
    postUsageEvent(QStringLiteral("page"), {});
    postRepairClick(QStringLiteral("unopen_center"), QStringLiteral("savrix.dll"));
    // Switched on again before reading, because collector() is null until then. init() emptied the
    // list, so anything in it now would come from the two calls above.
    orbalis::standin::setDcInfoEnabled(orbalis::standin::coreApp(), true);
    QVERIFY(orbalis::standin::events(collector()).isEmpty());
}

void tst_UsageEvents::eventsReachTheUsageFile()
{
    postUsageEvent(QStringLiteral("switch"), {{"name", "sync_auto"}, {"status", "open"}});
    // Read straight after posting, without waiting, so the event has to be in the file by the time
    // postUsageEvent() returns.
    QFile file(orbalis::profileDir() + QStringLiteral("/usage.jsonl"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds one JSON object per line. trimmed() removes the final line break, which would
    // otherwise make the last list element empty. Just the last line is checked, as earlier tests
    // may have written lines before it.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(last.value("name").toString(), QStringLiteral("vas_backupcenter_switch"));
    QCOMPARE(last.value("fields").toObject().value("status").toString(), QStringLiteral("open"));
}

SAVRIX_TEST_MAIN(tst_UsageEvents)
#include "tst_usageevents.moc"
