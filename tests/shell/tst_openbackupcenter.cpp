#include "host/kappcontext.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/vornseams.h"
#include "host/standin/klitestyleseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kcoreapplication.h"
#include "host/kdcinfo.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/klitestyle.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "shell/savrixcommon.h"
#include "shell/savrixmanagerinstance.h"
#include "shell/savrixobject.h"
#include "tests/common/replymodes.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/showntooltip.h"
#include "host/vorn.h"
#include "localbackup/klocalbackuppage.h"
#include "pages/savrixhomepage.h"
#include "pages/savrixsetupwidget.h"
#include "shell/kbackupoptionmgr.h"
#include "window/savrixtitlewidget.h"
#include "window/savrixwindow.h"

#include <QAbstractButton>
#include <QRadioButton>

#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QToolTip>
#include <QtTest>

namespace {
QList<orbalis::standin::DcEvent> eventsNamed(const QString& name)
{
    QList<orbalis::standin::DcEvent> found;
    const auto allEvents = orbalis::standin::events(KCoreApplication::getDcInfo());
    for (const orbalis::standin::DcEvent& event : allEvents) {
        if (event.name == name)
            found.append(event);
    }
    return found;
}

SavrixWindow* window()
{
    return SavrixManagerInstance::instance()->existingWindow();
}

// Clicks the navigation row that stands for the page type, as the list would.
void clickRowOf(int pageType)
{
    SavrixWindow* w = window();
    const int row = w->navigationPageTypes().indexOf(pageType);
    QVERIFY(row >= 0);
    w->navigationList()->setCurrentRow(row);
    w->onSwitchContentWidget();
}

void setRepairRowHidden(bool hidden)
{
    KCommonSettings settings;
    settings.setValue(QStringLiteral("Product/versionID"), 0);
    settings.setValue(QStringLiteral("Product/OvixPlusVersion"), hidden);
}
}

class tst_OpenBackupCenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void openShowsTheEntrysPage_data();
    void openShowsTheEntrysPage();
    void secondOpenReusesTheWindow();
    void secondOpenRestoresAMinimisedWindow();
    void everyOpenShowsTheDiskAsItIs();
    void visibleWindowKeepsItsPage();
    void onTopKeepsPageAndStaysOnTop();
    void triggerParentsTheWindowOnlyWhenFirstCreated();
    void triggerParentsTheWindowOnlyWhenAsked_data();
    void triggerParentsTheWindowOnlyWhenAsked();
    void repairClickPostedOnceForMixedCaseSource();
    void recoverRowOnlyForCrashRecovery();
    void rowOpensThePageItStandsFor();
    void rowOfCurrentPageDoesNothing();
    void setupThenBackReturnsToPreviousPage();
    void homeAndSettingsPagesInTheWindow();
    void backWithEmptyHistoryDoesNothing();
    void earlierBackupsShowLocalPageWithSearch();
    void applicationPropertyNamesTheWindow();
    void firstRoamingAnswerIsReported_data();
    void firstRoamingAnswerIsReported();
    void hostUserChangesReachTheManager();
    void dragByTheTitleBar_data();
    void dragByTheTitleBar();
    void centredOnTheOnlyScreen_data();
    void centredOnTheOnlyScreen();
    void languageFilesFoundNextToTheModule_data();
    void languageFilesFoundNextToTheModule();
    void pageToolTipsAreWhiteBoxes();
};

void tst_OpenBackupCenter::init()
{
    SavrixHelper::setBackupPath(QString());
    setRepairRowHidden(false);
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
}

void tst_OpenBackupCenter::cleanup()
{
    SavrixManagerInstance::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_OpenBackupCenter::openShowsTheEntrysPage_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("stackIndex");
    QTest::addRow("local") << 4 << int(PageLocal) << 1;
    QTest::addRow("unknown entry") << 7 << int(PageHome) << 0;
    QTest::addRow("negative entry") << -1 << int(PageHome) << 0;
    QTest::addRow("crash recovery") << 3 << int(PageCrashRecover) << 4;
}

void tst_OpenBackupCenter::openShowsTheEntrysPage()
{
    QFETCH(int, entry);
    QFETCH(int, page);
    QFETCH(int, stackIndex);
    QVERIFY(openBackupCenter(entry, {{"entry", "test"}}));
    QVERIFY(window()->isVisible());
    QCOMPARE(window()->currentPageType(), page);
    QCOMPARE(window()->pages()->currentIndex(), stackIndex);
    const auto starts = eventsNamed(QStringLiteral("vas_backupcenter_start"));
    QCOMPARE(starts.size(), 1);
    QCOMPARE(starts.at(0).fields.value("from"), QStringLiteral("test"));
}

void tst_OpenBackupCenter::secondOpenReusesTheWindow()
{
    QVERIFY(openBackupCenter(0, {}));
    SavrixWindow* first = window();
    first->close();
    QVERIFY(!first->isVisible());
    QVERIFY(openBackupCenter(4, {}));
    QCOMPARE(window(), first);
    QVERIFY(first->isVisible());
    // It was hidden, so the new page shows.
    QCOMPARE(first->currentPageType(), int(PageLocal));
}

void tst_OpenBackupCenter::secondOpenRestoresAMinimisedWindow()
{
    QVERIFY(openBackupCenter(4, {}));
    SavrixWindow* w = window();
    QWidget other;
    other.show();
    other.activateWindow();
    // As the title bar's minimise button does.
    QVERIFY(QMetaObject::invokeMethod(w, "onMinisize"));
    QVERIFY(w->windowState() & Qt::WindowMinimized);
    QTRY_VERIFY(!w->isActiveWindow());

    QVERIFY(openBackupCenter(0, {}));
    QCOMPARE(window(), w);
    QVERIFY(!(w->windowState() & Qt::WindowMinimized));
    QVERIFY(w->isVisible());
    QTRY_VERIFY(w->isActiveWindow());
    // Shown all along, so it keeps its page.
    QCOMPARE(w->currentPageType(), int(PageLocal));
}

void tst_OpenBackupCenter::everyOpenShowsTheDiskAsItIs()
{
    QTemporaryDir folder;
    SavrixHelper::setBackupPath(folder.path());
    auto writeBackup = [&folder](const char* stamp) {
        QFile file(folder.filePath(QStringLiteral("plan.docx.0123456789abcdef0123456789abcdef.%1.ovix")
                                       .arg(QLatin1String(stamp))));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    writeBackup("20261201101500");
    QVERIFY(openBackupCenter(4, {}));
    KBackupFileInfoManager* catalogue = SavrixManagerInstance::instance()->fileInfoManager();
    QCOMPARE(catalogue->backupFileCount(QDate()), 1);
    writeBackup("20261202101500");
    QSignalSpy reloaded(catalogue, &KBackupFileInfoManager::backupFilesReloaded);
    QVERIFY(openBackupCenter(4, {}));
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(catalogue->backupFileCount(QDate()), 2);
}

void tst_OpenBackupCenter::visibleWindowKeepsItsPage()
{
    QVERIFY(openBackupCenter(4, {}));
    QVERIFY(openBackupCenter(1, {}));
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    QVERIFY(window()->navigationList()->selectedItems().isEmpty());
}

void tst_OpenBackupCenter::onTopKeepsPageAndStaysOnTop()
{
    QVERIFY(openBackupCenter(4, {}));
    QVERIFY(openBackupCenter(10, {}));
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    QVERIFY(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(window()->isVisible());
}

void tst_OpenBackupCenter::triggerParentsTheWindowOnlyWhenFirstCreated()
{
    QWidget host;
    QWidget other;
    SavrixObject object;
    KAppContext context;
    context.parentWidget = &host;
    context.options.insert(QStringLiteral("open_savrix"), QStringLiteral("TRUE"));
    QVERIFY(QMetaObject::invokeMethod(&object, "trigger", Q_ARG(KAppContext, context)));
    QCOMPARE(window()->parentWidget(), &host);

    context.parentWidget = &other;
    object.trigger(KAppObj(), context);
    QCOMPARE(window()->parentWidget(), &host);
    QCOMPARE(SavrixManagerInstance::instance()->openParams().value("entry").toString(),
             QStringLiteral("vodiv_appcenter"));
    SavrixManagerInstance::destroyInstance(); // before the host widget goes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_OpenBackupCenter::triggerParentsTheWindowOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("openSavrix"); // empty: no such option
    QTest::addRow("not asked") << QString();
    QTest::addRow("false") << "false";
    QTest::addRow("another word") << "yes";
}

void tst_OpenBackupCenter::triggerParentsTheWindowOnlyWhenAsked()
{
    QFETCH(QString, openSavrix);
    QWidget host;
    SavrixObject object;
    KAppContext context;
    context.parentWidget = &host;
    if (!openSavrix.isEmpty())
        context.options.insert(QStringLiteral("open_savrix"), openSavrix);
    object.trigger(KAppObj(), context);
    QVERIFY(window());
    QCOMPARE(window()->parentWidget(), nullptr);
    SavrixManagerInstance::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_OpenBackupCenter::repairClickPostedOnceForMixedCaseSource()
{
    SavrixObject object;
    KAppContext context;
    context.source = QStringLiteral("Public_AppCenter_Doc_OEPN_Error_");
    object.trigger(context);
    object.trigger(context);
    openBackupCenter(0, {});
    const auto clicks = eventsNamed(QStringLiteral("vas_filerepair_click"));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).fields.value("from"), QStringLiteral("unopen_center"));
    QCOMPARE(clicks.at(0).fields.value("role"), QStringLiteral("NoLogin"));
    QVERIFY(window()->parentWidget() == nullptr);
}

void tst_OpenBackupCenter::recoverRowOnlyForCrashRecovery()
{
    QVERIFY(openBackupCenter(3, {}));
    QCOMPARE(window()->navigationPageTypes(),
             (QVector<int>{PageHome, PageLocal, PageCloud, PageRepair, PageCrashRecover}));
    QVERIFY(openBackupCenter(0, {}));
    QCOMPARE(window()->navigationPageTypes(),
             (QVector<int>{PageHome, PageLocal, PageCloud, PageRepair}));
}

void tst_OpenBackupCenter::rowOpensThePageItStandsFor()
{
    // Without the repair row the recovery row sits at index 3, where the repair page's
    // number would be; it still opens the recovery page.
    setRepairRowHidden(true);
    QVERIFY(openBackupCenter(3, {}));
    QCOMPARE(window()->navigationPageTypes(),
             (QVector<int>{PageHome, PageLocal, PageCloud, PageCrashRecover}));
    clickRowOf(PageLocal);
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    window()->navigationList()->setCurrentRow(3);
    window()->onSwitchContentWidget();
    QCOMPARE(window()->currentPageType(), int(PageCrashRecover));
    QCOMPARE(window()->pages()->currentIndex(), 4);
    QCOMPARE(window()->navigationList()->currentRow(), 3);
}

void tst_OpenBackupCenter::rowOfCurrentPageDoesNothing()
{
    QVERIFY(openBackupCenter(4, {}));
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    clickRowOf(PageLocal);
    QVERIFY(orbalis::standin::events(KCoreApplication::getDcInfo()).isEmpty());
    clickRowOf(PageCloud);
    clickRowOf(PageLocal);
    // The cloud page reports its own show; the row back to the local page reports once.
    auto pages = eventsNamed(QStringLiteral("vas_backupcenter_page"));
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.takeFirst().fields.value("pagetype"), QStringLiteral("cloud_backup_home"));
    QCOMPARE(pages.at(0).fields.value("position"), QStringLiteral("switch_page"));
    QCOMPARE(pages.at(0).fields.value("role"), QStringLiteral("NoLogin"));
}

void tst_OpenBackupCenter::setupThenBackReturnsToPreviousPage()
{
    QVERIFY(openBackupCenter(4, {}));
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    window()->onOpenSetupPage();
    QCOMPARE(window()->currentPageType(), int(PageSetup));
    QCOMPARE(window()->history(), QVector<int>{PageLocal});
    QCOMPARE(window()->navigationList()->currentRow(), -1);
    window()->onBackPrePage();
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    QVERIFY(window()->history().isEmpty());
    const auto pages = eventsNamed(QStringLiteral("vas_backupcenter_page"));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0).fields.value("position"), QStringLiteral("backup_setting"));
}

void tst_OpenBackupCenter::homeAndSettingsPagesInTheWindow()
{
    orbalis::standin::setIndependentMode(false);
    setSaveCycle(30);
    QVERIFY(openBackupCenter(0, {}));
    auto* home = qobject_cast<SavrixHomePage*>(window()->pages()->currentWidget());
    QVERIFY(home);
    QVERIFY(home->isBuilt() && home->localRow());
    clickRowOf(PageLocal);
    auto* local = qobject_cast<KLocalBackupPage*>(window()->pages()->currentWidget());
    QVERIFY(local);
    QCOMPARE(local->shownRetentionDays(), 30);

    // The Setup button leads to the settings page, whose retention reaches the local page.
    auto* setupButton = window()->findChild<QAbstractButton*>(QStringLiteral("setupButton"));
    QVERIFY(setupButton);
    setupButton->click();
    auto* setup = qobject_cast<SavrixSetupWidget*>(window()->pages()->currentWidget());
    QVERIFY(setup);
    QCOMPARE(window()->pages()->indexOf(setup), int(PageSetup));
    QVERIFY(setup->isBuilt());
    setup->cycle90()->click();
    QCOMPARE(saveCycle(), 90);
    QCOMPARE(local->shownRetentionDays(), 90);
    setSaveCycle(30);
}

void tst_OpenBackupCenter::backWithEmptyHistoryDoesNothing()
{
    QVERIFY(openBackupCenter(1, {}));
    orbalis::standin::clearEvents(KCoreApplication::getDcInfo());
    window()->onBackPrePage();
    QCOMPARE(window()->currentPageType(), int(PageCloud));
    QVERIFY(orbalis::standin::events(KCoreApplication::getDcInfo()).isEmpty());
}

void tst_OpenBackupCenter::earlierBackupsShowLocalPageWithSearch()
{
    QVERIFY(openBackupCenter(3, {}));
    QSignalSpy search(window(), &SavrixWindow::searchBackupFile);
    window()->onViewEarlierBackups(QStringLiteral("report"));
    QCOMPARE(window()->currentPageType(), int(PageLocal));
    QCOMPARE(search.count(), 1);
    QCOMPARE(search.at(0).at(0).toString(), QStringLiteral("report"));
    QCOMPARE(search.at(0).at(1).value<FileInfoCategory>(), CategoryAll);
    // The crash recovery page reports its own first display too; the local page's event counts.
    QStringList positions;
    const auto eventList = eventsNamed(QStringLiteral("vas_backupcenter_page"));
    for (const orbalis::standin::DcEvent& event : eventList) {
        if (event.fields.value("pagetype") == QLatin1String("local_backup"))
            positions.append(event.fields.value("position"));
    }
    QCOMPARE(positions, QStringList{QStringLiteral("crash_recover_page")});
}

void tst_OpenBackupCenter::applicationPropertyNamesTheWindow()
{
    QVERIFY(openBackupCenter(0, {}));
    QCOMPARE(qApp->property("pBackupCenterWindow").value<void*>(), static_cast<void*>(window()));
    QVERIFY(!window()->getGeometry().isEmpty());
    SavrixManagerInstance::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(qApp->property("pBackupCenterWindow").value<void*>(), nullptr);
}

void tst_OpenBackupCenter::firstRoamingAnswerIsReported_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status"); // empty: nothing posted
    QTest::addColumn<QString>("replies"); // how the host delivers its answers
    QTest::addRow("auto") << true << true << "auto" << "open" << "later";
    QTest::addRow("manual") << true << true << "manual" << "close" << "later";
    QTest::addRow("failed answer") << true << false << "auto" << "close" << "later";
    QTest::addRow("mode in capitals") << true << true << "AUTO" << "close" << "later";
    QTest::addRow("signed out") << false << true << "auto" << "" << "later";
    QTest::addRow("answered twice") << true << true << "auto" << "open" << "twice";
    QTest::addRow("answered inside the call") << true << true << "manual" << "close" << "inside";
    QTest::addRow("answered without ids") << true << true << "auto" << "open" << "empty-ids";
}

void tst_OpenBackupCenter::firstRoamingAnswerIsReported()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, ok);
    QFETCH(QString, mode);
    QFETCH(QString, status);
    QFETCH(QString, replies);
    KScriptedCloudService cloud;
    QVERIFY(cloud.replyPolicy()->setMode(replies));
    cloud.setSignedIn(signedIn);
    cloud.setResponse(QStringLiteral("getRoamingMode"), ok, {{QStringLiteral("roamingmode"), mode}});
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);
    QVERIFY(openBackupCenter(0, {}));
    QVERIFY(openBackupCenter(4, {}));
    // The window asks once, on the first open only (the pages ask for themselves).
    QList<KScriptedCloudService::Call> windowCalls;
    const QList<KScriptedCloudService::Call> roamingCalls = cloud.callsOf(QStringLiteral("getRoamingMode"));
    for (const KScriptedCloudService::Call& call : roamingCalls) {
        if (qobject_cast<SavrixWindow*>(call.receiver.data()))
            windowCalls.append(call);
    }
    QCOMPARE(windowCalls.size(), 1);
    QCOMPARE(windowCalls.at(0).replySlot, QStringLiteral("onGetRoamingMode"));
    auto syncEvents = [] {
        QList<orbalis::standin::DcEvent> found;
        const auto switches = eventsNamed(QStringLiteral("vas_backupcenter_switch"));
        for (const orbalis::standin::DcEvent& e : switches) {
            if (e.fields.value("name") == QLatin1String("sync_auto"))
                found.append(e);
        }
        return found;
    };
    QVERIFY(repliesArrived(cloud.replyPolicy())); // every copy of every answer
    if (status.isEmpty()) {
        QVERIFY(syncEvents().isEmpty());
    } else {
        QCOMPARE(syncEvents().size(), 1);
        QCOMPARE(syncEvents().at(0).fields.value("status"), status);
        QCOMPARE(syncEvents().at(0).fields.value("position"), QStringLiteral("backup_start"));
    }
    SavrixManagerInstance::destroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
}

void tst_OpenBackupCenter::hostUserChangesReachTheManager()
{
    KScriptedCloudService cloud;
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), &cloud);
    QSignalSpy changed(SavrixManagerInstance::instance(), &SavrixManagerInstance::userInfoChanged);
    emit cloud.userInfoChange(1);
    emit cloud.logincancel();
    emit cloud.disconnected();
    QCOMPARE(changed.count(), 3);
    SavrixManagerInstance::destroyInstance();
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
}

void tst_OpenBackupCenter::dragByTheTitleBar_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("released");
    QTest::addColumn<bool>("moves");
    const int distant = QApplication::startDragDistance() + 5;
    QTest::addRow("distant with the left button") << QPoint(distant, distant) << int(Qt::LeftButton) << false << true;
    QTest::addRow("within the drag distance") << QPoint(1, 1) << int(Qt::LeftButton) << false << false;
    QTest::addRow("right button held") << QPoint(distant, distant) << int(Qt::RightButton) << false << false;
    QTest::addRow("both buttons held") << QPoint(distant, distant) << int(Qt::LeftButton | Qt::RightButton) << false << false;
    QTest::addRow("after the release") << QPoint(distant, distant) << int(Qt::LeftButton) << true << false;
}

void tst_OpenBackupCenter::dragByTheTitleBar()
{
    QFETCH(QPoint, step);
    QFETCH(int, buttons);
    QFETCH(bool, released);
    QFETCH(bool, moves);
    QVERIFY(openBackupCenter(0, {}));
    SavrixWindow* w = window();
    auto* title = w->findChild<QWidget*>(QStringLiteral("titleWidget"));
    QVERIFY(title);
    const QPoint start = w->pos();
    const QPoint grab = title->rect().center();
    QSignalSpy pressed(w, &SavrixWindow::titleMousePress);
    QMouseEvent press(QEvent::MouseButtonPress, grab, title->mapToGlobal(grab), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &press);
    QCOMPARE(pressed.count(), 1);
    if (released) {
        QMouseEvent release(QEvent::MouseButtonRelease, grab, title->mapToGlobal(grab),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(title, &release);
    }
    QMouseEvent move(QEvent::MouseMove, grab + step, title->mapToGlobal(grab) + step, Qt::NoButton,
                     Qt::MouseButtons(buttons), Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    QCOMPARE(w->pos(), moves ? start + step : start);
}

void tst_OpenBackupCenter::centredOnTheOnlyScreen_data()
{
    // The offscreen screen is 800 x 600.
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("fits");
    QTest::addRow("fits the screen") << 0.75 << true;
    QTest::addRow("larger than the screen") << 2.0 << false;
}

void tst_OpenBackupCenter::centredOnTheOnlyScreen()
{
    QFETCH(double, scale);
    QFETCH(bool, fits);
    orbalis::standin::setDpiOverride(scale);
    QVERIFY(openBackupCenter(0, {}));
    orbalis::standin::setDpiOverride(0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->geometry();
    const QPoint centred((area.width() - window()->width()) / 2,
                         (area.height() - window()->height()) / 2);
    // Centred, but never with the title bar above what the screen shows, nor the close
    // button beyond it.
    const QRect available = screen->availableGeometry();
    QCOMPARE(window()->width() <= available.width(), fits);
    if (fits) {
        QCOMPARE(window()->pos(), centred);
        return;
    }
    QCOMPARE(window()->y(), available.top());
    auto* close = window()->findChild<QWidget*>(QStringLiteral("closeButton"));
    QVERIFY(close);
    const QRect closeOnScreen(close->mapToGlobal(QPoint(0, 0)), close->size());
    QVERIFY2(available.contains(closeOnScreen),
             qPrintable(QStringLiteral("close button at %1,%2")
                            .arg(closeOnScreen.x())
                            .arg(closeOnScreen.y())));
    auto* title = window()->findChild<SavrixTitleWidget*>();
    QVERIFY(title);
    QVERIFY(available.contains(title->mapToGlobal(QPoint(title->width() / 2, title->height() / 2))));
}

void tst_OpenBackupCenter::languageFilesFoundNextToTheModule_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addRow("translated") << "zh_CN" << QStringLiteral("备份中心");
    QTest::addRow("no translation: source texts") << "fr_FR" << QStringLiteral("Backup Center");
}

void tst_OpenBackupCenter::languageFilesFoundNextToTheModule()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    qputenv("RAVOVU_LANG", lang.toLatin1());
    QVERIFY(openBackupCenter(0, {}));
    qunsetenv("RAVOVU_LANG");
    QCOMPARE(window()->windowTitle(), title);
    // The icons come from the resource file of the default folder in either language.
    QVERIFY(!makeIcon(QStringLiteral("minimize")).isNull());
    QVERIFY(findMuiFile(QStringLiteral("no-such-file.qm")).isEmpty());
}

void tst_OpenBackupCenter::pageToolTipsAreWhiteBoxes()
{
    QVERIFY(openBackupCenter(0, {}));
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QWidget* page = window()->pages()->currentWidget();
    QVERIFY(page);
    QToolTip::showText(page->mapToGlobal(QPoint(10, 10)), QStringLiteral("tip"), page);
    QWidget* tip = nullptr;
    QTRY_VERIFY((tip = shownToolTip()));
    const QImage shot = tip->grab().toImage();
    // Inside the border, in the padding: the box's own colour.
    QCOMPARE(QColor(shot.pixel(2, shot.height() / 2)), QColor(Qt::white));
    QToolTip::hideText();
}

SAVRIX_TEST_MAIN(tst_OpenBackupCenter)
#include "tst_openbackupcenter.moc"
