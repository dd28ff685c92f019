#include "pagefixture.h"
#include "tests/common/replymodes.h"
#include "tests/common/zoneahead.h"

#include "localbackup/kbackupfileinfomanager.h"
#include "pages/ksecureitem.h"
#include "pages/savrixhomepage.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixiconbuttonex.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {
QColor textColour(QWidget* widget)
{
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

QString rowTitle(KSecureItem* row)
{
    auto* title = row->stateButton()->findChild<QLabel*>(QStringLiteral("title"));
    return title ? title->text() : QString();
}

void clickRowIcon(KSecureItem* row)
{
    auto* icon = row->stateButton()->findChild<SavrixIconButton*>();
    QVERIFY(icon);
    QTest::mouseClick(icon, Qt::LeftButton);
}

// One backup file of a document, daysAgo days before today.
void writeBackup(const QString& folder, const QString& base, int daysAgo, int n)
{
    const QDateTime when(QDate::currentDate().addDays(-daysAgo), QTime(10, 0, n));
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Md5).toHex());
    QFile file(QStringLiteral("%1/%2.docx.%3.%4.ovix")
                   .arg(folder, base, id, when.toString(QStringLiteral("yyyyMMddhhmmsszzz"))));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("backup");
}
}

class tst_SavrixHomePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void level_data();
    void level();
    void independentModeHasNoLocalRow_data();
    void independentModeHasNoLocalRow();
    void retentionLine_data();
    void retentionLine();
    void countFollowsRetention();
    void countOfTheWindowsDays_data();
    void countOfTheWindowsDays();
    void modeText_data();
    void modeText();
    void localRowTurnsBackupOn();
    void switchOffElsewhereShownOnReturn();
    void staleRoamingReplyDropped();
    void olderReplyArrivingLastDropped();
    void signingOutDropsTheReplyOnItsWay();
    void signedOutRoamingAsksToSignIn();
    void slotsBeforeFirstShow();
    void rowsKeepTheirPlaceAndWidth();

private:
    void showPage()
    {
        page.reset(new SavrixHomePage);
        page->resize(714, 478);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    // Hides and shows the page again, as switching pages in the window does.
    void showAgain()
    {
        page->hide();
        page->show();
        QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    }
    void scriptRoaming(bool ok, const QString& mode)
    {
        fixture->cloud.setSignedIn(true);
        fixture->cloud.setResponse(QStringLiteral("getRoamingMode"), ok, {{"roamingmode", mode}});
    }

    std::unique_ptr<PageFixture> fixture;
    std::unique_ptr<SavrixHomePage> page;
};

void tst_SavrixHomePage::initTestCase_data()
{
    addReplyModeRows();
}

void tst_SavrixHomePage::initTestCase()
{
    useZoneADayAheadOfUtc();
}

void tst_SavrixHomePage::init()
{
    useReplyModeOfRow();
    fixture.reset(new PageFixture);
    PageFixture::store(true, SavrixHelper::Smart, 10, 30);
}

void tst_SavrixHomePage::cleanup()
{
    page.reset();
    fixture.reset();
}

void tst_SavrixHomePage::level_data()
{
    QTest::addColumn<bool>("backupOn");
    QTest::addColumn<QString>("roaming"); // the reply's roamingmode
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::addRow("both on") << true << "auto" << "High" << "#5087e5";
    QTest::addRow("roaming off") << true << "manual" << "Mid" << "#FC8D45";
    QTest::addRow("capitalised Auto is off") << true << "Auto" << "Mid" << "#FC8D45";
    QTest::addRow("backup off, roaming on") << false << "auto" << "Low" << "#d94748";
    QTest::addRow("both off") << false << "manual" << "Low" << "#d94748";
}

void tst_SavrixHomePage::level()
{
    QFETCH(bool, backupOn);
    QFETCH(QString, roaming);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    SavrixHelper::setEnableBackup(backupOn);
    scriptRoaming(true, roaming);
    showPage();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QCOMPARE(page->level()->text(), text);
    QCOMPARE(textColour(page->level()), QColor(colour));
    QCOMPARE(page->roamingRow()->isProtectionOn(), roaming == QLatin1String("auto"));
    QCOMPARE(page->localRow()->isProtectionOn(), backupOn);
    QCOMPARE(rowTitle(page->localRow()), backupOn ? QStringLiteral("Opened") : QStringLiteral("Open backup"));
}

// Turning a protection on changed its row's text, and so the row's width: both rows moved
// right and the last one reached the window's edge. A row whose texts fit keeps 155 px.
void tst_SavrixHomePage::rowsKeepTheirPlaceAndWidth()
{
    SavrixHelper::setEnableBackup(false);
    scriptRoaming(true, QStringLiteral("manual"));
    showPage();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    // Layouts ask again, from the inside out, as each one settles.
    const auto settle = [] {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    settle();
    const QRect local = page->localRow()->geometry();
    const QRect roaming = page->roamingRow()->geometry();
    QVERIFY(local.width() >= 155 && roaming.width() >= 155);
    clickRowIcon(page->roamingRow());
    clickRowIcon(page->localRow());
    QVERIFY(page->roamingRow()->isProtectionOn() && page->localRow()->isProtectionOn());
    QCOMPARE(rowTitle(page->roamingRow()), QStringLiteral("Opened"));
    settle();
    QCOMPARE(page->localRow()->geometry(), local);
    QCOMPARE(page->roamingRow()->geometry(), roaming);

    QWidget holder;
    KSecureItem shortRow(&holder, SecureItemInfo{QStringLiteral("Local"), QStringLiteral("Open"),
                                                 QStringLiteral("On"), QString(),
                                                 QStringLiteral("autobackup"),
                                                 QStringLiteral("checkbox-uncheck"), QStringLiteral("tick")});
    shortRow.setBaseWidth(155);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QCOMPARE(shortRow.width(), 155);
}

void tst_SavrixHomePage::independentModeHasNoLocalRow_data()
{
    QTest::addColumn<QString>("roaming");
    QTest::addColumn<QString>("text");
    QTest::addRow("roaming on") << "auto" << "High";
    QTest::addRow("roaming off") << "manual" << "Mid";
}

void tst_SavrixHomePage::independentModeHasNoLocalRow()
{
    QFETCH(QString, roaming);
    QFETCH(QString, text);
    orbalis::standin::setIndependentMode(true);
    // The switch does not count in independent mode.
    SavrixHelper::setEnableBackup(false);
    scriptRoaming(true, roaming);
    showPage();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(!page->localRow());
    QVERIFY(page->roamingRow());
    QCOMPARE(page->level()->text(), text);
}

void tst_SavrixHomePage::retentionLine_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("hint");
    QTest::addRow("30 days") << 30 << true;
    QTest::addRow("90 days") << 90 << false;
}

void tst_SavrixHomePage::retentionLine()
{
    QFETCH(int, days);
    QFETCH(bool, hint);
    setSaveCycle(days);
    showPage();
    auto* title = page->retention()->findChild<QLabel*>(QStringLiteral("title"));
    QCOMPARE(title->text(), QStringLiteral("The backup file is saved for %1 days").arg(days));
    const QString tip = page->retention()->toolTip();
    QVERIFY(tip.contains(QStringLiteral("%1 day save cycle.").arg(days)));
    const QString hintText = QStringLiteral("You can select more time periods in the settings page");
    QCOMPARE(tip.endsWith(QStringLiteral("<p>%1</p>").arg(hintText)), hint);
    if (!hint)
        QVERIFY(tip.endsWith(QStringLiteral("<p></p>")));
}

void tst_SavrixHomePage::countFollowsRetention()
{
    const QString folder = SavrixHelper::backupPath();
    QVERIFY(QDir().mkpath(folder));
    writeBackup(folder, QStringLiteral("recent"), 2, 1);
    writeBackup(folder, QStringLiteral("recent"), 2, 2);
    writeBackup(folder, QStringLiteral("older"), 45, 1);
    writeBackup(folder, QStringLiteral("ancient"), 120, 1);
    SavrixManagerInstance::instance()->fileInfoManager()->reloadBackupFiles();
    showPage();
    QCOMPARE(page->fileCount()->text(), QStringLiteral("2"));
    setSaveCycle(90);
    page->onChangeSaveCycle();
    QCOMPARE(page->fileCount()->text(), QStringLiteral("3"));
    setSaveCycle(30);
    showAgain();
    QCOMPARE(page->fileCount()->text(), QStringLiteral("2"));
}

void tst_SavrixHomePage::countOfTheWindowsDays_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QList<int>>("ages");    // days before today of one backup each
    QTest::addColumn<QStringList>("others"); // files in the folder that are no backups
    QTest::addColumn<int>("count");
    QTest::addRow("30 days: today, the first day, and one stamped tomorrow")
        << 30 << QList<int>{0, 30, -1, 31} << QStringList() << 3;
    QTest::addRow("90 days: the first day counts, the day before it not")
        << 90 << QList<int>{90, 91, 45} << QStringList() << 2;
    QTest::addRow("files that are no backups count nothing")
        << 30 << QList<int>{1}
        << QStringList{"notes.ovix", "report.docx.ovix", "report.docx.0123456789abcdef0123456789abcdef.20261301101500.ovix",
                       "report.docx.0123456789abcdef0123456789abcdef.20261201101500.txt"}
        << 1;
}

// The home page counts the backup files of the retention window, its first and last day
// included, and nothing else in the folder.
void tst_SavrixHomePage::countOfTheWindowsDays()
{
    QFETCH(int, days);
    QFETCH(QList<int>, ages);
    QFETCH(QStringList, others);
    QFETCH(int, count);
    const QString folder = SavrixHelper::backupPath();
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < ages.size(); ++i)
        writeBackup(folder, QStringLiteral("doc%1").arg(i), ages.at(i), 1);
    for (const QString& name : others) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    setSaveCycle(days);
    SavrixManagerInstance::instance()->fileInfoManager()->reloadBackupFiles();
    showPage();
    QCOMPARE(page->fileCount()->text(), QString::number(count));
}

void tst_SavrixHomePage::modeText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addRow("smart") << int(SavrixHelper::Smart) << "Smart backup";
    QTest::addRow("timed") << int(SavrixHelper::Timed) << "Time backup";
    QTest::addRow("increment") << int(SavrixHelper::Increment) << "Increment backup";
}

void tst_SavrixHomePage::modeText()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    SavrixHelper::setBackupMode(SavrixHelper::BackupMode(mode));
    showPage();
    QCOMPARE(page->mode()->text(), text);
}

void tst_SavrixHomePage::localRowTurnsBackupOn()
{
    SavrixHelper::setEnableBackup(false);
    showPage();
    QCOMPARE(page->level()->text(), QStringLiteral("Low"));
    QVERIFY(page->localRow()->stateButton()->isIconClickable());
    clickRowIcon(page->localRow());
    QVERIFY(PageFixture::options()->isBackupEnabled());
    QVERIFY(SavrixHelper::enableBackup());
    QCOMPARE(rowTitle(page->localRow()), QStringLiteral("Opened"));
    QCOMPARE(page->level()->text(), QStringLiteral("Mid"));
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_enable")), QStringList{QStringLiteral("open")});
    QCOMPARE(PageFixture::events(QStringLiteral("switch")).at(0).value("position"),
             QStringLiteral("backup_home"));
    // The tick offers no way back.
    QVERIFY(!page->localRow()->stateButton()->isIconClickable());
    clickRowIcon(page->localRow());
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_enable")).size(), 1);
}

void tst_SavrixHomePage::switchOffElsewhereShownOnReturn()
{
    showPage();
    QCOMPARE(page->level()->text(), QStringLiteral("Mid"));
    page->hide();
    // The settings page turns it off while the home page is hidden.
    PageFixture::options()->setBackupEnabled(false);
    page->show();
    QCOMPARE(rowTitle(page->localRow()), QStringLiteral("Open backup"));
    QCOMPARE(page->level()->text(), QStringLiteral("Low"));
    // And the suite turning it on again shows at once.
    emit SavrixMgr::instance()->notifyChangeBackupSettings({{QStringLiteral("BackupSwitch"), true}});
    QCOMPARE(rowTitle(page->localRow()), QStringLiteral("Opened"));
    QCOMPARE(page->level()->text(), QStringLiteral("Mid"));
}

void tst_SavrixHomePage::staleRoamingReplyDropped()
{
    scriptRoaming(true, QStringLiteral("manual"));
    fixture->cloud.setHoldReplies(true);
    showPage();
    QCOMPARE(fixture->cloud.heldReplyCount(), 1);
    clickRowIcon(page->roamingRow());
    QVERIFY(page->isRoamingOn());
    QCOMPARE(page->level()->text(), QStringLiteral("High"));
    const auto changes = fixture->cloud.callsOf(QStringLiteral("changeRoamingMode"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).args, QStringList{QStringLiteral("auto")});
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("sync_auto")), QStringList{QStringLiteral("open")});
    fixture->cloud.releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(page->isRoamingOn());
    QCOMPARE(page->level()->text(), QStringLiteral("High"));
}

// The answer was asked for while signed in; it says nothing about the signed-out page.
void tst_SavrixHomePage::signingOutDropsTheReplyOnItsWay()
{
    scriptRoaming(true, QStringLiteral("auto"));
    fixture->cloud.setHoldReplies(true);
    showPage();
    QCOMPARE(fixture->cloud.heldReplyCount(), 1);
    fixture->cloud.logout(QString());
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    fixture->cloud.releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(!page->isRoamingOn());
    QCOMPARE(page->level()->text(), QStringLiteral("Mid"));
}

void tst_SavrixHomePage::olderReplyArrivingLastDropped()
{
    if (!repliesCarryReturnedIds(fixture->cloud.replyPolicy()))
        QSKIP("answers out of request order can be told apart only by their ids");
    fixture->cloud.setSignedIn(true);
    fixture->cloud.setResponses(QStringLiteral("getRoamingMode"),
                                {{true, {{"roamingmode", "auto"}}}, {true, {{"roamingmode", "manual"}}}});
    fixture->cloud.setHoldReplies(true);
    showPage();
    showAgain();
    QCOMPARE(fixture->cloud.heldReplyCount(), 2);
    // The newest answer (manual) first, then the one to the first request (auto).
    QVERIFY(fixture->cloud.releaseReply(1));
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(fixture->cloud.releaseReply(0));
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(!page->isRoamingOn());
    QCOMPARE(page->level()->text(), QStringLiteral("Mid"));
}

void tst_SavrixHomePage::signedOutRoamingAsksToSignIn()
{
    fixture->cloud.setResponse(QStringLiteral("getRoamingMode"), true, {{"roamingmode", "auto"}});
    showPage();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(!page->isRoamingOn());
    QCOMPARE(fixture->cloud.callCount(QStringLiteral("getRoamingMode")), 0);
    clickRowIcon(page->roamingRow());
    QCOMPARE(fixture->cloud.loginPrompts(), 1);
    QVERIFY(!page->isRoamingOn());
    QCOMPARE(page->level()->text(), QStringLiteral("Mid"));
    QCOMPARE(fixture->cloud.callCount(QStringLiteral("changeRoamingMode")), 0);
    QVERIFY(PageFixture::events(QStringLiteral("switch")).isEmpty());
}

void tst_SavrixHomePage::slotsBeforeFirstShow()
{
    SavrixHelper::setEnableBackup(false);
    fixture->cloud.setSignedIn(true);
    SavrixHomePage unshown;
    // No row to show it: the local backup stays as it is.
    unshown.onTurnOnLocalBackup();
    QVERIFY(!PageFixture::options()->isBackupEnabled());
    // The roaming change still goes out, with its event.
    unshown.onEnableAutoRoaming(true);
    QCOMPARE(fixture->cloud.callCount(QStringLiteral("changeRoamingMode")), 1);
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("sync_auto")), QStringList{QStringLiteral("open")});
    QVERIFY(!unshown.isBuilt());
}

SAVRIX_TEST_MAIN(tst_SavrixHomePage)
#include "tst_savrixhomepage.moc"
