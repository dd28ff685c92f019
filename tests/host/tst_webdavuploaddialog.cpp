// The add-on's upload dialog, unchanged, in front of the stand-in's WebDAV drive on a real
// server, with each way a host may deliver its answers: what its summary says is what the
// server holds.

#include "cloudbackup/kuploadcloudfilesdialog.h"
#include "cloudbackup/kuploadfinishedwidget.h"
#include "host/kcoreapplication.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/standin/kwebdavcloudservice.h"
#include "tests/common/replymodes.h"
#include "tests/common/savrixtestmain.h"
#include "webdavserver.h"

#include <QDir>
#include <QPointer>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

using webdavtest::FaultProxy;
using webdavtest::ProxyRule;
using webdavtest::RcloneServer;
using webdavtest::randomBytes;
using webdavtest::readFile;
using webdavtest::writeFile;

namespace {
const QString kFolder = QStringLiteral("Backup Center/2026-12-25");



}

class tst_WebDavUploadDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void summaryOfAStoredUpload();
    void serverGoneMidUploadThenContinued();
    void summaryGivesTheServersReason_data();
    void summaryGivesTheServersReason();

private:
    void useService(const QUrl& url);
    KUploadCloudFilesDialog* open(const QStringList& files);
    QString served(const QString& name) const
    {
        return m_server->root() + QLatin1Char('/') + kFolder + QLatin1Char('/') + name;
    }

    std::unique_ptr<SavrixTestProfile> m_profile;
    std::unique_ptr<QTemporaryDir> m_local;
    std::unique_ptr<RcloneServer> m_server;
    std::unique_ptr<KWebDavCloudService> m_service;
    std::unique_ptr<QWidget> m_page;
    QPointer<KUploadCloudFilesDialog> m_dialog;
};

void tst_WebDavUploadDialog::initTestCase_data()
{
    addReplyModeRows();
}

void tst_WebDavUploadDialog::init()
{
    useReplyModeOfRow();
    m_profile = std::make_unique<SavrixTestProfile>();
    m_local = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<RcloneServer>();
    QVERIFY2(m_server->start(), "rclone serve webdav did not start");
    m_page = std::make_unique<QWidget>();
    m_page->resize(900, 600);
    m_page->show();
}

void tst_WebDavUploadDialog::cleanup()
{
    delete m_dialog.data();
    m_page.reset();
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    m_service.reset();
    m_server.reset();
    m_local.reset();
    m_profile.reset();
}

void tst_WebDavUploadDialog::useService(const QUrl& url)
{
    const QString password = writeFile(m_local->filePath(QStringLiteral("password")), m_server->password().toUtf8());
    m_service = std::make_unique<KWebDavCloudService>(KWebDavAccount(url, m_server->user(), password));
    m_service->signIn(QStringLiteral("alice"));
    m_service->setRetryPolicy(1, 50);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), m_service.get());
}

KUploadCloudFilesDialog* tst_WebDavUploadDialog::open(const QStringList& files)
{
    delete m_dialog.data();
    m_dialog = new KUploadCloudFilesDialog(m_page.get());
    m_dialog->show();
    UploadCloudFileInfo record;
    record.path = kFolder;
    record.fileList = files;
    emit m_dialog->beginUploadFiles({record});
    return m_dialog;
}

void tst_WebDavUploadDialog::summaryOfAStoredUpload()
{
    useService(m_server->url());
    const QMap<QString, QByteArray> contents{{QStringLiteral("plan for 2027.docx"), randomBytes(90000)},
                                             {QStringLiteral("\"quoted\" it's.xlsx"), randomBytes(1200)},
                                             {QStringLiteral("会议纪要.pptx"), randomBytes(300000)}};
    QStringList files;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        files.append(writeFile(m_local->filePath(QStringLiteral("docs/") + it.key()), it.value()));

    open(files);
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isFinished(), 20000);
    QCOMPARE(m_dialog->finishedView()->percentText(), QStringLiteral("100%"));
    QVERIFY(m_dialog->finishedView()->countText().contains(QStringLiteral(">3Copies</span>")));
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        QVERIFY2(readFile(served(it.key())) == it.value(), qPrintable(it.key()));
}

void tst_WebDavUploadDialog::serverGoneMidUploadThenContinued()
{
    FaultProxy proxy(m_server->port());
    proxy.setRate(512 * 1024);
    useService(proxy.url());
    m_service->setParallelUploads(1);
    const QByteArray small = randomBytes(2000);
    const QByteArray large = randomBytes(4 * 1024 * 1024);
    const QString first = writeFile(m_local->filePath(QStringLiteral("first.docx")), small);
    const QString second = writeFile(m_local->filePath(QStringLiteral("second.docx")), large);

    open({first, second});
    QTRY_VERIFY_WITH_TIMEOUT(webdavtest::uploadPercent(m_service->fileStatus(second)) >= 5, 20000);
    m_server->kill();
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isFinished(), 20000);
    // The summary tells the truth: one of two stored.
    QCOMPARE(m_dialog->finishedView()->percentText(), QStringLiteral("50%"));
    QVERIFY(m_dialog->finishedView()->countText().contains(QStringLiteral(">1Copies</span>")));

    // "continue backup" with what is missing, once the server is back.
    QVERIFY(m_server->start());
    proxy.setRate(0);
    open({second});
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isFinished(), 30000);
    QCOMPARE(m_dialog->finishedView()->percentText(), QStringLiteral("100%"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->isBusy(), 20000);
    QCOMPARE(QDir(m_server->root() + QLatin1Char('/') + kFolder).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("first.docx"), QStringLiteral("second.docx")}));
    QVERIFY(readFile(served(QStringLiteral("first.docx"))) == small);
    QVERIFY(readFile(served(QStringLiteral("second.docx"))) == large);
}

void tst_WebDavUploadDialog::summaryGivesTheServersReason_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addRow("read-only share (403)") << 403 << QStringLiteral("cloud drive cannot be written");
    QTest::addRow("quota (507)") << 507 << QStringLiteral("cloud drive is full");
    QTest::addRow("body limit (413)") << 413 << QStringLiteral("too large for the cloud drive");
    QTest::addRow("refused credentials (401)") << 401 << QStringLiteral("sign-in refused by the cloud");
}

void tst_WebDavUploadDialog::summaryGivesTheServersReason()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    FaultProxy proxy(m_server->port());
    ProxyRule refuse;
    refuse.method = "PUT";
    refuse.status = status;
    proxy.addRule(refuse);
    useService(proxy.url());
    const QString refused = writeFile(m_local->filePath(QStringLiteral("refused.docx")), randomBytes(5000));

    open({refused});
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->isFinished(), 20000);
    QCOMPARE(m_dialog->finishedView()->percentText(), QStringLiteral("0%"));
    QCOMPARE(m_dialog->finishedView()->failedToolTip(),
             QStringLiteral("Not stored:\nrefused.docx (%1)").arg(reason));
    QVERIFY(m_dialog->finishedView()->failedText().contains(reason));
}

SAVRIX_TEST_MAIN(tst_WebDavUploadDialog)
#include "tst_webdavuploaddialog.moc"
