#include "crashrestore.h"
#include "filechooseranswer.h"
#include "ravovuapplication.h"
#include "ravovuoptions.h"
#include "samplerepairpackage.h"
#include "windowwatcher.h"

#include "host/kpluginmanager.h"
#include "host/standin/vornseams.h"
#include "host/standin/kpluginseams.h"
#include "host/savrixhelper.h"
#include "host/vorn.h"

#include "host/standin/klocalcloudservice.h"
#include "host/standin/kprofile.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

RavovuApplication* ravovuApp()
{
    return static_cast<RavovuApplication*>(QCoreApplication::instance());
}

// The lines of <profile>/launch.jsonl, each a JSON array of strings.
QList<QStringList> launchLines()
{
    QFile file(orbalis::profilePath(QStringLiteral("launch.jsonl")));
    QList<QStringList> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QList<QByteArray> all = file.readAll().split('\n');
    for (const QByteArray& line : all) {
        if (line.isEmpty())
            continue;
        QStringList args;
        const QJsonArray values = QJsonDocument::fromJson(line).array();
        for (const QJsonValue& value : values)
            args.append(value.toString());
        lines.append(args);
    }
    return lines;
}

QList<QInputDialog*> visiblePrompts()
{
    QList<QInputDialog*> prompts;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog && dialog->isVisible())
            prompts.append(dialog);
    }
    return prompts;
}

}

class tst_RavovuApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void signInPrompt_data();
    void signInPrompt();
    void windowGoneOnlyWhenItStaysHidden_data();
    void windowGoneOnlyWhenItStaysHidden();
    void crashFilesAreMadeAbsolute();
    void crashFileGivenTwiceIsOfferedTwiceRestoredOnce_data();
    void crashFileGivenTwiceIsOfferedTwiceRestoredOnce();
    void crashFileThatCannotBeNamedIsReported();
    void editorOfARestoredFile_data();
    void editorOfARestoredFile();
    void handedBackFilesOpenThroughTheLauncher();
    void sampleRepairPackageFetchesAndRuns();
    void chooserAnswerHandsOverExactlyTheFiles_data();
    void chooserAnswerHandsOverExactlyTheFiles();
};

void tst_RavovuApplication::init()
{
    ravovuApp()->localCloud()->logout(QString());
}

void tst_RavovuApplication::signInPrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("signedInAs"); // empty: still signed out, sign-in cancelled

    QTest::newRow("name accepted") << QStringLiteral("alice") << true << QStringLiteral("alice");
    QTest::newRow("name with spaces") << QStringLiteral("  bob ") << true << QStringLiteral("bob");
    QTest::newRow("blank name accepted") << QStringLiteral("   ") << true << QString();
    QTest::newRow("cancelled") << QStringLiteral("carol") << false << QString();
}

void tst_RavovuApplication::signInPrompt()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, signedInAs);
    KLocalCloudService* cloud = ravovuApp()->localCloud();
    QCOMPARE(ravovuApp()->cloudService(), cloud);
    QSignalSpy cancels(cloud, &KCloudServiceInterface::logincancel);
    QSignalSpy changes(cloud, &KCloudServiceInterface::userInfoChange);

    cloud->showLogin(0, QString(), QString());
    QTRY_COMPARE(visiblePrompts().size(), 1);
    // A second request while the prompt is open brings that one forward, no second prompt.
    cloud->showLogin(0, QString(), QString());
    QCoreApplication::processEvents();
    QCOMPARE(visiblePrompts().size(), 1);

    QInputDialog* prompt = visiblePrompts().constFirst();
    prompt->setTextValue(typed);
    if (accept)
        prompt->accept();
    else
        prompt->reject();
    QTRY_VERIFY(visiblePrompts().isEmpty());

    UserInfo user;
    cloud->getUserInfo(user);
    QCOMPARE(user.isLogin, !signedInAs.isEmpty());
    if (signedInAs.isEmpty()) {
        QCOMPARE(cancels.count(), 1);
        QCOMPARE(changes.count(), 0);
    } else {
        QCOMPARE(user.nickName, signedInAs);
        QCOMPARE(cancels.count(), 0);
        QCOMPARE(changes.count(), 1);
    }
}

void tst_RavovuApplication::windowGoneOnlyWhenItStaysHidden_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("gone");

    QTest::newRow("hidden") << 0 << true;
    QTest::newRow("closed") << 1 << true;
    QTest::newRow("deleted") << 2 << true;
    QTest::newRow("flags changed, shown again") << 3 << false;
}

void tst_RavovuApplication::windowGoneOnlyWhenItStaysHidden()
{
    QFETCH(int, action);
    QFETCH(bool, gone);
    auto* window = new QWidget;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    WindowWatcher watcher(window);
    QSignalSpy spy(&watcher, &WindowWatcher::windowGone);

    switch (action) {
    case 0: window->hide(); break;
    case 1: window->close(); break;
    case 2: delete window; window = nullptr; break;
    case 3:
        // What an open on top does: a flag change hides the window, show() brings it back.
        window->setWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
        window->show();
        break;
    }
    // The watcher decides one event round after the hide.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), gone ? 1 : 0);
    delete window;
}

void tst_RavovuApplication::crashFilesAreMadeAbsolute()
{
    RavovuOptions options;
    QCOMPARE(options.parse({"ravovu", "--crash-file", "sub/../a b.ovix", "--crash-file", "/tmp/x.grix"}),
             RavovuOptions::Ok);
    QCOMPARE(options.crashFiles,
             (QStringList{QDir::current().absoluteFilePath(QStringLiteral("a b.ovix")),
                          QStringLiteral("/tmp/x.grix")}));
}

void tst_RavovuApplication::crashFileGivenTwiceIsOfferedTwiceRestoredOnce_data()
{
    QTest::addColumn<QStringList>("given"); // {dir}: a folder holding a.ovix and b.ovix
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QStringList>("restored");
    QTest::newRow("the same path twice") << QStringList{"{dir}/a.ovix", "{dir}/a.ovix"}
                                         << QStringList{"{dir}/a.ovix", "{dir}/a.ovix"}
                                         << QStringList{"{dir}/a.ovix"};
    QTest::newRow("spelled twice") << QStringList{"{dir}/a.ovix", "{dir}/sub/../a.ovix"}
                                   << QStringList{"{dir}/a.ovix", "{dir}/a.ovix"}
                                   << QStringList{"{dir}/a.ovix"};
    QTest::newRow("through a link") << QStringList{"{dir}/a.ovix", "{dir}/link.ovix"}
                                    << QStringList{"{dir}/a.ovix", "{dir}/link.ovix"}
                                    << QStringList{"{dir}/a.ovix"};
    QTest::newRow("a missing file twice") << QStringList{"{dir}/gone.ovix", "{dir}/./gone.ovix"}
                                          << QStringList{"{dir}/gone.ovix", "{dir}/gone.ovix"}
                                          << QStringList{"{dir}/gone.ovix"};
    QTest::newRow("two files, in order") << QStringList{"{dir}/b.ovix", "{dir}/a.ovix", "{dir}/b.ovix"}
                                         << QStringList{"{dir}/b.ovix", "{dir}/a.ovix", "{dir}/b.ovix"}
                                         << QStringList{"{dir}/b.ovix", "{dir}/a.ovix"};
}

// The list goes to the add-on as given, which shows two equal entries as two rows; the
// suite restores each document once, however often it comes back.
void tst_RavovuApplication::crashFileGivenTwiceIsOfferedTwiceRestoredOnce()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, offered);
    QFETCH(QStringList, restored);
    QTemporaryDir dir;
    for (const char* name : {"a.ovix", "b.ovix"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.ovix")), dir.filePath(QStringLiteral("link.ovix"))));
    QStringList arguments{"ravovu"};
    for (const QString& file : given)
        arguments << QStringLiteral("--crash-file") << QString(file).replace(QStringLiteral("{dir}"), dir.path());
    RavovuOptions options;
    QCOMPARE(options.parse(arguments), RavovuOptions::Ok);
    QCOMPARE(options.crashFiles, offered.replaceInStrings(QStringLiteral("{dir}"), dir.path()));
    QCOMPARE(crashrestore::distinctFiles(options.crashFiles),
             restored.replaceInStrings(QStringLiteral("{dir}"), dir.path()));
}

// A name that is no valid text arrives with a replacement character: it was dropped
// without a word. A real file whose name holds that character is offered all the same.
void tst_RavovuApplication::crashFileThatCannotBeNamedIsReported()
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("Real\uFFFD.ovix"));
    QFile file(real);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString unnamed = dir.filePath(QStringLiteral("Bad\uFFFD.ovix"));
    RavovuOptions options;
    QCOMPARE(options.parse({"ravovu", "--crash-file", unnamed, "--crash-file", real}), RavovuOptions::Ok);
    QCOMPARE(options.crashFiles, QStringList{real});
    QCOMPARE(options.warnings.size(), 1);
    QVERIFY2(options.warnings.first().contains(unnamed), qPrintable(options.warnings.first()));
}

void tst_RavovuApplication::editorOfARestoredFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("editor");
    QTest::newRow("writer backup") << "/b/Report.docx.0123456789abcdef0123456789abcdef.20260101093015123.ovix" << "/ovix";
    QTest::newRow("sheet backup") << "/b/Budget.xlsx.0123456789abcdef0123456789abcdef.20260101093015123.grix" << "/grix";
    QTest::newRow("slides backup") << "/b/Deck.pptx.0123456789abcdef0123456789abcdef.20260101093015123.pptx" << "/prezl";
    QTest::newRow("plain pdf") << "/b/Scan.PDF" << "/pdf";
    QTest::newRow("unknown kind") << "/b/notes" << "/ovix";
}

void tst_RavovuApplication::editorOfARestoredFile()
{
    QFETCH(QString, path);
    QFETCH(QString, editor);
    QCOMPARE(crashrestore::editorSwitch(path), editor);
}

void tst_RavovuApplication::handedBackFilesOpenThroughTheLauncher()
{
    const QString dir = orbalis::profilePath(QStringLiteral("crashed"));
    QVERIFY(QDir().mkpath(dir));
    const QString sheet = dir + QStringLiteral("/Budget 2026.xlsx.0123456789abcdef0123456789abcdef.20260101093015123.grix");
    const QString first = dir + QStringLiteral("/a.docx.0123456789abcdef0123456789abcdef.20260101093015123.ovix");
    const QString second = dir + QStringLiteral("/b.docx.0123456789abcdef0123456789abcdef.20260101093015123.ovix");
    QFile::remove(orbalis::profilePath(QStringLiteral("launch.jsonl")));
    // The launcher is another process: it finds the profile through the environment.
    qputenv("RAVOVU_HOME", QFile::encodeName(orbalis::profileDir()));
    orbalis::standin::setCompactLaunchExePath(qEnvironmentVariable("SAVRIX_BUILD_DIR", QCoreApplication::applicationDirPath())
                                        + QStringLiteral("/ravovu"));

    emit SavrixMgr::instance()->recoverCrashedFiles({second, sheet, first});
    QTRY_COMPARE_WITH_TIMEOUT(launchLines().size(), 2, 20000);
    QList<QStringList> lines = launchLines();
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines, (QList<QStringList>{{"/grix", sheet}, {"/ovix", second, first}}));
    orbalis::standin::setCompactLaunchExePath(QString());
    qunsetenv("RAVOVU_HOME");
}

void tst_RavovuApplication::sampleRepairPackageFetchesAndRuns()
{
    QFile::remove(orbalis::profilePath(QStringLiteral("launch.jsonl")));
    QVERIFY(samplerepairpackage::write(orbalis::profileDir()));
    KPlugin* plugin = KCoreApplication::getPluginMgr()->getPlugin(QStringLiteral("mendora"));
    orbalis::standin::setFetchStep(plugin, 0, 1 << 20);
    QSignalSpy done(plugin, &KPlugin::loadSuccess);
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QVERIFY(done.wait(10000));
    const QString tool = plugin->localPath() + QStringLiteral("/mendora/Fixwell.exe");
    QVERIFY(orbalis::standin::verifyFile(plugin, tool));
    QVERIFY(QFileInfo(tool).isExecutable());

    QProcess run;
    run.start(tool, {"/S", "-rf:Ovix \"Office\""});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(launchLines(), (QList<QStringList>{{"Fixwell.exe", "/S", "-rf:Ovix \"Office\""}}));
    // Written once: a second demo run leaves the package as it is.
    QVERIFY(samplerepairpackage::write(orbalis::profileDir()));
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateReady));
}

void tst_RavovuApplication::chooserAnswerHandsOverExactlyTheFiles_data()
{
    QTest::addColumn<QStringList>("names"); // under a fresh folder
    QTest::newRow("one") << QStringList{"a/report.docx"};
    QTest::newRow("quote in the name") << QStringList{"a/say \"hi\".docx"};
    QTest::newRow("two in one folder") << QStringList{"a/one.docx", "a/two words.xlsx"};
    QTest::newRow("two folders, one name") << QStringList{"a/report.docx", "b/report.docx"};
    QTest::newRow("three, quotes and spaces")
        << QStringList{"b/\"quoted\" name.pptx", "a/x.docx", "a/\" \".docx"};
}

void tst_RavovuApplication::chooserAnswerHandsOverExactlyTheFiles()
{
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
    QStringList files;
    for (const QString& name : qAsConst(names)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        files.append(path);
    }
    // Decoys beside them, which a name box resolving typed text could pick instead.
    for (const QString& decoy : {"a/hi.docx", "a/say.docx", "b/x.docx", "b/quoted.pptx"}) {
        QFile file(dir.filePath(decoy));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    FileChooserAnswer answer(files);
    const QStringList chosen = QFileDialog::getOpenFileNames(nullptr, QStringLiteral("choose"));
    QVERIFY(answer.answered());
    QStringList expected = files;
    QStringList got = chosen;
    // The chooser lists its selection in its own order; which files is what counts.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
}

int main(int argc, char** argv)
{
    for (const char* name : {"RAVOVU_HOME", "RAVOVU_DPI_SCALE", "RAVOVU_LANG", "RAVOVU_LAUNCHER"})
        qunsetenv(name);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir profile;
    if (!profile.isValid())
        return 1;
    orbalis::setProfileDir(profile.path());
    RavovuApplication app(argc, argv);
    tst_RavovuApplication tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_ravovuapplication.moc"
