#include "host/kappcontext.h"
#include "host/kcoreapplication.h"
#include "host/kdcinfo.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "shell/savrixcommon.h"
#include "shell/savrixmanagerinstance.h"
#include "shell/savrixobject.h"
#include "tests/common/savrixtestmain.h"
#include "window/savrixwindow.h"

#include <QListWidget>
#include <QStackedWidget>
#include <QtTest>

namespace {
QList<KDcInfoC::Event> eventsNamed(const QString& name)
{
    QList<KDcInfoC::Event> found;
    for (const KDcInfoC::Event& event : KCoreApplication::getDcInfo()->events()) {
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
    void everyOpenShowsTheDiskAsItIs();
    void visibleWindowKeepsItsPage();
    void onTopKeepsPageAndStaysOnTop();
    void triggerParentsTheWindowOnlyWhenFirstCreated();
    void repairClickPostedOnceForMixedCaseSource();
    void recoverRowOnlyForCrashRecovery();
    void rowOpensThePageItStandsFor();
    void rowOfCurrentPageDoesNothing();
    void setupThenBackReturnsToPreviousPage();
    void backWithEmptyHistoryDoesNothing();
    void earlierBackupsShowLocalPageWithSearch();
    void applicationPropertyNamesTheWindow();
    void languageFilesFoundNextToTheModule_data();
    void languageFilesFoundNextToTheModule();
};

void tst_OpenBackupCenter::init()
{
    SavrixHelper::setBackupPath(QString());
    setRepairRowHidden(false);
    KCoreApplication::getDcInfo()->clearEvents();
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
    KCoreApplication::getDcInfo()->clearEvents();
    clickRowOf(PageLocal);
    QVERIFY(KCoreApplication::getDcInfo()->events().isEmpty());
    clickRowOf(PageCloud);
    clickRowOf(PageLocal);
    const auto pages = eventsNamed(QStringLiteral("vas_backupcenter_page"));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0).fields.value("position"), QStringLiteral("switch_page"));
    QCOMPARE(pages.at(0).fields.value("role"), QStringLiteral("NoLogin"));
}

void tst_OpenBackupCenter::setupThenBackReturnsToPreviousPage()
{
    QVERIFY(openBackupCenter(4, {}));
    KCoreApplication::getDcInfo()->clearEvents();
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

void tst_OpenBackupCenter::backWithEmptyHistoryDoesNothing()
{
    QVERIFY(openBackupCenter(1, {}));
    KCoreApplication::getDcInfo()->clearEvents();
    window()->onBackPrePage();
    QCOMPARE(window()->currentPageType(), int(PageCloud));
    QVERIFY(KCoreApplication::getDcInfo()->events().isEmpty());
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
    QCOMPARE(eventsNamed(QStringLiteral("vas_backupcenter_page")).at(0).fields.value("position"),
             QStringLiteral("crash_recover_page"));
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

SAVRIX_TEST_MAIN(tst_OpenBackupCenter)
#include "tst_openbackupcenter.moc"
