#include "host/standin/kwebdavcloudservice.h"
#include "host/standin/kprofile.h"
#include "tests/common/savrixtestmain.h"
#include "webdavserver.h"

#include <QDesktopServices>
#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslSocket>
#include <QtTest>

#include <memory>

using webdavtest::DebianServer;
using webdavtest::FaultProxy;
using webdavtest::ProxyRule;
using webdavtest::RcloneServer;
using webdavtest::randomBytes;
using webdavtest::readFile;
using webdavtest::writeFile;

Q_DECLARE_METATYPE(webdavtest::ProxyRule)

namespace {
const QString kFolder = QStringLiteral("Backup Center/2026-12-25");




bool isActive(const QString& status)
{
    return status.startsWith(QLatin1String("queue/")) || status.startsWith(QLatin1String("uploading/"));
}

// Takes the answers of state requests, as the upload dialog does.
class StateReceiver : public QObject
{
    Q_OBJECT
public:
    KRpcResponse last;
    int replies = 0;
public Q_SLOTS:
    void onGetUploadFileStatus(bool ok, const QString&, const KRpcResponse& reponse)
    {
        if (ok)
            last = reponse;
        ++replies;
    }
};

class GroupReceiver : public QObject
{
    Q_OBJECT
public:
    bool ok = false;
    KRpcResponse last;
    int replies = 0;
public Q_SLOTS:
    void onGetPrivateGroupInfoFromDrivePath(bool bOk, const QString&, const KRpcResponse& reponse)
    {
        ok = bOk;
        last = reponse;
        ++replies;
    }
};

class UrlSink : public QObject
{
    Q_OBJECT
public:
    UrlSink() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl"); }
    ~UrlSink() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void openUrl(const QUrl& url) { opened.append(url); }
};
}

class tst_KWebDavCloudService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void storesFilesByteForByte_data();
    void storesFilesByteForByte();
    void answersStateRequestsByPath();
    void queuePositionsFollowTheQueue();
    void keepsNamesAlreadyOnTheServer_data();
    void keepsNamesAlreadyOnTheServer();
    void reportsProgressFromBytesSent();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();
    void serverKilledMidUploadThenRestarted();
    void partOfAnEarlierStartNeverTakesTheName();
    void wrongPasswordFailsEveryFileAndAsksToSignIn();
    void faultsAreReportedPerFile_data();
    void faultsAreReportedPerFile();
    void tlsFailureIsNeverIgnored_data();
    void tlsFailureIsNeverIgnored();
    void tlsWithATrustedCertificateStores();
    void passwordFromNetrc();
    void netrcEntries_data();
    void netrcEntries();
    void passwordFileGivesItsFirstLine();
    void groupInfoOpensTheServersFolderAddress();
    void serversUsersRun_data();
    void serversUsersRun();

private:
    // The service on the server, or on a proxy in front of it; a password file of the right
    // password unless told otherwise.
    std::unique_ptr<KWebDavCloudService> makeService(const QUrl& url, const QString& password = QString());
    QString upload(KWebDavCloudService& service, const QStringList& files, const QString& folder = kFolder);
    QString waitForEnd(KWebDavCloudService& service, const QString& path, int timeoutMs = 20000);
    QString served(const QString& name) const
    {
        return m_server->root() + QLatin1Char('/') + kFolder + QLatin1Char('/') + name;
    }
    // Hidden ones too: no temporary may stay behind.
    QStringList servedNames() const
    {
        return QDir(m_server->root() + QLatin1Char('/') + kFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    std::unique_ptr<SavrixTestProfile> m_profile;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<RcloneServer> m_server;
};

void tst_KWebDavCloudService::init()
{
    m_profile = std::make_unique<SavrixTestProfile>();
    m_local = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<RcloneServer>();
    QVERIFY2(m_server->start(), "rclone serve webdav did not start");
}

void tst_KWebDavCloudService::cleanup()
{
    m_server.reset();
    m_local.reset();
    m_profile.reset();
}

std::unique_ptr<KWebDavCloudService> tst_KWebDavCloudService::makeService(const QUrl& url, const QString& password)
{
    const QString file = writeFile(m_local->filePath(QStringLiteral("secret/password")),
                                   (password.isNull() ? m_server->password() : password).toUtf8() + "\n");
    auto service = std::make_unique<KWebDavCloudService>(KWebDavAccount(url, m_server->user(), file));
    service->signIn(QStringLiteral("alice"));
    service->setRetryPolicy(2, 50);
    return service;
}

QString tst_KWebDavCloudService::upload(KWebDavCloudService& service, const QStringList& files, const QString& folder)
{
    return service.callAsync(QStringLiteral("batchUploadFileListToPath"),
                             {files.join(QLatin1Char('|')), folder, QStringLiteral("false"),
                              QStringLiteral("saveascloud_bkcenter")},
                             nullptr, QString());
}

QString tst_KWebDavCloudService::waitForEnd(KWebDavCloudService& service, const QString& path, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (isActive(service.fileStatus(path)) && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return service.fileStatus(path);
}

void tst_KWebDavCloudService::storesFilesByteForByte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addRow("plain") << QStringLiteral("report.docx") << 1000;
    QTest::addRow("spaces") << QStringLiteral("my  annual report.docx") << 20000;
    QTest::addRow("quotes") << QStringLiteral("it's \"final\".docx") << 300;
    QTest::addRow("chinese") << QStringLiteral("季度报告 第一版.xlsx") << 4096;
    QTest::addRow("percent, hash, plus") << QStringLiteral("100% #1 + a&b.txt") << 10;
    QTest::addRow("several dots") << QStringLiteral("report.v2.final.docx") << 500;
    QTest::addRow("190 characters") << QString(186, QLatin1Char('n')) + QStringLiteral(".txt") << 190;
    QTest::addRow("semicolon, equals, question mark") << QStringLiteral("a;b=c?d.txt") << 33;
    QTest::addRow("empty file") << QStringLiteral("empty.txt") << 0;
    QTest::addRow("several MiB, streamed") << QStringLiteral("big.pptx") << 5 * 1024 * 1024 + 17;
}

void tst_KWebDavCloudService::storesFilesByteForByte()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    const QByteArray content = randomBytes(size);
    const QString path = writeFile(m_local->filePath(QStringLiteral("docs/") + name), content);
    auto service = makeService(m_server->url());

    upload(*service, {path});
    QCOMPARE(waitForEnd(*service, path), QStringLiteral("ok"));
    QCOMPARE(servedNames(), QStringList{name});
    QVERIFY(readFile(served(name)) == content);
    QTRY_VERIFY(!service->isBusy());
}

void tst_KWebDavCloudService::answersStateRequestsByPath()
{
    const QString stored = writeFile(m_local->filePath(QStringLiteral("a.txt")), "alpha");
    const QString missing = m_local->filePath(QStringLiteral("gone.txt"));
    auto service = makeService(m_server->url());
    StateReceiver receiver;

    upload(*service, {stored, missing});
    QTRY_VERIFY_WITH_TIMEOUT(!isActive(service->fileStatus(stored)) && !isActive(service->fileStatus(missing)), 20000);
    service->callAsync(QStringLiteral("getBatchUploadFileListState"), {stored + QLatin1Char('|') + missing},
                       &receiver, QStringLiteral("onGetUploadFileStatus"));
    QCOMPARE(receiver.replies, 0); // never inside the request
    QTRY_COMPARE(receiver.replies, 1);
    QCOMPARE(receiver.last.value(stored), QStringLiteral("ok"));
    QVERIFY(receiver.last.value(missing).startsWith(QLatin1String("error/")));
    QCOMPARE(servedNames(), QStringList{QStringLiteral("a.txt")});
}

void tst_KWebDavCloudService::queuePositionsFollowTheQueue()
{
    // The first PUT is held, so the rest wait in order.
    FaultProxy proxy(m_server->port());
    ProxyRule hold;
    hold.method = "PUT";
    hold.action = ProxyRule::Hold;
    hold.times = 1;
    proxy.addRule(hold);
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files.append(writeFile(m_local->filePath(QStringLiteral("q%1.txt").arg(i)), "queued"));
    auto service = makeService(proxy.url());
    service->setParallelUploads(1);
    const auto states = [&] {
        QStringList all;
        for (const QString& file : qAsConst(files))
            all.append(service->fileStatus(file));
        return all;
    };

    upload(*service, files);
    QTRY_COMPARE(proxy.seen("PUT"), 1);
    QVERIFY(service->fileStatus(files.at(0)).startsWith(QLatin1String("uploading/")));
    QCOMPARE(states().mid(1), (QStringList{"queue/1", "queue/2", "queue/3", "queue/4"}));
    // One from the middle and the first waiting one go: those behind move up.
    service->callAsync(QStringLiteral("cancelBatchUploadFileToPath"), {files.at(2) + QLatin1Char('|') + files.at(1)},
                       nullptr, QString());
    QCOMPARE(states().mid(1), (QStringList{"cancel", "cancel", "queue/1", "queue/2"}));
    // A later batch queues behind them.
    const QString late = writeFile(m_local->filePath(QStringLiteral("late.txt")), "late");
    upload(*service, {late});
    QCOMPARE(service->fileStatus(late), QStringLiteral("queue/3"));
    service->callAsync(QStringLiteral("cancelBatchUploadFileToPath"), {(files + QStringList{late}).join(QLatin1Char('|'))},
                       nullptr, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 20000);
}

void tst_KWebDavCloudService::keepsNamesAlreadyOnTheServer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("numbered"); // the second, third and fourth
    QTest::addRow("plain") << QStringLiteral("a.docx")
                           << QStringList{"a (2).docx", "a (3).docx", "a (4).docx"};
    QTest::addRow("several dots") << QStringLiteral("report.v2.docx")
                                  << QStringList{"report.v2 (2).docx", "report.v2 (3).docx", "report.v2 (4).docx"};
    QTest::addRow("two suffixes") << QStringLiteral("backup.tar.gz")
                                  << QStringList{"backup.tar (2).gz", "backup.tar (3).gz", "backup.tar (4).gz"};
    QTest::addRow("no suffix") << QStringLiteral("README") << QStringList{"README (2)", "README (3)", "README (4)"};
}

void tst_KWebDavCloudService::keepsNamesAlreadyOnTheServer()
{
    QFETCH(QString, name);
    QFETCH(QStringList, numbered);
    QVERIFY(!writeFile(served(name), "already there").isEmpty());
    const QString first = writeFile(m_local->filePath(QStringLiteral("one/") + name), "first");
    const QString second = writeFile(m_local->filePath(QStringLiteral("two/") + name), "second");
    auto service = makeService(m_server->url());

    upload(*service, {first, second});
    QCOMPARE(waitForEnd(*service, first), QStringLiteral("ok"));
    QCOMPARE(waitForEnd(*service, second), QStringLiteral("ok"));
    QTRY_VERIFY(!service->isBusy());
    QStringList expected{name, numbered.at(0), numbered.at(1)};
    expected.sort();
    QCOMPARE(servedNames(), expected);
    QCOMPARE(readFile(served(name)), QByteArray("already there"));
    const QSet<QByteArray> arrived{readFile(served(numbered.at(0))), readFile(served(numbered.at(1)))};
    QCOMPARE(arrived, (QSet<QByteArray>{"first", "second"}));

    // A later batch lists the folder again and continues the numbering.
    const QString third = writeFile(m_local->filePath(QStringLiteral("three/") + name), "third");
    upload(*service, {third});
    QCOMPARE(waitForEnd(*service, third), QStringLiteral("ok"));
    QCOMPARE(readFile(served(numbered.at(2))), QByteArray("third"));
}

void tst_KWebDavCloudService::reportsProgressFromBytesSent()
{
    // The body stops at each quarter until the test has read the state there; the file is
    // large against what the system buffers between the two ends, so each stop shows its
    // own share.
    constexpr qint64 size = 32 * 1024 * 1024;
    FaultProxy proxy(m_server->port());
    proxy.pauseBodyAt({size / 4, size / 2, size * 3 / 4});
    const QByteArray content = randomBytes(int(size));
    const QString path = writeFile(m_local->filePath(QStringLiteral("slow.bin")), content);
    auto service = makeService(proxy.url());

    upload(*service, {path});
    QList<int> seen;
    for (int quarter = 1; quarter <= 3; ++quarter) {
        QTRY_VERIFY_WITH_TIMEOUT(proxy.isPaused(), 20000);
        QTRY_VERIFY(webdavtest::uploadPercent(service->fileStatus(path)) >= quarter * 25);
        const int percent = webdavtest::uploadPercent(service->fileStatus(path));
        QVERIFY2(percent < quarter * 25 + 25, qPrintable(QString::number(percent)));
        seen.append(percent);
        proxy.resume();
    }
    QCOMPARE(waitForEnd(*service, path), QStringLiteral("ok"));
    QVERIFY(readFile(served(QStringLiteral("slow.bin"))) == content);
    // Three steps between the ends, rising, never 100 before the server's answer.
    QVERIFY2(seen.at(0) < seen.at(1) && seen.at(1) < seen.at(2) && seen.at(2) <= 99,
             qPrintable(QStringLiteral("%1 %2 %3").arg(seen.at(0)).arg(seen.at(1)).arg(seen.at(2))));
}

void tst_KWebDavCloudService::cancelLeavesNoFile_data()
{
    QTest::addColumn<bool>("landsLater");
    QTest::addRow("in the middle of the body") << false;
    QTest::addRow("the whole PUT lands after the cancel") << true;
}

void tst_KWebDavCloudService::cancelLeavesNoFile()
{
    QFETCH(bool, landsLater);
    constexpr qint64 size = 8 * 1024 * 1024;
    FaultProxy proxy(m_server->port());
    if (landsLater) {
        ProxyRule late;
        late.method = "PUT";
        late.action = ProxyRule::Late;
        late.times = 1;
        proxy.addRule(late);
    } else {
        proxy.setRate(256 * 1024);
    }
    const QString path = writeFile(m_local->filePath(QStringLiteral("long.bin")), randomBytes(int(size)));
    const QString waiting = writeFile(m_local->filePath(QStringLiteral("next.bin")), "queued");
    auto service = makeService(proxy.url());
    service->setParallelUploads(1);

    upload(*service, {path, waiting});
    QTRY_VERIFY_WITH_TIMEOUT(webdavtest::uploadPercent(service->fileStatus(path)) >= (landsLater ? 99 : 5), 20000);
    QCOMPARE(service->fileStatus(waiting), QStringLiteral("queue/1"));

    service->callAsync(QStringLiteral("cancelBatchUploadFileToPath"), {path + QLatin1Char('|') + waiting},
                       nullptr, QString());
    QCOMPARE(service->fileStatus(path), QStringLiteral("cancel"));
    QCOMPARE(service->fileStatus(waiting), QStringLiteral("cancel"));
    if (landsLater) {
        // The server stores all of it once the service has done all it does after a cancel.
        QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 30000);
        proxy.releaseLate();
        QTRY_COMPARE_WITH_TIMEOUT(proxy.lateLanded(), 1, 20000);
    } else {
        // The connection is closed at once: what the system had buffered still comes, the
        // rest of the body never does.
        proxy.setRate(0);
        QTRY_COMPARE(proxy.cutOff(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 30000);
    QCOMPARE(service->fileStatus(path), QStringLiteral("cancel"));
    QVERIFY(!servedNames().contains(QStringLiteral("long.bin")));
    QVERIFY(!servedNames().contains(QStringLiteral("next.bin")));

    // Whatever landed under a temporary name goes with the next upload into the folder.
    const QString again = writeFile(m_local->filePath(QStringLiteral("again.txt")), "again");
    upload(*service, {again});
    QCOMPARE(waitForEnd(*service, again), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 30000);
    QCOMPARE(servedNames(), QStringList{QStringLiteral("again.txt")});
}

void tst_KWebDavCloudService::serverKilledMidUploadThenRestarted()
{
    FaultProxy proxy(m_server->port());
    proxy.setRate(512 * 1024);
    const QByteArray small = "small one";
    const QByteArray large = randomBytes(4 * 1024 * 1024);
    const QString first = writeFile(m_local->filePath(QStringLiteral("first.txt")), small);
    const QString second = writeFile(m_local->filePath(QStringLiteral("second doc.bin")), large);
    auto service = makeService(proxy.url());
    service->setParallelUploads(1);

    upload(*service, {first, second});
    QCOMPARE(waitForEnd(*service, first), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(webdavtest::uploadPercent(service->fileStatus(second)) >= 5, 20000);
    m_server->kill();
    const QString failed = waitForEnd(*service, second);
    QVERIFY2(failed == QLatin1String("error/connection"), qPrintable(failed));

    // "continue backup": the user sends what is missing once the server is back.
    QVERIFY(m_server->start());
    upload(*service, {second});
    QCOMPARE(waitForEnd(*service, second, 30000), QStringLiteral("ok"));
    QCOMPARE(service->fileStatus(first), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 20000);
    QCOMPARE(servedNames(), (QStringList{QStringLiteral("first.txt"), QStringLiteral("second doc.bin")}));
    QVERIFY(readFile(served(QStringLiteral("second doc.bin"))) == large);
    QCOMPARE(readFile(served(QStringLiteral("first.txt"))), small);
}

void tst_KWebDavCloudService::partOfAnEarlierStartNeverTakesTheName()
{
    // The server keeps half the file, and the deletes after it fail until the program ends.
    FaultProxy proxy(m_server->port());
    ProxyRule truncate;
    truncate.method = "PUT";
    truncate.action = ProxyRule::Truncate;
    truncate.times = 1;
    ProxyRule noDelete;
    noDelete.method = "DELETE";
    noDelete.action = ProxyRule::Drop;
    proxy.addRule(truncate);
    proxy.addRule(noDelete);
    const QByteArray content = randomBytes(300000);
    const QString path = writeFile(m_local->filePath(QStringLiteral("big_200mb.bin")), content);
    {
        auto service = makeService(proxy.url());
        upload(*service, {path});
        QCOMPARE(waitForEnd(*service, path), QStringLiteral("error/size"));
        QTRY_VERIFY(proxy.seen("DELETE") >= 1);
    }
    QCOMPARE(servedNames().size(), 1);
    QVERIFY(!servedNames().contains(QStringLiteral("big_200mb.bin")));

    // The next start: the same file under its own name, the part of the earlier one gone.
    proxy.clearRules();
    auto service = makeService(proxy.url());
    upload(*service, {path});
    QCOMPARE(waitForEnd(*service, path), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 20000);
    QCOMPARE(servedNames(), QStringList{QStringLiteral("big_200mb.bin")});
    QVERIFY(readFile(served(QStringLiteral("big_200mb.bin"))) == content);
}

void tst_KWebDavCloudService::wrongPasswordFailsEveryFileAndAsksToSignIn()
{
    const QString a = writeFile(m_local->filePath(QStringLiteral("a.txt")), "a");
    const QString b = writeFile(m_local->filePath(QStringLiteral("b.txt")), "b");
    auto service = makeService(m_server->url(), QStringLiteral("wrong"));
    QSignalSpy refused(service.get(), &KWebDavCloudService::credentialsRefused);
    QSignalSpy prompts(service.get(), &KLocalCloudService::loginRequested);

    upload(*service, {a, b});
    QCOMPARE(waitForEnd(*service, a), QStringLiteral("error/credentials"));
    QCOMPARE(waitForEnd(*service, b), QStringLiteral("error/credentials"));
    QTRY_VERIFY(!service->isBusy());
    QCOMPARE(refused.count(), 1);
    QCOMPARE(prompts.count(), 1);
    QVERIFY(!QFileInfo::exists(m_server->root() + QStringLiteral("/Backup Center")));
}

void tst_KWebDavCloudService::faultsAreReportedPerFile_data()
{
    QTest::addColumn<QList<ProxyRule>>("rules");
    QTest::addColumn<int>("refused");         // connections refused first (a server restarting)
    QTest::addColumn<bool>("defaultRetries"); // the service's own number of retries
    QTest::addColumn<QString>("planted");     // a file another machine stores just before the move
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("storedAs"); // empty: nothing of the file on the server
    QTest::addColumn<QByteArray>("countedMethod");
    QTest::addColumn<int>("requestsOfMethod");

    const auto rule = [](const QByteArray& method, int status, int times = -1) {
        ProxyRule r;
        r.method = method;
        r.status = status;
        r.times = times;
        return r;
    };
    const auto withAction = [](ProxyRule r, ProxyRule::Action action) {
        r.action = action;
        return r;
    };
    const auto check = [&rule](const QByteArray& body) {
        ProxyRule r = rule("PROPFIND", 207);
        r.headerLine = "Depth: 0";
        r.body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/x</D:href>" + body
            + "</D:response></D:multistatus>";
        return r;
    };
    const QByteArray sized = "<D:propstat><D:prop><D:getcontentlength>1</D:getcontentlength></D:prop>"
                             "<D:status>HTTP/1.1 200 OK</D:status></D:propstat>";
    const QByteArray missing = "<D:status>HTTP/1.1 404 Not Found</D:status>";
    const QByteArray noLength = "<D:propstat><D:prop><D:resourcetype/></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                                "</D:propstat><D:propstat><D:prop><D:getcontentlength/></D:prop>"
                                "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>";
    ProxyRule fullDisk = rule("PROPFIND", 207);
    fullDisk.headerLine = "Depth: 0";
    fullDisk.body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/f/</D:href>"
                    "<D:propstat><D:prop><D:quota-available-bytes>0</D:quota-available-bytes></D:prop>"
                    "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
    const QString none;
    const QString doc = QStringLiteral("doc.docx");
    using Rules = QList<ProxyRule>;

    QTest::addRow("quota full") << Rules{rule("PUT", 507)} << 0 << false << none << "error/quota" << none
                                << QByteArray("PUT") << 1;
    QTest::addRow("500 on a full disk, not retried")
        << Rules{rule("PUT", 500), fullDisk} << 0 << false << none << "error/quota" << none << QByteArray("PUT") << 1;
    QTest::addRow("500 for good, not retried") << Rules{rule("PUT", 500)} << 0 << false << none << "error/server"
                                               << none << QByteArray("PUT") << 1;
    QTest::addRow("503 twice, then stored") << Rules{rule("PUT", 503, 2)} << 0 << false << none << "ok" << doc
                                            << QByteArray("PUT") << 3;
    QTest::addRow("503 for good: bounded retries") << Rules{rule("PUT", 503)} << 0 << false << none
                                                   << "error/server" << none << QByteArray("PUT") << 3;
    QTest::addRow("connection lost once") << Rules{withAction(rule("PUT", 0, 1), ProxyRule::Drop)} << 0 << false
                                          << none << "ok" << doc << QByteArray("PUT") << 2;
    QTest::addRow("server restarting, five connections refused")
        << Rules{} << 5 << true << none << "ok" << doc << QByteArray("PUT") << 1;
    QTest::addRow("folder cannot be made") << Rules{rule("MKCOL", 409)} << 0 << false << none << "error/folder"
                                           << none << QByteArray("PUT") << 0;
    QTest::addRow("folder gone at PUT") << Rules{rule("PUT", 404)} << 0 << false << none << "error/folder" << none
                                        << QByteArray("PUT") << 1;
    QTest::addRow("read-only share: 403") << Rules{rule("PUT", 403)} << 0 << false << none << "error/forbidden"
                                          << none << QByteArray("PUT") << 1;
    QTest::addRow("read-only share: 403 on the folder") << Rules{rule("MKCOL", 403)} << 0 << false << none
                                                        << "error/forbidden" << none << QByteArray("PUT") << 0;
    QTest::addRow("read-only share: 405") << Rules{rule("PUT", 405)} << 0 << false << none << "error/forbidden"
                                          << none << QByteArray("PUT") << 1;
    QTest::addRow("refused credentials: 401") << Rules{rule("PUT", 401)} << 0 << false << none
                                              << "error/credentials" << none << QByteArray("PUT") << 1;
    QTest::addRow("too large: 413") << Rules{rule("PUT", 413)} << 0 << false << none << "error/too_large" << none
                                    << QByteArray("PUT") << 1;
    QTest::addRow("200 is no proof of storing") << Rules{rule("PUT", 200)} << 0 << false << none
                                                << "error/http_200" << none << QByteArray("PUT") << 1;
    QTest::addRow("server stops answering") << Rules{withAction(rule("PUT", 0), ProxyRule::Hold)} << 0 << false
                                            << none << "error/timeout" << none << QByteArray("PUT") << 1;
    QTest::addRow("201 for a truncated body") << Rules{withAction(rule("PUT", 0, 1), ProxyRule::Truncate)} << 0
                                              << false << none << "error/size" << none << QByteArray("PUT") << 1;
    QTest::addRow("remote size differs") << Rules{check(sized)} << 0 << false << none << "error/size" << none
                                         << QByteArray("PUT") << 1;
    QTest::addRow("207 that says 404") << Rules{check(missing)} << 0 << false << none << "error/size" << none
                                       << QByteArray("PUT") << 1;
    QTest::addRow("207 without getcontentlength") << Rules{check(noLength)} << 0 << false << none << "error/size"
                                                  << none << QByteArray("PUT") << 1;
    QTest::addRow("name taken since the listing: 412")
        << Rules{rule("MOVE", 412, 1)} << 0 << false << none << "ok" << QStringLiteral("doc (2).docx")
        << QByteArray("MOVE") << 2;
    QTest::addRow("another machine stores the name first")
        << Rules{} << 0 << false << doc << "ok" << QStringLiteral("doc (2).docx") << QByteArray("MOVE") << 2;
}

void tst_KWebDavCloudService::faultsAreReportedPerFile()
{
    QFETCH(QList<ProxyRule>, rules);
    QFETCH(int, refused);
    QFETCH(bool, defaultRetries);
    QFETCH(QString, planted);
    QFETCH(QString, status);
    QFETCH(QString, storedAs);
    QFETCH(QByteArray, countedMethod);
    QFETCH(int, requestsOfMethod);

    FaultProxy proxy(m_server->port());
    for (const ProxyRule& rule : rules)
        proxy.addRule(rule);
    const QByteArray other = "stored by another machine";
    if (!planted.isEmpty()) {
        ProxyRule before;
        before.method = "MOVE";
        before.action = ProxyRule::Pass;
        before.times = 1;
        const QByteArray at = "/" + QUrl::toPercentEncoding(kFolder, "/") + "/" + QUrl::toPercentEncoding(planted);
        const quint16 port = m_server->port();
        const QString user = m_server->user();
        const QString password = m_server->password();
        before.before = [=] { QCOMPARE(webdavtest::putDirectly(port, at, other, user, password), 201); };
        proxy.addRule(before);
    }
    proxy.refuseConnections(refused);
    const QByteArray content = randomBytes(70000);
    const QString path = writeFile(m_local->filePath(QStringLiteral("doc.docx")), content);
    auto service = makeService(proxy.url());
    service->setTransferTimeout(1500);
    if (defaultRetries)
        service->setRetryPolicy(KWebDavCloudService::kDefaultRetries, 20);
    QSignalSpy prompts(service.get(), &KLocalCloudService::loginRequested);

    upload(*service, {path});
    QCOMPARE(waitForEnd(*service, path), status);
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 10000);
    QCOMPARE(proxy.seen(countedMethod), requestsOfMethod);
    QCOMPARE(proxy.refused(), refused);
    // Only refused credentials ask to sign in again.
    QCOMPARE(prompts.count(), status == QLatin1String("error/credentials") ? 1 : 0);
    // No request waits for a "100 Continue" that some servers never send.
    QCOMPARE(proxy.seenWithHeader("expect: 100"), 0);
    QStringList expected;
    if (!planted.isEmpty())
        expected.append(planted);
    if (!storedAs.isEmpty())
        expected.append(storedAs);
    expected.sort();
    // Nothing that could pass for the stored file stays behind, not even a temporary.
    QCOMPARE(servedNames(), expected);
    if (!storedAs.isEmpty())
        QVERIFY(readFile(served(storedAs)) == content);
    if (!planted.isEmpty())
        QCOMPARE(readFile(served(planted)), other);
}

void tst_KWebDavCloudService::tlsFailureIsNeverIgnored_data()
{
    QTest::addColumn<bool>("selfSigned");
    QTest::addRow("certificate nobody vouches for") << true;
    QTest::addRow("no TLS at all behind https") << false;
}

void tst_KWebDavCloudService::tlsFailureIsNeverIgnored()
{
    QFETCH(bool, selfSigned);
    RcloneServer tls;
    QUrl url = m_server->url();
    if (selfSigned) {
        tls.setTls(QFINDTESTDATA("selfsigned-cert.pem"), QFINDTESTDATA("selfsigned-key.pem"));
        QVERIFY(tls.start());
        url = tls.url();
        // The server does speak TLS: only its certificate stands in the way.
        QSslSocket probe;
        probe.setPeerVerifyMode(QSslSocket::VerifyNone);
        probe.connectToHostEncrypted(QStringLiteral("127.0.0.1"), tls.port());
        QVERIFY(probe.waitForEncrypted(5000));
    } else {
        url.setScheme(QStringLiteral("https"));
    }
    const QString path = writeFile(m_local->filePath(QStringLiteral("doc.txt")), "secret");
    const QString password = writeFile(m_local->filePath(QStringLiteral("pw")), tls.password().toUtf8());
    KWebDavCloudService service{KWebDavAccount(url, tls.user(), password)};
    service.signIn(QStringLiteral("alice"));

    upload(service, {path});
    QCOMPARE(waitForEnd(service, path), QStringLiteral("error/tls"));
    QTRY_VERIFY(!service.isBusy());
    QVERIFY(!QFileInfo::exists(tls.root() + QStringLiteral("/Backup Center")));
    QVERIFY(!QFileInfo::exists(m_server->root() + QStringLiteral("/Backup Center")));
}

void tst_KWebDavCloudService::tlsWithATrustedCertificateStores()
{
    // The same server once its certificate is trusted (the drive's "cafile"): the refusal
    // above was the certificate's.
    RcloneServer tls;
    tls.setTls(QFINDTESTDATA("selfsigned-cert.pem"), QFINDTESTDATA("selfsigned-key.pem"));
    QVERIFY(tls.start());
    const QByteArray content = randomBytes(100000);
    const QString path = writeFile(m_local->filePath(QStringLiteral("over tls.docx")), content);
    const QString password = writeFile(m_local->filePath(QStringLiteral("pw")), tls.password().toUtf8());
    KWebDavAccount account(tls.url(), tls.user(), password);
    account.setCaFile(QFINDTESTDATA("selfsigned-cert.pem"));
    KWebDavCloudService service{account};
    service.signIn(QStringLiteral("alice"));
    upload(service, {path});
    QCOMPARE(waitForEnd(service, path), QStringLiteral("ok"));
    QVERIFY(readFile(tls.root() + QLatin1Char('/') + kFolder + QStringLiteral("/over tls.docx")) == content);
}

void tst_KWebDavCloudService::passwordFromNetrc()
{
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The fixture's password holds a space: quoted, as curl reads it.
    writeFile(home.filePath(QStringLiteral(".netrc")),
              "machine example.org login other password nope\n"
              "machine 127.0.0.1 login " + m_server->user().toUtf8() + " password \"" + m_server->password().toUtf8()
                  + "\"\n");
    const QString path = writeFile(m_local->filePath(QStringLiteral("n.txt")), "via netrc");
    KWebDavCloudService service{KWebDavAccount(m_server->url())};
    service.signIn(QStringLiteral("alice"));

    upload(service, {path});
    const QString status = waitForEnd(service, path);
    qputenv("HOME", previousHome);
    QCOMPARE(status, QStringLiteral("ok"));
    QCOMPARE(readFile(served(QStringLiteral("n.txt"))), QByteArray("via netrc"));
}

void tst_KWebDavCloudService::netrcEntries_data()
{
    QTest::addColumn<QByteArray>("netrc");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("wantLogin");
    QTest::addColumn<QString>("wantPassword");

    QTest::addRow("machine of the host") << QByteArray("machine other login x password y\nmachine dav.example login u password p\n")
                                         << QString() << true << "u" << "p";
    QTest::addRow("host in another case") << QByteArray("machine DAV.Example login u password p") << QString() << true
                                          << "u" << "p";
    QTest::addRow("default when no machine fits") << QByteArray("machine other login x password y\ndefault login d password q")
                                                  << QString() << true << "d" << "q";
    QTest::addRow("machine wins over an earlier default")
        << QByteArray("default login d password q\nmachine dav.example login u password p") << QString() << true << "u" << "p";
    QTest::addRow("login asked: only its entry") << QByteArray("machine dav.example login a password 1\nmachine dav.example login b password 2")
                                                 << QStringLiteral("b") << true << "b" << "2";
    QTest::addRow("login asked, none fits") << QByteArray("machine dav.example login a password 1") << QStringLiteral("b")
                                            << false << QString() << QString();
    QTest::addRow("macro body is no entry") << QByteArray("macdef init\nmachine dav.example login m password bad\n\n"
                                                          "machine dav.example login u password p\n")
                                            << QString() << true << "u" << "p";
    QTest::addRow("comment line") << QByteArray("# machine dav.example login c password bad\nmachine dav.example login u password p")
                                  << QString() << true << "u" << "p";
    QTest::addRow("account skipped") << QByteArray("machine dav.example account acc login u password p") << QString() << true
                                     << "u" << "p";
    QTest::addRow("cut short") << QByteArray("machine dav.example login") << QString() << true << QString() << QString();
    QTest::addRow("nothing") << QByteArray() << QString() << false << QString() << QString();
    QTest::addRow("quoted password with a space") << QByteArray("machine dav.example login u password \"demo pass\"")
                                                  << QString() << true << "u" << "demo pass";
    QTest::addRow("quoted with escapes") << QByteArray("machine dav.example login \"a b\" password \"q\\\"\\\\x\\ty\"")
                                         << QString() << true << "a b" << "q\"\\x\ty";
    QTest::addRow("quoted keywords are words") << QByteArray("machine dav.example login u password \"machine x\"")
                                               << QString() << true << "u" << "machine x";
    QTest::addRow("hash inside a password") << QByteArray("machine dav.example login u password p#1")
                                            << QString() << true << "u" << "p#1";
    QTest::addRow("quote left open: nothing read")
        << QByteArray("machine dav.example login u password \"open\nmachine dav.example login v password w")
        << QString() << false << QString() << QString();
    QTest::addRow("tabs and CRLF") << QByteArray("machine\tdav.example\r\n\tlogin u\r\n\tpassword p\r\n")
                                   << QString() << true << "u" << "p";
}

void tst_KWebDavCloudService::netrcEntries()
{
    QFETCH(QByteArray, netrc);
    QFETCH(QString, login);
    QFETCH(bool, found);
    QFETCH(QString, wantLogin);
    QFETCH(QString, wantPassword);
    const orbalis::NetrcEntry entry = orbalis::netrcEntry(netrc, QStringLiteral("dav.example"), login);
    QCOMPARE(entry.found, found);
    QCOMPARE(entry.login, wantLogin);
    QCOMPARE(entry.password, wantPassword);
}

void tst_KWebDavCloudService::passwordFileGivesItsFirstLine()
{
    const QString file = writeFile(m_local->filePath(QStringLiteral("pw")), " with spaces \r\nsecond line\n");
    const KWebDavAccount account(QUrl(QStringLiteral("https://dav.example/remote/")), QStringLiteral("bob"), file);
    const KWebDavAccount::Credentials read = account.credentials(QStringLiteral("alice"));
    QCOMPARE(read.user, QStringLiteral("bob"));
    QCOMPARE(read.password, QStringLiteral(" with spaces "));
    QVERIFY(read.error.isEmpty());
    // Without a user of its own the signed-in one counts.
    QCOMPARE(KWebDavAccount(account.url(), QString(), file).credentials(QStringLiteral("alice")).user,
             QStringLiteral("alice"));

    const KWebDavAccount missing(account.url(), QStringLiteral("bob"), m_local->filePath(QStringLiteral("none")));
    const KWebDavAccount::Credentials failed = missing.credentials();
    QVERIFY(failed.password.isEmpty());
    QVERIFY(!failed.error.isEmpty());
    // Neither the password nor a user written into the address is kept.
    const KWebDavAccount inUrl(QUrl(QStringLiteral("https://bob:pw@dav.example/x?y#z")));
    QCOMPARE(inUrl.url().toString(), QStringLiteral("https://dav.example/x/"));
}

void tst_KWebDavCloudService::groupInfoOpensTheServersFolderAddress()
{
    auto service = makeService(m_server->url());
    GroupReceiver receiver;
    UrlSink sink;

    service->callAsync(QStringLiteral("getPrivateGroupInfoFromDrivePath"), {QStringLiteral("Backup Center")},
                       &receiver, QStringLiteral("onGetPrivateGroupInfoFromDrivePath"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.replies, 1, 10000);
    QVERIFY(receiver.ok);
    const QString groupId = receiver.last.value(QStringLiteral("groupid"));
    const QString fileId = receiver.last.value(QStringLiteral("fileid"));
    QVERIFY(!groupId.isEmpty() && !fileId.isEmpty());
    QVERIFY(QFileInfo(m_server->root() + QStringLiteral("/Backup Center")).isDir());

    // The add-on asks for the drive's address followed by "/group/<groupid>/<fileid>".
    const QString asked = QStringLiteral("https://drive.example/group/%1/%2").arg(groupId, fileId);
    service->callAsync(QStringLiteral("openVipAutoLoginUrl"), {asked}, nullptr, QString());
    QCOMPARE(sink.opened.size(), 1);
    QCOMPARE(sink.opened.first().toString(QUrl::FullyEncoded),
             m_server->url().toString() + QStringLiteral("Backup%20Center/"));
    QVERIFY(sink.opened.first().userInfo().isEmpty());
}

void tst_KWebDavCloudService::serversUsersRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("readOnly");
    for (const DebianServer::Kind kind : {DebianServer::Apache, DebianServer::Nginx, DebianServer::Lighttpd,
                                          DebianServer::Php}) {
        QTest::addRow("%s: names and a second upload", qPrintable(DebianServer::name(kind))) << int(kind) << false;
        QTest::addRow("%s: read-only share", qPrintable(DebianServer::name(kind))) << int(kind) << true;
    }
}

void tst_KWebDavCloudService::serversUsersRun()
{
    QFETCH(int, kind);
    QFETCH(bool, readOnly);
    const auto server = DebianServer::Kind(kind);
    const QString missing = DebianServer::missing(server);
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("%1 cannot run here: Debian's %2 is not installed")
                             .arg(DebianServer::name(server), missing)));
    DebianServer dav(server, readOnly);
    QVERIFY2(dav.start(), dav.log().constData());
    const QString password = writeFile(m_local->filePath(QStringLiteral("pw")), dav.password().toUtf8());
    KWebDavCloudService service{KWebDavAccount(dav.url(), dav.user(), password)};
    service.signIn(QStringLiteral("alice"));
    service.setRetryPolicy(2, 50);
    QSignalSpy prompts(&service, &KLocalCloudService::loginRequested);
    const QString folder = dav.root() + QLatin1Char('/') + kFolder;
    const auto names = [&folder] { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

    if (readOnly) {
        const QString path = writeFile(m_local->filePath(QStringLiteral("doc.docx")), "read-only");
        upload(service, {path});
        QCOMPARE(waitForEnd(service, path), QStringLiteral("error/forbidden"));
        QTRY_VERIFY(!service.isBusy());
        // The password was right: no prompt to sign in again.
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(names(), QStringList());
        return;
    }

    const QMap<QString, QByteArray> contents{
        {QStringLiteral("my  annual report.docx"), randomBytes(20000)},
        {QStringLiteral("it's \"final\".docx"), randomBytes(300)},
        {QStringLiteral("季度报告 第一版.xlsx"), randomBytes(4096)},
        {QStringLiteral("100% #1 + a&b;c=d?.txt"), randomBytes(10)},
        {QStringLiteral("report.v2.docx"), randomBytes(2 * 1024 * 1024 + 3)},
        {QString(186, QLatin1Char('n')) + QStringLiteral(".txt"), randomBytes(190)},
        {QStringLiteral("empty.txt"), QByteArray()}};
    QStringList files;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        files.append(writeFile(m_local->filePath(QStringLiteral("docs/") + it.key()), it.value()));
    upload(service, files);
    for (const QString& file : qAsConst(files))
        QCOMPARE(waitForEnd(service, file), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!service.isBusy(), 20000);
    const QStringList sent = contents.keys();
    QCOMPARE(names(), sent);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        QVERIFY2(readFile(folder + QLatin1Char('/') + it.key()) == it.value(), qPrintable(it.key()));

    // The same file again: stored beside the first one, which stays.
    const QString second = files.at(sent.indexOf(QStringLiteral("report.v2.docx")));
    upload(service, {second});
    QCOMPARE(waitForEnd(service, second), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!service.isBusy(), 20000);
    QVERIFY(readFile(folder + QStringLiteral("/report.v2 (2).docx")) == contents.value(QStringLiteral("report.v2.docx")));
    QCOMPARE(names().size(), contents.size() + 1);
    QCOMPARE(prompts.count(), 0);
}

SAVRIX_TEST_MAIN(tst_KWebDavCloudService)
#include "tst_kwebdavcloudservice.moc"
