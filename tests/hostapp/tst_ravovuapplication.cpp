#include "crashrestore.h"
#include "filechooseranswer.h"
#include "ravovuapplication.h"
#include "ravovuoptions.h"
#include "samplerepairpackage.h"
#include "singleinstance.h"
#include "windowwatcher.h"

#include "host/kpluginmanager.h"
#include "host/standin/vornseams.h"
#include "host/standin/kpluginseams.h"
#include "host/savrixhelper.h"
#include "host/vorn.h"

#include "host/standin/klocalcloudservice.h"
#include "host/standin/kprofile.h"
#include "tests/common/ravovuprocess.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The cast is unchecked: it holds because main() constructs a RavovuApplication before any test
// runs.
RavovuApplication* ravovuApp()
{
    return static_cast<RavovuApplication*>(QCoreApplication::instance());
}

// The lines of <profile>/launch.jsonl, each a JSON array of strings.
QList<QStringList> launchLines()
{
    // A missing file gives an empty list, so a test can poll this before the first launch has been
    // recorded.
    QFile file(orbalis::profilePath(QStringLiteral("launch.jsonl")));
    QList<QStringList> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QList<QByteArray> all = file.readAll().split('\n');
    for (const QByteArray& line : all) {
        // Splitting at newlines leaves an empty piece after the last one. Without this skip each
        // finished file would count one launch too many.
        if (line.isEmpty())
            continue;
        QStringList args;
        // Text that does not parse as a JSON array becomes an empty argument list and still counts
        // as a line.
        const QJsonArray values = QJsonDocument::fromJson(line).array();
        for (const QJsonValue& value : values)
            args.append(value.toString());
        lines.append(args);
    }
    return lines;
}

// Collects the input dialogs the user would see right now. A dialog that was answered may exist a
// little longer as a hidden top-level widget, so visibility is checked as well as type.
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

// Whether only this user can enter folder (no link, no access for others).
bool isPrivateFolder(const QString& folder)
{
#ifdef Q_OS_LINUX
    struct stat st;
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
#else
    Q_UNUSED(folder)
    return true;
#endif
}

#ifdef Q_OS_LINUX
// A process of another local user ("nobody") at one end of a local socket: made by fork()
// and plain system calls only, it shares nothing of this process but the pipe on which it
// reports what it read.
class ForeignPeer
{
public:
    ForeignPeer() = default;
    ForeignPeer(const ForeignPeer&) = delete;
    ForeignPeer& operator=(const ForeignPeer&) = delete;
    ~ForeignPeer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }

    // Listens at path (in a folder that user may write), takes one connection and reads
    // what comes before the other end goes. Returns once it listens.
    bool listen(const QByteArray& path)
    {
        if (!start([&path](int report) {
                const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                ::memcpy(address.sun_path, path.constData(), size_t(path.size()));
                if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                    || ::listen(server, 4) != 0)
                    return 2;
                if (::write(report, "L", 1) != 1)
                    return 3;
                const int client = ::accept(server, nullptr, nullptr);
                return relay(client, report);
            }))
            return false;
        char ready = 0;
        pollfd wait = {m_report, POLLIN, 0};
        return ::poll(&wait, 1, 20000) == 1 && ::read(m_report, &ready, 1) == 1 && ready == 'L';
    }

    // Connects to path, sends request and reads the answer.
    bool ask(const QByteArray& path, const QByteArray& request)
    {
        return start([&path, &request](int report) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            ::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                return 2;
            if (::write(client, request.constData(), size_t(request.size())) != request.size())
                return 3;
            return relay(client, report);
        });
    }

    // Whether it has ended; heard: what it read, connected: whether it had a connection.
    bool finished()
    {
        char buffer[4096];
        pollfd wait = {m_report, POLLIN, 0};
        while (m_pid > 0 && ::poll(&wait, 1, 0) == 1) {
            const ssize_t got = ::read(m_report, buffer, sizeof buffer);
            if (got > 0) {
                m_heard.append(buffer, int(got));
                continue;
            }
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = 0;
            m_connected = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        return m_pid == 0;
    }
    QByteArray heard() const { return m_heard; }
    bool connected() const { return m_connected; }

private:
    static constexpr uid_t kNobody = 65534;

    // Reads once (what comes, or the end) and passes it on.
    static int relay(int connection, int report)
    {
        char buffer[4096];
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got > 0 && ::write(report, buffer, size_t(got)) != got)
            return 3;
        return got >= 0 || errno == ECONNRESET ? 0 : 2;
    }

    template <typename Body>
    bool start(Body body)
    {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipeEnds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0
                || ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(4);
            ::_exit(body(pipeEnds[1]));
        }
        ::close(pipeEnds[1]);
        m_report = pipeEnds[0];
        return m_pid > 0;
    }

    pid_t m_pid = 0;
    int m_report = -1;
    QByteArray m_heard;
    bool m_connected = false;
};
#endif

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
    void handOverSocketIsInAPrivateFolder_data();
    void handOverSocketIsInAPrivateFolder();
    void handOverSpeaksOnlyToItsOwnUser_data();
    void handOverSpeaksOnlyToItsOwnUser();
};

void tst_RavovuApplication::init()
{
    // A row that signs in would otherwise leave its user behind, and the next row expecting a
    // signed-out state would fail.
    ravovuApp()->localCloud()->logout(QString());
}

void tst_RavovuApplication::signInPrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("signedInAs"); // empty: still signed out, sign-in cancelled

    // The text goes into the prompt as typed. "  bob " must sign in as "bob", and three spaces
    // trim to nothing, which counts as a cancelled sign-in although the prompt was accepted.
    QTest::newRow("name accepted") << QStringLiteral("alice") << true << QStringLiteral("alice");
    QTest::newRow("name with spaces") << QStringLiteral("  bob ") << true << QStringLiteral("bob");
    QTest::newRow("blank name accepted") << QStringLiteral("   ") << true << QString();
    QTest::newRow("cancelled") << QStringLiteral("carol") << false << QString();
}

// Answers the prompt as a user would and then compares the account state with the signals sent.
// Each answer must give exactly one of the two signals, once: userInfoChange for a sign-in,
// logincancel otherwise.
void tst_RavovuApplication::signInPrompt()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(QString, signedInAs);
    KLocalCloudService* cloud = ravovuApp()->localCloud();
    QCOMPARE(ravovuApp()->cloudService(), cloud);
    // The spies are made after the sign-out in init(), so signals from that sign-out are not
    // counted.
    QSignalSpy cancels(cloud, &KCloudServiceInterface::logincancel);
    QSignalSpy changes(cloud, &KCloudServiceInterface::userInfoChange);

    cloud->showLogin(0, QString(), QString());
    // The prompt may appear only after events have been processed, so this polls instead of
    // checking at once.
    QTRY_COMPARE(visiblePrompts().size(), 1);
    // A second request while the prompt is open brings that one forward, no second prompt.
    cloud->showLogin(0, QString(), QString());
    // Gives a wrongly opened second prompt the chance to show up before the count is taken.
    QCoreApplication::processEvents();
    QCOMPARE(visiblePrompts().size(), 1);

    QInputDialog* prompt = visiblePrompts().constFirst();
    prompt->setTextValue(typed);
    if (accept)
        prompt->accept();
    else
        prompt->reject();
    // The outcome is read only once the prompt has gone, since closing it and handling the answer
    // may take further event rounds.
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
    // The number selects the case in the switch of the test: 0 hides, 1 closes, 2 deletes, 3
    // changes the window flags and shows the window again.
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
    // The window must really be on screen first, or the hide that follows would be no change for
    // the watcher to see.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    WindowWatcher watcher(window);
    QSignalSpy spy(&watcher, &WindowWatcher::windowGone);

    switch (action) {
    case 0: window->hide(); break;
    case 1: window->close(); break;
    // Clearing the pointer keeps the delete at the end of the test harmless for this row. The
    // other rows still own a live window there, since a plain QWidget is only hidden by close().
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
    // Comparing the count, not just its presence, also catches a window reported as gone twice.
    QCOMPARE(spy.count(), gone ? 1 : 0);
    delete window;
}

// A relative path is resolved against the current folder and cleaned: "sub/../a b.ovix" becomes "a
// b.ovix" in that folder, without sub having to exist. The space stays part of the one name, and a
// path that is already absolute passes unchanged.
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
    // This file is never created. Its absence is all that tells it from the real one, as both
    // names hold the replacement character.
    const QString unnamed = dir.filePath(QStringLiteral("Bad\uFFFD.ovix"));
    RavovuOptions options;
    // An unusable name does not make parsing fail: the other file is kept and the problem goes
    // into the warnings, which must quote the name.
    QCOMPARE(options.parse({"ravovu", "--crash-file", unnamed, "--crash-file", real}), RavovuOptions::Ok);
    QCOMPARE(options.crashFiles, QStringList{real});
    QCOMPARE(options.warnings.size(), 1);
    QVERIFY2(options.warnings.first().contains(unnamed), qPrintable(options.warnings.first()));
}

void tst_RavovuApplication::editorOfARestoredFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("editor");
    // The last suffix decides, not the document's own one in the middle: "Budget.xlsx….grix" goes
    // to "/grix". Suffixes are matched without regard to case, and a name without one falls back
    // to "/ovix".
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

// Sends the recovery signal and follows it through the real launcher process to the recorded
// arguments. Files for the same editor must share one launch and keep the order they were handed
// over in, so three files give two lines.
void tst_RavovuApplication::handedBackFilesOpenThroughTheLauncher()
{
    const QString dir = orbalis::profilePath(QStringLiteral("crashed"));
    QVERIFY(QDir().mkpath(dir));
    const QString sheet = dir + QStringLiteral("/Budget 2026.xlsx.0123456789abcdef0123456789abcdef.20260101093015123.grix");
    const QString first = dir + QStringLiteral("/a.docx.0123456789abcdef0123456789abcdef.20260101093015123.ovix");
    const QString second = dir + QStringLiteral("/b.docx.0123456789abcdef0123456789abcdef.20260101093015123.ovix");
    // Lines left by an earlier test would be counted as launches of this one.
    QFile::remove(orbalis::profilePath(QStringLiteral("launch.jsonl")));
    // The launcher is another process: it finds the profile through the environment.
    qputenv("RAVOVU_HOME", QFile::encodeName(orbalis::profileDir()));
    orbalis::standin::setCompactLaunchExePath(qEnvironmentVariable("SAVRIX_BUILD_DIR", QCoreApplication::applicationDirPath())
                                        + QStringLiteral("/ravovu"));

    emit SavrixMgr::instance()->recoverCrashedFiles({second, sheet, first});
    // The launches happen in other processes, so their lines arrive some time after the signal
    // returns.
    QTRY_COMPARE_WITH_TIMEOUT(launchLines().size(), 2, 20000);
    QList<QStringList> lines = launchLines();
    // The two launchers run independently and may write in either order. Only the lines are
    // sorted, not the files inside a line, so "/ovix" must still list second before first.
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines, (QList<QStringList>{{"/grix", sheet}, {"/ovix", second, first}}));
    orbalis::standin::setCompactLaunchExePath(QString());
    // The environment belongs to the whole test process. main() starts the tests without this
    // variable, and the later ones should find it that way again.
    qunsetenv("RAVOVU_HOME");
}

// Takes the package the whole way: written into the profile, fetched by the plugin manager,
// verified, and its tool run as a separate process that records its arguments in launch.jsonl.
void tst_RavovuApplication::sampleRepairPackageFetchesAndRuns()
{
    QFile::remove(orbalis::profilePath(QStringLiteral("launch.jsonl")));
    QVERIFY(samplerepairpackage::write(orbalis::profileDir()));
    KPlugin* plugin = KCoreApplication::getPluginMgr()->getPlugin(QStringLiteral("mendora"));
    orbalis::standin::setFetchStep(plugin, 0, 1 << 20);
    // The spy must exist before load() is called, or an early loadSuccess would be missed and the
    // wait would run out.
    QSignalSpy done(plugin, &KPlugin::loadSuccess);
    // load() only starts the fetch and returns at once; the end is announced by loadSuccess.
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QVERIFY(done.wait(10000));
    const QString tool = plugin->localPath() + QStringLiteral("/mendora/Fixwell.exe");
    QVERIFY(orbalis::standin::verifyFile(plugin, tool));
    QVERIFY(QFileInfo(tool).isExecutable());

    QProcess run;
    // The second argument holds a space and quotes, so the recorded line shows whether arguments
    // reach the tool whole. The line begins with the tool's bare name, without its folder.
    run.start(tool, {"/S", "-rf:Ovix \"Office\""});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(launchLines(), (QList<QStringList>{{"Fixwell.exe", "/S", "-rf:Ovix \"Office\""}}));
    // Written once: a second demo run leaves the package as it is.
    QVERIFY(samplerepairpackage::write(orbalis::profileDir()));
    // StateReady instead of StateFetching shows that the copy fetched above still counts as
    // current after the second write.
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateReady));
}

void tst_RavovuApplication::chooserAnswerHandsOverExactlyTheFiles_data()
{
    QTest::addColumn<QStringList>("names"); // under a fresh folder
    QTest::newRow("one") << QStringList{"a/report.docx"};
    QTest::newRow("quote in the name") << QStringList{"a/say \"hi\".docx"};
    QTest::newRow("two in one folder") << QStringList{"a/one.docx", "a/two words.xlsx"};
    QTest::newRow("two folders, one name") << QStringList{"a/report.docx", "b/report.docx"};
    // The name made of quote, space, quote looks just like the gap between two entries in a quoted
    // list of files, so splitting such a list would tear it apart.
    QTest::newRow("three, quotes and spaces")
        << QStringList{"b/\"quoted\" name.pptx", "a/x.docx", "a/\" \".docx"};
}

// Lets a helper answer a real file dialog and checks that the dialog returns the prepared paths
// and nothing else, whatever quotes or spaces the names hold.
void tst_RavovuApplication::chooserAnswerHandsOverExactlyTheFiles()
{
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both folders are made for every row, because the decoys go into both even when the row
    // itself uses only one.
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

    // The answer has to be set up first: getOpenFileNames() does not return until the dialog is
    // closed, so nothing after it could answer.
    FileChooserAnswer answer(files);
    const QStringList chosen = QFileDialog::getOpenFileNames(nullptr, QStringLiteral("choose"));
    // Checked before the lists, so that a dialog that closed without the helper is not mistaken
    // for a wrong selection.
    QVERIFY(answer.answered());
    QStringList expected = files;
    QStringList got = chosen;
    // The chooser lists its selection in its own order; which files is what counts.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    QCOMPARE(got, expected);
}

void tst_RavovuApplication::handOverSocketIsInAPrivateFolder_data()
{
    QTest::addColumn<QString>("runtime"); // XDG_RUNTIME_DIR: "none", "open" to all or "private"
    QTest::addColumn<bool>("longProfile"); // a profile path too long for a socket's address
    QTest::addRow("no runtime folder") << "none" << false;
    QTest::addRow("a runtime folder open to all") << "open" << false;
    QTest::addRow("a long profile path, a private runtime folder") << "private" << true;
    QTest::addRow("a long profile path, a runtime folder open to all") << "open" << true;
    QTest::addRow("a long profile path, no runtime folder") << "none" << true;
}

// The running host's socket was $TMPDIR/ravovu-<hash>: anyone could bind it first or reach it.
void tst_RavovuApplication::handOverSocketIsInAPrivateFolder()
{
    QFETCH(QString, runtime);
    QFETCH(bool, longProfile);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString profile = root.filePath(longProfile ? QString(110, QLatin1Char('p')) : QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile));
    const QString runtimeDir = root.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtimeDir));
    QVERIFY(QFile::setPermissions(runtimeDir, runtime == QLatin1String("private")
                                                  ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  : QFileDevice::Permissions(0x7777)));
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&previous] {
        if (previous.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", previous);
    });
    if (runtime == QLatin1String("none"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));

    SingleInstance running(profile);
    QString error;
    QCOMPARE(running.claim(SingleInstance::Request(), &error), SingleInstance::Running);
    const QString path = running.listeningPath();
    QVERIFY2(isPrivateFolder(QFileInfo(path).path()), qPrintable(path));
}

void tst_RavovuApplication::handOverSpeaksOnlyToItsOwnUser_data()
{
    QTest::addColumn<bool>("foreignHost"); // else a foreign process asks the running host
    QTest::addRow("a second start meets another user's socket") << true;
    QTest::addRow("another user's process asks the running host") << false;
}

// Neither end of a hand-over deals with a process of another user: a second start sends
// it no crash files and no user, and the running host takes no request from it.
void tst_RavovuApplication::handOverSpeaksOnlyToItsOwnUser()
{
    QFETCH(bool, foreignHost);
#ifndef Q_OS_LINUX
    QSKIP("runs a process as the user nobody");
#else
    if (::geteuid() != 0)
        QSKIP("needs root to run a process as the user nobody");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString profile = root.filePath(QStringLiteral("profile"));
    QVERIFY(QDir().mkpath(profile));
    SingleInstance running(profile);
    QSignalSpy requests(&running, &SingleInstance::requested);
    QString error;
    QCOMPARE(running.claim(SingleInstance::Request(), &error), SingleInstance::Running);
    const QString path = running.listeningPath();
    QVERIFY(!path.isEmpty());
    const QByteArray request = R"({"entry":4,"crashFiles":["/tmp/Budget.xlsx"],"user":"mallory","trigger":false})"
                               "\n";
    ForeignPeer peer;
    ravovuprocess::Run second;
    if (foreignHost) {
        // Bound where that user may write, then put in the running host's place.
        const QString spot = root.filePath(QStringLiteral("spot"));
        QVERIFY(QDir().mkpath(spot));
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(spot).constData(), 0777) == 0);
        QVERIFY(peer.listen(QFile::encodeName(spot + QStringLiteral("/s"))));
        QVERIFY(::rename(QFile::encodeName(spot + QStringLiteral("/s")).constData(), QFile::encodeName(path).constData()) == 0);
        QProcessEnvironment env = ravovuprocess::environmentWithHome(profile);
        second = ravovuprocess::runRavovu(
            {"--profile", profile, "--entry", "4", "--crash-file", "/tmp/Budget.xlsx", "--user", "bob"}, env);
    } else {
        // The way to the socket opened for that user, as only root could.
        for (QString folder = QFileInfo(path).path(); folder.startsWith(root.path()); folder = QFileInfo(folder).path())
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
        QVERIFY(peer.ask(QFile::encodeName(path), request));
    }
    QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), 20000);
    QVERIFY(peer.connected());
    QCOMPARE(peer.heard(), QByteArray());
    QCOMPARE(requests.count(), 0);
    if (foreignHost) {
        QVERIFY2(second.exitCode == 1, second.err.constData());
        QVERIFY2(second.err.contains("belongs to another user"), second.err.constData());
    }
#endif
}

int main(int argc, char** argv)
{
    // Values from the caller's shell would otherwise change the profile, scale, language or
    // launcher the tests run with.
    for (const char* name : {"RAVOVU_HOME", "RAVOVU_DPI_SCALE", "RAVOVU_LANG", "RAVOVU_LAUNCHER"})
        qunsetenv(name);
    // The tests need no display by default, but a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application so that it is destroyed after it: the folder stays in place
    // for as long as the host may use it.
    QTemporaryDir profile;
    if (!profile.isValid())
        return 1;
    // Set before the application is constructed, so that whatever its start-up reads or writes
    // there stays inside the temporary folder.
    orbalis::setProfileDir(profile.path());
    RavovuApplication app(argc, argv);
    tst_RavovuApplication tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_ravovuapplication.moc"
