#include "host/kcloudservice.h"
#include "host/standin/kdcinfoseams.h"
#include "host/standin/vornseams.h"
#include "host/standin/klitestyleseams.h"
#include "host/standin/kpluginseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/kcoreapplication.h"
#include "host/kdcinfo.h"
#include "host/kdrawhelper.h"
#include "host/klitestyle.h"
#include "host/standin/kcompositing_p.h"
#include "host/standin/kdurablefile_p.h"
#include "host/klitewidgets.h"
#include "host/standin/klocalcloudservice.h"
#include "host/kpluginmanager.h"
#include "host/standin/kprofile.h"
#include "host/standin/kscriptedcloudservice.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "host/vorn.h"
#include "tests/common/savrixtestmain.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QStorageInfo>
#include <QSaveFile>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_DECLARE_METATYPE(QMargins)

namespace {
// Writes a file below dir, creating its folders; returns its path.
QString writeFile(const QString& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> lines(const QString& path)
{
    QList<QByteArray> all = readFile(path).split('\n');
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast(); // after the final newline
    return all;
}

// Stores a raw text under a key of backup.ini, the way a damaged file would hold it.
void storeRaw(const QString& key, const QString& text)
{
    QSettings settings(orbalis::profilePath(QStringLiteral("backup.ini")), QSettings::IniFormat);
    settings.setValue(key, text);
}

// A store's file as the disk holds it, read under a name Qt has never parsed (Qt answers a
// name it has read before from its own copy while the size and millisecond time agree).
QVariantMap storedOnDisk(const QString& path)
{
    static int reads = 0;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("read-%1.ini").arg(++reads));
    if (!QFile::copy(path, copy))
        return {{QStringLiteral("unreadable"), path}};
    QVariantMap values;
    const QSettings disk(copy, QSettings::IniFormat);
    const QStringList keys = disk.allKeys();
    for (const QString& key : keys)
        values.insert(key, disk.value(key));
    return values;
}

// Another writer's version of a file, given the time the file had: Qt cannot tell it from
// the version it parsed when the size is the same too.
void replaceBehindTheStore(const QString& path, const QByteArray& content, const QDateTime& time)
{
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    QVERIFY(file.commit());
    QFile stamped(path);
    QVERIFY(stamped.open(QIODevice::ReadWrite));
    QVERIFY(stamped.setFileTime(time, QFileDevice::FileModificationTime));
}

// A small ext4 file system of its own on a loop device, where root may mount one; gone
// again however the test ends. mkfsOptions: what makes it other than the default.
class LoopFileSystem
{
public:
    explicit LoopFileSystem(const QStringList& mkfsOptions = {})
    {
#ifdef Q_OS_LINUX
        const QString image = m_dir.filePath(QStringLiteral("image"));
        m_point = m_dir.filePath(QStringLiteral("mnt"));
        QFile file(image);
        m_mounted = m_dir.isValid() && QDir().mkpath(m_point) && file.open(QIODevice::WriteOnly)
            && file.resize(8 * 1024 * 1024)
            && QProcess::execute(QStringLiteral("mkfs.ext4"),
                                 QStringList{QStringLiteral("-q"), QStringLiteral("-F")} + mkfsOptions + QStringList{image}) == 0
            && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, m_point}) == 0;
#endif
    }
    ~LoopFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_point});
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_point; }
    // Takes every free block but one: room for a store's lock file, none for the store.
    bool fill()
    {
        QFile filler(m_point + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        // Ever smaller writes take up the last partial blocks too.
        for (const int size : {65536, 4096, 512, 1}) {
            const QByteArray block(size, 'f');
            while (filler.write(block) == block.size()) {
            }
        }
        const qint64 blockSize = QStorageInfo(m_point).blockSize();
        return blockSize > 0 && filler.size() > blockSize
            && filler.resize((filler.size() - 1) / blockSize * blockSize);
    }

private:
    QTemporaryDir m_dir;
    QString m_point;
    bool m_mounted = false;
};

// Collects cloud answers delivered by slot name, as the add-on's pages receive them.
class ReplySink : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        bool ok;
        QString taskId;
        KRpcResponse response;
    };
    QList<Reply> replies;

public Q_SLOTS:
    void onReply(bool ok, const QString& taskId, const KRpcResponse& reponse)
    {
        replies.append(Reply{ok, taskId, reponse});
    }
};

// Stands in for the browser while a test opens addresses.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    UrlSink() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl"); }
    ~UrlSink() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public Q_SLOTS:
    void openUrl(const QUrl& url) { opened.append(url); }
};

// The body of a shadowed widget, painted red so that the shadow and the body can be told apart.
class RedBody : public QWidget
{
public:
    KLiteBoxShadow* shadow = nullptr;
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(shadow ? shadow->caculateClientRect(rect()) : rect(), Qt::red);
    }
};

// Counts what reaches the progress-bar hook that subclasses of the host style override.
class CountingStyle : public KLiteStyle
{
public:
    mutable int progressContents = 0;
    void drawControl_ProgressBarContents(const QStyleOption* option, QPainter* painter,
                                         const QWidget* widget) const override
    {
        ++progressContents;
        KLiteStyle::drawControl_ProgressBarContents(option, painter, widget);
    }
};

QPixmap solid(const QColor& color, int size = 12)
{
    QPixmap pm(size, size);
    pm.fill(color);
    return pm;
}
}

class tst_Host : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void strictHostDeliveries_data();
    void strictHostDeliveries();
    void strictHostModeNames_data();
    void strictHostModeNames();
    void init();
    void cleanup();

    // Profile and stores
    void backupSettingsDefaultsAndPersist();
    void malformedBackupValuesFallBack_data();
    void malformedBackupValuesFallBack();
    void storesAreIniFilesOfTheCurrentProfile();
    void unusableProfileDoesNotPersistNorCrash();
    void storesStayWholeOnAFullDisk_data();
    void storesStayWholeOnAFullDisk();
    void unchangedValuesAreNotWrittenAgain();
    void writeHoldsOnDiskWhatItReports_data();
    void writeHoldsOnDiskWhatItReports();
    void quickWritersKeepEveryWrite_data();
    void quickWritersKeepEveryWrite();
    void writerWaitsForTheOneAtWork();
    void appendJsonLineWritesOneCompactLine();
    void dataRecoveryStartIsRecorded();

    // Application object and collector
    void applicationServicesAreLazyAndSwitchable();
    void deletedCloudServiceReadsAsNone();
    void usageEventsAreJsonLinesWithStringFields();
    void suiteFontRendersWithAnInstalledFont();

    // vorn
    void productValues();
    void languageSources_data();
    void languageSources();
    void filePathsBestFirst_data();
    void filePathsBestFirst();
    void launcherPath();

    // Replies
    void replyArrivesLaterBySlotName();
    void replyToDeletedReceiverIsDropped();

    // Local cloud
    void roamingModePersistsAndIsChecked();
    void unknownMethodFails();
    void groupInfoIsStablePerFolder();
    void uploadGoesThroughQueueUploadingOk();
    void uploadRunsInTheBackground();
    void queuePlacesFollowTakesAndCancels_data();
    void queuePlacesFollowTakesAndCancels();
    void cancelStopsAndLeavesNoPartialFile();
    void partOfAKilledUploadGoesAndTakesNoName();
    void uploadReachesTheDiskBeforeItIsStored_data();
    void uploadReachesTheDiskBeforeItIsStored();
    void filesOfOneNameDoNotReplaceEachOther();
    void cloudClientChecksAndDriveAddress();
    void signInStateAndPrompt();
    void openAddressUsesTheDesktop();
    void scriptedServiceRecordsAndAnswers();

    // Plug-ins
    void savrixPluginVersion();
    void unknownPluginIsNull();
    void repairPluginFetchVerifiesDigest();
    void repairPluginDigestMismatchRemovesCopy();
    void repairPluginWithoutPackageFails();
    void repairToolVerifiedAgainBeforeStart();

    // Looks
    void boundPathHonoursCornerMask_data();
    void boundPathHonoursCornerMask();
    void dpiScalingRounds_data();
    void dpiScalingRounds();
    void dpiFromEnvironment_data();
    void dpiFromEnvironment();
    void shadowMarginsAndSizes_data();
    void shadowMarginsAndSizes();
    void shadowIsPaintedUnderTheBody();
    void popupShadowIsPaintedOnce();
    void shadowBorderFollowsHost();
    void noShadowMarginWithoutTranslucency();
    void liteButtonShowsModeImages();
    void progressBarContentsReachTheHook();

private:
    std::unique_ptr<SavrixTestProfile> profile;
};

void tst_Host::init()
{
    profile.reset(new SavrixTestProfile);
    QVERIFY(profile->isValid());
}

void tst_Host::cleanup()
{
    orbalis::standin::setDpiOverride(0);
    orbalis::standin::setCompactLaunchExePath(QString());
    for (const char* name : {"RAVOVU_DPI_SCALE", "RAVOVU_LANG", "RAVOVU_LAUNCHER"})
        qunsetenv(name);
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    orbalis::standin::setDcInfoEnabled(orbalis::standin::coreApp(), true);
    orbalis::standin::setPluginMgrEnabled(orbalis::standin::coreApp(), true);
    profile.reset();
}

// ---- Profile and stores ---------------------------------------------------------------

void tst_Host::backupSettingsDefaultsAndPersist()
{
    QCOMPARE(SavrixHelper::enableBackup(), true);
    QCOMPARE(SavrixHelper::getBackupMode(), int(SavrixHelper::Smart));
    QCOMPARE(SavrixHelper::timeBackupInterval(), 10);
    QCOMPARE(SavrixHelper::backupPath(), profile->path() + QStringLiteral("/backup"));
    QCOMPARE(SavrixHelper::defaultBackupPath(), SavrixHelper::backupPath());

    SavrixHelper::setEnableBackup(false);
    SavrixHelper::setBackupMode(SavrixHelper::Increment);
    SavrixHelper::setTimeBackupInterval(90);
    SavrixHelper::setBackupPath(QStringLiteral("/data/Backups"));
    QSettings file(profile->filePath(QStringLiteral("backup.ini")), QSettings::IniFormat);
    QVERIFY(!file.allKeys().isEmpty());
    QCOMPARE(SavrixHelper::enableBackup(), false);
    QCOMPARE(SavrixHelper::getBackupMode(), int(SavrixHelper::Increment));
    QCOMPARE(SavrixHelper::timeBackupInterval(), 90);
    QCOMPARE(SavrixHelper::backupPath(), QStringLiteral("/data/Backups"));

    // An empty folder means the default again.
    SavrixHelper::setBackupPath(QString());
    QCOMPARE(SavrixHelper::backupPath(), SavrixHelper::defaultBackupPath());
}

void tst_Host::malformedBackupValuesFallBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("enabled");
    QTest::addRow("mode 0") << "Backup/Mode" << "0" << 1 << 10 << true;
    QTest::addRow("mode 4") << "Backup/Mode" << "4" << 1 << 10 << true;
    QTest::addRow("mode text") << "Backup/Mode" << "timed" << 1 << 10 << true;
    QTest::addRow("mode 2 kept") << "Backup/Mode" << " 2 " << 2 << 10 << true;
    QTest::addRow("interval 0") << "Backup/Interval" << "0" << 1 << 10 << true;
    QTest::addRow("interval negative") << "Backup/Interval" << "-30" << 1 << 10 << true;
    QTest::addRow("interval text") << "Backup/Interval" << "soon" << 1 << 10 << true;
    QTest::addRow("interval huge") << "Backup/Interval" << "99999999" << 1 << 10 << true;
    QTest::addRow("interval 45 kept") << "Backup/Interval" << "45" << 1 << 45 << true;
    QTest::addRow("switch text") << "Backup/Enabled" << "maybe" << 1 << 10 << true;
    QTest::addRow("switch 0 kept") << "Backup/Enabled" << "0" << 1 << 10 << false;
}

void tst_Host::malformedBackupValuesFallBack()
{
    QFETCH(QString, key);
    QFETCH(QString, raw);
    storeRaw(key, raw);
    QTEST(SavrixHelper::getBackupMode(), "mode");
    QTEST(SavrixHelper::timeBackupInterval(), "interval");
    QTEST(SavrixHelper::enableBackup(), "enabled");
}

void tst_Host::storesAreIniFilesOfTheCurrentProfile()
{
    KCommonSettings().setValue(QStringLiteral("Backup/MoveBackupFlag"), QStringLiteral("-1"));
    KPluginsSettings().setValue(QStringLiteral("savrix/savecycle"), 90);
    KOvixCloudSettings().setValue(QStringLiteral("libpath"), QStringLiteral("/opt/cloud"));
    KHKSoftwareSettings(nullptr, QStringLiteral("Patchory")).setValue(QStringLiteral("kpath"), QStringLiteral("C:\\tools"));
    // A key with separators stays inside the registry folder.
    KHKSoftwareSettings(nullptr, QStringLiteral("..\\Software\\Ovix")).setValue(QStringLiteral("x"), 1);

    QCOMPARE(KCommonSettings().value(QStringLiteral("Backup/MoveBackupFlag")).toString(), QStringLiteral("-1"));
    QCOMPARE(KPluginsSettings().value(QStringLiteral("savrix/savecycle")).toInt(), 90);
    QCOMPARE(KOvixCloudSettings().value(QStringLiteral("libpath")).toString(), QStringLiteral("/opt/cloud"));
    QCOMPARE(KHKSoftwareSettings(nullptr, QStringLiteral("Patchory")).value(QStringLiteral("kpath")).toString(),
             QStringLiteral("C:\\tools"));
    for (const char* name : {"common.ini", "plugins.ini", "cloud.ini", "registry/Patchory.ini",
                             "registry/Software/Ovix.ini"})
        QVERIFY2(QFileInfo(profile->filePath(QLatin1String(name))).isFile(), name);

    // A store made after the profile changed reads the new profile only.
    SavrixTestProfile other;
    QVERIFY(!KCommonSettings().contains(QStringLiteral("Backup/MoveBackupFlag")));
    QCOMPARE(KCommonSettings().fileName(), other.filePath(QStringLiteral("common.ini")));
}

void tst_Host::unusableProfileDoesNotPersistNorCrash()
{
    // A profile below a plain file can never be created.
    const QString blocker = writeFile(profile->path(), QStringLiteral("blocker"), "x");
    orbalis::setProfileDir(blocker + QStringLiteral("/profile"));

    SavrixHelper::setBackupMode(SavrixHelper::Timed);
    QCOMPARE(SavrixHelper::getBackupMode(), int(SavrixHelper::Smart));
    KCommonSettings settings;
    settings.setValue(QStringLiteral("Language"), QStringLiteral("de_DE"));
    settings.sync();
    QVERIFY(settings.status() != QSettings::NoError);
    QVERIFY(!orbalis::appendJsonLine(QStringLiteral("usage.jsonl"), "{}"));

    KDcInfoC collector;
    QCOMPARE(collector.postGeneralEvent(QStringLiteral("e"), {}, 0, 0, DcProbabilityAlways, true), 0);
    QCOMPARE(orbalis::standin::events(&collector).size(), 1);
    KLocalCloudService cloud;
    cloud.signIn(QStringLiteral("ann"));
    UserInfo info;
    cloud.getUserInfo(info);
    QVERIFY(!info.isLogin);
}

void tst_Host::storesStayWholeOnAFullDisk_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("common: the move flag goes") << "common";
    QTest::newRow("backup settings: a new folder") << "backup";
    QTest::newRow("cloud account: signing in") << "account";
}

// On a full disk a store's write used to leave an empty file and report success: the
// list of old backup folders or the sign-in went with it. The earlier file must stay
// whole and the failure show.
void tst_Host::storesStayWholeOnAFullDisk()
{
    QFETCH(QString, store);
    LoopFileSystem disk;
    if (!disk.isMounted())
        QSKIP("needs root and mkfs.ext4 to mount a small file system of its own");
    orbalis::setProfileDir(disk.path() + QStringLiteral("/profile"));
    const QString folders = QStringLiteral("/old/one,/old/two");
    {
        KCommonSettings common;
        common.setValue(QStringLiteral("Backup/AutoRecoverFilePathHis"), folders.split(QLatin1Char(',')));
        common.setValue(QStringLiteral("Backup/MoveBackupFlag"), QStringLiteral("-1"));
    }
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    KLocalCloudService cloud;
    QVERIFY(cloud.signIn(QStringLiteral("ann")));
    const QString file = store == QLatin1String("common") ? orbalis::profilePath(QStringLiteral("common.ini"))
        : store == QLatin1String("backup") ? orbalis::profilePath(QStringLiteral("backup.ini"))
                                           : orbalis::profilePath(QStringLiteral("cloud/account.ini"));
    const QByteArray before = readFile(file);
    QVERIFY(!before.isEmpty());
    QVERIFY(disk.fill());

    if (store == QLatin1String("common")) {
        KCommonSettings common;
        common.beginGroup(QStringLiteral("Backup"));
        common.remove(QStringLiteral("MoveBackupFlag"));
        common.sync();
        QCOMPARE(common.status(), QSettings::AccessError);
    } else if (store == QLatin1String("backup")) {
        // Longer than any room a nearly full disk may still have.
        SavrixHelper::setBackupPath(QStringLiteral("/elsewhere/") + QString(20000, QLatin1Char('p')));
    } else {
        QVERIFY(!cloud.signIn(QStringLiteral("bob")));
        UserInfo info;
        cloud.getUserInfo(info);
        QVERIFY(info.isLogin);
    }
    QCOMPARE(readFile(file), before);
    QVERIFY(QDir(QFileInfo(file).absolutePath()).entryList({QStringLiteral("*~")}, QDir::Files | QDir::Hidden).isEmpty());
    orbalis::setProfileDir(profile->path());
}

// A plain start rewrote unchanged values every time: each write is a chance to lose the
// file on a full disk, so an unchanged value leaves the file as it is.
void tst_Host::unchangedValuesAreNotWrittenAgain()
{
    orbalis::standin::setIndependentMode(true);
    SavrixHelper::setBackupMode(SavrixHelper::Timed);
    const QString common = orbalis::profilePath(QStringLiteral("common.ini"));
    const QString backup = orbalis::profilePath(QStringLiteral("backup.ini"));
    const QFileInfo commonBefore(common);
    const QFileInfo backupBefore(backup);
    QVERIFY(commonBefore.exists() && backupBefore.exists());
    // Within one second's timestamp granularity the inode tells a rewrite apart.
#ifdef Q_OS_WIN
    QSKIP("tells a rewrite by its inode");
#else
    const auto inode = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : -1;
    };
    const qint64 commonInode = inode(common);
    const qint64 backupInode = inode(backup);
    orbalis::standin::setIndependentMode(true);
    SavrixHelper::setBackupMode(SavrixHelper::Timed);
    {
        KCommonSettings settings;
        settings.remove(QStringLiteral("Backup/NoSuchKey"));
    }
    QCOMPARE(inode(common), commonInode);
    QCOMPARE(inode(backup), backupInode);
    orbalis::standin::setIndependentMode(false);
    QVERIFY(inode(common) != commonInode);
    QCOMPARE(vorn::product::isIndependentMode(true), false);
#endif
}

void tst_Host::writeHoldsOnDiskWhatItReports_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("meanwhile"); // another writer's version after the store read; empty: none
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("removed");      // null: no removal
    QTest::addColumn<QVariantMap>("set");
    QTest::addColumn<QVariantMap>("stored");

    QTest::addRow("a value the store shows, changed meanwhile")
        << QByteArray("[G]\nk=mine\n") << QByteArray("[G]\nk=his!\n") << "G" << QString()
        << QVariantMap{{"k", "mine"}} << QVariantMap{{"G/k", "mine"}};
    QTest::addRow("another writer's value of one size and time")
        << QByteArray("[G]\na=1111\nb=2222\n") << QByteArray("[G]\na=1111\nb=3333\n") << "" << QString()
        << QVariantMap{{"G/a", "5555"}} << QVariantMap{{"G/a", "5555"}, {"G/b", "3333"}};
    QTest::addRow("a group removed while another writer added to it")
        << QByteArray("[G]\na=1\n[H]\nx=1\n") << QByteArray("[G]\na=1\nb=2\n[H]\nx=1\n") << "" << "G"
        << QVariantMap() << QVariantMap{{"H/x", "1"}};
    QTest::addRow("a group removed that only another writer filled")
        << QByteArray("[H]\nx=1\n") << QByteArray("[G]\nb=2\n[H]\nx=1\n") << "" << "G"
        << QVariantMap() << QVariantMap{{"H/x", "1"}};
    QTest::addRow("the current group emptied by an empty key")
        << QByteArray("[G]\na=1\nb=2\n[H]\nx=1\n") << QByteArray() << "G" << ""
        << QVariantMap() << QVariantMap{{"H/x", "1"}};
    QTest::addRow("a group removed and a key of it set again")
        << QByteArray("[G]\na=1\nb=2\n") << QByteArray() << "" << "G"
        << QVariantMap{{"G/c", "3"}} << QVariantMap{{"G/c", "3"}};
}

// A write said done must be on disk: whatever Qt's copy of the file shows, and whatever
// another writer put there between the store's read and its write.
void tst_Host::writeHoldsOnDiskWhatItReports()
{
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, meanwhile);
    QFETCH(QString, group);
    QFETCH(QString, removed);
    QFETCH(QVariantMap, set);
    const QString path = orbalis::profilePath(QStringLiteral("common.ini"));
    const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-3600);
    replaceBehindTheStore(path, initial, time);

    KCommonSettings store;
    QCOMPARE(store.allKeys().isEmpty(), initial.isEmpty());
    if (!meanwhile.isEmpty())
        replaceBehindTheStore(path, meanwhile, time);
    if (!group.isEmpty())
        store.beginGroup(group);
    if (!removed.isNull())
        store.remove(removed);
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        store.setValue(it.key(), it.value());
    store.sync();
    QCOMPARE(store.status(), QSettings::NoError);
    QTEST(storedOnDisk(path), "stored");
}

void tst_Host::quickWritersKeepEveryWrite_data()
{
    QTest::addColumn<int>("writers");
    QTest::addColumn<bool>("processes"); // else threads of this process
    QTest::addColumn<bool>("coarseTimes");
    QTest::addRow("one writer") << 1 << false << false;
    QTest::addRow("four threads") << 4 << false << false;
    QTest::addRow("four processes") << 4 << true << false;
    QTest::addRow("one writer, times of whole seconds") << 1 << false << true;
    QTest::addRow("four threads, times of whole seconds") << 4 << false << true;
    QTest::addRow("four processes, times of whole seconds") << 4 << true << true;
}

// Writes of one size in quick turns, each through a store of its own: every one said done,
// and the disk ends with each writer's last value.
void tst_Host::quickWritersKeepEveryWrite()
{
    QFETCH(int, writers);
    QFETCH(bool, processes);
    QFETCH(bool, coarseTimes);
    // 128-byte inodes keep times in whole seconds: every write of a run shares one.
    std::unique_ptr<LoopFileSystem> disk;
    if (coarseTimes) {
        disk = std::make_unique<LoopFileSystem>(QStringList{QStringLiteral("-I"), QStringLiteral("128")});
        if (!disk->isMounted())
            QSKIP("needs root and mkfs.ext4 to mount a file system with times of whole seconds");
        orbalis::setProfileDir(disk->path() + QStringLiteral("/profile"));
    }
    const auto back = qScopeGuard([this] { orbalis::setProfileDir(profile->path()); });
    constexpr int kWrites = 60;
    const auto key = [](int writer) { return QStringLiteral("W%1/value").arg(writer); };
    int failed = 0;
    if (processes) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RAVOVU_HOME"), orbalis::profileDir());
        std::vector<std::unique_ptr<QProcess>> children;
        for (int writer = 0; writer < writers; ++writer) {
            children.push_back(std::make_unique<QProcess>());
            children.back()->setProcessEnvironment(env);
            children.back()->start(QCoreApplication::applicationDirPath() + QStringLiteral("/storewriter"),
                                   {key(writer), QString::number(kWrites)});
        }
        for (const auto& child : children) {
            QVERIFY(child->waitForFinished(120000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            failed += child->exitCode();
        }
    } else {
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int writer = 0; writer < writers; ++writer) {
            threads.emplace_back([&, writer] {
                for (int i = 0; i < kWrites; ++i) {
                    KCommonSettings store;
                    store.setValue(key(writer), QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
                    store.sync();
                    if (store.status() != QSettings::NoError)
                        ++failures;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        failed = failures;
    }
    QCOMPARE(failed, 0);
    QVariantMap last;
    for (int writer = 0; writer < writers; ++writer)
        last.insert(key(writer), QStringLiteral("%1").arg(kWrites - 1, 4, 10, QLatin1Char('0')));
    const QString path = orbalis::profilePath(QStringLiteral("common.ini"));
    QCOMPARE(storedOnDisk(path), last);
    QVERIFY(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*~")}, QDir::Files | QDir::Hidden).isEmpty());
}

// Another process in the middle of its write holds the folder's lock, as every writer of the
// profile's stores does from its read to its rename: a store's write must wait for it, or
// the other's rename takes the change away.
void tst_Host::writerWaitsForTheOneAtWork()
{
#ifndef Q_OS_LINUX
    QSKIP("sees a waiting lock in /proc/locks");
#else
    const QString path = orbalis::profilePath(QStringLiteral("common.ini"));
    KCommonSettings().setValue(QStringLiteral("G/a"), QStringLiteral("1"));
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    auto unlock = qScopeGuard([fd] { ::close(fd); });
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    struct stat st;
    QCOMPARE(::fstat(fd, &st), 0);
    // A lock that waits shows as "-> FLOCK ..." with the folder's inode.
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
    const auto waiting = [&inode] {
        const QList<QByteArray> locks = readFile(QStringLiteral("/proc/locks")).split('\n');
        return std::any_of(locks.cbegin(), locks.cend(), [&](const QByteArray& line) {
            return line.contains("-> FLOCK") && line.contains(inode);
        });
    };

    std::atomic<bool> done{false};
    QSettings::Status status = QSettings::AccessError;
    std::thread writer([&] {
        KCommonSettings store;
        store.setValue(QStringLiteral("G/c"), QStringLiteral("3"));
        store.sync();
        status = store.status();
        done = true;
    });
    auto join = qScopeGuard([&writer] { writer.join(); });
    QTRY_VERIFY(done || waiting());
    // The other writer's version, made from what it read before the store's write began.
    QSaveFile other(path);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("[G]\na=1\nb=2\n");
    QVERIFY(other.commit());
    unlock.dismiss();
    ::close(fd);
    join.dismiss();
    writer.join();
    QCOMPARE(status, QSettings::NoError);
    QCOMPARE(storedOnDisk(path), (QVariantMap{{"G/a", "1"}, {"G/b", "2"}, {"G/c", "3"}}));
#endif
}

void tst_Host::appendJsonLineWritesOneCompactLine()
{
    QVERIFY(orbalis::appendJsonLine(QStringLiteral("log/a.jsonl"), "{\n  \"k\" : \"v\\nw\"\n}"));
    QVERIFY(orbalis::appendJsonLine(QStringLiteral("log/a.jsonl"), "[1, 2]"));
    QVERIFY(orbalis::appendJsonLine(QStringLiteral("log/a.jsonl"), "\"text\""));
    QVERIFY(!orbalis::appendJsonLine(QStringLiteral("log/a.jsonl"), "{\"broken\""));
    QVERIFY(!orbalis::appendJsonLine(QStringLiteral("log/a.jsonl"), "1], [2"));
    QCOMPARE(readFile(profile->filePath(QStringLiteral("log/a.jsonl"))),
             QByteArray("{\"k\":\"v\\nw\"}\n[1,2]\n\"text\"\n"));
}

void tst_Host::dataRecoveryStartIsRecorded()
{
    KDataRecoverMgr mgr;
    QVERIFY(mgr.run(QStringLiteral("public_backupcenter"), QStringLiteral("NoLogin")));
    const QByteArray line = readFile(profile->filePath(QStringLiteral("launch.jsonl"))).trimmed();
    QCOMPARE(QJsonDocument::fromJson(line).array(),
             QJsonArray({"datarecovery", "public_backupcenter", "NoLogin"}));
}

// ---- Application object and collector -------------------------------------------------

void tst_Host::applicationServicesAreLazyAndSwitchable()
{
    KCoreApplication* app = orbalis::standin::coreApp();
    QVERIFY(app);
    QCOMPARE(app, qApp);
    KDcInfoC* collector = KCoreApplication::getDcInfo();
    KPluginManager* plugins = KCoreApplication::getPluginMgr();
    QVERIFY(collector && plugins);
    QCOMPARE(KCoreApplication::getDcInfo(), collector);
    QCOMPARE(KCoreApplication::getPluginMgr(), plugins);
    QVERIFY(plugins->loaded());

    orbalis::standin::setDcInfoEnabled(app, false);
    orbalis::standin::setPluginMgrEnabled(app, false);
    QVERIFY(!KCoreApplication::getDcInfo());
    QVERIFY(!KCoreApplication::getPluginMgr());
    orbalis::standin::setDcInfoEnabled(app, true);
    orbalis::standin::setPluginMgrEnabled(app, true);
    QCOMPARE(KCoreApplication::getDcInfo(), collector);
    QCOMPARE(KCoreApplication::getPluginMgr(), plugins);

    QVERIFY(!app->cloudService());
    KScriptedCloudService cloud;
    orbalis::standin::setCloudService(app, &cloud);
    QCOMPARE(app->cloudService(), &cloud);
    QVERIFY(QMetaType::type("KRpcResponse") != QMetaType::UnknownType);
}

void tst_Host::deletedCloudServiceReadsAsNone()
{
    auto* cloud = new KScriptedCloudService;
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), cloud);
    delete cloud;
    QVERIFY(!orbalis::standin::coreApp()->cloudService());
}

void tst_Host::usageEventsAreJsonLinesWithStringFields()
{
    KDcInfoC collector;
    const QHash<QString, QString> first{{"page", "home"}, {"from", ""}, {"plugin_version", "1.0.0"}};
    const QHash<QString, QString> second{{"name", "say \"hi\"\nthere"}, {"text", QStringLiteral("备份")}};
    QCOMPARE(collector.postGeneralEvent("vas_backupcenter_start", first, 0, 0, DcProbabilityAlways, true), 0);
    QCOMPARE(collector.postGeneralEvent("vas_backupcenter_button", second, 0, 0, DcProbabilityAlways, true), 0);

    const QList<QByteArray> written = lines(profile->filePath(QStringLiteral("usage.jsonl")));
    QCOMPARE(written.size(), 2);
    const QList<QHash<QString, QString>> expected{first, second};
    for (int i = 0; i < written.size(); ++i) {
        QJsonParseError error{};
        const QJsonObject event = QJsonDocument::fromJson(written.at(i), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(event.value("name").toString(), orbalis::standin::events(&collector).at(i).name);
        const QJsonObject fields = event.value("fields").toObject();
        QCOMPARE(fields.size(), expected.at(i).size());
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
            QCOMPARE(it.value().toString(), expected.at(i).value(it.key()));
        }
    }
    QCOMPARE(orbalis::standin::events(&collector).at(1).fields, second);
    orbalis::standin::clearEvents(&collector);
    QVERIFY(orbalis::standin::events(&collector).isEmpty());
}

void tst_Host::suiteFontRendersWithAnInstalledFont()
{
    const QStringList substitutes = QFont::substitutes(QStringLiteral("Microsoft YaHei"));
    const QStringList installed = QFontDatabase().families();
    bool any = false;
    for (const QString& family : substitutes)
        any = any || installed.contains(family, Qt::CaseInsensitive);
    if (!any)
        QSKIP("none of the substitute fonts is installed here");
    const QString shown = QFontInfo(QFont(QStringLiteral("Microsoft YaHei"))).family();
    QVERIFY2(substitutes.contains(shown, Qt::CaseInsensitive), qPrintable(shown));
}

// ---- vorn -----------------------------------------------------------------------------

void tst_Host::productValues()
{
    QCOMPARE(vorn::product::versionID(), 0);
    QCOMPARE(vorn::product::isSupported(QStringLiteral("OvixPlusVersion")), false);
    QCOMPARE(vorn::product::isIndependentMode(true), true);
    QCOMPARE(vorn::product::isIndependentMode(false), false);
    {
        KCommonSettings settings;
        settings.setValue(QStringLiteral("Product/VersionID"), 3);
        settings.setValue(QStringLiteral("Product/OvixPlusVersion"), true);
        settings.setValue(QStringLiteral("Product/IndependentMode"), QStringLiteral("sometimes"));
    }
    QCOMPARE(vorn::product::versionID(), 3);
    QCOMPARE(vorn::product::isSupported(QStringLiteral("OvixPlusVersion")), true);
    QCOMPARE(vorn::product::isSupported(QStringLiteral("Other")), false);
    QCOMPARE(vorn::product::isIndependentMode(true), true);
    QCOMPARE(vorn::product::isIndependentMode(false), false);
}

void tst_Host::languageSources_data()
{
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("useUser");
    QTest::addColumn<QStringList>("expected"); // formats 0, 1, 2
    QTest::addRow("environment") << "zh_CN.UTF-8" << "de_DE" << true << QStringList{"zh", "zh_CN", "zh-CN"};
    QTest::addRow("stored with dash") << "" << "zh-tw" << true << QStringList{"zh", "zh_TW", "zh-TW"};
    QTest::addRow("language only") << "" << "ja" << true << QStringList{"ja", "ja", "ja"};
    QTest::addRow("C locale") << "C" << "" << true << QStringList{"en", "en_US", "en-US"};
}

void tst_Host::languageSources()
{
    QFETCH(QString, env);
    QFETCH(QString, stored);
    QFETCH(bool, useUser);
    QFETCH(QStringList, expected);
    if (!env.isEmpty())
        qputenv("RAVOVU_LANG", env.toUtf8());
    if (!stored.isEmpty())
        KCommonSettings().setValue(QStringLiteral("Language"), stored);
    using namespace vorn::i18n;
    QCOMPARE(language(LangFormatShort, useUser), expected.at(0));
    QCOMPARE(language(LangFormatUnderscore, useUser), expected.at(1));
    QCOMPARE(language(LangFormatDash, useUser), expected.at(2));
    if (env.isEmpty() && !stored.isEmpty()) {
        // Without the user's setting the system locale decides.
        QString system = QLocale::system().name();
        if (system == QLatin1String("C"))
            system = QStringLiteral("en_US");
        QCOMPARE(language(LangFormatUnderscore, false), system);
    }
}

void tst_Host::filePathsBestFirst_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("both") << QStringList{"zh_CN", "default"} << "zh_CN" << QStringList{"zh_CN", "default"};
    QTest::addRow("default only") << QStringList{"default"} << "zh_CN" << QStringList{"default"};
    QTest::addRow("language only") << QStringList{"zh_CN"} << "zh_CN" << QStringList{"zh_CN"};
    QTest::addRow("none") << QStringList{} << "zh_CN" << QStringList{};
    QTest::addRow("other language") << QStringList{"de_DE", "default"} << "zh_CN" << QStringList{"default"};
    QTest::addRow("empty language") << QStringList{"default"} << "" << QStringList{"default"};
    QTest::addRow("default asked") << QStringList{"default"} << "default" << QStringList{"default"};
}

void tst_Host::filePathsBestFirst()
{
    QFETCH(QStringList, present);
    QFETCH(QString, lang);
    QFETCH(QStringList, expected);
    const QString mui = profile->filePath(QStringLiteral("mui"));
    for (const QString& folder : present)
        QVERIFY(!writeFile(mui, folder + QStringLiteral("/savrix.qm"), "qm").isEmpty());
    // A folder of the file's name is no candidate.
    QDir().mkpath(mui + QStringLiteral("/") + lang + QStringLiteral("/other.qm"));
    QStringList paths;
    for (const QString& folder : expected)
        paths.append(mui + QLatin1Char('/') + folder + QStringLiteral("/savrix.qm"));
    QCOMPARE(vorn::i18n::getFilePaths(mui, QStringLiteral("savrix.qm"), lang), paths);
    QVERIFY(vorn::i18n::getFilePaths(mui, QStringLiteral("other.qm"), lang).isEmpty());
}

void tst_Host::launcherPath()
{
    QCOMPARE(vorn::dirs::compactLaunchExePath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/ravovu"));
    qputenv("RAVOVU_LAUNCHER", "/opt/suite/ravovu");
    QCOMPARE(vorn::dirs::compactLaunchExePath(), QStringLiteral("/opt/suite/ravovu"));
    orbalis::standin::setCompactLaunchExePath(QStringLiteral("/tmp/fake-launcher"));
    QCOMPARE(vorn::dirs::compactLaunchExePath(), QStringLiteral("/tmp/fake-launcher"));
    orbalis::standin::setCompactLaunchExePath(QString());
    QCOMPARE(vorn::dirs::compactLaunchExePath(), QStringLiteral("/opt/suite/ravovu"));
}

// ---- Replies --------------------------------------------------------------------------

// Three requests answered "a", "b", "c" in turn, delivered as each strict mode says.
void tst_Host::strictHostDeliveries_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("inside");   // the first answer is there before the call returns
    QTest::addColumn<QString>("order"); // the answers, as they arrive
    QTest::addColumn<QString>("ids");   // "same", "other" or "empty"
    QTest::addColumn<bool>("held");     // the test holds the answers, then releases them all
    QTest::addRow("later") << "later" << false << "abc" << "same" << false;
    QTest::addRow("inside") << "inside" << true << "abc" << "same" << false;
    QTest::addRow("foreign ids") << "foreign-ids" << false << "abc" << "other" << false;
    QTest::addRow("empty ids") << "empty-ids" << false << "abc" << "empty" << false;
    QTest::addRow("out of order") << "out-of-order" << false << "bac" << "same" << false;
    QTest::addRow("twice") << "twice" << false << "aabbcc" << "same" << false;
    QTest::addRow("late") << "late:1" << false << "abc" << "same" << false;
    QTest::addRow("every second lost") << "drop:2" << false << "ac" << "same" << false;
    // What a test holds and sends is never lost: it chose what arrives.
    QTest::addRow("every second lost, held and released") << "drop:2" << false << "abc" << "same" << true;
    QTest::addRow("twice, held and released") << "twice" << false << "aabbcc" << "same" << true;
}

void tst_Host::strictHostDeliveries()
{
    QFETCH(QString, mode);
    QFETCH(bool, inside);
    QFETCH(QString, order);
    QFETCH(QString, ids);
    QFETCH(bool, held);
    KScriptedCloudService cloud;
    QVERIFY(cloud.replyPolicy()->setMode(mode));
    cloud.setHoldReplies(held);
    cloud.setResponses(QStringLiteral("getRoamingMode"),
                       {{true, {{"roamingmode", "a"}}}, {true, {{"roamingmode", "b"}}},
                        {true, {{"roamingmode", "c"}}}});
    ReplySink sink;
    QStringList returned;
    returned << cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QStringLiteral("onReply"));
    QCOMPARE(sink.replies.size(), inside ? 1 : 0);
    returned << cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QStringLiteral("onReply"));
    returned << cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QStringLiteral("onReply"));
    if (held) {
        QCoreApplication::processEvents();
        QVERIFY(sink.replies.isEmpty());
        cloud.releaseAllReplies();
    }
    QTRY_COMPARE(sink.replies.size(), order.size());
    QVERIFY(cloud.replyPolicy()->undelivered() == 0);
    QString arrived;
    for (const ReplySink::Reply& reply : qAsConst(sink.replies)) {
        const QString value = reply.response.value("roamingmode");
        arrived += value;
        const QString sent = returned.at(value.at(0).unicode() - 'a');
        if (ids == QLatin1String("same"))
            QCOMPARE(reply.taskId, sent);
        else if (ids == QLatin1String("other"))
            QVERIFY(!reply.taskId.isEmpty() && !sent.isEmpty() && reply.taskId != sent);
        else
            QVERIFY(reply.taskId.isEmpty() && sent.isEmpty());
    }
    QCOMPARE(arrived, order);
}

void tst_Host::strictHostModeNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    const QStringList examples = KReplyPolicy::modeExamples();
    for (const QString& example : examples)
        QTest::addRow("%s", qPrintable(example)) << example << true;
    QTest::addRow("late without seconds") << "late" << false;
    QTest::addRow("late zero") << "late:0" << false;
    QTest::addRow("drop every answer") << "drop:1" << false;
    QTest::addRow("inside with a number") << "inside:2" << false;
    QTest::addRow("unknown") << "sometimes" << false;
}

// Each example names its own mode again; anything else leaves the mode as it was.
void tst_Host::strictHostModeNames()
{
    QFETCH(QString, text);
    QFETCH(bool, known);
    KReplyPolicy policy;
    QVERIFY(policy.setMode(QStringLiteral("twice")));
    QCOMPARE(policy.setMode(text), known);
    QCOMPARE(policy.modeText(), known ? text : QStringLiteral("twice"));
}

void tst_Host::replyArrivesLaterBySlotName()
{
    KScriptedCloudService cloud;
    cloud.setResponse(QStringLiteral("getRoamingMode"), true, {{"roamingmode", "auto"}});
    ReplySink sink;
    const QString task = cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QStringLiteral("onReply"));
    QVERIFY(sink.replies.isEmpty()); // never inside the request
    QTRY_COMPARE(sink.replies.size(), 1);
    QCOMPARE(sink.replies.at(0).ok, true);
    QCOMPARE(sink.replies.at(0).taskId, task);
    QCOMPARE(sink.replies.at(0).response.value("roamingmode"), QStringLiteral("auto"));
    QCOMPARE(sink.replies.at(0).response.value("missing"), QString());

    // A SLOT()-style name reaches the same slot; no receiver or no slot means no answer.
    cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QStringLiteral("1onReply(bool,QString,KRpcResponse)"));
    cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QString());
    cloud.callAsync(QStringLiteral("getRoamingMode"), {}, nullptr, QStringLiteral("onReply"));
    QTRY_COMPARE(sink.replies.size(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(sink.replies.size(), 2);
}

void tst_Host::replyToDeletedReceiverIsDropped()
{
    KLocalCloudService cloud;
    auto* sink = new ReplySink;
    QPointer<ReplySink> guard(sink);
    cloud.callAsync(QStringLiteral("getRoamingMode"), {}, sink, QStringLiteral("onReply"));
    delete sink;
    ReplySink later;
    cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &later, QStringLiteral("onReply"));
    QTRY_COMPARE(later.replies.size(), 1); // the event loop ran past the dropped answer
    QVERIFY(!guard);
}

// ---- Local cloud ----------------------------------------------------------------------

void tst_Host::roamingModePersistsAndIsChecked()
{
    ReplySink sink;
    {
        KLocalCloudService cloud;
        QCOMPARE(cloud.roamingMode(), QStringLiteral("manual"));
        cloud.callAsync(QStringLiteral("changeRoamingMode"), {"auto"}, &sink, QStringLiteral("onReply"));
        cloud.callAsync(QStringLiteral("changeRoamingMode"), {"sideways"}, &sink, QStringLiteral("onReply"));
        QTRY_COMPARE(sink.replies.size(), 2);
        QVERIFY(sink.replies.at(0).ok);
        QVERIFY(!sink.replies.at(1).ok);
    }
    KLocalCloudService again;
    sink.replies.clear();
    again.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QStringLiteral("onReply"));
    QTRY_COMPARE(sink.replies.size(), 1);
    QVERIFY(sink.replies.at(0).ok);
    QCOMPARE(sink.replies.at(0).response.value("roamingmode"), QStringLiteral("auto"));
}

void tst_Host::unknownMethodFails()
{
    KLocalCloudService cloud;
    ReplySink sink;
    cloud.callAsync(QStringLiteral("formatDrive"), {"all"}, &sink, QStringLiteral("onReply"));
    QTRY_COMPARE(sink.replies.size(), 1);
    QVERIFY(!sink.replies.at(0).ok);
    QVERIFY(sink.replies.at(0).response.values().isEmpty());
    QCOMPARE(cloud.requests(), QStringList{"formatDrive"});
}

void tst_Host::groupInfoIsStablePerFolder()
{
    ReplySink sink;
    KLocalCloudService cloud;
    for (const char* folder : {"Backup Center", "Backup Center", "Other", "../.."})
        cloud.callAsync(QStringLiteral("getPrivateGroupInfoFromDrivePath"), {folder}, &sink,
                        QStringLiteral("onReply"));
    KLocalCloudService second;
    second.callAsync(QStringLiteral("getPrivateGroupInfoFromDrivePath"), {"Backup Center"}, &sink,
                     QStringLiteral("onReply"));
    QTRY_COMPARE(sink.replies.size(), 5);
    const KRpcResponse first = sink.replies.at(0).response;
    QVERIFY(sink.replies.at(0).ok);
    QVERIFY(!first.value("groupid").isEmpty());
    QVERIFY(!first.value("fileid").isEmpty());
    QVERIFY(first.value("groupid") != first.value("fileid"));
    QCOMPARE(sink.replies.at(1).response.values(), first.values());
    QCOMPARE(sink.replies.at(4).response.values(), first.values());
    QVERIFY(sink.replies.at(2).response.value("groupid") != first.value("groupid"));
    QVERIFY(!sink.replies.at(3).ok); // no folder name left once ".." is dropped
    QVERIFY(QFileInfo(cloud.driveDir() + QStringLiteral("/Backup Center")).isDir());
}

void tst_Host::uploadGoesThroughQueueUploadingOk()
{
    const QByteArray content = QByteArray("0123456789").repeated(2) + "abcde"; // 25 bytes
    const QString first = writeFile(profile->path(), QStringLiteral("docs/report.docx"), content);
    const QString second = writeFile(profile->path(), QStringLiteral("docs/sheet.xlsx"), "grid");
    const QString missing = profile->filePath(QStringLiteral("docs/gone.pptx"));
    const QString failing = writeFile(profile->path(), QStringLiteral("docs/bad.pdf"), "pdf");
    const QString all = QStringList{first, second, missing, failing}.join(QLatin1Char('|'));

    KLocalCloudService cloud;
    cloud.setManualUploads(true);
    cloud.setUploadChunkSize(10);
    cloud.setFailingUploads({failing});
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"),
                    {all, QStringLiteral("Backup Center"), "false", "saveascloud_bkcenter"}, nullptr, QString());

    ReplySink sink;
    auto states = [&]() -> QMap<QString, QString> {
        sink.replies.clear();
        cloud.callAsync(QStringLiteral("getBatchUploadFileListState"), {all}, &sink, QStringLiteral("onReply"));
        if (!QTest::qWaitFor([&] { return !sink.replies.isEmpty(); }))
            return {};
        return sink.replies.first().response.values();
    };
    using Row = QMap<QString, QString>;
    QCOMPARE(states(), (Row{{first, "queue/1"}, {second, "queue/2"}, {missing, "queue/3"}, {failing, "queue/4"}}));
    cloud.advanceUploads();
    QCOMPARE(states(), (Row{{first, "uploading/40"}, {second, "queue/1"}, {missing, "queue/2"}, {failing, "queue/3"}}));
    cloud.advanceUploads();
    QCOMPARE(states().value(first), QStringLiteral("uploading/80"));
    QVERIFY(!QFileInfo::exists(cloud.driveDir() + QStringLiteral("/Backup Center/report.docx")));
    cloud.advanceUploads();
    QCOMPARE(states().value(first), QStringLiteral("ok"));
    for (int i = 0; i < 3; ++i)
        cloud.advanceUploads();
    QCOMPARE(states(), (Row{{first, "ok"}, {second, "ok"}, {missing, "error/not_found"}, {failing, "error/upload_failed"}}));

    const QString drive = cloud.driveDir() + QStringLiteral("/Backup Center/");
    QCOMPARE(readFile(drive + QStringLiteral("report.docx")), content);
    QCOMPARE(readFile(drive + QStringLiteral("sheet.xlsx")), QByteArray("grid"));
    QCOMPARE(QDir(drive).entryList(QDir::Files), (QStringList{"report.docx", "sheet.xlsx"}));
    QCOMPARE(cloud.uploadStatus(QStringLiteral("/never/sent")).startsWith("error/"), true);
}

void tst_Host::queuePlacesFollowTakesAndCancels_data()
{
    // Steps on the files a, b, c, d, e (five bytes each, one step of the copy apiece):
    // "send x" queues a file, "cancel x" cancels it, "step" copies the next chunk.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("states"); // of a, b, c, d, e afterwards
    const QString all = QStringLiteral("send a,send b,send c,send d,send e");
    auto steps = [&all](const QString& more) { return (all + more).split(QLatin1Char(',')); };
    QTest::addRow("all queued") << steps("")
                                << QStringList{"queue/1", "queue/2", "queue/3", "queue/4", "queue/5"};
    QTest::addRow("the head taken") << steps(",step,step")
                                    << QStringList{"ok", "ok", "queue/1", "queue/2", "queue/3"};
    QTest::addRow("one cancelled in the middle")
        << steps(",cancel c") << QStringList{"queue/1", "queue/2", "cancel", "queue/3", "queue/4"};
    QTest::addRow("several cancelled at once")
        << steps(",step,cancel b|d") << QStringList{"ok", "cancel", "queue/1", "cancel", "queue/2"};
    QTest::addRow("the head and the tail cancelled")
        << steps(",cancel a|e,step") << QStringList{"cancel", "ok", "queue/1", "queue/2", "cancel"};
    QTest::addRow("sent again after a cancel: at the end")
        << steps(",cancel b,send b,step") << QStringList{"ok", "queue/4", "queue/1", "queue/2", "queue/3"};
    QTest::addRow("sent twice: one place")
        << steps(",send c,step") << QStringList{"ok", "queue/1", "queue/2", "queue/3", "queue/4"};
    QTest::addRow("a later batch behind the rest")
        << QString("send a,send b,step,send c,send d").split(',')
        << QStringList{"ok", "queue/1", "queue/2", "queue/3", "error/unknown"};
    QTest::addRow("a batch cancelled with a file never sent")
        << QString("send a,send b,send c,cancel a|b|d").split(',')
        << QStringList{"cancel", "cancel", "queue/1", "error/unknown", "error/unknown"};
}

void tst_Host::queuePlacesFollowTakesAndCancels()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, states);
    const QStringList names{"a", "b", "c", "d", "e"};
    QMap<QString, QString> paths;
    for (const QString& name : names)
        paths.insert(name, writeFile(profile->path(), name + QStringLiteral(".docx"), "12345"));
    KLocalCloudService cloud;
    cloud.setManualUploads(true);
    cloud.setUploadChunkSize(10);
    for (const QString& step : qAsConst(steps)) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QStringList named = step.section(QLatin1Char(' '), 1).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QStringList files;
        for (const QString& name : named)
            files.append(paths.value(name));
        if (verb == QLatin1String("send"))
            cloud.callAsync(QStringLiteral("batchUploadFileListToPath"), {files.join(QLatin1Char('|')), "Up"},
                            nullptr, QString());
        else if (verb == QLatin1String("cancel"))
            cloud.callAsync(QStringLiteral("cancelBatchUploadFileToPath"), {files.join(QLatin1Char('|'))},
                            nullptr, QString());
        else
            cloud.advanceUploads();
    }
    QStringList seen;
    for (const QString& name : names)
        seen.append(cloud.uploadStatus(paths.value(name)));
    QCOMPARE(seen, states);
}

void tst_Host::uploadRunsInTheBackground()
{
    const QByteArray content(300 * 1024, 'x');
    const QString file = writeFile(profile->path(), QStringLiteral("big.docx"), content);
    KLocalCloudService cloud;
    cloud.signIn(QStringLiteral("alice"));
    cloud.setUploadChunkSize(64 * 1024);
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"), {file, "Backups"}, nullptr, QString());
    // The steps themselves are checked above; here the service's own thread carries it to
    // the end while this thread only waits, without running its event loop.
    QVERIFY(cloud.waitForUploads(10000));
    QCOMPARE(cloud.uploadStatus(file), QStringLiteral("ok"));
    QCOMPARE(cloud.driveDir(), profile->filePath(QStringLiteral("cloud/alice")));
    QCOMPARE(readFile(cloud.driveDir() + QStringLiteral("/Backups/big.docx")), content);
}

void tst_Host::filesOfOneNameDoNotReplaceEachOther()
{
    const QString first = writeFile(profile->path(), QStringLiteral("a/report.docx"), "first");
    const QString second = writeFile(profile->path(), QStringLiteral("b/report.docx"), "second");
    const QString third = writeFile(profile->path(), QStringLiteral("c/report.docx"), "third");
    const QString plain = writeFile(profile->path(), QStringLiteral("d/README"), "readme");
    const QString plainToo = writeFile(profile->path(), QStringLiteral("e/README"), "again");
    KLocalCloudService cloud;
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"),
                    {QStringList{first, second, plain, plainToo}.join('|'), "Up"}, nullptr, QString());
    QVERIFY(cloud.waitForUploads(10000));
    // A later upload of the same name, into a folder that already holds two of them.
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"), {third, "Up"}, nullptr, QString());
    QVERIFY(cloud.waitForUploads(10000));
    for (const QString& file : {first, second, third, plain, plainToo})
        QCOMPARE(cloud.uploadStatus(file), QStringLiteral("ok"));
    const QString folder = cloud.driveDir() + QStringLiteral("/Up/");
    QCOMPARE(readFile(folder + "report.docx"), QByteArray("first"));
    QCOMPARE(readFile(folder + "report (2).docx"), QByteArray("second"));
    QCOMPARE(readFile(folder + "report (3).docx"), QByteArray("third"));
    QCOMPARE(readFile(folder + "README"), QByteArray("readme"));
    QCOMPARE(readFile(folder + "README (2)"), QByteArray("again"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

void tst_Host::cloudClientChecksAndDriveAddress()
{
    // A temp folder of its own: other tests' services announce theirs in the shared one.
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(profile->path()));
    auto restore = qScopeGuard([&] { qputenv("TMPDIR", previousTemp); });
    QVERIFY(!QFileInfo::exists(KLocalCloudService::clientMarkerPath()));
    {
        KLocalCloudService cloud;
        cloud.signIn(QStringLiteral("bob"));
        QVERIFY(QFileInfo::exists(KLocalCloudService::clientMarkerPath()));
        const QString lib = KOvixCloudSettings().value(QStringLiteral("libpath")).toString();
        QVERIFY(QFileInfo(lib).isFile());
        QVERIFY(cloud.driveUrl().startsWith(QLatin1String("file:")));

        ReplySink sink;
        cloud.callAsync(QStringLiteral("getPrivateGroupInfoFromDrivePath"), {"Backup Center"}, &sink,
                        QStringLiteral("onReply"));
        QTRY_COMPARE(sink.replies.size(), 1);
        const KRpcResponse info = sink.replies.first().response;
        const QString address = cloud.driveUrl() + QStringLiteral("/group/%1/%2")
                                                       .arg(info.value("groupid"), info.value("fileid"));
        QCOMPARE(cloud.folderForUrl(address), cloud.driveDir() + QStringLiteral("/Backup Center"));
        QCOMPARE(cloud.folderForUrl(cloud.driveUrl() + QStringLiteral("/group/1/2")), QString());
        QCOMPARE(cloud.folderForUrl(QStringLiteral("https://elsewhere/group/1/2")), QString());
    }
    QVERIFY(!QFileInfo::exists(KLocalCloudService::clientMarkerPath()));
}

void tst_Host::cancelStopsAndLeavesNoPartialFile()
{
    const QString running = writeFile(profile->path(), QStringLiteral("a.docx"), QByteArray(30, 'a'));
    const QString waiting = writeFile(profile->path(), QStringLiteral("b.docx"), QByteArray(30, 'b'));
    const QString kept = writeFile(profile->path(), QStringLiteral("c.docx"), QByteArray(5, 'c'));
    KLocalCloudService cloud;
    cloud.setManualUploads(true);
    cloud.setUploadChunkSize(10);
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"),
                    {QStringList{running, waiting, kept}.join('|'), "Up"}, nullptr, QString());
    cloud.advanceUploads();
    QCOMPARE(cloud.uploadStatus(running), QStringLiteral("uploading/33"));
    const QString folder = cloud.driveDir() + QStringLiteral("/Up");
    // The partial copy, hidden until it is whole.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{".a.docx.uploading"});

    cloud.callAsync(QStringLiteral("cancelBatchUploadFileToPath"), {running + "|" + waiting}, nullptr, QString());
    QVERIFY(!cloud.uploadStatus(running).startsWith(QLatin1String("uploading/")));
    QVERIFY(!cloud.uploadStatus(waiting).startsWith(QLatin1String("queue/")));
    QCOMPARE(cloud.uploadStatus(kept), QStringLiteral("queue/1"));
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());

    for (int i = 0; i < 4; ++i)
        cloud.advanceUploads();
    QCOMPARE(cloud.uploadStatus(kept), QStringLiteral("ok"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"c.docx"});
    QVERIFY(cloud.uploadStatus(running) != QLatin1String("ok"));

    // Sent again after a cancel, a file uploads from the start.
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"), {running, "Up"}, nullptr, QString());
    for (int i = 0; i < 3; ++i)
        cloud.advanceUploads();
    QCOMPARE(cloud.uploadStatus(running), QStringLiteral("ok"));
    QCOMPARE(readFile(folder + QStringLiteral("/a.docx")), QByteArray(30, 'a'));
}

// A kill in the middle of an upload left a visible "Big.docx.uploading" in the drive for
// good, and the next upload of that file was stored as "Big (2).docx".
void tst_Host::partOfAKilledUploadGoesAndTakesNoName()
{
    const QString big = writeFile(profile->path(), QStringLiteral("Big.docx"), QByteArray(40, 'B'));
    KLocalCloudService cloud;
    const QString folder = cloud.driveDir() + QStringLiteral("/Up");
    QVERIFY(!writeFile(folder, QStringLiteral(".Big.docx.uploading"), "half").isEmpty());
    QVERIFY(!writeFile(folder, QStringLiteral("Notes.docx.uploading"), "the user's own").isEmpty());
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"), {big, "Up"}, nullptr, QString());
    QVERIFY(cloud.waitForUploads(10000));
    QCOMPARE(cloud.uploadStatus(big), QStringLiteral("ok"));
    QCOMPARE(readFile(folder + QStringLiteral("/Big.docx")), QByteArray(40, 'B'));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{"Big.docx", "Notes.docx.uploading"}));
}

void tst_Host::uploadReachesTheDiskBeforeItIsStored_data()
{
    using Sync = orbalis::durable::Sync;
    QTest::addColumn<int>("failing"); // the call that fails, -1 for none
    QTest::addColumn<bool>("taken");  // a link that leads nowhere holds the name already
    QTest::newRow("all goes well") << -1 << false;
    QTest::newRow("beside a link under its name") << -1 << true;
    QTest::newRow("the file's flush fails") << int(Sync::FlushFile) << false;
    QTest::newRow("the rename fails") << int(Sync::Rename) << false;
    QTest::newRow("the folder's flush fails") << int(Sync::FlushFolder) << false;
}

// After a power cut a stored upload was an empty file: it was renamed into place with its
// bytes and its name still in the cache. Stored means both flushed; a flush that fails is
// a failed upload, with nothing left on the drive.
void tst_Host::uploadReachesTheDiskBeforeItIsStored()
{
    using Sync = orbalis::durable::Sync;
    QFETCH(int, failing);
    QFETCH(bool, taken);
    const QByteArray content(25, 'r');
    const QString source = writeFile(profile->path(), QStringLiteral("docs/report.docx"), content);
    KLocalCloudService cloud;
    cloud.setManualUploads(true);
    cloud.setUploadChunkSize(10);
    const QString folder = cloud.driveDir() + QStringLiteral("/Up");
    QVERIFY(QDir().mkpath(folder));
    if (taken)
        QVERIFY(QFile::link(profile->filePath(QStringLiteral("nowhere")), folder + QStringLiteral("/report.docx")));
    cloud.callAsync(QStringLiteral("batchUploadFileListToPath"), {source, "Up"}, nullptr, QString());

    QStringList calls;
    static const char* const names[] = {"flush file", "flush file system", "flush folder", "rename"};
    orbalis::durable::setSyncTrace([&](Sync sync, const QString& path) {
        // The size a flushed file has when its flush is made: all of it, or the flush came too early.
        const QString size = sync == Sync::FlushFile ? QStringLiteral(" %1").arg(QFileInfo(path).size()) : QString();
        calls.append(QLatin1String(names[int(sync)]) + QLatin1Char(' ') + path + size);
        return int(sync) == failing ? EIO : 0;
    });
    const auto untrace = qScopeGuard([] { orbalis::durable::setSyncTrace({}); });
    const auto running = [&] {
        const QString status = cloud.uploadStatus(source);
        return status.startsWith(QLatin1String("queue/")) || status.startsWith(QLatin1String("uploading/"));
    };
    for (int i = 0; i < 10 && running(); ++i)
        cloud.advanceUploads();
    orbalis::durable::setSyncTrace({});

    const QStringList stored = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (failing >= 0) {
        QCOMPARE(cloud.uploadStatus(source), QStringLiteral("error/write"));
        QVERIFY2(stored.isEmpty(), qPrintable(stored.join(QLatin1Char(' '))));
        return;
    }
    QCOMPARE(cloud.uploadStatus(source), QStringLiteral("ok"));
    const QString name = taken ? QStringLiteral("report (2).docx") : QStringLiteral("report.docx");
    QCOMPARE(readFile(folder + QLatin1Char('/') + name), content);
    const QString target = QFileInfo(folder + QLatin1Char('/') + name).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    QCOMPARE(calls, (QStringList{QStringLiteral("flush file %1/.%2.uploading 25").arg(canonicalFolder, name),
                                 QStringLiteral("rename ") + target,
                                 QStringLiteral("flush folder ") + canonicalFolder}));
}

void tst_Host::signInStateAndPrompt()
{
    {
        KLocalCloudService cloud;
        QSignalSpy changes(&cloud, &KCloudServiceInterface::userInfoChange);
        QSignalSpy prompts(&cloud, &KLocalCloudService::loginRequested);
        UserInfo info;
        cloud.getUserInfo(info);
        QVERIFY(!info.isLogin);
        cloud.showLogin(0, QString(), QString());
        QCOMPARE(prompts.count(), 1);
        cloud.signIn(QStringLiteral("Ann"));
        QCOMPARE(changes.count(), 1);
        cloud.getUserInfo(info);
        QVERIFY(info.isLogin);
        QCOMPARE(info.nickName, QStringLiteral("Ann"));
        QVERIFY(!info.userId.isEmpty());
    }
    KLocalCloudService again;
    QSignalSpy changes(&again, &KCloudServiceInterface::userInfoChange);
    UserInfo info;
    again.getUserInfo(info);
    QVERIFY(info.isLogin);
    again.logout(QString());
    QCOMPARE(changes.count(), 1);
    again.getUserInfo(info);
    QVERIFY(!info.isLogin);
    QVERIFY(info.nickName.isEmpty());
}

void tst_Host::openAddressUsesTheDesktop()
{
    UrlSink browser;
    KLocalCloudService cloud;
    QSignalSpy opened(&cloud, &KLocalCloudService::urlOpened);
    const QString address = QStringLiteral("https://drive.example.com/center?x=1");
    cloud.callAsync(QStringLiteral("openVipAutoLoginUrl"), {address}, nullptr, QString());
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(address)});
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), address);
}

void tst_Host::scriptedServiceRecordsAndAnswers()
{
    KScriptedCloudService cloud;
    cloud.setResponses(QStringLiteral("getBatchUploadFileListState"),
                       {{true, {{"/a", "queue/1"}}}, {true, {{"/a", "uploading/50"}}}, {true, {{"/a", "ok"}}}});
    ReplySink sink;
    for (int i = 0; i < 4; ++i)
        cloud.callAsync(QStringLiteral("getBatchUploadFileListState"), {"/a"}, &sink, QStringLiteral("onReply"));
    cloud.callAsync(QStringLiteral("getRoamingMode"), {}, &sink, QStringLiteral("onReply"));
    QTRY_COMPARE(sink.replies.size(), 5);
    QStringList seen;
    for (int i = 0; i < 4; ++i)
        seen.append(sink.replies.at(i).response.value("/a"));
    QCOMPARE(seen, (QStringList{"queue/1", "uploading/50", "ok", "ok"}));
    QVERIFY(!sink.replies.at(4).ok); // not scripted
    QCOMPARE(cloud.callCount(QStringLiteral("getBatchUploadFileListState")), 4);
    const KScriptedCloudService::Call call = cloud.calls().constLast();
    QCOMPARE(call.method, QStringLiteral("getRoamingMode"));
    QCOMPARE(call.receiver.data(), &sink);
    QCOMPARE(call.replySlot, QStringLiteral("onReply"));

    cloud.setSignedIn(true, QStringLiteral("Bo"));
    UserInfo info;
    cloud.getUserInfo(info);
    QVERIFY(info.isLogin);
    QCOMPARE(info.nickName, QStringLiteral("Bo"));
    QSignalSpy changes(&cloud, &KCloudServiceInterface::userInfoChange);
    cloud.logout(QString());
    QCOMPARE(cloud.logouts(), 1);
    QCOMPARE(changes.count(), 1);
    cloud.getUserInfo(info);
    QVERIFY(!info.isLogin);

    cloud.setAnswerUnscripted(false);
    sink.replies.clear();
    cloud.callAsync(QStringLiteral("changeRoamingMode"), {"auto"}, &sink, QStringLiteral("onReply"));
    cloud.callAsync(QStringLiteral("getBatchUploadFileListState"), {"/a"}, &sink, QStringLiteral("onReply"));
    QTRY_COMPARE(sink.replies.size(), 1);
    QCOMPARE(sink.replies.at(0).response.value("/a"), QStringLiteral("ok"));
}

// ---- Plug-ins -------------------------------------------------------------------------

void tst_Host::savrixPluginVersion()
{
    KPluginManager manager;
    KPlugin* savrix = manager.getPlugin(QStringLiteral("savrix"));
    QVERIFY(savrix);
    QCOMPARE(manager.getPlugin(QStringLiteral("savrix")), savrix);
    QCOMPARE(savrix->getProp("version").toString(), QStringLiteral("1.0.0"));
    QCOMPARE(savrix->load(0, 0), int(KPlugin::StateReady));

    writeFile(profile->filePath(QStringLiteral("plugins/savrix")), QStringLiteral("plugin.ini"), "version=2.3.4\n");
    SavrixTestProfile other;
    QVERIFY(manager.getPlugin(QStringLiteral("savrix")) != savrix); // a new profile, a new object
    orbalis::setProfileDir(profile->path());
    KPluginManager fresh;
    QCOMPARE(fresh.getPlugin(QStringLiteral("savrix"))->getProp("version").toString(), QStringLiteral("2.3.4"));
}

void tst_Host::unknownPluginIsNull()
{
    KPluginManager manager;
    QVERIFY(!manager.getPlugin(QStringLiteral("nosuchplugin")));
    QVERIFY(!manager.getPlugin(QString()));
    QVERIFY(!manager.getPlugin(QStringLiteral("../packages")));
    QVERIFY(manager.getPlugin(QStringLiteral("mendora")));
}

namespace {
// A repair package of `size` bytes whose manifest declares `digest` (its own when empty).
QByteArray makeRepairPackage(const QString& profileDir, int size, QByteArray digest = {})
{
    QByteArray tool(size, '\0');
    for (int i = 0; i < size; ++i)
        tool[i] = char(i * 7);
    const QString dir = profileDir + QStringLiteral("/packages/mendora");
    writeFile(dir, QStringLiteral("mendora/Fixwell.exe"), tool);
    if (digest.isEmpty())
        digest = QCryptographicHash::hash(tool, QCryptographicHash::Sha256).toHex().toUpper();
    writeFile(dir, QStringLiteral("package.ini"),
              "file=mendora/Fixwell.exe\nsha256=" + digest + "\nversion=3.1.0\n");
    return tool;
}
}

void tst_Host::repairPluginFetchVerifiesDigest()
{
    const QByteArray tool = makeRepairPackage(profile->path(), 1000);
    KPluginManager manager;
    KPlugin* plugin = manager.getPlugin(QStringLiteral("mendora"));
    QVERIFY(plugin);
    orbalis::standin::setFetchStep(plugin, 0, 300);
    QSignalSpy progress(plugin, &KPlugin::loadProgress);
    QSignalSpy success(plugin, &KPlugin::loadSuccess);
    QSignalSpy failed(plugin, &KPlugin::loadFailed);
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QTRY_COMPARE(success.count(), 1);
    QCOMPARE(failed.count(), 0);

    QList<long long> received;
    for (const QList<QVariant>& report : progress) {
        QCOMPARE(report.at(0).toLongLong(), 1000LL); // the total comes first
        received.append(report.at(1).toLongLong());
    }
    QCOMPARE(received, (QList<long long>{300, 600, 900, 1000}));
    const QString installed = plugin->localPath() + QStringLiteral("/mendora/Fixwell.exe");
    QCOMPARE(readFile(installed), tool);
    QCOMPARE(plugin->getProp("version").toString(), QStringLiteral("3.1.0"));
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateReady));

    // Verified again by a later run; a changed tool is fetched anew.
    KPluginManager later;
    QCOMPARE(later.getPlugin(QStringLiteral("mendora"))->load(0, 0), int(KPlugin::StateReady));
    writeFile(plugin->localPath(), QStringLiteral("mendora/Fixwell.exe"), "tampered");
    KPluginManager tampered;
    QCOMPARE(tampered.getPlugin(QStringLiteral("mendora"))->load(0, 0), int(KPlugin::StateFetching));
}

void tst_Host::repairPluginDigestMismatchRemovesCopy()
{
    makeRepairPackage(profile->path(), 700, QByteArray(64, 'a'));
    KPluginManager manager;
    KPlugin* plugin = manager.getPlugin(QStringLiteral("mendora"));
    orbalis::standin::setFetchStep(plugin, 0, 256);
    QSignalSpy progress(plugin, &KPlugin::loadProgress);
    QSignalSpy success(plugin, &KPlugin::loadSuccess);
    QSignalSpy failed(plugin, &KPlugin::loadFailed);
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(success.count(), 0);
    QCOMPARE(progress.last().at(1).toLongLong(), 700LL);
    const QDir tools(plugin->localPath() + QStringLiteral("/mendora"));
    QVERIFY(tools.entryList(QDir::Files).isEmpty());
    QVERIFY(plugin->state() != KPlugin::StateReady);
    // A failed fetch may be tried again.
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QTRY_COMPARE(failed.count(), 2);
}

void tst_Host::repairPluginWithoutPackageFails()
{
    KPluginManager manager;
    KPlugin* plugin = manager.getPlugin(QStringLiteral("mendora"));
    QSignalSpy failed(plugin, &KPlugin::loadFailed);
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QCOMPARE(failed.count(), 0); // reported later, once callers are connected
    QTRY_COMPARE(failed.count(), 1);
}

void tst_Host::repairToolVerifiedAgainBeforeStart()
{
    makeRepairPackage(profile->path(), 500);
    KPluginManager manager;
    KPlugin* plugin = manager.getPlugin(QStringLiteral("mendora"));
    const QString tool = plugin->localPath() + QStringLiteral("/mendora/Fixwell.exe");
    QVERIFY(!orbalis::standin::verifyFile(plugin, tool)); // nothing installed yet
    orbalis::standin::setFetchStep(plugin, 0, 1000);
    QSignalSpy success(plugin, &KPlugin::loadSuccess);
    QCOMPARE(plugin->load(0, 0), int(KPlugin::StateFetching));
    QTRY_COMPARE(success.count(), 1);

    QVERIFY(orbalis::standin::verifyFile(plugin, tool));
    QVERIFY(orbalis::standin::verifyFile(plugin, plugin->localPath() + QStringLiteral("/mendora/../mendora/Fixwell.exe")));
    // Only the declared file counts, however well another one hashes.
    QVERIFY(QFile::copy(tool, tool + QStringLiteral(".copy")));
    QVERIFY(!orbalis::standin::verifyFile(plugin, tool + QStringLiteral(".copy")));
    QVERIFY(!orbalis::standin::verifyFile(plugin, QString()));
    writeFile(plugin->localPath(), QStringLiteral("mendora/Fixwell.exe"), "replaced after the fetch");
    QVERIFY(!orbalis::standin::verifyFile(plugin, tool));
}

// ---- Looks ----------------------------------------------------------------------------

void tst_Host::boundPathHonoursCornerMask_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("corners");
    QTest::addColumn<QVector<bool>>("rounded"); // top left, top right, bottom left, bottom right
    QTest::addRow("top left") << 20 << 1 << QVector<bool>{true, false, false, false};
    QTest::addRow("top right") << 20 << 2 << QVector<bool>{false, true, false, false};
    QTest::addRow("bottom left") << 20 << 4 << QVector<bool>{false, false, true, false};
    QTest::addRow("bottom right") << 20 << 8 << QVector<bool>{false, false, false, true};
    QTest::addRow("top and bottom left") << 20 << 5 << QVector<bool>{true, false, true, false};
    QTest::addRow("all") << 20 << 15 << QVector<bool>{true, true, true, true};
    QTest::addRow("mask 0") << 20 << 0 << QVector<bool>{false, false, false, false};
    QTest::addRow("radius 0") << 0 << 15 << QVector<bool>{false, false, false, false};
}

void tst_Host::boundPathHonoursCornerMask()
{
    QFETCH(int, radius);
    QFETCH(int, corners);
    QFETCH(QVector<bool>, rounded);
    const QRect rect(10, 20, 100, 60); // spans x 10..110, y 20..80
    const QPainterPath path = KDrawHelper::getBoundPath(rect, radius, corners);
    QCOMPARE(path.boundingRect(), QRectF(10, 20, 100, 60));
    const QPointF cornerPoints[] = {{11, 21}, {109, 21}, {11, 79}, {109, 79}};
    // Just inside each corner's arc, on its diagonal: inside whether or not it is rounded.
    const QPointF arcPoints[] = {{17, 27}, {103, 27}, {17, 73}, {103, 73}};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(path.contains(cornerPoints[i]), !rounded.at(i));
        QVERIFY(path.contains(arcPoints[i]));
    }
    QVERIFY(path.contains(QPointF(60, 50)));
    QVERIFY(path.contains(QPointF(60, 20.5))); // the straight edges stay whole
    QVERIFY(!path.contains(QPointF(111, 50)));
    QVERIFY(KDrawHelper::getBoundPath(QRect(), radius, corners).isEmpty());
}

void tst_Host::dpiScalingRounds_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QPoint>("point");
    QTest::addRow("scale 1.25") << 1.25 << QSize(16, 9) << QMargins(1, 4, 6, 9) << QPoint(-4, 11);
    QTest::addRow("scale 1.5") << 1.5 << QSize(20, 11) << QMargins(2, 5, 8, 11) << QPoint(-4, 14); // qRound takes -4.5 up
    QTest::addRow("scale 1") << 1.0 << QSize(13, 7) << QMargins(1, 3, 5, 7) << QPoint(-3, 9);
}

void tst_Host::dpiScalingRounds()
{
    QFETCH(double, scale);
    orbalis::standin::setDpiOverride(scale);
    QCOMPARE(KLiteStyle::dpi(), scale);
    QCOMPARE(KLiteStyle::dpiScaled(10), 10 * scale);
    QTEST(KLiteStyle::dpiScaledSize(13, 7), "size");
    QTEST(KLiteStyle::dpiScaledSize(QSize(13, 7)), "size");
    QTEST(KLiteStyle::dpiScaledMargins(1, 3, 5, 7), "margins");
    QTEST(KLiteStyle::dpiScaledMargins(QMargins(1, 3, 5, 7)), "margins");
    QTEST(KLiteStyle::dpiScaledPoint(QPoint(-3, 9)), "point");
}

void tst_Host::dpiFromEnvironment_data()
{
    QTest::addColumn<QByteArray>("env");
    QTest::addColumn<double>("expected"); // 0: the screen's own factor
    QTest::addRow("valid") << QByteArray("1.75") << 1.75;
    QTest::addRow("text") << QByteArray("big") << 0.0;
    QTest::addRow("zero") << QByteArray("0") << 0.0;
    QTest::addRow("negative") << QByteArray("-2") << 0.0;
    QTest::addRow("infinite") << QByteArray("inf") << 0.0;
}

void tst_Host::dpiFromEnvironment()
{
    QFETCH(QByteArray, env);
    QFETCH(double, expected);
    const double screen = KLiteStyle::dpi();
    QVERIFY(screen > 0);
    qputenv("RAVOVU_DPI_SCALE", env);
    QCOMPARE(KLiteStyle::dpi(), expected > 0 ? expected : screen);
    orbalis::standin::setDpiOverride(3.0); // the override beats the environment
    QCOMPARE(KLiteStyle::dpi(), 3.0);
}

void tst_Host::shadowMarginsAndSizes_data()
{
    QTest::addColumn<QVector<int>>("shadow"); // offset x, offset y, blur, spread
    QTest::addColumn<QMargins>("margins");
    QTest::addRow("window") << QVector<int>{0, 4, 30, 0} << QMargins(30, 26, 30, 34);
    QTest::addRow("spread") << QVector<int>{0, 0, 10, 5} << QMargins(15, 15, 15, 15);
    QTest::addRow("offset beyond blur") << QVector<int>{20, -3, 10, 0} << QMargins(0, 13, 30, 7);
    QTest::addRow("negative blur") << QVector<int>{0, 0, -5, 0} << QMargins(0, 0, 0, 0);
}

void tst_Host::shadowMarginsAndSizes()
{
    QFETCH(QVector<int>, shadow);
    QFETCH(QMargins, margins);
    KLiteBoxShadow box(nullptr, shadow[0], shadow[1], shadow[2], QColor(0, 0, 0, 76), shadow[3]);
    QCOMPARE(box.shadowMargins(), margins);
    const QSize body(812, 520);
    const QSize whole = box.caculateSize(body);
    QCOMPARE(whole, QSize(812 + margins.left() + margins.right(), 520 + margins.top() + margins.bottom()));
    QCOMPARE(box.caculateClientRect(QRect(QPoint(0, 0), whole)), QRect(QPoint(margins.left(), margins.top()), body));
}

void tst_Host::shadowIsPaintedUnderTheBody()
{
    RedBody widget;
    auto* shadow = new KLiteBoxShadow(&widget, 0, 0, 12, QColor(0, 0, 0, 200), 0);
    widget.shadow = shadow;
    shadow->initFrame(&widget);
    QVERIFY(widget.testAttribute(Qt::WA_TranslucentBackground));
    widget.setFixedSize(shadow->caculateSize(QSize(40, 40)));
    const QImage image = widget.grab().toImage();
    const QRect body = shadow->caculateClientRect(widget.rect());
    QCOMPARE(image.pixelColor(body.center()), QColor(Qt::red)); // the body paints over it
    const int y = body.center().y();
    const int inner = qAlpha(image.pixel(body.left() - 1, y));
    const int middle = qAlpha(image.pixel(body.left() - 6, y));
    const int outer = qAlpha(image.pixel(0, 0));
    QVERIFY2(inner > middle && middle > outer, qPrintable(QStringLiteral("%1 %2 %3").arg(inner).arg(middle).arg(outer)));
    QVERIFY(inner < 200); // soft, not a hard edge
}

void tst_Host::popupShadowIsPaintedOnce()
{
    QWidget popup;
    popup.setFixedSize(60, 60);
    KLiteStyle::stylizePopup(&popup, nullptr, true, 4, 50, 10);
    QVERIFY(popup.testAttribute(Qt::WA_TranslucentBackground));
    const QRgb ring = popup.grab().toImage().pixel(8, 30);
    QVERIFY(qAlpha(ring) > 0);
    KLiteStyle::stylizePopup(&popup, nullptr, true, 4, 50, 10);
    QCOMPARE(popup.grab().toImage().pixel(8, 30), ring);

    QWidget plain;
    plain.setFixedSize(60, 60);
    KLiteStyle::stylizePopup(&plain, nullptr, false, 4, 50, 10);
    QVERIFY(plain.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(qAlpha(plain.grab().toImage().pixel(8, 30)), 0);
}

void tst_Host::noShadowMarginWithoutTranslucency()
{
    // An X11 desktop without a compositing manager draws transparent pixels black.
    orbalis::setScreenShowsTranslucency(0);
    auto restore = qScopeGuard([] { orbalis::setScreenShowsTranslucency(-1); });
    QWidget window;
    KLiteBoxShadow box(&window, 0, 4, 30, QColor(0, 0, 0, 76), 0);
    box.initFrame(&window);
    QCOMPARE(box.shadowMargins(), QMargins());
    QCOMPARE(box.caculateSize(QSize(812, 520)), QSize(812, 520));
    QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));

    QDialog dialog;
    KLiteShadowBorder border(&dialog, &dialog, false, 15);
    QVERIFY(!border.frame());
    QCOMPARE(border.borderWidth(), 0);

    QWidget popup;
    popup.setAttribute(Qt::WA_TranslucentBackground); // as a menu sets it for itself
    popup.setFixedSize(60, 60);
    KLiteStyle::stylizePopup(&popup, nullptr, true, 4, 50, 10);
    QVERIFY(!popup.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(qAlpha(popup.grab().toImage().pixel(2, 30)), 255);
    restore.dismiss();
    orbalis::setScreenShowsTranslucency(-1);

    // The offscreen screen composites: the margins are back.
    KLiteBoxShadow shown(&window, 0, 4, 30, QColor(0, 0, 0, 76), 0);
    QVERIFY(!shown.shadowMargins().isNull());
}

void tst_Host::shadowBorderFollowsHost()
{
    QDialog dialog;
    dialog.setWindowFlags(dialog.windowFlags() | Qt::FramelessWindowHint);
    dialog.setFixedSize(200, 120);
    auto* border = new KLiteShadowBorder(&dialog, &dialog, false, 15, QStringLiteral("tipsBorder"));
    KLiteStyle style;
    border->setStyle(&style);
    QCOMPARE(dialog.style(), &style);
    QCOMPARE(border->style(), &style);
    QCOMPARE(border->borderWidth(), 15);
    QWidget* frame = border->frame();
    QVERIFY(frame);
    QVERIFY(!frame->isVisible());

    dialog.move(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY(frame->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), &dialog); // the frame never takes activation
    QCOMPARE(frame->geometry(), QRect(dialog.mapToGlobal(QPoint(0, 0)), dialog.size()).adjusted(-15, -15, 15, 15));
    dialog.move(340, 260);
    QTRY_COMPARE(frame->geometry().topLeft(), dialog.mapToGlobal(QPoint(0, 0)) - QPoint(15, 15));

    const QImage image = frame->grab().toImage();
    QVERIFY(qAlpha(image.pixel(14, 60)) > 0);            // the ring carries the shadow
    QCOMPARE(qAlpha(image.pixel(15 + 100, 15 + 60)), 0); // the dialog's own area stays clear
    QVERIFY(frame->testAttribute(Qt::WA_TransparentForMouseEvents));

    dialog.hide();
    QVERIFY(!frame->isVisible());
}

void tst_Host::liteButtonShowsModeImages()
{
    QIcon icon;
    icon.addPixmap(solid(Qt::red, 14), QIcon::Normal);
    icon.addPixmap(solid(Qt::green, 14), QIcon::Active);
    icon.addPixmap(solid(Qt::blue, 14), QIcon::Selected);
    KLiteButton button;
    button.setIcon(icon);
    QCOMPARE(button.sizeHint(), QSize(14, 14));
    button.resize(button.sizeHint());
    auto centre = [&button] { return button.grab().toImage().pixelColor(7, 7); };
    QCOMPARE(centre(), QColor(Qt::red));
    button.setDown(true);
    QCOMPARE(centre(), QColor(Qt::blue));
    button.setDown(false);
    button.setEnabled(false);
    QVERIFY(centre() != QColor(Qt::red)); // the engine's disabled look

    // Without images of their own, hover and pressed keep the normal image untinted.
    QIcon plain;
    plain.addPixmap(solid(Qt::red, 10), QIcon::Normal);
    KLiteButton other;
    other.setIcon(plain);
    other.resize(other.sizeHint());
    other.setDown(true);
    QCOMPARE(other.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
}

void tst_Host::progressBarContentsReachTheHook()
{
    CountingStyle style;
    QCOMPARE(style.styleFlavor(), QStringLiteral("lite"));
    QProgressBar bar;
    bar.setStyle(&style);
    bar.setRange(0, 100);
    bar.setValue(40);
    bar.resize(120, 16);
    bar.grab();
    QVERIFY(style.progressContents > 0);
}

SAVRIX_TEST_MAIN(tst_Host)
#include "tst_host.moc"
