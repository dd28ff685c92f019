#include "cloudfixture.h"
#include "tests/common/replymodes.h"

#include "cloudbackup/kcloudbackuphomewidget.h"
#include "cloudbackup/kcloudbackupwidget.h"
#include "cloudbackup/kfilechooser.h"
#include "cloudbackup/kuploadcloudfilesdialog.h"
#include "cloudbackup/kuploadfinishedwidget.h"
#include "host/standin/klocalcloudservice.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "shell/backupcenterpagetype.h"
#include "tests/common/modalhelper.h"
#include "tests/common/zoneahead.h"
#include "tests/window/urlrecorder.h"
#include "window/savrixwindow.h"
#include "widgets/savrixlinkex.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

class tst_KCloudBackupHomeWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void peopleCountGrowsAndStartsAgain();
    void counterStopsWhileHidden();
    void signedOutBeforeChoosingPromptsOnly();
    void nothingChosenChangesNothing();
    void signedOutAfterChoosingStartsNoUpload();
    void folderOfTheDay_data();
    void folderOfTheDay();
    void continueBackupUploadsOnceIntoTheNewDialog();
    void clickIntoOpensTheFolder_data();
    void clickIntoOpensTheFolder();
    void roamingSwitchOff_data();
    void roamingSwitchOff();
    void roamingSwitchNeedsSignIn();
    void staleRoamingReplyIsDropped();
    void windowShowsThePageAtItsType();

private:
    KCloudBackupHomeWidget* showHome();

    QTemporaryDir tempDir;
    std::unique_ptr<CloudFixture> fixture;
    std::unique_ptr<KCloudBackupWidget> page;
    QStringList chosen;
    int chooserCalls = 0;
    std::function<void()> whileChoosing;
};

void tst_KCloudBackupHomeWidget::initTestCase()
{
    useZoneADayAheadOfUtc();
    // The cloud client's marker lives in the temp folder: this run keeps its own.
    QVERIFY(tempDir.isValid());
    qputenv("TMPDIR", QFile::encodeName(tempDir.path()));
}

void tst_KCloudBackupHomeWidget::initTestCase_data()
{
    addReplyModeRows();
}

void tst_KCloudBackupHomeWidget::init()
{
    useReplyModeOfRow();
    fixture.reset(new CloudFixture);
    fixture->cloud->setResponse("getRoamingMode", true, {{"roamingmode", "manual"}});
    chosen = QStringList{"/docs/a.docx", "/docs/b.xlsx"};
    chooserCalls = 0;
    whileChoosing = nullptr;
    kfilechooser::setChooser([this](QWidget*, const QString& caption) {
        ++chooserCalls;
        if (caption != QLatin1String("Select one or more files to upload"))
            return QStringList();
        if (whileChoosing)
            whileChoosing();
        return chosen;
    });
    page.reset(new KCloudBackupWidget);
    page->resize(800, 560);
}

void tst_KCloudBackupHomeWidget::cleanup()
{
    kfilechooser::setChooser(nullptr);
    KCloudBackupHomeWidget::setClock(nullptr);
    page.reset(); // with the dialogs it opened
    fixture.reset();
}

KCloudBackupHomeWidget* tst_KCloudBackupHomeWidget::showHome()
{
    page->show();
    page->onShowMainContent();
    KCloudBackupHomeWidget* home = page->homeWidget();
    // Built on the first show, the view appears a moment later; then its roaming answer.
    if (!QTest::qWaitFor([home] { return home->isVisible(); }, 2000))
        qWarning("the cloud page's view did not appear");
    QTest::qWait(20);
    return home;
}

void tst_KCloudBackupHomeWidget::peopleCountGrowsAndStartsAgain()
{
    KCloudBackupHomeWidget* home = showHome();
    QCOMPARE(home->currentPeopleCount(), 162671);
    QVERIFY(home->findChild<QLabel*>("peopleLabel")->text().contains("162671"));
    bool restarted = false;
    for (int tick = 0; tick < 100000 && !restarted; ++tick) {
        const int before = home->currentPeopleCount();
        home->onCountTimeOut();
        const int after = home->currentPeopleCount();
        QVERIFY2(after <= KCloudBackupHomeWidget::kMaxPeopleCount, qPrintable(QString::number(after)));
        if (after < before) {
            QCOMPARE(after, 162671);
            QVERIFY(before + 49 > KCloudBackupHomeWidget::kMaxPeopleCount);
            restarted = true;
        } else {
            QVERIFY(after - before <= 49);
        }
    }
    QVERIFY(restarted);
    QCOMPARE(home->peopleText(), QStringLiteral("(162671 people have opened cloud document services)"));
}

void tst_KCloudBackupHomeWidget::counterStopsWhileHidden()
{
    KCloudBackupHomeWidget* home = showHome();
    QVERIFY(home->isCounting());
    page->hide();
    QVERIFY(!home->isCounting());
    page->show();
    QVERIFY(home->isCounting());
}

void tst_KCloudBackupHomeWidget::signedOutBeforeChoosingPromptsOnly()
{
    fixture->cloud->setSignedIn(false);
    KCloudBackupHomeWidget* home = showHome();
    home->chooseButton()->click();
    QCOMPARE(fixture->cloud->loginPrompts(), 1);
    QCOMPARE(chooserCalls, 0);
    QVERIFY(!home->uploadDialog());
}

void tst_KCloudBackupHomeWidget::nothingChosenChangesNothing()
{
    chosen.clear();
    KCloudBackupHomeWidget* home = showHome();
    home->chooseButton()->click();
    QCOMPARE(chooserCalls, 1);
    QVERIFY(!home->uploadDialog());
    QVERIFY(CloudFixture::events("uploadfile").isEmpty());
    QVERIFY(!KPluginsSettings().contains("savrix/lastcloudbackuptime"));
}

void tst_KCloudBackupHomeWidget::signedOutAfterChoosingStartsNoUpload()
{
    whileChoosing = [this] { fixture->cloud->setSignedIn(false); };
    KCloudBackupHomeWidget* home = showHome();
    home->chooseButton()->click();
    QCOMPARE(chooserCalls, 1);
    QCOMPARE(fixture->cloud->loginPrompts(), 1);
    QVERIFY(!home->uploadDialog());
    QCOMPARE(fixture->cloud->callCount("batchUploadFileListToPath"), 0);
    QVERIFY(CloudFixture::events("uploadfile").isEmpty());
}

void tst_KCloudBackupHomeWidget::folderOfTheDay_data()
{
    // The clock's readings, one after the other (the last one stays); none: the system's.
    QTest::addColumn<QList<QDateTime>>("readings");
    QTest::addColumn<QString>("folder"); // empty: the local date of today
    const QDateTime before(QDate(2026, 12, 23), QTime(23, 59, 59, 999));
    const QDateTime after(QDate(2026, 12, 24), QTime(0, 0, 0));
    QTest::newRow("just before midnight") << QList<QDateTime>{before} << "Backup Center/2026-12-23";
    QTest::newRow("just after midnight") << QList<QDateTime>{after} << "Backup Center/2026-12-24";
    QTest::newRow("midnight passes while the upload starts")
        << QList<QDateTime>{before, after} << "Backup Center/2026-12-23";
    QTest::newRow("the system clock: the local day") << QList<QDateTime>() << QString();
}

void tst_KCloudBackupHomeWidget::folderOfTheDay()
{
    QFETCH(QList<QDateTime>, readings);
    QFETCH(QString, folder);
    if (!readings.isEmpty()) {
        auto left = std::make_shared<QList<QDateTime>>(readings);
        KCloudBackupHomeWidget::setClock([left] { return left->size() > 1 ? left->takeFirst() : left->first(); });
    }
    const QDate dayBefore = QDate::currentDate();
    KCloudBackupHomeWidget* home = showHome();
    home->chooseButton()->click();
    QVERIFY(home->uploadDialog());
    const QDate dayAfter = QDate::currentDate();
    const auto uploads = fixture->cloud->callsOf("batchUploadFileListToPath");
    QCOMPARE(uploads.size(), 1);
    const QDateTime stored = KPluginsSettings().value("savrix/lastcloudbackuptime").toDateTime();
    if (folder.isEmpty()) {
        // Today as the user's clock reads it (at midnight, either side of it).
        QVERIFY2(stored.date() == dayBefore || stored.date() == dayAfter, qPrintable(stored.toString()));
        folder = QStringLiteral("Backup Center/") + stored.date().toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        // One reading: the stored time and the folder's day agree.
        QCOMPARE(stored, readings.first());
    }
    QCOMPARE(uploads.first().args,
             (QStringList{"/docs/a.docx|/docs/b.xlsx", folder, "false", "saveascloud_bkcenter"}));
    const auto events = CloudFixture::events("uploadfile");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("status"), QStringLiteral("start"));
    QCOMPARE(events.first().value("position"), QStringLiteral("cloud_home"));
}

void tst_KCloudBackupHomeWidget::continueBackupUploadsOnceIntoTheNewDialog()
{
    KCloudBackupHomeWidget* home = showHome();
    home->chooseButton()->click();
    QPointer<KUploadCloudFilesDialog> first = home->uploadDialog();
    QVERIFY(first);
    QVERIFY(fixture->poll(first->uploadingView(), {{"/docs/a.docx", "ok"}, {"/docs/b.xlsx", "ok"}}));
    QCOMPARE(first->currentView(), 1);

    chosen = QStringList{"/docs/c.pptx"};
    QLabel* link = first->finishedView()->continueLabel();
    emit link->linkActivated(QStringLiteral("continue backup"));
    QTRY_VERIFY(home->uploadDialog() && home->uploadDialog() != first);
    QCOMPARE(chooserCalls, 2);
    const auto uploads = fixture->cloud->callsOf("batchUploadFileListToPath");
    QCOMPARE(uploads.size(), 2);
    QCOMPARE(uploads.last().args.first(), QStringLiteral("/docs/c.pptx"));
    QCOMPARE(home->uploadDialog()->uploadingView()->uploadFiles(), QStringList{"/docs/c.pptx"});
    QTRY_VERIFY(!first);
    const auto events = CloudFixture::events("uploadfile");
    QStringList positions;
    for (const auto& event : events) {
        if (event.value("status") == QLatin1String("start"))
            positions.append(event.value("position"));
    }
    QCOMPARE(positions, (QStringList{"cloud_home", "backup_finished"}));
}

void tst_KCloudBackupHomeWidget::clickIntoOpensTheFolder_data()
{
    QTest::addColumn<bool>("client");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("groupId");
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("address");
    const QString drive = QStringLiteral("https://drive.savrix.example");
    QTest::newRow("folder") << true << true << "123" << "456" << drive + "/group/123/456";
    QTest::newRow("values are one segment each")
        << true << true << "a/../b" << "x y?#" << drive + "/group/a%2F..%2Fb/x%20y%3F%23";
    QTest::newRow("empty group") << true << true << "" << "456" << drive;
    QTest::newRow("empty id") << true << true << "123" << "" << drive;
    QTest::newRow("failed reply") << true << false << "123" << "456" << drive;
    QTest::newRow("no cloud client") << false << true << "123" << "456" << drive;
}

void tst_KCloudBackupHomeWidget::clickIntoOpensTheFolder()
{
    QFETCH(bool, client);
    QFETCH(bool, ok);
    QFETCH(QString, groupId);
    QFETCH(QString, fileId);
    QFETCH(QString, address);
    std::unique_ptr<KLocalCloudService> local;
    if (client)
        local.reset(new KLocalCloudService); // installs and runs the stand-in's client
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), fixture->cloud.get());
    {
        KPluginsSettings settings;
        settings.remove("savrix/clouddriveurl"); // the built-in address
    }
    fixture->cloud->setResponse("getPrivateGroupInfoFromDrivePath", ok, {{"groupid", groupId}, {"fileid", fileId}});
    fixture->cloud->setResponse("openVipAutoLoginUrl", true);
    UrlRecorder browser;
    KCloudBackupHomeWidget* home = showHome();
    emit home->folderLink()->clicked();
    const auto asked = fixture->cloud->callsOf("getPrivateGroupInfoFromDrivePath");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().args, QStringList{"Backup Center"});
    QTRY_VERIFY(fixture->cloud->callCount("openVipAutoLoginUrl") + browser.opened.size() > 0);
    // Every copy of the answer has come: the folder still opens once.
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    if (address.contains("/group/")) {
        QCOMPARE(fixture->cloud->callsOf("openVipAutoLoginUrl").first().args, QStringList{address});
        QVERIFY(browser.opened.isEmpty());
    } else {
        QCOMPARE(fixture->cloud->callCount("openVipAutoLoginUrl"), 0);
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(address)});
    }
    const auto events = CloudFixture::events("button");
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("name"), QStringLiteral("my_backup"));
    QCOMPARE(events.first().value("position"), QStringLiteral("cloud_home"));
}

void tst_KCloudBackupHomeWidget::roamingSwitchOff_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("switchedOff");
    QTest::newRow("keep open") << 4 << false;
    QTest::newRow("close button") << 0 << false;
    QTest::newRow("still close") << 5 << true;
}

void tst_KCloudBackupHomeWidget::roamingSwitchOff()
{
    QFETCH(int, answer);
    QFETCH(bool, switchedOff);
    fixture->cloud->setResponse("getRoamingMode", true, {{"roamingmode", "auto"}});
    KCloudBackupHomeWidget* home = showHome();
    QCheckBox* box = home->roamingSwitch();
    QTRY_VERIFY(box->isChecked());
    QCOMPARE(box->text(), QStringLiteral("Opened"));
    fixture->cloud->clearCalls();
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    auto reply = ModalAnswer::answerTips(answer);
    box->click();
    QVERIFY(reply->answered());
    QCOMPARE(reply->seenTitle(), QStringLiteral("important tips"));
    QCOMPARE(box->isChecked(), !switchedOff);
    QCOMPARE(box->text(), switchedOff ? QStringLiteral("Turn on synchronization") : QStringLiteral("Opened"));
    const auto changes = fixture->cloud->callsOf("changeRoamingMode");
    const auto events = CloudFixture::events("switch");
    if (!switchedOff) {
        QVERIFY(changes.isEmpty());
        QVERIFY(events.isEmpty());
        return;
    }
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().args, QStringList{"manual"});
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().value("status"), QStringLiteral("close"));
    QCOMPARE(events.first().value("position"), QStringLiteral("backup_cloud"));
}

void tst_KCloudBackupHomeWidget::roamingSwitchNeedsSignIn()
{
    fixture->cloud->setSignedIn(false);
    KCloudBackupHomeWidget* home = showHome();
    fixture->cloud->clearCalls();
    home->roamingSwitch()->click();
    QCOMPARE(fixture->cloud->loginPrompts(), 1);
    QVERIFY(!home->roamingSwitch()->isChecked());
    QCOMPARE(home->roamingSwitch()->text(), QStringLiteral("Turn on synchronization"));
    QCOMPARE(fixture->cloud->callCount("changeRoamingMode"), 0);
}

void tst_KCloudBackupHomeWidget::staleRoamingReplyIsDropped()
{
    if (!repliesCarryReturnedIds(fixture->cloud->replyPolicy()))
        QSKIP("answers out of request order can be told apart only by their ids");
    fixture->cloud->setHoldReplies(true);
    fixture->cloud->setResponses("getRoamingMode", {{true, {{"roamingmode", "auto"}}}, {true, {{"roamingmode", "manual"}}}});
    KCloudBackupHomeWidget* home = showHome();
    home->onUpdateUserInfo(); // a second request while the first is on its way
    QCOMPARE(fixture->cloud->heldReplyCount(), 2);
    QVERIFY(fixture->cloud->releaseReply(1)); // the newer one first: "manual"
    QTRY_COMPARE(home->roamingSwitch()->text(), QStringLiteral("Turn on synchronization"));
    fixture->cloud->releaseAllReplies(); // the older "auto" comes late
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    QVERIFY(!home->roamingSwitch()->isChecked());

    // The user ticks the box: the text follows at once, a reply still on its way is dropped.
    fixture->cloud->setResponse("getRoamingMode", true, {{"roamingmode", "manual"}});
    home->onAutoRoamingStateChanged();
    home->roamingSwitch()->click();
    QCOMPARE(home->roamingSwitch()->text(), QStringLiteral("Opened"));
    QCOMPARE(fixture->cloud->callsOf("changeRoamingMode").last().args, QStringList{"auto"});
    fixture->cloud->releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud->replyPolicy()));
    QVERIFY(home->roamingSwitch()->isChecked());
}

void tst_KCloudBackupHomeWidget::windowShowsThePageAtItsType()
{
    SavrixWindow window;
    window.showPage(PageCloud);
    QCOMPARE(window.currentPageType(), int(PageCloud));
    auto* shown = qobject_cast<KCloudBackupWidget*>(window.pages()->currentWidget());
    QVERIFY(shown);
    QVERIFY(shown->homeWidget());
    QTRY_VERIFY(shown->homeWidget()->isVisible());
    const int row = window.navigationPageTypes().indexOf(PageCloud);
    QVERIFY(row >= 0);
    const auto pages = CloudFixture::events("page");
    QVERIFY(std::any_of(pages.cbegin(), pages.cend(),
                        [](const QHash<QString, QString>& f) { return f.value("pagetype") == QLatin1String("cloud_backup_home"); }));
}

SAVRIX_TEST_MAIN(tst_KCloudBackupHomeWidget)
#include "tst_kcloudbackuphomewidget.moc"
