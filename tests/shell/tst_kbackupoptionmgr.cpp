#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "shell/kbackupoptionmgr.h"
#include "tests/common/savrixtestmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_KBackupOptionMgr : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void enablingTwiceWritesAndEmitsOnce();
    void incrementOffSelectsSmart();
    void timedModeCarriesInterval();
    void folderChangeThatChangesNothing_data();
    void folderChangeThatChangesNothing();
    void folderInOtherCaseIsAnotherFolder();
    void folderHistory_data();
    void folderHistory();
    void readsOlderCommaSeparatedHistory();
    void saveCycle_data();
    void saveCycle();
    void modeReachesHostAtOnceOnlyInTheSuite();
    void changeElsewhereUpdatesSwitchWithoutWriting();

private:
    QTemporaryDir folders;
    QString folderA;
    QString folderB;
};

void tst_KBackupOptionMgr::init()
{
    QCoreApplication::setApplicationName(QStringLiteral("ovixoffice"));
    folderA = folders.filePath(QStringLiteral("A"));
    folderB = folders.filePath(QStringLiteral("B"));
    QDir().mkpath(folderA);
    QDir().mkpath(folderB);
    SavrixHelper::setBackupPath(folderA);
    SavrixHelper::setEnableBackup(false);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setTimeBackupInterval(10);
    KCommonSettings().remove(QStringLiteral("Backup"));
}

void tst_KBackupOptionMgr::cleanup()
{
    QCoreApplication::setApplicationName(QStringLiteral("ovixoffice"));
}

void tst_KBackupOptionMgr::enablingTwiceWritesAndEmitsOnce()
{
    KBackupOptionMgr mgr;
    QSignalSpy hostSpy(SavrixMgr::instance(), &SavrixMgr::backupSwitchStateChanged);
    QSignalSpy spy(&mgr, &KBackupOptionMgr::backupSwitchStateChanged);
    mgr.setBackupEnabled(true);
    mgr.setBackupEnabled(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(hostSpy.count(), 1); // re-emitted to the suite
    QVERIFY(SavrixHelper::enableBackup());
}

void tst_KBackupOptionMgr::incrementOffSelectsSmart()
{
    KBackupOptionMgr mgr;
    mgr.setIncrementMode(true);
    QVERIFY(mgr.isIncrementMode());
    QSignalSpy spy(&mgr, &KBackupOptionMgr::backupModeChange);
    mgr.setIncrementMode(false);
    QVERIFY(mgr.isSmartMode());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QVariantList{1, 0}));
    QCOMPARE(SavrixHelper::getBackupMode(), int(SavrixHelper::Smart));
}

void tst_KBackupOptionMgr::timedModeCarriesInterval()
{
    KBackupOptionMgr mgr;
    QSignalSpy spy(SavrixMgr::instance(), &SavrixMgr::backupModeChange);
    mgr.setTimedMode(45);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QVariantList{2, 45}));
    QCOMPARE(mgr.interval(), 45);
    QCOMPARE(SavrixHelper::timeBackupInterval(), 45);
}

void tst_KBackupOptionMgr::folderChangeThatChangesNothing_data()
{
    QTest::addColumn<bool>("otherCase");       // the current folder in capitals, else folder B
    QTest::addColumn<bool>("historyWritable"); // whether the old folder can be recorded
#ifdef Q_OS_WIN
    QTest::addRow("the same folder in another case") << true << true;
#endif
    // The new folder alone would hide the old folder's backups from the list and the move.
    QTest::addRow("the old folder cannot be recorded") << false << false;
}

void tst_KBackupOptionMgr::folderChangeThatChangesNothing()
{
    QFETCH(bool, otherCase);
    QFETCH(bool, historyWritable);
    const QString common = KCommonSettings().fileName();
    if (!historyWritable) {
        QFile::remove(common);
        QVERIFY(QDir().mkpath(common)); // a folder in the store's place: no write can replace it
    }
    const auto restore = qScopeGuard([&common] {
        if (QFileInfo(common).isDir())
            QDir(common).removeRecursively();
    });
    KBackupOptionMgr mgr;
    QSignalSpy spy(&mgr, &KBackupOptionMgr::backupDirChange);
    mgr.setBackupDir(otherCase ? folderA.toUpper() : folderB);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(SavrixHelper::backupPath(), folderA);
    QCOMPARE(mgr.backupDirs(), QStringList{folderA});
    QVERIFY(!KCommonSettings().contains(QStringLiteral("Backup/AutoRecoverFilePathHis")));
}

// Elsewhere than on Windows another folder, as "/media/usb" and "/media/Usb" are.
void tst_KBackupOptionMgr::folderInOtherCaseIsAnotherFolder()
{
#ifdef Q_OS_WIN
    QSKIP("the same folder on Windows (folderChangeThatChangesNothing)");
#else
    KBackupOptionMgr mgr;
    QSignalSpy spy(&mgr, &KBackupOptionMgr::backupDirChange);
    const QString other = folderA.toUpper();
    mgr.setBackupDir(other);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(SavrixHelper::backupPath(), other);
    QCOMPARE(KCommonSettings().value(QStringLiteral("Backup/AutoRecoverFilePathHis")).toStringList(),
             QStringList{folderA});
    QCOMPARE(mgr.backupDirs(), (QStringList{folderA, other}));
#endif
}

void tst_KBackupOptionMgr::folderHistory_data()
{
    // Folders by letter: A is the current one at the start.
    QTest::addColumn<QString>("moves");
    QTest::addColumn<QString>("history");
    // The folders the live manager lists, and those a manager made afterwards lists.
    QTest::addColumn<QString>("liveDirs");
    QTest::addColumn<QString>("dirs");
    QTest::addRow("A to B to A") << "BA" << "B" << "AB" << "AB";
    QTest::addRow("A to B to C, oldest first") << "BC" << "AB" << "ABC" << "CAB";
}

void tst_KBackupOptionMgr::folderHistory()
{
    QFETCH(QString, moves);
    QFETCH(QString, history);
    QFETCH(QString, liveDirs);
    QFETCH(QString, dirs);
    const auto folder = [this](QChar letter) { return folders.filePath(QString(letter)); };
    const auto foldersOf = [&folder](const QString& letters) {
        QStringList list;
        for (QChar letter : letters)
            list.append(folder(letter));
        return list;
    };
    QVERIFY(QDir().mkpath(folder(QLatin1Char('C'))));

    KBackupOptionMgr mgr;
    QSignalSpy spy(&mgr, &KBackupOptionMgr::backupDirChange);
    for (QChar letter : moves)
        mgr.setBackupDir(folder(letter));
    QCOMPARE(spy.count(), moves.size());
    KCommonSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Backup/AutoRecoverFilePathHis")).toStringList(),
             foldersOf(history));
    QCOMPARE(settings.value(QStringLiteral("Backup/MoveBackupFlag")).toString(),
             QStringLiteral("-1"));
    QCOMPARE(mgr.backupDirs(), foldersOf(liveDirs));
    QCOMPARE(KBackupOptionMgr().backupDirs(), foldersOf(dirs));
    QCOMPARE(SavrixHelper::backupPath(), folder(moves.back()));
}

void tst_KBackupOptionMgr::readsOlderCommaSeparatedHistory()
{
    // Only existing folders join the list; the vanished one stays out.
    KCommonSettings().setValue(QStringLiteral("Backup/OldAutoRecoverFilePath"),
                               folderB + QStringLiteral(",,") + folders.filePath("gone") + ","
                                   + folderA.toUpper());
    KBackupOptionMgr mgr;
    QCOMPARE(mgr.backupDirs(), (QStringList{folderA, folderB}));
}

void tst_KBackupOptionMgr::saveCycle_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("days");
    QTest::addRow("31") << QVariant(31) << 90;
    QTest::addRow("90") << QVariant(90) << 90;
    QTest::addRow("30") << QVariant(30) << 30;
    QTest::addRow("0") << QVariant(0) << 30;
    QTest::addRow("text") << QVariant(QStringLiteral("ninety")) << 30;
    QTest::addRow("absent") << QVariant() << 30;
}

void tst_KBackupOptionMgr::saveCycle()
{
    QFETCH(QVariant, stored);
    QFETCH(int, days);
    KPluginsSettings settings;
    if (stored.isValid())
        settings.setValue(QStringLiteral("savrix/savecycle"), stored);
    else
        settings.remove(QStringLiteral("savrix/savecycle"));
    settings.sync();
    QCOMPARE(::saveCycle(), days);
}

void tst_KBackupOptionMgr::modeReachesHostAtOnceOnlyInTheSuite()
{
    QCoreApplication::setApplicationName(QStringLiteral("otherhost"));
    {
        KBackupOptionMgr mgr;
        mgr.setTimedMode(30);
        QCOMPARE(SavrixHelper::getBackupMode(), int(SavrixHelper::Smart));
        QCOMPARE(SavrixHelper::timeBackupInterval(), 10);
    }
    // Written when the manager goes.
    QCOMPARE(SavrixHelper::getBackupMode(), int(SavrixHelper::Timed));
    QCOMPARE(SavrixHelper::timeBackupInterval(), 30);

    QCoreApplication::setApplicationName(QStringLiteral("OvixOffice"));
    KBackupOptionMgr mgr;
    mgr.setIncrementMode(true);
    QCOMPARE(SavrixHelper::getBackupMode(), int(SavrixHelper::Increment));
}

void tst_KBackupOptionMgr::changeElsewhereUpdatesSwitchWithoutWriting()
{
    KBackupOptionMgr mgr;
    QSignalSpy notify(&mgr, &KBackupOptionMgr::notifyBackupSwitchStateChanged);
    QSignalSpy changed(&mgr, &KBackupOptionMgr::backupSwitchStateChanged);
    emit SavrixMgr::instance()->notifyChangeBackupSettings({{QStringLiteral("BackupMode"), 2}});
    QCOMPARE(notify.count(), 0);
    emit SavrixMgr::instance()->notifyChangeBackupSettings({{QStringLiteral("BackupSwitch"), true}});
    QCOMPARE(notify.count(), 1);
    QCOMPARE(notify.at(0).at(0).toBool(), true);
    QVERIFY(mgr.isBackupEnabled());
    QCOMPARE(changed.count(), 0);
    QVERIFY(!SavrixHelper::enableBackup());
}

SAVRIX_TEST_MAIN(tst_KBackupOptionMgr)
#include "tst_kbackupoptionmgr.moc"
