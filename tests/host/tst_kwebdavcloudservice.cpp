#include "host/standin/kwebdavcloudservice.h"
#include "host/standin/kprofile.h"
#include "tests/common/savrixtestmain.h"
#include "webdavserver.h"

#include <QDesktopServices>
#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtTest>

#include <memory>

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
    void keepsNamesAlreadyOnTheServer();
    void reportsProgressFromBytesSent();
    void cancelRemovesThePartialFile();
    void serverKilledMidUploadThenRestarted();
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
    QStringList servedNames() const
    {
        return QDir(m_server->root() + QLatin1Char('/') + kFolder).entryList(QDir::Files, QDir::Name);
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

void tst_KWebDavCloudService::keepsNamesAlreadyOnTheServer()
{
    QVERIFY(!writeFile(served(QStringLiteral("a.docx")), "already there").isEmpty());
    const QString first = writeFile(m_local->filePath(QStringLiteral("one/a.docx")), "first");
    const QString second = writeFile(m_local->filePath(QStringLiteral("two/a.docx")), "second");
    auto service = makeService(m_server->url());

    upload(*service, {first, second});
    QCOMPARE(waitForEnd(*service, first), QStringLiteral("ok"));
    QCOMPARE(waitForEnd(*service, second), QStringLiteral("ok"));
    QCOMPARE(servedNames(), (QStringList{QStringLiteral("a (2).docx"), QStringLiteral("a (3).docx"),
                                         QStringLiteral("a.docx")}));
    QCOMPARE(readFile(served(QStringLiteral("a.docx"))), QByteArray("already there"));
    const QSet<QByteArray> arrived{readFile(served(QStringLiteral("a (2).docx"))),
                                   readFile(served(QStringLiteral("a (3).docx")))};
    QCOMPARE(arrived, (QSet<QByteArray>{"first", "second"}));

    // A later batch lists the folder again and continues the numbering.
    const QString third = writeFile(m_local->filePath(QStringLiteral("three/a.docx")), "third");
    upload(*service, {third});
    QCOMPARE(waitForEnd(*service, third), QStringLiteral("ok"));
    QCOMPARE(readFile(served(QStringLiteral("a (4).docx"))), QByteArray("third"));
}

void tst_KWebDavCloudService::reportsProgressFromBytesSent()
{
    FaultProxy proxy(m_server->port());
    proxy.setRate(1536 * 1024);
    const QByteArray content = randomBytes(6 * 1024 * 1024);
    const QString path = writeFile(m_local->filePath(QStringLiteral("slow.bin")), content);
    auto service = makeService(proxy.url());

    upload(*service, {path});
    QList<int> seen;
    QElapsedTimer clock;
    clock.start();
    while (isActive(service->fileStatus(path)) && clock.elapsed() < 30000) {
        const QString status = service->fileStatus(path);
        const int percent = webdavtest::uploadPercent(status);
        if (percent >= 0) {
            if (seen.isEmpty() || seen.last() != percent)
                seen.append(percent);
        }
        QTest::qWait(20);
    }
    QCOMPARE(service->fileStatus(path), QStringLiteral("ok"));
    QVERIFY(readFile(served(QStringLiteral("slow.bin"))) == content);
    // Several steps between the ends, rising, never 100 before the server's answer.
    const int between = int(std::count_if(seen.cbegin(), seen.cend(), [](int p) { return p > 0 && p < 100; }));
    QVERIFY2(between >= 3, qPrintable(QStringLiteral("percentages seen: %1").arg(seen.size())));
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QVERIFY(seen.last() <= 99);
}

void tst_KWebDavCloudService::cancelRemovesThePartialFile()
{
    FaultProxy proxy(m_server->port());
    proxy.setRate(256 * 1024);
    const QString path = writeFile(m_local->filePath(QStringLiteral("long.bin")), randomBytes(4 * 1024 * 1024));
    const QString waiting = writeFile(m_local->filePath(QStringLiteral("next.bin")), "queued");
    auto service = makeService(proxy.url());
    service->setParallelUploads(1);

    upload(*service, {path, waiting});
    QTRY_VERIFY_WITH_TIMEOUT(webdavtest::uploadPercent(service->fileStatus(path)) >= 5, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(served(QStringLiteral("long.bin"))), 10000);
    QCOMPARE(service->fileStatus(waiting), QStringLiteral("queue/1"));

    service->callAsync(QStringLiteral("cancelBatchUploadFileToPath"), {path + QLatin1Char('|') + waiting},
                       nullptr, QString());
    QCOMPARE(service->fileStatus(path), QStringLiteral("cancel"));
    QCOMPARE(service->fileStatus(waiting), QStringLiteral("cancel"));
    // What the system had buffered still reaches the server, which may store it all.
    proxy.setRate(0);
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 20000);
    QCOMPARE(servedNames(), QStringList());
    QTest::qWait(200);
    QCOMPARE(service->fileStatus(path), QStringLiteral("cancel"));
    QCOMPARE(servedNames(), QStringList());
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
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QByteArray>("countedMethod");
    QTest::addColumn<int>("requestsOfMethod");

    const auto rule = [](const QByteArray& method, int status, int times = -1) {
        ProxyRule r;
        r.method = method;
        r.status = status;
        r.times = times;
        return r;
    };
    ProxyRule dropOnce = rule("PUT", 0, 1);
    dropOnce.action = ProxyRule::Drop;
    ProxyRule hold = rule("PUT", 0);
    hold.action = ProxyRule::Hold;
    ProxyRule wrongSize = rule("PROPFIND", 207);
    wrongSize.headerLine = "Depth: 0";
    wrongSize.body = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response>"
                     "<D:href>/x</D:href><D:propstat><D:prop><D:getcontentlength>1</D:getcontentlength>"
                     "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";

    QTest::addRow("quota full") << QList<ProxyRule>{rule("PUT", 507)} << "error/quota" << false << QByteArray("PUT") << 1;
    QTest::addRow("5xx twice, then stored") << QList<ProxyRule>{rule("PUT", 500, 2)} << "ok" << true
                                            << QByteArray("PUT") << 3;
    QTest::addRow("5xx for good: bounded retries") << QList<ProxyRule>{rule("PUT", 503)} << "error/server" << false
                                                   << QByteArray("PUT") << 3;
    QTest::addRow("connection lost once") << QList<ProxyRule>{dropOnce} << "ok" << true << QByteArray("PUT") << 2;
    QTest::addRow("folder cannot be made") << QList<ProxyRule>{rule("MKCOL", 409)} << "error/folder" << false
                                           << QByteArray("PUT") << 0;
    QTest::addRow("folder gone at PUT") << QList<ProxyRule>{rule("PUT", 404)} << "error/folder" << false
                                        << QByteArray("PUT") << 1;
    QTest::addRow("forbidden") << QList<ProxyRule>{rule("PUT", 403)} << "error/credentials" << false
                               << QByteArray("PUT") << 1;
    QTest::addRow("200 is no proof of storing") << QList<ProxyRule>{rule("PUT", 200)} << "error/http_200" << false
                                                << QByteArray("PUT") << 1;
    QTest::addRow("server stops answering") << QList<ProxyRule>{hold} << "error/timeout" << false
                                            << QByteArray("PUT") << 1;
    QTest::addRow("remote size differs") << QList<ProxyRule>{wrongSize} << "error/size" << false
                                         << QByteArray("PUT") << 1;
}

void tst_KWebDavCloudService::faultsAreReportedPerFile()
{
    QFETCH(QList<ProxyRule>, rules);
    QFETCH(QString, status);
    QFETCH(bool, stored);
    QFETCH(QByteArray, countedMethod);
    QFETCH(int, requestsOfMethod);

    FaultProxy proxy(m_server->port());
    for (const ProxyRule& rule : rules)
        proxy.addRule(rule);
    const QByteArray content = randomBytes(70000);
    const QString path = writeFile(m_local->filePath(QStringLiteral("doc.docx")), content);
    auto service = makeService(proxy.url());
    service->setTransferTimeout(1500);

    upload(*service, {path});
    QCOMPARE(waitForEnd(*service, path), status);
    QTRY_VERIFY_WITH_TIMEOUT(!service->isBusy(), 10000);
    QCOMPARE(proxy.seen(countedMethod), requestsOfMethod);
    if (stored) {
        QCOMPARE(servedNames(), QStringList{QStringLiteral("doc.docx")});
        QVERIFY(readFile(served(QStringLiteral("doc.docx"))) == content);
    } else {
        // Nothing that could pass for the stored file stays behind.
        QCOMPARE(servedNames(), QStringList());
    }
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
    // The same server once its certificate is trusted: the refusal above was the certificate's.
    RcloneServer tls;
    tls.setTls(QFINDTESTDATA("selfsigned-cert.pem"), QFINDTESTDATA("selfsigned-key.pem"));
    QVERIFY(tls.start());
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.setCaCertificates(QSslCertificate::fromPath(QFINDTESTDATA("selfsigned-cert.pem")));
    QCOMPARE(trusting.caCertificates().size(), 1);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const QByteArray content = randomBytes(100000);
    const QString path = writeFile(m_local->filePath(QStringLiteral("over tls.docx")), content);
    const QString password = writeFile(m_local->filePath(QStringLiteral("pw")), tls.password().toUtf8());
    QString status;
    {
        KWebDavCloudService service{KWebDavAccount(tls.url(), tls.user(), password)};
        service.signIn(QStringLiteral("alice"));
        upload(service, {path});
        status = waitForEnd(service, path);
    }
    QSslConfiguration::setDefaultConfiguration(before);
    QCOMPARE(status, QStringLiteral("ok"));
    QVERIFY(readFile(tls.root() + QLatin1Char('/') + kFolder + QStringLiteral("/over tls.docx")) == content);
}

void tst_KWebDavCloudService::passwordFromNetrc()
{
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The fixture's password holds a space, which a netrc file cannot carry: one without.
    RcloneServer spaceless(QStringLiteral("netrcuser"), QStringLiteral("n3trc-pass"));
    QVERIFY(spaceless.start());
    writeFile(home.filePath(QStringLiteral(".netrc")),
              "machine example.org login other password nope\n"
              "machine 127.0.0.1 login netrcuser password n3trc-pass\n");
    const QString path = writeFile(m_local->filePath(QStringLiteral("n.txt")), "via netrc");
    KWebDavCloudService service{KWebDavAccount(spaceless.url())};
    service.signIn(QStringLiteral("alice"));

    upload(service, {path});
    const QString status = waitForEnd(service, path);
    qputenv("HOME", previousHome);
    QCOMPARE(status, QStringLiteral("ok"));
    QCOMPARE(readFile(spaceless.root() + QLatin1Char('/') + kFolder + QStringLiteral("/n.txt")),
             QByteArray("via netrc"));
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

SAVRIX_TEST_MAIN(tst_KWebDavCloudService)
#include "tst_kwebdavcloudservice.moc"
