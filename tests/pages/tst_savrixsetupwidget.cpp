#include "pagefixture.h"
#include "tests/common/replymodes.h"

#include "pages/kbackupmodeitem.h"
#include "pages/savrixsetupwidget.h"
#include "tests/common/modalhelper.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
const QString kRecommend = QStringLiteral(
    "(It is recommended to turn on automatic backup and retrieve backup documents when power "
    "failure, shutdown or unexpected shutdown of Ovix occurs)");

// Clicks a check box or radio button where a user would: on its indicator.
void clickIndicator(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}

bool itemsEnabled(SavrixSetupWidget* page)
{
    return page->smartMode()->isEnabled() && page->timedMode()->isEnabled()
           && page->incrementMode()->isEnabled();
}
}

class tst_SavrixSetupWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();
    void showsStoredSettings();
    void switchOffAsks_data();
    void switchOffAsks();
    void everyOffClickAsks_data();
    void everyOffClickAsks();
    void switchFollowsOutsideChange();
    void dialogShowsRealOutcome();
    void intervalEdit_data();
    void intervalEdit();
    void typedIntervalIsStoredOrPutBack_data();
    void typedIntervalIsStoredOrPutBack();
    void longStoredIntervalStaysUntilChanged_data();
    void longStoredIntervalStaysUntilChanged();
    void timedRadioForcesMode();
    void incrementReportsSmartThenIncrement();
    void retentionClickStoresAndTellsEveryTime();
    void refreshChecksOnlyTheStoredMode();
    void sameDriveDoesNothing();
    void backupPathOffTheDrivesNamedAsItIs_data();
    void backupPathOffTheDrivesNamedAsItIs();
    void refusedDriveChangePutsBoxBack();
    void driveChangeAndBackToDefault();
    void drivesAlikeButForCase();
    void unwritableFolderRefused();
    void driveNamesToldApart_data();
    void driveNamesToldApart();
    void roamingStaleReplyDropped();
    void roamingReplies_data();
    void roamingReplies();
    void roamingSignedOutAsksToSignIn();
    void roamingOffAsks_data();
    void roamingOffAsks();
    void independentModeHasNoSwitchOrDrives();

private:
    // Builds and shows the page on the settings stored so far.
    void showPage()
    {
        page.reset(new SavrixSetupWidget);
        page->resize(714, 478);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    void chooseDrive(int index) { page->drives()->setCurrentIndex(index); }

    std::unique_ptr<PageFixture> fixture;
    std::unique_ptr<SavrixSetupWidget> page;
};

void tst_SavrixSetupWidget::initTestCase_data()
{
    addReplyModeRows();
}

void tst_SavrixSetupWidget::init()
{
    useReplyModeOfRow();
    fixture.reset(new PageFixture);
    PageFixture::store(true, SavrixHelper::Smart, 10, 30);
}

void tst_SavrixSetupWidget::cleanup()
{
    page.reset();
    fixture.reset();
}

void tst_SavrixSetupWidget::showsStoredSettings()
{
    PageFixture::store(true, SavrixHelper::Timed, 135, 90);
    showPage();
    QSignalSpy changes(page.get(), &SavrixSetupWidget::changeSaveCycle);
    QVERIFY(page->timedMode()->isChecked());
    QVERIFY(!page->smartMode()->isChecked() && !page->incrementMode()->isChecked());
    QCOMPARE(page->timedMode()->hoursBox()->text(), QStringLiteral("2"));
    QCOMPARE(page->timedMode()->minutesBox()->text(), QStringLiteral("15"));
    QVERIFY(page->cycle90()->isChecked());
    QVERIFY(page->localSwitch()->isChecked());
    QCOMPARE(page->localSwitch()->text(), QString());
    // Every show refreshes the radios without reporting a change.
    page->hide();
    setSaveCycle(30);
    page->show();
    QVERIFY(page->cycle30()->isChecked());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(page->drives()->count(), 3);
    QCOMPARE(page->drives()->currentIndex(), 0);
}

void tst_SavrixSetupWidget::switchOffAsks_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("action");
    QTest::addRow("take risks") << 5 << "confirm";
    QTest::addRow("keep open") << 4 << "cancel";
    QTest::addRow("close button") << 0 << "close";
}

void tst_SavrixSetupWidget::switchOffAsks()
{
    QFETCH(int, role);
    QFETCH(QString, action);
    showPage();
    auto answer = ModalAnswer::answerTips(role);
    clickIndicator(page->localSwitch());
    QVERIFY(answer->answered());
    QCOMPARE(answer->seenTitle(), QStringLiteral("Determine to close the backup?"));
    const bool closed = action == QLatin1String("confirm");
    QCOMPARE(PageFixture::options()->isBackupEnabled(), !closed);
    QCOMPARE(SavrixHelper::enableBackup(), !closed);
    QCOMPARE(page->localSwitch()->isChecked(), !closed);
    QCOMPARE(itemsEnabled(page.get()), !closed);
    QCOMPARE(page->localSwitch()->text(), closed ? kRecommend : QString());
    const auto pops = PageFixture::events(QStringLiteral("pop"));
    QCOMPARE(pops.size(), 1);
    QCOMPARE(pops.at(0).value("type"), QStringLiteral("close_backup_switch"));
    QCOMPARE(pops.at(0).value("action"), action);
    QCOMPARE(pops.at(0).value("role"), QStringLiteral("NoLogin"));
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_enable")),
             closed ? QStringList{QStringLiteral("close")} : QStringList());

    // Ticking it again needs no question.
    if (closed) {
        clickIndicator(page->localSwitch());
        QVERIFY(PageFixture::options()->isBackupEnabled());
        QVERIFY(itemsEnabled(page.get()));
        QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_enable")),
                 (QStringList{QStringLiteral("close"), QStringLiteral("open")}));
    }
}

void tst_SavrixSetupWidget::everyOffClickAsks_data()
{
    QTest::addColumn<int>("role");
    QTest::addRow("keep open") << 4;
    QTest::addRow("close button") << 0;
}

// Declined once, the question comes again at the next click, and the switch always shows
// what is stored.
void tst_SavrixSetupWidget::everyOffClickAsks()
{
    QFETCH(int, role);
    showPage();
    for (int round = 0; round < 2; ++round) {
        auto answer = ModalAnswer::answerTips(role);
        clickIndicator(page->localSwitch());
        QVERIFY2(answer->answered(), qPrintable(QStringLiteral("round %1").arg(round)));
        QVERIFY(PageFixture::options()->isBackupEnabled());
        QVERIFY(page->localSwitch()->isChecked());
        QVERIFY(itemsEnabled(page.get()));
    }
    QCOMPARE(PageFixture::events(QStringLiteral("pop")).size(), 2);
    QVERIFY(PageFixture::switchStatus(QStringLiteral("backup_enable")).isEmpty());
    auto answer = ModalAnswer::answerTips(5);
    clickIndicator(page->localSwitch());
    QVERIFY(answer->answered());
    QVERIFY(!PageFixture::options()->isBackupEnabled());
    QVERIFY(!page->localSwitch()->isChecked());
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_enable")),
             QStringList{QStringLiteral("close")});
}

void tst_SavrixSetupWidget::switchFollowsOutsideChange()
{
    showPage();
    emit SavrixMgr::instance()->notifyChangeBackupSettings({{QStringLiteral("BackupSwitch"), false}});
    QVERIFY(!page->localSwitch()->isChecked());
    QVERIFY(!itemsEnabled(page.get()));
    QCOMPARE(page->localSwitch()->text(), kRecommend);
    emit SavrixMgr::instance()->notifyChangeBackupSettings({{QStringLiteral("BackupSwitch"), true}});
    QVERIFY(page->localSwitch()->isChecked());
    QVERIFY(itemsEnabled(page.get()));
    // Only the user's own changes are reported.
    QVERIFY(PageFixture::events(QStringLiteral("pop")).isEmpty());
}

void tst_SavrixSetupWidget::dialogShowsRealOutcome()
{
    showPage();
    // A refresh while the question is up ticks the box again; the answer still wins.
    SavrixSetupWidget* shown = page.get();
    auto answer = ModalAnswer::answerWith([shown](QWidget* modal) {
        auto* dialog = qobject_cast<KTipsDialog*>(modal);
        if (!dialog)
            return false;
        shown->onUpdateUserInfo();
        qobject_cast<QAbstractButton*>(dialog->buttonsOfRole(5).constFirst())->click();
        return true;
    });
    clickIndicator(page->localSwitch());
    QVERIFY(answer->answered());
    QVERIFY(!PageFixture::options()->isBackupEnabled());
    QVERIFY(!page->localSwitch()->isChecked());
    QVERIFY(!itemsEnabled(page.get()));
}

void tst_SavrixSetupWidget::intervalEdit_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("stored");   // the interval afterwards
    QTest::addColumn<bool>("reported"); // a "settingchanged" went out
    QTest::addRow("1h30") << "1" << "30" << 90 << true;
    QTest::addRow("the longest, 11h59") << "11" << "59" << 719 << true;
    QTest::addRow("0h0m") << "0" << "0" << 10 << false;
    QTest::addRow("12 hours") << "12" << "0" << 10 << false;
    QTest::addRow("60 minutes") << "0" << "60" << 10 << false;
    QTest::addRow("unchanged") << "0" << "10" << 10 << false;
}

void tst_SavrixSetupWidget::intervalEdit()
{
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(int, stored);
    QFETCH(bool, reported);
    PageFixture::store(true, SavrixHelper::Timed, 10, 30);
    showPage();
    QSignalSpy modes(PageFixture::options(), &KBackupOptionMgr::backupModeChange);
    KBackupModeItem* timed = page->timedMode();
    timed->hoursBox()->setText(hours);
    timed->minutesBox()->setText(minutes);
    emit timed->minutesBox()->editingFinished();
    QCOMPARE(PageFixture::options()->interval(), stored);
    QCOMPARE(modes.count(), reported ? 1 : 0);
    // The boxes show what is stored, whatever was typed.
    QCOMPARE(timed->hoursBox()->text(), QString::number(stored / 60));
    QCOMPARE(timed->minutesBox()->text(), QString::number(stored % 60));
    const auto changes = PageFixture::events(QStringLiteral("settingchanged"));
    QCOMPARE(changes.size(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(modes.at(0).at(0).toInt(), int(SavrixHelper::Timed));
        QCOMPARE(modes.at(0).at(1).toInt(), stored);
        QCOMPARE(changes.at(0).value("name"), QStringLiteral("backup_timer_interval"));
        QCOMPARE(changes.at(0).value("old_value"), QStringLiteral("10"));
        QCOMPARE(changes.at(0).value("new_value"), QString::number(stored));
    }
}

void tst_SavrixSetupWidget::typedIntervalIsStoredOrPutBack_data()
{
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("key");    // how the user leaves the minutes box
    // The interval afterwards (30 before); leaving the hours box already stores them.
    QTest::addColumn<int>("stored");
    QTest::addRow("2h15, Tab") << "2" << "15" << int(Qt::Key_Tab) << 135;
    QTest::addRow("11h59, Return") << "11" << "59" << int(Qt::Key_Return) << 719;
    QTest::addRow("12h75, Tab") << "12" << "75" << int(Qt::Key_Tab) << 30;
    QTest::addRow("12h0, Tab") << "12" << "0" << int(Qt::Key_Tab) << 30;
    QTest::addRow("1h75, Return") << "1" << "75" << int(Qt::Key_Return) << 90;
    QTest::addRow("0h0, Tab") << "0" << "0" << int(Qt::Key_Tab) << 30;
}

// Typed with the keyboard: what the boxes show afterwards is what is stored.
void tst_SavrixSetupWidget::typedIntervalIsStoredOrPutBack()
{
    QFETCH(QString, hours);
    QFETCH(QString, minutes);
    QFETCH(int, key);
    QFETCH(int, stored);
    PageFixture::store(true, SavrixHelper::Timed, 30, 30);
    showPage();
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    KBackupModeItem* timed = page->timedMode();
    for (QLineEdit* box : {timed->hoursBox(), timed->minutesBox()}) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, box == timed->hoursBox() ? hours : minutes);
    }
    QTest::keyClick(timed->minutesBox(), Qt::Key(key));
    QCOMPARE(PageFixture::options()->interval(), stored);
    QCOMPARE(SavrixHelper::timeBackupInterval(), stored);
    QCOMPARE(timed->hoursBox()->text(), QString::number(stored / 60));
    QCOMPARE(timed->minutesBox()->text(), QString::number(stored % 60));
    const auto changes = PageFixture::events(QStringLiteral("settingchanged"));
    QCOMPARE(changes.isEmpty(), stored == 30);
    if (!changes.isEmpty())
        QCOMPARE(changes.constLast().value("new_value"), QString::number(stored));
}

void tst_SavrixSetupWidget::longStoredIntervalStaysUntilChanged_data()
{
    QTest::addColumn<QString>("action");
    QTest::addRow("click on the selected Timed radio") << "radio";
    QTest::addRow("leave the minutes box") << "leave";
    QTest::addRow("Return in the hours box") << "return";
}

// The host takes intervals of up to a week; one set elsewhere stays until the user types another.
void tst_SavrixSetupWidget::longStoredIntervalStaysUntilChanged()
{
    QFETCH(QString, action);
    PageFixture::store(true, SavrixHelper::Timed, 1000, 30);
    showPage();
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    QSignalSpy modes(PageFixture::options(), &KBackupOptionMgr::backupModeChange);
    KBackupModeItem* timed = page->timedMode();
    if (action == QLatin1String("radio")) {
        clickIndicator(timed->radio());
    } else if (action == QLatin1String("leave")) {
        timed->minutesBox()->setFocus();
        QTest::keyClick(timed->minutesBox(), Qt::Key_Tab);
    } else {
        timed->hoursBox()->setFocus();
        QTest::keyClick(timed->hoursBox(), Qt::Key_Return);
    }
    QCOMPARE(PageFixture::options()->interval(), 1000);
    QCOMPARE(SavrixHelper::timeBackupInterval(), 1000);
    QVERIFY(PageFixture::events(QStringLiteral("settingchanged")).isEmpty());
    QVERIFY(modes.isEmpty() || modes.constLast().at(1).toInt() == 1000);
    QCOMPARE(timed->hoursBox()->text(), QStringLiteral("16"));
    QCOMPARE(timed->minutesBox()->text(), QStringLiteral("40"));
}

void tst_SavrixSetupWidget::timedRadioForcesMode()
{
    showPage();
    QSignalSpy modes(PageFixture::options(), &KBackupOptionMgr::backupModeChange);
    clickIndicator(page->timedMode()->radio());
    QVERIFY(PageFixture::options()->isTimedMode());
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.at(0).at(1).toInt(), 10);
    QVERIFY(!page->smartMode()->isChecked());
    QVERIFY(page->timedMode()->hoursBox()->isEnabled());
    QVERIFY(PageFixture::events(QStringLiteral("settingchanged")).isEmpty());
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_mode")),
             QStringList{QStringLiteral("timer_backup")});
}

void tst_SavrixSetupWidget::incrementReportsSmartThenIncrement()
{
    PageFixture::store(true, SavrixHelper::Timed, 10, 30);
    showPage();
    QSignalSpy modes(PageFixture::options(), &KBackupOptionMgr::backupModeChange);
    clickIndicator(page->incrementMode()->radio());
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.at(0).at(0).toInt(), 1);
    QCOMPARE(modes.at(1).at(0).toInt(), 3);
    QVERIFY(PageFixture::options()->isIncrementMode());
    QVERIFY(page->incrementMode()->isChecked());
    QVERIFY(!page->timedMode()->isChecked() && !page->smartMode()->isChecked());
    QVERIFY(!page->timedMode()->hoursBox()->isEnabled());
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_mode")),
             QStringList{QStringLiteral("inc_backup")});
}

void tst_SavrixSetupWidget::retentionClickStoresAndTellsEveryTime()
{
    showPage();
    QSignalSpy changes(page.get(), &SavrixSetupWidget::changeSaveCycle);
    clickIndicator(page->cycle90());
    QCOMPARE(saveCycle(), 90);
    QCOMPARE(changes.count(), 1);
    // Also a click on the radio already checked: stored, told and reported.
    clickIndicator(page->cycle90());
    QCOMPARE(saveCycle(), 90);
    QCOMPARE(changes.count(), 2);
    clickIndicator(page->cycle30());
    QCOMPARE(saveCycle(), 30);
    QCOMPARE(changes.count(), 3);
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("backup_cycle")),
             (QStringList{"ninetydays", "ninetydays", "thirtydays"}));
}

// The refresh checks the stored mode's item and leaves the others as they are.
void tst_SavrixSetupWidget::refreshChecksOnlyTheStoredMode()
{
    showPage();
    QVERIFY(page->smartMode()->isChecked());
    page->timedMode()->setChecked(true);
    page->onUpdateUserInfo();
    QVERIFY(page->smartMode()->isChecked());
    QVERIFY(page->timedMode()->isChecked());
    QVERIFY(!page->incrementMode()->isChecked());
}

void tst_SavrixSetupWidget::sameDriveDoesNothing()
{
    showPage();
    QVERIFY(savrix::platform::sameDrive(page->currentDriveRoot(), fixture->driveRoots.at(0)));
    auto answer = ModalAnswer::answerTips(4);
    page->oncomboBoxDriveIndexChange(0);
    QCoreApplication::processEvents();
    QVERIFY(!answer->answered());
    QVERIFY(PageFixture::events(QStringLiteral("settingchanged")).isEmpty());
}

void tst_SavrixSetupWidget::backupPathOffTheDrivesNamedAsItIs_data()
{
    QTest::addColumn<QByteArray>("mountTable"); // null: the system's own
    QTest::newRow("the system's mount table") << QByteArray();
    // A minimal root entered with chroot: its table does not name "/".
    QTest::newRow("a mount table without /") << QByteArray("proc /proc proc rw 0 0\n");
}

void tst_SavrixSetupWidget::backupPathOffTheDrivesNamedAsItIs()
{
    QFETCH(QByteArray, mountTable);
    savrix::platform::setMountTableOverride(mountTable);
    const auto restore = qScopeGuard([] { savrix::platform::setMountTableOverride(QByteArray()); });
    QTemporaryDir elsewhere;
    SavrixHelper::setBackupPath(elsewhere.path());
    showPage();
    const QString real = savrix::platform::driveOfPath(elsewhere.path());
    QVERIFY(!real.isEmpty());
    QVERIFY(!fixture->driveRoots.contains(real));
    // The line and the box name the drive the folder is on; the box offers it first.
    const QString realName = savrix::platform::driveName(real);
    QVERIFY(page->driveLine()->text().contains(
        QStringLiteral("(current drive:%1)").arg(realName).toHtmlEscaped()));
    QCOMPARE(page->drives()->currentIndex(), 0);
    QCOMPARE(page->drives()->currentText(), QStringLiteral("%1 drive").arg(realName));
    QCOMPARE(page->drives()->count(), fixture->driveRoots.size() + 1);

    // A refused change puts the box back on that drive.
    auto answer = ModalAnswer::answerTips(5);
    chooseDrive(2);
    QVERIFY(answer->answered());
    QCOMPARE(page->drives()->currentText(), QStringLiteral("%1 drive").arg(realName));
    QCOMPARE(SavrixHelper::backupPath(), elsewhere.path());
}

void tst_SavrixSetupWidget::refusedDriveChangePutsBoxBack()
{
    showPage();
    const QString before = SavrixHelper::backupPath();
    // "cancel", the close button, and Return, which takes the safe answer.
    for (const int role : {5, 0, -1}) {
        auto answer = role > 0    ? ModalAnswer::answerTips(role)
                      : role == 0 ? ModalAnswer::closeTips()
                                  : ModalAnswer::pressOnTips(Qt::Key_Return);
        chooseDrive(1);
        QVERIFY(answer->answered());
        QVERIFY(answer->seenText().startsWith(QStringLiteral("Confirm stored in")));
        QCOMPARE(page->drives()->currentIndex(), 0);
        QCOMPARE(SavrixHelper::backupPath(), before);
        // The folder tried before the question is taken back.
        QVERIFY(!QFileInfo::exists(fixture->driveRoots.at(1) + QStringLiteral("brisvane")));
    }
    QVERIFY(PageFixture::events(QStringLiteral("settingchanged")).isEmpty());
}

void tst_SavrixSetupWidget::driveChangeAndBackToDefault()
{
    showPage();
    const QString defaultFolder = SavrixHelper::defaultBackupPath();
    {
        auto answer = ModalAnswer::answerTips(4);
        chooseDrive(1);
        QVERIFY(answer->answered());
    }
    const QString moved = fixture->driveRoots.at(1) + QStringLiteral("brisvane/ravovu6/backup");
    QCOMPARE(QDir::fromNativeSeparators(SavrixHelper::backupPath()), moved);
    QVERIFY(QFileInfo(moved).isDir());
    // The write check leaves nothing behind.
    QVERIFY(QDir(moved).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(savrix::platform::sameDrive(page->currentDriveRoot(), fixture->driveRoots.at(1)));
    QVERIFY(page->driveLine()->text().contains(savrix::platform::driveName(fixture->driveRoots.at(1))));
    // The old folder is recorded for the move at the next start.
    QVERIFY(PageFixture::options()->backupDirs().contains(moved));

    // Back on the drive of the default folder: the default folder itself.
    {
        auto answer = ModalAnswer::answerTips(4);
        chooseDrive(0);
        QVERIFY(answer->answered());
    }
    QCOMPARE(QDir::fromNativeSeparators(SavrixHelper::backupPath()), QDir::fromNativeSeparators(defaultFolder));
    QVERIFY(!QFileInfo::exists(fixture->driveRoots.at(0) + QStringLiteral("brisvane")));
    const auto changes = PageFixture::events(QStringLiteral("settingchanged"));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).value("name"), QStringLiteral("backup_path"));
    QCOMPARE(changes.at(0).value("old_value"), savrix::platform::driveName(fixture->driveRoots.at(0)));
    QCOMPARE(changes.at(0).value("new_value"), savrix::platform::driveName(fixture->driveRoots.at(1)));
}

// "/media/usb" and "/media/Usb" are two drives here: the change to the second one was
// taken for no change, and the page named Usb while the backups stayed on usb.
void tst_SavrixSetupWidget::drivesAlikeButForCase()
{
#ifdef Q_OS_WIN
    QSKIP("drive names ignore case on Windows");
#else
    QTemporaryDir media;
    const QString lower = media.filePath(QStringLiteral("usb")) + QLatin1Char('/');
    const QString upper = media.filePath(QStringLiteral("Usb")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(lower) && QDir().mkpath(upper));
    if (QFileInfo(lower).canonicalFilePath() == QFileInfo(upper).canonicalFilePath())
        QSKIP("the temporary folder's file system ignores case");
    savrix::platform::setFixedDrivesOverride({fixture->driveRoots.at(0), lower, upper});
    SavrixHelper::setBackupPath(lower + QStringLiteral("brisvane/ravovu6/backup"));
    QVERIFY(QDir().mkpath(SavrixHelper::backupPath()));
    showPage();
    QCOMPARE(page->drives()->currentIndex(), 1);
    auto answer = ModalAnswer::answerTips(4);
    chooseDrive(2);
    QVERIFY(answer->answered());
    QCOMPARE(QDir::fromNativeSeparators(SavrixHelper::backupPath()), upper + QStringLiteral("brisvane/ravovu6/backup"));
    QVERIFY(savrix::platform::sameDrive(page->currentDriveRoot(), upper));
    QVERIFY(PageFixture::options()->backupDirs().contains(lower + QStringLiteral("brisvane/ravovu6/backup")));
#endif
}

void tst_SavrixSetupWidget::unwritableFolderRefused()
{
    // The backup folder exists already but takes no new file.
    const QString folder = fixture->driveRoots.at(2) + QStringLiteral("brisvane/ravovu6/backup");
    QVERIFY(QDir().mkpath(folder));
#ifdef Q_OS_UNIX
    const bool root = geteuid() == 0;
#else
    const bool root = false;
#endif
    if (root) {
        // Permissions do not stop root: a folder in the way of the check file does.
        QVERIFY(QDir(folder).mkpath(
            QStringLiteral(".savrix-write-check-%1").arg(QCoreApplication::applicationPid())));
    } else {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    showPage();
    const QString before = SavrixHelper::backupPath();
    QStringList texts;
    auto answers = ModalAnswer::answerEachTips(4, &texts);
    chooseDrive(2);
    // Refused before any question: the user is not asked to agree to what cannot be done.
    QTRY_COMPARE(texts.size(), 1);
    QCOMPARE(texts.at(0), QStringLiteral("failed to create path: %1").arg(QDir::toNativeSeparators(folder)));
    QCOMPARE(SavrixHelper::backupPath(), before);
    QCOMPARE(page->drives()->currentIndex(), 0);
    QVERIFY(PageFixture::events(QStringLiteral("settingchanged")).isEmpty());
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void tst_SavrixSetupWidget::driveNamesToldApart_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // What the closed box shows for each, where the test knows it.
    QTest::addColumn<QStringList>("shown");
    const QString base = QStringLiteral("/media/someone/a rather long volume label ");
    QTest::addRow("differ at the end") << base + "one" << base + "two" << QStringList();
    QTest::addRow("differ in the middle")
        << "/media/someone/alpha/the same long folder name" << "/media/someone/bravo/the same long folder name"
        << QStringList();
    QTest::addRow("differ at the start") << "/mnt" + base << "/srv" + base << QStringList();
    // Cut inside a word, "…ives/a drive" and "…ves/b drive" named neither drive.
    QTest::addRow("two folders of one folder") << "/tmp/savrix demo drives/a" << "/tmp/savrix demo drives/b"
                                               << QStringList{"\u2026/a drive", "\u2026/b drive"};
}

void tst_SavrixSetupWidget::driveNamesToldApart()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, shown);
    const QStringList roots{fixture->driveRoots.at(0), first + '/', second + '/'};
    savrix::platform::setFixedDrivesOverride(roots);
    showPage();
    QComboBox* box = page->drives();
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(1), first + " drive");
    QCOMPARE(box->itemData(1, Qt::ToolTipRole).toString(), first + " drive");
    QCOMPARE(box->itemData(2, Qt::ToolTipRole).toString(), second + " drive");
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(box->itemData(i + 1, SavrixSetupWidget::ShownDriveNameRole).toString(), shown.at(i));

    // The closed box looks different for the two drives.
    auto look = [box](int index) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index);
        return box->grab().toImage();
    };
    QVERIFY(look(1) != look(2));

    // The open list has room for the whole names.
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    const QFontMetrics metrics(view->font());
    for (int row = 1; row < 3; ++row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QVERIFY2(rect.width() >= metrics.horizontalAdvance(box->itemText(row)),
                 qPrintable(QStringLiteral("%1 wide for %2").arg(rect.width()).arg(box->itemText(row))));
    }
    box->hidePopup();
}

void tst_SavrixSetupWidget::roamingStaleReplyDropped()
{
    fixture->cloud.setSignedIn(true);
    fixture->cloud.setHoldReplies(true);
    fixture->cloud.setResponse(QStringLiteral("getRoamingMode"), true, {{"roamingmode", "manual"}});
    showPage();
    QCOMPARE(fixture->cloud.heldReplyCount(), 1);
    clickIndicator(page->roamingSwitch());
    QVERIFY(page->roamingSwitch()->isChecked());
    // The text waits for the next answer; there was none yet, so there is none.
    QCOMPARE(page->roamingSwitch()->text(), QString());
    const auto changes = fixture->cloud.callsOf(QStringLiteral("changeRoamingMode"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).args, QStringList{QStringLiteral("auto")});
    // The answer to the request sent before the click arrives late: it changes nothing.
    fixture->cloud.releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(page->roamingSwitch()->isChecked());
    QCOMPARE(page->roamingSwitch()->text(), QString());
    QCOMPARE(PageFixture::switchStatus(QStringLiteral("sync_auto")), QStringList{QStringLiteral("open")});
    // The next answer, to a request sent after the click, brings the text.
    fixture->cloud.setResponse(QStringLiteral("getRoamingMode"), true, {{"roamingmode", "auto"}});
    page->onUpdateUserInfo();
    fixture->cloud.releaseAllReplies();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QTRY_COMPARE(page->roamingSwitch()->text(), QStringLiteral("Opened"));
    QVERIFY(page->roamingSwitch()->isChecked());
}

void tst_SavrixSetupWidget::roamingReplies_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("on");
    QTest::addRow("auto") << true << "auto" << true;
    QTest::addRow("manual") << true << "manual" << false;
    QTest::addRow("capitalised") << true << "Auto" << false;
    QTest::addRow("failed") << false << "auto" << false;
}

void tst_SavrixSetupWidget::roamingReplies()
{
    QFETCH(bool, ok);
    QFETCH(QString, mode);
    QFETCH(bool, on);
    fixture->cloud.setSignedIn(true);
    fixture->cloud.setResponse(QStringLiteral("getRoamingMode"), ok, {{"roamingmode", mode}});
    showPage();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QCOMPARE(page->roamingSwitch()->isChecked(), on);
    QCOMPARE(page->roamingSwitch()->text(),
             on ? QStringLiteral("Opened") : QStringLiteral("Turn on synchronization"));
    QVERIFY(PageFixture::events(QStringLiteral("switch")).isEmpty());
}

void tst_SavrixSetupWidget::roamingSignedOutAsksToSignIn()
{
    showPage();
    clickIndicator(page->roamingSwitch());
    QCOMPARE(fixture->cloud.loginPrompts(), 1);
    QVERIFY(!page->roamingSwitch()->isChecked());
    QCOMPARE(page->roamingSwitch()->text(), QStringLiteral("Turn on synchronization"));
    QCOMPARE(fixture->cloud.callCount(QStringLiteral("changeRoamingMode")), 0);
}

void tst_SavrixSetupWidget::roamingOffAsks_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("closed");
    QTest::addRow("still close") << 5 << true;
    QTest::addRow("keep open") << 4 << false;
}

void tst_SavrixSetupWidget::roamingOffAsks()
{
    QFETCH(int, role);
    QFETCH(bool, closed);
    fixture->cloud.setSignedIn(true);
    fixture->cloud.setResponse(QStringLiteral("getRoamingMode"), true, {{"roamingmode", "auto"}});
    showPage();
    QVERIFY(repliesArrived(fixture->cloud.replyPolicy()));
    QVERIFY(page->roamingSwitch()->isChecked());
    auto answer = ModalAnswer::answerTips(role);
    clickIndicator(page->roamingSwitch());
    QVERIFY(answer->answered());
    QCOMPARE(page->roamingSwitch()->isChecked(), !closed);
    // Either way the text is the last answer's until the next one.
    QCOMPARE(page->roamingSwitch()->text(), QStringLiteral("Opened"));
    const auto changes = fixture->cloud.callsOf(QStringLiteral("changeRoamingMode"));
    QCOMPARE(changes.size(), closed ? 1 : 0);
    if (closed)
        QCOMPARE(changes.at(0).args, QStringList{QStringLiteral("manual")});
}

void tst_SavrixSetupWidget::independentModeHasNoSwitchOrDrives()
{
    orbalis::standin::setIndependentMode(true);
    PageFixture::store(false, SavrixHelper::Smart, 10, 30);
    showPage();
    QVERIFY(!page->localSwitch());
    QVERIFY(!page->drives());
    QVERIFY(!page->driveLine());
    // Nothing greys the modes here.
    QVERIFY(itemsEnabled(page.get()));
    emit SavrixMgr::instance()->notifyChangeBackupSettings({{QStringLiteral("BackupSwitch"), false}});
    QVERIFY(itemsEnabled(page.get()));
}

SAVRIX_TEST_MAIN(tst_SavrixSetupWidget)
#include "tst_savrixsetupwidget.moc"
