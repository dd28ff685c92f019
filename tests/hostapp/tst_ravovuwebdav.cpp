// The demo host with its cloud drive on a WebDAV server (rclone), as a user starts it.

#include "tests/common/ravovuprocess.h"
#include "tests/host/webdavserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using ravovuprocess::environmentWithHome;
using ravovuprocess::Run;
using ravovuprocess::runRavovu;
using webdavtest::readFile;
using webdavtest::writeFile;



// Whether any file below dir holds text.
bool anyFileHolds(const QString& dir, const QByteArray& text)
{
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (readFile(it.next()).contains(text))
            return true;
    }
    return false;
}

}

class tst_RavovuWebDav : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uploadsChosenFilesToTheServer_data();
    void uploadsChosenFilesToTheServer();
    void addressThatIsNoWebDavDriveIsRefused_data();
    void addressThatIsNoWebDavDriveIsRefused();
};

void tst_RavovuWebDav::uploadsChosenFilesToTheServer_data()
{
    QTest::addColumn<bool>("fromNetrc");
    QTest::addColumn<QByteArray>("password");
    QTest::addRow("password file named by the setting") << false << QByteArray("Pw-for-the-demo-7");
    QTest::addRow("password from ~/.netrc") << true << QByteArray("Pw-for-the-demo-7");
    QTest::addRow("quoted password with a space from ~/.netrc") << true << QByteArray("demo pass 7");
}

void tst_RavovuWebDav::uploadsChosenFilesToTheServer()
{
    QFETCH(bool, fromNetrc);
    QFETCH(QByteArray, password);
    QTemporaryDir home;
    QTemporaryDir docs;
    QVERIFY(home.isValid() && docs.isValid());
    webdavtest::RcloneServer server(QStringLiteral("alice"), QString::fromLatin1(password));
    QVERIFY(server.start());

    const QString profile = home.filePath(QStringLiteral("profile"));
    if (fromNetrc) {
        writeFile(home.filePath(QStringLiteral(".netrc")),
                  "machine 127.0.0.1 login alice password "
                      + (password.contains(' ') ? '"' + password + '"' : password) + "\n");
    } else {
        const QString secret = writeFile(home.filePath(QStringLiteral("secret")), password + "\n");
        writeFile(profile + QStringLiteral("/cloud.ini"),
                  "[webdav]\nuser=alice\npasswordfile=" + secret.toUtf8() + "\n");
    }
    const QByteArray first = QByteArray(70000, 'a') + "end";
    const QByteArray second = "second document";
    const QString a = writeFile(docs.filePath(QStringLiteral("年度 计划.docx")), first);
    const QString b = writeFile(docs.filePath(QStringLiteral("notes it's.xlsx")), second);

    QProcessEnvironment env = environmentWithHome(profile);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Run run = runRavovu({"--profile", profile, "--entry", "1", "--user", "alice", "--cloud-url",
                               server.url().toString(), "--press", "chose files", "--choose", a, "--choose", b,
                               "--wait", "4000", "--screenshot", home.filePath(QStringLiteral("shot.png"))},
                              env);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QString folder = server.root() + QStringLiteral("/Backup Center/")
        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("notes it's.xlsx"), QStringLiteral("年度 计划.docx")}));
    QVERIFY(readFile(folder + QStringLiteral("/年度 计划.docx")) == first);
    QCOMPARE(readFile(folder + QStringLiteral("/notes it's.xlsx")), second);
    // The password went to the server only: not to the output, not into the profile.
    QVERIFY(!run.out.contains(password) && !run.err.contains(password));
    QVERIFY(!anyFileHolds(profile, password));
}

void tst_RavovuWebDav::addressThatIsNoWebDavDriveIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addRow("ftp") << QStringLiteral("ftp://127.0.0.1/");
    QTest::addRow("local file") << QStringLiteral("file:///tmp/drive");
    QTest::addRow("no host") << QStringLiteral("http:///drive");
}

void tst_RavovuWebDav::addressThatIsNoWebDavDriveIsRefused()
{
    QFETCH(QString, address);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const QString shot = profile.filePath(QStringLiteral("shot.png"));

    const Run option = runRavovu({"--profile", profile.path(), "--cloud-url", address, "--screenshot", shot},
                                 environmentWithHome(profile.path()));
    QCOMPARE(option.exitCode, 2);
    QVERIFY2(option.err.contains("--cloud-url needs an http: or https: address"), option.err.constData());

    writeFile(profile.filePath(QStringLiteral("cloud.ini")), "[webdav]\nurl=" + address.toUtf8() + "\n");
    const Run setting = runRavovu({"--profile", profile.path(), "--screenshot", shot},
                                  environmentWithHome(profile.path()));
    QCOMPARE(setting.exitCode, 1);
    QVERIFY2(setting.err.contains("no http: or https: address"), setting.err.constData());
    QVERIFY(!QFile::exists(shot));
}

QTEST_GUILESS_MAIN(tst_RavovuWebDav)
#include "tst_ravovuwebdav.moc"
