#include <QStyle>

#include "host/kcoreapplication.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/kpluginseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kdcinfo.h"
#include "host/kpluginmanager.h"
#include "host/standin/kprofile.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/ksettings.h"
#include "repair/krepairdochomewidget.h"
#include "shell/savrixmanagerinstance.h"
#include "shell/savrixobject.h"
#include "tests/common/modalhelper.h"
#include "tests/common/savrixtestmain.h"
#include "window/savrixwindow.h"

#include <QCryptographicHash>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A profile folder whose path holds spaces, as many users' home folders do.
class SpacedProfile
{
public:
    // The former override is saved here, before the body replaces it, so that the destructor can
    // restore it.
    SpacedProfile() : previous(orbalis::profileDirOverride())
    {
        path = root.filePath(QStringLiteral("Ovix Profile/with spaces"));
        QDir().mkpath(path);
        orbalis::setProfileDir(path);
    }
    // The body runs before the members are destroyed, so the override is restored while the
    // temporary folder still exists; root then deletes the folder with all that was written in it.
    ~SpacedProfile() { orbalis::setProfileDir(previous); }
    QString filePath(const QString& name) const { return path + QLatin1Char('/') + name; }

    QTemporaryDir root;
    QString path;
    QString previous;
};

// The repair tool of the test package: a script that notes each start, with its
// arguments, in <profile>/tool-starts.txt.
QByteArray toolScript()
{
    // "$*" joins the arguments with spaces and printf ends them with one newline, so one start is
    // one line and appending keeps earlier starts. Three levels above the script's own folder must
    // be the profile: from <profile>/packages/mendora/mendora the three steps lead to <profile>.
    // The inner quotes keep a path with spaces in one piece.
    return "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/../../../tool-starts.txt\"\n";
}

// Creates missing parent folders and replaces an existing file. A short or failed write ends the
// whole run, so a test can't go on with half a package.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Read and execute for everybody, write for the owner alone. The permission tests add one write
// bit to this set, so it must not hold group or other write itself.
const QFileDevice::Permissions kRunnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::ExeOther;

// The package in the local package folder; digest is what its manifest declares (the
// tool's own when empty).
void writePackage(const QString& profileDir, QByteArray digest = {})
{
    // Calling this again overwrites both files, which is how a test turns a package that fails its
    // check into a good one between two fetches.
    const QString dir = profileDir + QStringLiteral("/packages/mendora");
    const QByteArray tool = toolScript();
    writeFile(dir + QStringLiteral("/mendora/Fixwell.exe"), tool);
    // A newly created file has no execute permission, so it has to be granted here for the script
    // to run.
    QFile::setPermissions(dir + QStringLiteral("/mendora/Fixwell.exe"), kRunnable);
    // The parameter is taken by value so that the computed digest can fill it in. Passing 64
    // letters 'a' instead gives a digest of the right length that does not match the script, which
    // makes the fetch fail.
    if (digest.isEmpty())
        digest = QCryptographicHash::hash(tool, QCryptographicHash::Sha256).toHex();
    writeFile(dir + QStringLiteral("/package.ini"),
              "file=mendora/Fixwell.exe\nsha256=" + digest + "\nversion=2.0.0\n");
}

KPlugin* repairPlugin()
{
    return KCoreApplication::getPluginMgr()->getPlugin(QStringLiteral("mendora"));
}

// Fetches and installs the plug-in without any page looking.
bool installPlugin()
{
    // A plug-in that is ready at once sends no signal worth waiting for, hence the early return.
    // Otherwise the spy is set up after load() has returned, which relies on loadSuccess arriving
    // later through the event loop; if it does not come within five seconds the result is false.
    KPlugin* plugin = repairPlugin();
    if (plugin->load(0, 0) == KPlugin::StateReady)
        return true;
    QSignalSpy done(plugin, &KPlugin::loadSuccess);
    return done.wait(5000);
}

// Keeps the order of the recorded list, so at(0) is the first match in it. The result is empty
// when nothing of that name was recorded.
QList<orbalis::standin::DcEvent> events(const QString& name)
{
    QList<orbalis::standin::DcEvent> found;
    const QList<orbalis::standin::DcEvent> all = orbalis::standin::events(KCoreApplication::getDcInfo());
    for (const orbalis::standin::DcEvent& event : all) {
        if (event.name == name)
            found.append(event);
    }
    return found;
}

// Counts starts as the page reports them. toolStartLines() counts those that really ran; tests
// compare both, since a report without a run, or a run without a report, would be wrong.
int starts()
{
    return events(QStringLiteral("vas_filerepair_click")).size();
}

} // namespace

class tst_KRepairDocHomeWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void progressShowsClampedPercent_data();
    void progressShowsClampedPercent();
    void pressesStartTheToolOnce_data();
    void pressesStartTheToolOnce();
    void secondFetchAfterFailureStartsOnce();
    void silentFetchGivesTheButtonBack();
    void slowFetchIsWaitedFor();
    void fetchStartedElsewhereNeverStarts();
    void toolFailingItsCheckIsNotStarted_data();
    void toolFailingItsCheckIsNotStarted();
    void toolFolderAndArgumentsWithSpaces();
    void offeredDigestDecides_data();
    void offeredDigestDecides();
    void pluginWithoutFolderIsRefused_data();
    void pluginWithoutFolderIsRefused();
    void withoutPluginManagerOnlyTheEvent();
    void openFyndraStartsTheRecoveryTool();
    void windowHoldsThePageAtTypeThree();

private:
    // The page uses the other two, so it must go first. Reverse destruction order gives the same
    // sequence as cleanup(): page, cloud, profile.
    std::unique_ptr<SpacedProfile> profile;
    std::unique_ptr<KScriptedCloudService> cloud;
    std::unique_ptr<KRepairDocHomeWidget> page;

    // Must be called after the plug-in and the profile are set up. It waits for the button as well
    // as the window, because a click sent to a button that is still null or hidden would test
    // nothing.
    void showPage()
    {
        page.reset(new KRepairDocHomeWidget);
        page->resize(714, 478);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QVERIFY(QTest::qWaitFor([this] { return page->repairBtn() && page->repairBtn()->isVisible(); }));
    }
    int toolStartLines() const
    {
        // The script creates this file on its first run, so a file that can't be opened counts as
        // no start.
        QFile file(profile->filePath(QStringLiteral("tool-starts.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readAll().count('\n');
    }
};

void tst_KRepairDocHomeWidget::init()
{
    profile.reset(new SpacedProfile);
    cloud.reset(new KScriptedCloudService);
    cloud->setSignedIn(true);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud.get());
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
}

// The order matters: the page goes while the services it uses still exist, and the cloud pointer
// is withdrawn before the object behind it is deleted. The plug-in manager is switched on again
// because one test switches it off for the whole application.
void tst_KRepairDocHomeWidget::cleanup()
{
    page.reset();
    SavrixManagerInstance::destroyInstance();
    orbalis::standin::setPluginMgrEnabled(orbalis::standin::coreApp(), true);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    cloud.reset();
    profile.reset();
    // A window left open is charged to the test that left it instead of disturbing the next one.
    QTRY_VERIFY(ModalAnswer::visibleTopLevels().isEmpty());
}

void tst_KRepairDocHomeWidget::progressShowsClampedPercent_data()
{
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<int>("percent"); // -1: the bar keeps its value
    // 1 * 100 / 3 is 33.3, and the fraction is dropped.
    QTest::newRow("one of three") << 3LL << 1LL << 33;
    QTest::newRow("more than the total") << 100LL << 150LL << 100;
    QTest::newRow("negative") << 100LL << -5LL << 0;
    // Half of 2^40 bytes. Both sizes are far beyond 32 bits, so a calculation in int would not
    // arrive at 50.
    QTest::newRow("huge sizes") << (1LL << 40) << (1LL << 39) << 50;
    QTest::newRow("no total") << 0LL << 10LL << -1;
    QTest::newRow("negative total") << -1LL << 10LL << -1;
}

void tst_KRepairDocHomeWidget::progressShowsClampedPercent()
{
    QFETCH(qlonglong, total);
    QFETCH(qlonglong, received);
    QFETCH(int, percent);
    showPage();
    // Seven is a result that no row expects, so finding it afterwards proves that the bar was left
    // alone.
    page->progress()->setValue(7);
    // The total comes first, then the amount received. The slot is called without a press before
    // it, so a report alone has to show the bar and disable the button, even when the total is of
    // no use.
    page->onPluginLoadProgress(total, received);
    QVERIFY(page->progress()->isVisible());
    QVERIFY(!page->repairBtn()->isEnabled());
    QCOMPARE(page->progress()->value(), percent < 0 ? 7 : percent);
}

void tst_KRepairDocHomeWidget::pressesStartTheToolOnce_data()
{
    QTest::addColumn<int>("state"); // the plug-in's state when pressed
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("expectedStarts");
    // Gives six rows. The expected starts depend on the state alone: a second press must not add a
    // start to a ready or fetched plug-in, nor bring one out of a failed plug-in.
    for (int presses : {1, 2}) {
        QTest::addRow("ready, %d press(es)", presses) << int(KPlugin::StateReady) << presses << 1;
        QTest::addRow("fetched, %d press(es)", presses) << int(KPlugin::StateFetching) << presses << 1;
        QTest::addRow("failed, %d press(es)", presses) << int(KPlugin::StateFailed) << presses << 0;
    }
}

void tst_KRepairDocHomeWidget::pressesStartTheToolOnce()
{
    QFETCH(int, state);
    QFETCH(int, presses);
    QFETCH(int, expectedStarts);
    writePackage(profile->path);
    KPlugin* plugin = repairPlugin();
    orbalis::standin::setFetchStep(plugin, 5, 64);
    // Installing before the page exists makes the press find the plug-in ready, so no download
    // takes place.
    if (state == KPlugin::StateReady)
        QVERIFY(installPlugin());
    // The package itself is good, so the failure comes from the plug-in's state and not from
    // missing or wrong files.
    if (state == KPlugin::StateFailed)
        orbalis::standin::setUnavailable(plugin, true);
    showPage();

    // The presses follow one another directly. A disabled button ignores the click, so the second
    // press only counts where the button is already back, as in the failed rows.
    for (int i = 0; i < presses; ++i)
        QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    if (state == KPlugin::StateFetching) {
        // The button rests while the download runs, and the bar follows it.
        QVERIFY(page->isFetching());
        QVERIFY(!page->repairBtn()->isEnabled());
        // The spy starts after the press, so at least one report must still be to come; the short
        // steps set above leave room for that.
        QSignalSpy progress(plugin, &KPlugin::loadProgress);
        QVERIFY(progress.wait(5000));
        QVERIFY(page->progress()->isVisible());
        QTRY_VERIFY(!page->isFetching());
    }
    // The script runs as its own process and writes its line some time after the page has reported
    // the start, so the file is polled.
    QTRY_COMPARE(toolStartLines(), expectedStarts);
    QCOMPARE(starts(), expectedStarts);
    QVERIFY(!page->progress()->isVisible());
    // The button can still be resting after a start, also when nothing was downloaded, so this
    // waits for it. The later press needs it enabled.
    QTRY_VERIFY(page->repairBtn()->isEnabled());

    const QList<orbalis::standin::DcEvent> repair = events(QStringLiteral("vas_backupcenter_repair"));
    // Each accepted press is reported; one that comes while the button rests is not.
    QCOMPARE(repair.size(), state == KPlugin::StateFailed ? presses : 1);
    QCOMPARE(repair.at(0).fields.value("action"), QStringLiteral("start_repair"));
    QCOMPARE(repair.at(0).fields.value("position"), QStringLiteral("cloud_home"));
    // Only a press that begins a download carries this status. In the other rows an absent field
    // compares equal to the empty string.
    QCOMPARE(repair.at(0).fields.value("status"),
             state == KPlugin::StateFetching ? QStringLiteral("first_download") : QString());
    if (expectedStarts) {
        const orbalis::standin::DcEvent click = events(QStringLiteral("vas_filerepair_click")).at(0);
        QCOMPARE(click.fields.value("from"), QStringLiteral("center_filerepair"));
        QCOMPARE(click.fields.value("role"), QStringLiteral("Login"));
    }
    // A later, deliberate press starts it again.
    if (expectedStarts) {
        // Even in the rows with two presses the total is now 2: one start from the first round and
        // one from this press.
        QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
        QTRY_COMPARE(toolStartLines(), 2);
        QCOMPARE(starts(), 2);
    }
}

void tst_KRepairDocHomeWidget::secondFetchAfterFailureStartsOnce()
{
    // The declared digest does not match the script, so the first fetch ends in failure.
    writePackage(profile->path, QByteArray(64, 'a'));
    orbalis::standin::setFetchStep(repairPlugin(), 0, 1 << 20);
    showPage();
    QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    QTRY_VERIFY(!page->isFetching());
    QVERIFY(page->repairBtn()->isEnabled());
    QVERIFY(!page->progress()->isVisible());
    QCOMPARE(starts(), 0);

    // Same page and same plug-in, now with the matching digest, so the second press can succeed.
    writePackage(profile->path);
    QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    QTRY_COMPARE(toolStartLines(), 1);
    QTRY_VERIFY(!page->isFetching());
    // Checked once the fetch is over. A handler left connected by the failed first fetch would
    // react to this success too and make it 2.
    QCOMPARE(starts(), 1);
}

// The host says "fetching" and then nothing at all: the button comes back with a message.
void tst_KRepairDocHomeWidget::silentFetchGivesTheButtonBack()
{
    writePackage(profile->path);
    orbalis::standin::setFetchStep(repairPlugin(), 600000, 64); // its first report would be ten minutes away
    showPage();
    // The wait belongs to the page object, so it is set after showPage() and before the press that
    // begins the fetch.
    page->setFetchPatience(200);
    // A message box runs its own event loop and would hold up the test, so whatever answers it has
    // to be waiting before the press.
    auto answer = ModalAnswer::answerTips(2);
    QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    QVERIFY(!page->repairBtn()->isEnabled());
    QTRY_VERIFY(answer->answered());
    QCOMPARE(answer->seenText(),
             QStringLiteral("The repair tool could not be fetched. Please try again later."));
    QVERIFY(page->repairBtn()->isEnabled());
    QVERIFY(!page->progress()->isVisible());
    QVERIFY(!page->isFetching());
    QCOMPARE(starts(), 0);
}

// Reports keep coming, each well within the wait, while the whole fetch (a report every
// 50 ms, some two dozen of them) lasts several waits.
void tst_KRepairDocHomeWidget::slowFetchIsWaitedFor()
{
    writePackage(profile->path);
    orbalis::standin::setFetchStep(repairPlugin(), 50, 4);
    showPage();
    page->setFetchPatience(300);
    QSignalSpy progress(repairPlugin(), &KPlugin::loadProgress);
    QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    // This fetch is slow on purpose, so it gets more time than the usual five seconds of the QTRY
    // macros.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFetching(), 20000);
    // Thirteen reports 50 ms apart span at least 600 ms, twice the 300 ms wait. This proves that
    // the fetch outlasted the wait and that the reports kept it alive.
    QVERIFY(progress.count() > 12);
    QVERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(toolStartLines(), 1);
    QCOMPARE(starts(), 1);
}

// The wish to start the tool belongs to one press. Once that fetch has failed the wish must be
// gone, or a download begun by somebody else would open the tool without a press.
void tst_KRepairDocHomeWidget::fetchStartedElsewhereNeverStarts()
{
    writePackage(profile->path, QByteArray(64, 'a'));
    KPlugin* plugin = repairPlugin();
    orbalis::standin::setFetchStep(plugin, 0, 1 << 20);
    showPage();
    // The page's own fetch fails; a later one, started by the suite, succeeds.
    QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    QTRY_VERIFY(!page->isFetching());
    writePackage(profile->path);
    QSignalSpy done(plugin, &KPlugin::loadSuccess);
    // StateFetching shows that the earlier failure left nothing installed and that a real second
    // download runs, the one whose success the page must ignore.
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QVERIFY(done.wait(5000));
    // Lets work queued by the success signal run first, so that a late start would be seen by the
    // checks below.
    QCoreApplication::processEvents();
    QCOMPARE(starts(), 0);
    QCOMPARE(toolStartLines(), 0);
    QVERIFY(page->repairBtn()->isEnabled());
}

void tst_KRepairDocHomeWidget::toolFailingItsCheckIsNotStarted_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("contents replaced") << QStringLiteral("contents");
    QTest::newRow("group may write") << QStringLiteral("group");
    QTest::newRow("anyone may write") << QStringLiteral("others");
    QTest::newRow("a symbolic link") << QStringLiteral("link");
}

void tst_KRepairDocHomeWidget::toolFailingItsCheckIsNotStarted()
{
    QFETCH(QString, change);
    writePackage(profile->path);
    QVERIFY(installPlugin());
    showPage();
    // Reported ready, then changed before the page starts it.
    const QString tool = repairPlugin()->localPath() + QStringLiteral("/mendora/Fixwell.exe");
    if (change == QLatin1String("contents")) {
        // The changed script still records its start, so running it by mistake would show up in
        // tool-starts.txt.
        writeFile(tool, toolScript() + "echo more >> /dev/null\n");
        QFile::setPermissions(tool, kRunnable);
    } else if (change == QLatin1String("link")) {
        // The same bytes, but through a link that anyone who may change it can point elsewhere.
        const QString real = profile->filePath(QStringLiteral("elsewhere/Fixwell.exe"));
        writeFile(real, toolScript());
        QFile::setPermissions(real, kRunnable);
        // QFile::link() does not replace an existing file, so the installed tool has to be removed
        // first.
        QVERIFY(QFile::remove(tool));
        QVERIFY(QFile::link(real, tool));
    } else {
        // The bytes stay as they were, so only the added write bit can cause the refusal.
        QFile::setPermissions(tool, kRunnable
                                        | (change == QLatin1String("group") ? QFileDevice::WriteGroup
                                                                            : QFileDevice::WriteOther));
    }

    auto answer = ModalAnswer::answerTips(2);
    // Called directly in place of the plug-in's signal. The message opens and is answered inside
    // this call, which is why the next line checks without waiting.
    page->onPluginLoadSuccess();
    QVERIFY(answer->answered());
    QCOMPARE(answer->seenText(),
             QStringLiteral("The repair tool failed its safety check and was not started."));
    QCOMPARE(starts(), 0);
    // An absence can't be polled for, so a process started by mistake gets a moment to write its
    // line.
    QTest::qWait(100);
    QCOMPARE(toolStartLines(), 0);
    QVERIFY(page->repairBtn()->isEnabled());
}

void tst_KRepairDocHomeWidget::offeredDigestDecides_data()
{
    QTest::addColumn<QString>("offered"); // what the host's getProp("sha256") gives
    QTest::addColumn<bool>("started");
    // These words only select a case. The real digest is computed in the test, since it depends on
    // the changed script.
    QTest::newRow("the tool's digest") << QStringLiteral("own") << true;
    QTest::newRow("the tool's digest in capitals") << QStringLiteral("OWN") << true;
    QTest::newRow("another digest") << QStringLiteral("other") << false;
    QTest::newRow("no digest offered") << QString() << true;
}

// The hash is compared only with what the host offers; a host without one leaves it out.
void tst_KRepairDocHomeWidget::offeredDigestDecides()
{
    QFETCH(QString, offered);
    QFETCH(bool, started);
    writePackage(profile->path);
    QVERIFY(installPlugin());
    showPage();
    const QString tool = repairPlugin()->localPath() + QStringLiteral("/mendora/Fixwell.exe");
    // The installed tool changes; the digest the host offers decides alone.
    const QByteArray changed = toolScript() + "true\n";
    writeFile(tool, changed);
    QFile::setPermissions(tool, kRunnable);
    const QString own = QString::fromLatin1(
        QCryptographicHash::hash(changed, QCryptographicHash::Sha256).toHex());
    if (offered == QLatin1String("own"))
        orbalis::standin::setProp(repairPlugin(), "sha256", own);
    else if (offered == QLatin1String("OWN"))
        orbalis::standin::setProp(repairPlugin(), "sha256", own.toUpper());
    else if (offered == QLatin1String("other"))
        orbalis::standin::setProp(repairPlugin(), "sha256", QString(64, QLatin1Char('0')));
    else
        orbalis::standin::setProp(repairPlugin(), "sha256", QVariant());

    // Stays null in rows where the tool should start, as no message is expected there.
    std::unique_ptr<ModalAnswer> answer;
    if (!started)
        answer = ModalAnswer::answerTips(2);
    page->onPluginLoadSuccess();
    if (answer)
        QVERIFY(answer->answered());
    QCOMPARE(starts(), started ? 1 : 0);
    if (started)
        QTRY_COMPARE(toolStartLines(), 1);
}

void tst_KRepairDocHomeWidget::pluginWithoutFolderIsRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty") << QString();
    // A relative folder would depend on the current directory of the process, so it is refused
    // just like an empty one.
    QTest::newRow("relative") << QStringLiteral("plugins/mendora");
}

// No folder to look in: a message, no start, and no folder written for the suite.
void tst_KRepairDocHomeWidget::pluginWithoutFolderIsRefused()
{
    QFETCH(QString, folder);
    writePackage(profile->path);
    QVERIFY(installPlugin());
    showPage();
    {
        // Removes a value left from earlier, which could be taken for one written by this test.
        // The block ends the object's life before the page runs.
        KHKSoftwareSettings registry(static_cast<HKEY>(nullptr), QStringLiteral("Patchory"));
        registry.remove(QStringLiteral("kpath"));
    }
    orbalis::standin::setLocalPath(repairPlugin(), folder);
    auto answer = ModalAnswer::answerTips(2);
    page->onPluginLoadSuccess();
    QVERIFY(answer->answered());
    QCOMPARE(answer->seenText(), QStringLiteral("The repair tool could not be found."));
    QCOMPARE(starts(), 0);
    // A new object is used to look, after the page has refused.
    KHKSoftwareSettings registry(static_cast<HKEY>(nullptr), QStringLiteral("Patchory"));
    QVERIFY(!registry.contains(QStringLiteral("kpath")));
    QVERIFY(page->repairBtn()->isEnabled());
}

void tst_KRepairDocHomeWidget::toolFolderAndArgumentsWithSpaces()
{
    writePackage(profile->path);
    QVERIFY(installPlugin());
    showPage();
    QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    QTRY_COMPARE(toolStartLines(), 1);

    QFile record(profile->filePath(QStringLiteral("tool-starts.txt")));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // The whole file is compared, so a second start, a missing argument or an extra one would all
    // fail here.
    QCOMPARE(record.readAll(), QByteArray("/S -rf:ovixoffice\n"));
    const QString folder = repairPlugin()->localPath() + QStringLiteral("/mendora");
    // Guards the test itself: without a space in the installed path the checks around it would
    // prove nothing about spaces.
    QVERIFY(folder.contains(QLatin1Char(' ')));
    KHKSoftwareSettings registry(nullptr, QStringLiteral("Patchory"));
    QCOMPARE(registry.value(QStringLiteral("kpath")).toString(), QDir::toNativeSeparators(folder));
    // The doubled and the trailing slash are cleaned away before the inner folder is added:
    // "C:/Ovix/plugins//mendora/" becomes "C:/Ovix/plugins/mendora", then gets "/mendora".
    QCOMPARE(KRepairDocHomeWidget::toolFolder(QStringLiteral("C:/Ovix/plugins//mendora/")),
             QStringLiteral("C:/Ovix/plugins/mendora/mendora"));
}

void tst_KRepairDocHomeWidget::withoutPluginManagerOnlyTheEvent()
{
    writePackage(profile->path);
    QVERIFY(installPlugin());
    // Comes after the installation, which needs the manager, and before the page is shown. With
    // the tool installed, the missing manager is the only reason for no start.
    orbalis::standin::setPluginMgrEnabled(orbalis::standin::coreApp(), false);
    showPage();
    QTest::mouseClick(page->repairBtn(), Qt::LeftButton);
    QCOMPARE(events(QStringLiteral("vas_backupcenter_repair")).size(), 1);
    QCOMPARE(starts(), 0);
    QVERIFY(page->repairBtn()->isEnabled());
}

void tst_KRepairDocHomeWidget::openFyndraStartsTheRecoveryTool()
{
    showPage();
    QTest::mouseClick(page->recoverBtn(), Qt::LeftButton);
    // Signing out between two presses on the same page shows that the sign-in state is read at the
    // press and not kept from when the page was made.
    cloud->setSignedIn(false);
    QTest::mouseClick(page->recoverBtn(), Qt::LeftButton);
    QFile launches(profile->filePath(QStringLiteral("launch.jsonl")));
    QVERIFY(launches.open(QIODevice::ReadOnly));
    // The profile is new for this test, so the file must hold exactly these two launches in the
    // order of the presses.
    QCOMPARE(launches.readAll(), QByteArray("[\"datarecovery\",\"public_backupcenter\",\"Login\"]\n"
                                            "[\"datarecovery\",\"public_backupcenter\",\"NoLogin\"]\n"));
    const QList<orbalis::standin::DcEvent> repair = events(QStringLiteral("vas_backupcenter_repair"));
    QCOMPARE(repair.size(), 2);
    QCOMPARE(repair.at(0).fields.value("action"), QStringLiteral("start_recove"));
    QCOMPARE(repair.at(0).fields.value("position"), QStringLiteral("cloud_home"));
}

void tst_KRepairDocHomeWidget::windowHoldsThePageAtTypeThree()
{
    QVERIFY(openBackupCenter(2, {}));
    // The page is reached through the manager's own window here, not through showPage(), so the
    // fixture's page pointer stays null.
    SavrixWindow* window = SavrixManagerInstance::instance()->existingWindow();
    QCOMPARE(window->currentPageType(), int(PageRepair));
    // The cast gives null for another class, so this checks the widget really on show and not just
    // the page number.
    QVERIFY(qobject_cast<KRepairDocHomeWidget*>(window->pages()->currentWidget()));
    // Hidden by hand, because cleanup() waits until no top-level window is visible.
    window->hide();
}

SAVRIX_TEST_MAIN(tst_KRepairDocHomeWidget)
#include "tst_krepairdochomewidget.moc"
