#include "host/standin/kbackupfilename.h"
#include "host/standin/kbackupmigrator.h"
#include "host/standin/kdurablefile_p.h"
#include "host/ksettings.h"
#include "host/savrixhelper.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "shell/kbackupoptionmgr.h"
#include "tests/common/savrixtestmain.h"
#include "tests/common/testmounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include <QScopeGuard>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

using Migrator = KBackupMigrator;
using Files = QMap<QString, QByteArray>; // backup name -> content

namespace {

const char* const kId = "0123456789abcdef0123456789ABCDEF";
// A fault of the test's own: the backup folder is replaced by an empty one.
constexpr int kSwapTarget = -2;

QString backup(int n, int msec = 0)
{
    return QStringLiteral("Report %1.docx.%2.202612230930%3%4.ovix")
        .arg(n)
        .arg(QLatin1String(kId))
        .arg(n % 60, 2, 10, QLatin1Char('0'))
        .arg(msec, 3, 10, QLatin1Char('0'));
}

// Distinct content per file and large enough that a cut copy shows.
QByteArray contentOf(const QString& name, int size = 9000)
{
    return (name.toUtf8() + '\n').repeated(size / (name.size() + 1) + 1).left(size);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

Files writeBackups(const QString& dir, int count)
{
    Files files;
    for (int i = 1; i <= count; ++i) {
        files.insert(backup(i), contentOf(backup(i)));
        writeFile(dir + QLatin1Char('/') + backup(i), files.value(backup(i)));
    }
    return files;
}

// Every file of a folder, hidden ones included, with its content.
Files filesIn(const QString& dir)
{
    Files files;
    const auto nameList = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : nameList)
        files.insert(name, readFile(dir + QLatin1Char('/') + name));
    return files;
}

// Records folders the way the settings page does after a drive change.
void recordOldFolders(const QStringList& folders)
{
    KCommonSettings settings;
    settings.beginGroup(QStringLiteral("Backup"));
    settings.setValue(QStringLiteral("AutoRecoverFilePathHis"), folders);
    settings.setValue(QStringLiteral("MoveBackupFlag"), QStringLiteral("-1"));
}

QString storedFlag()
{
    KCommonSettings settings;
    return settings.value(QStringLiteral("Backup/MoveBackupFlag")).toString();
}

// pendingPlan, run and finish, as a start of the suite does them.
Migrator::Report migrate(const Migrator::StepHook& hook = {}, bool* cleared = nullptr)
{
    Migrator::Plan plan;
    if (!Migrator::pendingPlan(&plan))
        return {};
    Migrator migrator;
    migrator.setStepHook(hook);
    const Migrator::Report report = migrator.run(plan);
    const bool done = Migrator::finish(plan, report);
    if (cleared)
        *cleared = done;
    return report;
}

// Refuses every in-place rename, so a move within one file system takes the copy path.
int forceCopy(Migrator::Step step, const QString&)
{
    return step == Migrator::RenameAcross ? EXDEV : 0;
}

// A folder on another file system than the temporary folder, where there is one.
std::unique_ptr<QTemporaryDir> otherFileSystemDir()
{
#ifdef Q_OS_LINUX
    struct stat tmp;
    struct stat shm;
    if (::stat(QFile::encodeName(QDir::tempPath()).constData(), &tmp) == 0
        && ::stat("/dev/shm", &shm) == 0 && tmp.st_dev != shm.st_dev && ::access("/dev/shm", W_OK) == 0)
        return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_migrator-XXXXXX"));
#endif
    return nullptr;
}

// A size-limited file system of its own, where the machine lets the test mount one.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kib)
    {
#ifdef Q_OS_LINUX
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        m_mounted = m_dir.isValid()
            && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                       options.constData()) == 0;
#else
        Q_UNUSED(kib)
#endif
    }
    ~SmallFileSystem()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    bool grow(int kib)
    {
#ifdef Q_OS_LINUX
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_REMOUNT,
                       options.constData()) == 0;
#else
        Q_UNUSED(kib)
        return false;
#endif
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// No backup lost and none half-written: each original is whole in the old folder or in
// the target, and every backup name in the target holds one whole original.
QString lossOrDamage(const Files& originals, const QString& oldDir, const QString& target,
                     const QString& movedAway = QString())
{
    const Files old = filesIn(oldDir);
    Files moved = filesIn(target);
    if (!movedAway.isEmpty()) {
        const Files away = filesIn(movedAway);
        for (auto it = away.cbegin(); it != away.cend(); ++it)
            moved.insert(QStringLiteral("away/") + it.key(), it.value());
    }
    QList<QByteArray> present;
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        present.append(it.value());
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        if (!KBackupFileName::isBackupFileName(QFileInfo(it.key()).fileName()))
            continue;
        const auto holds = [&it](const auto& map) {
            return std::find(map.cbegin(), map.cend(), it.value()) != map.cend();
        };
        if (!holds(originals) && !holds(old))
            return QStringLiteral("damaged: ") + it.key();
        present.append(it.value());
    }
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        if (!present.contains(it.value()))
            return QStringLiteral("lost: ") + it.key();
    }
    return QString();
}

// A second path to a folder through a bind mount, where the machine lets the test make
// one; unmounted again however the test ends.
class BindMount
{
public:
    explicit BindMount(const QString& folder)
    {
#ifdef Q_OS_LINUX
        m_mounted = m_dir.isValid()
            && ::mount(QFile::encodeName(folder).constData(), QFile::encodeName(m_dir.path()).constData(),
                       nullptr, MS_BIND, nullptr) == 0;
#else
        Q_UNUSED(folder)
#endif
    }
    ~BindMount()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Gives the file at path new content of the same size, by a rename over it or by a
// write into it, with times that differ from the old ones.
bool changeInPlace(const QString& path, const QByteArray& content, bool byRename)
{
    if (byRename) {
        const QString fresh = path + QStringLiteral(".new");
        return writeFile(fresh, content) && ::rename(QFile::encodeName(fresh).constData(),
                                                     QFile::encodeName(path).constData()) == 0;
    }
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(content) == content.size();
}

// Backups are old files: their times lie well before any change a test makes.
void ageFiles(const QString& dir)
{
    const auto names = QDir(dir).entryList(QDir::Files);
    for (const QString& name : names) {
        QFile file(dir + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    }
}

QStringList temporariesIn(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral(".*.moving")}, QDir::Files | QDir::Hidden);
}

// Each backup is told once, and the totals are what the events say.
QString countedTwice(const Migrator::Report& report)
{
    QSet<QString> seen;
    int moved = 0;
    int left = 0;
    int kept = 0;
    for (const Migrator::Event& event : report.events) {
        if (seen.contains(event.from))
            return QStringLiteral("told twice: ") + event.from;
        seen.insert(event.from);
        moved += event.kind == Migrator::Event::Moved || event.kind == Migrator::Event::Renamed;
        left += event.kind == Migrator::Event::Left || event.kind == Migrator::Event::Kept;
        kept += event.kind == Migrator::Event::CannotHold;
    }
    if (moved != report.moved || left != report.left || kept != report.kept)
        return QStringLiteral("totals %1/%2/%3, events %4/%5/%6")
            .arg(report.moved).arg(report.left).arg(report.kept).arg(moved).arg(left).arg(kept);
    return QString();
}

const Migrator::Event* eventFrom(const Migrator::Report& report, const QString& from)
{
    const auto it = std::find_if(report.events.cbegin(), report.events.cend(),
                                 [&from](const Migrator::Event& e) { return e.from == from; });
    return it == report.events.cend() ? nullptr : &*it;
}

}

class tst_KBackupMigrator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void movesEveryBackup_data();
    void movesEveryBackup();
    void resumesAfterKillAtEveryStep_data();
    void resumesAfterKillAtEveryStep();
    void killedProcessIsFinishedByNextRun();
    void largeFolderAcrossFileSystems_data();
    void largeFolderAcrossFileSystems();
    void existingNames_data();
    void existingNames();
    void foldersLeftForNextStart_data();
    void foldersLeftForNextStart();
    void fullDiskStopsCleanly_data();
    void fullDiskStopsCleanly();
    void flagStaysAfterAnotherDriveChange();
    void nothingWithoutFlag();
    void driveChangedInSettingsIsMovedAtNextStart();
    void nameRuleAgreesWithCatalogue_data();
    void nameRuleAgreesWithCatalogue();
    void targetUnderAnotherPathIsLeftAlone_data();
    void targetUnderAnotherPathIsLeftAlone();
    void sourceChangedDuringMoveStays_data();
    void sourceChangedDuringMoveStays();
    void backupWrittenDuringMoveIsMoved_data();
    void backupWrittenDuringMoveIsMoved();
    void backupTakenByAnotherMoveIsGone_data();
    void backupTakenByAnotherMoveIsGone();
    void nameThatIsNoTextIsMovedByItsBytes_data();
    void nameThatIsNoTextIsMovedByItsBytes();
    void copiesCutShortGoAtTheNextRun_data();
    void copiesCutShortGoAtTheNextRun();
    void copiesReachTheDiskBeforeSourcesGo_data();
    void copiesReachTheDiskBeforeSourcesGo();
    void oneFolderUnderTwoMountsKeepsItsBackups_data();
    void oneFolderUnderTwoMountsKeepsItsBackups();
    void drivesThatIgnoreCaseOrRefuseNames_data();
    void drivesThatIgnoreCaseOrRefuseNames();
    void tooLargeForTheDriveMovesTheRest_data();
    void tooLargeForTheDriveMovesTheRest();
    void flagThatCannotBeClearedIsSaidSo();
    void killedMidCopyIsCleanedUp_data();
    void killedMidCopyIsCleanedUp();

private:
    std::unique_ptr<SavrixTestProfile> m_profile;
    QString m_target;
};

void tst_KBackupMigrator::init()
{
    m_profile = std::make_unique<SavrixTestProfile>();
    QVERIFY(m_profile->isValid());
    m_target = SavrixHelper::backupPath();
}

void tst_KBackupMigrator::cleanup()
{
    m_profile.reset();
}

void tst_KBackupMigrator::movesEveryBackup_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("oldListForm");

    QTest::newRow("one file system") << "tmp" << false << false;
    QTest::newRow("copy path on one file system") << "tmp" << true << false;
    QTest::newRow("two file systems") << "other" << false << false;
    QTest::newRow("comma-separated older setting") << "tmp" << false << true;
}

void tst_KBackupMigrator::movesEveryBackup()
{
    QFETCH(QString, where);
    QFETCH(bool, copy);
    QFETCH(bool, oldListForm);
    std::unique_ptr<QTemporaryDir> old = where == QLatin1String("other")
        ? otherFileSystemDir() : std::make_unique<QTemporaryDir>();
    if (!old)
        QSKIP("no second file system on this machine (rows on one file system cover the copy path)");
    QVERIFY(old->isValid());

    const Files originals = writeBackups(old->path(), 12);
    // A copy keeps the backup's time, also one from a clock that ran ahead or far behind.
    const QMap<QString, QDateTime> times{
        {backup(1), QDateTime::currentDateTime().addDays(500)},
        {backup(2), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 500))},
        {backup(3), QDateTime(QDate(2026, 3, 29), QTime(2, 30))}, // inside a spring-forward gap in Europe
    };
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        QFile file(old->filePath(it.key()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(it.value(), QFileDevice::FileModificationTime));
    }
    QMap<QString, qint64> modified;
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        modified.insert(it.key(), QFileInfo(old->filePath(it.key())).lastModified().toMSecsSinceEpoch());
    // Near misses of the name rule and things that are no backup files at all.
    const Files others{
        {QStringLiteral("notes.txt"), "notes"},
        {QStringLiteral("Report.docx"), "a document"},
        {QStringLiteral("Report.docx.") + QLatin1String(kId).left(31) + QStringLiteral(".20261223093015.ovix"), "short id"},
        {QStringLiteral("Report.docx.") + QLatin1String(kId) + QStringLiteral(".20261323093015.ovix"), "month 13"},
        {QStringLiteral("Report.docx.") + QLatin1String(kId) + QStringLiteral(".20261223093015.pdf"), "pdf"},
        {QStringLiteral(".Report.docx.") + QLatin1String(kId) + QStringLiteral(".20261223093015.ovix"), "hidden"},
    };
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        QVERIFY(writeFile(old->filePath(it.key()), it.value()));
    QVERIFY(QDir().mkpath(old->filePath(backup(99)))); // a folder with a backup's name
    const QString linked = old->filePath(backup(98));
    QVERIFY(QFile::link(old->filePath(QStringLiteral("notes.txt")), linked));

    if (oldListForm) {
        KCommonSettings settings;
        settings.setValue(QStringLiteral("Backup/OldAutoRecoverFilePath"),
                          QStringLiteral("%1,%2").arg(old->path(), m_target));
        settings.setValue(QStringLiteral("Backup/MoveBackupFlag"), QStringLiteral("-1"));
    } else {
        // The target itself in the list is nothing to move.
        recordOldFolders({old->path(), m_target});
    }

    bool cleared = false;
    const Migrator::Report report = migrate(copy ? Migrator::StepHook(forceCopy) : Migrator::StepHook(), &cleared);
    QVERIFY(report.complete);
    QVERIFY(cleared);
    QCOMPARE(report.moved, originals.size());
    QCOMPARE(report.left, 0);
    QVERIFY(storedFlag().isEmpty());

    QCOMPARE(filesIn(m_target), originals);
    for (auto it = modified.cbegin(); it != modified.cend(); ++it)
        QCOMPARE(QFileInfo(m_target + QLatin1Char('/') + it.key()).lastModified().toMSecsSinceEpoch(), it.value());
    Files stayed = filesIn(old->path());
    stayed.remove(backup(98));
    QCOMPARE(stayed, others);
    QVERIFY(QFileInfo(linked).isSymLink());
    QVERIFY(QFileInfo(old->filePath(backup(99))).isDir());

    // The catalogue finds every moved backup in the new folder.
    KBackupFileInfoManager catalogue([this] { return QStringList{m_target}; });
    int listed = 0;
    const auto catalogued = catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    for (const KBakcupFileInfoStorage& entry : catalogued)
        listed += entry.files.size();
    QCOMPARE(listed, originals.size());
}

void tst_KBackupMigrator::resumesAfterKillAtEveryStep_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("same file system") << false;
    QTest::newRow("copy path") << true;
}

// The seam stops the move dead before its n-th step, for every n in turn; a fresh run
// then finishes the job. Besides plain moves the set holds a name already in the target
// with the same content and one with different content.
void tst_KBackupMigrator::resumesAfterKillAtEveryStep()
{
    QFETCH(bool, copy);
    int killedRuns = 0;
    for (int killAt = 1;; ++killAt) {
        SavrixTestProfile profile;
        const QString target = SavrixHelper::backupPath();
        QTemporaryDir old;
        Files originals = writeBackups(old.path(), 4);
        QVERIFY(writeFile(target + QLatin1Char('/') + backup(2), originals.value(backup(2))));
        const QByteArray other = contentOf(QStringLiteral("another backup"), 5000);
        QVERIFY(writeFile(target + QLatin1Char('/') + backup(3), other));
        recordOldFolders({old.path()});

        int calls = 0;
        const Migrator::Report killed = migrate([&](Migrator::Step step, const QString& path) {
            if (++calls == killAt)
                return Migrator::Killed;
            return copy ? forceCopy(step, path) : 0;
        });
        if (!killed.killed)
            break; // every step has had its kill
        ++killedRuns;
        originals.insert(QStringLiteral("in target"), other);
        const QString damage = lossOrDamage(originals, old.path(), target);
        QVERIFY2(damage.isEmpty(), qPrintable(QStringLiteral("kill at %1: %2").arg(killAt).arg(damage)));
        QCOMPARE(storedFlag(), QStringLiteral("-1"));

        bool cleared = false;
        const Migrator::Report resumed = migrate(copy ? Migrator::StepHook(forceCopy) : Migrator::StepHook(), &cleared);
        QVERIFY2(resumed.complete && cleared, qPrintable(QString::number(killAt)));
        QCOMPARE(filesIn(old.path()), Files());
        const Files moved = filesIn(target);
        QCOMPARE(moved.size(), 5);
        QCOMPARE(moved.value(backup(1)), originals.value(backup(1)));
        QCOMPARE(moved.value(backup(2)), originals.value(backup(2)));
        QCOMPARE(moved.value(backup(3)), other);
        QCOMPARE(moved.value(backup(4)), originals.value(backup(4)));
        QCOMPARE(moved.value(KBackupFileName::withStampMilliseconds(backup(3), 1)),
                 originals.value(backup(3)));
    }
    // Listing, and per file at least one step each.
    QVERIFY2(killedRuns >= 5, qPrintable(QString::number(killedRuns)));
}

// A real kill -9 in the middle of a move: the child is this test program in its child
// mode (see main), slowed down by its step hook so that the kill lands mid-way.
void tst_KBackupMigrator::killedProcessIsFinishedByNextRun()
{
    QTemporaryDir old;
    const Files originals = writeBackups(old.path(), 60);
    recordOldFolders({old.path()});

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TST_MIGRATOR_CHILD"), m_profile->path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (!out.contains("done 20\n") && child.state() == QProcess::Running) {
        child.waitForReadyRead(10000);
        out += child.readAllStandardOutput();
    }
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(!out.contains("done 60\n"), "the child finished before the kill");

    const QString damage = lossOrDamage(originals, old.path(), m_target);
    QVERIFY2(damage.isEmpty(), qPrintable(damage));
    QCOMPARE(storedFlag(), QStringLiteral("-1"));

    bool cleared = false;
    QVERIFY(migrate(forceCopy, &cleared).complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(m_target), originals);
    QCOMPARE(filesIn(old.path()), Files());
}

void tst_KBackupMigrator::largeFolderAcrossFileSystems_data()
{
    QTest::addColumn<int>("step");  // -1: no fault
    QTest::addColumn<int>("nth");   // the fault hits the nth call of that step
    QTest::addColumn<int>("fault"); // Killed, an errno value or kSwapTarget

    QTest::newRow("no fault") << -1 << 0 << 0;
    QTest::newRow("killed at the first flush") << int(Migrator::FlushCopies) << 1 << Migrator::Killed;
    QTest::newRow("killed at the second flush") << int(Migrator::FlushCopies) << 2 << Migrator::Killed;
    QTest::newRow("killed renaming a later copy") << int(Migrator::RenameIntoPlace) << 700 << Migrator::Killed;
    QTest::newRow("killed at a folder flush") << int(Migrator::SyncFolder) << 2 << Migrator::Killed;
    QTest::newRow("killed removing a source") << int(Migrator::RemoveSource) << 450 << Migrator::Killed;
    QTest::newRow("killed copying late") << int(Migrator::CopyToTemporary) << 1100 << Migrator::Killed;
    QTest::newRow("source cannot be removed") << int(Migrator::RemoveSource) << 300 << EACCES;
    QTest::newRow("flush fails") << int(Migrator::FlushCopies) << 2 << EIO;
    QTest::newRow("folder flush fails") << int(Migrator::SyncFolder) << 2 << EIO;
    QTest::newRow("target swapped while sources go") << int(Migrator::RemoveSource) << 300 << kSwapTarget;
}

// Enough backups that copying, committing and removing the sources overlap on several
// threads: a fault on any of them loses nothing and leaves the flag for the next start.
void tst_KBackupMigrator::largeFolderAcrossFileSystems()
{
    QFETCH(int, step);
    QFETCH(int, nth);
    QFETCH(int, fault);
    // Another drive mounted where the backup folder was: what was moved is under the old path.
    const QString away = m_target + QStringLiteral(".away");
    std::unique_ptr<QTemporaryDir> old = otherFileSystemDir();
    const bool realCrossing = old != nullptr;
    if (!old)
        old = std::make_unique<QTemporaryDir>();
    QVERIFY(old->isValid());
    Files originals;
    for (int i = 1; i <= 1500; ++i) {
        const QString name = backup(i, i / 60 % 1000);
        originals.insert(name, contentOf(name, 700));
        QVERIFY(writeFile(old->filePath(name), originals.value(name)));
    }
    recordOldFolders({old->path()});
    const Migrator::StepHook plain = realCrossing ? Migrator::StepHook() : Migrator::StepHook(forceCopy);

    QMap<int, int> calls; // by step; the hook is called by one thread at a time
    QSet<QString> goneBeforeSwap;
    bool cleared = false;
    const Migrator::Report report = migrate(
        step < 0 ? plain : Migrator::StepHook([&](Migrator::Step s, const QString& path) {
            if (s == step && ++calls[s] == nth) {
                if (fault != kSwapTarget)
                    return fault;
                if (!QDir().rename(m_target, away) || !QDir().mkpath(m_target))
                    return EIO;
            }
            if (s == Migrator::RemoveSource && calls.value(step) < nth)
                goneBeforeSwap.insert(QFileInfo(path).fileName());
            return realCrossing ? 0 : forceCopy(s, path);
        }),
        &cleared);
    if (step < 0) {
        QVERIFY(report.complete && cleared);
        QCOMPARE(report.moved, originals.size());
        QCOMPARE(filesIn(m_target), originals);
        QCOMPARE(filesIn(old->path()), Files());
        return;
    }
    // A kill stops every thread at its next step; an error only that file or batch.
    if (fault == Migrator::Killed)
        QCOMPARE(calls.value(step), nth);
    else
        QVERIFY(calls.value(step) >= nth);
    QCOMPARE(report.killed, fault == Migrator::Killed);
    QVERIFY(!report.complete);
    QVERIFY(!cleared);
    QVERIFY2(countedTwice(report).isEmpty(), qPrintable(countedTwice(report)));
    if (fault != Migrator::Killed) {
        // Every backup was handled: each one moved or left, as it ended up.
        const int stayed = filesIn(old->path()).size();
        QCOMPARE(report.left, stayed);
        QCOMPARE(report.moved, originals.size() - stayed);
    }
    QCOMPARE(storedFlag(), QStringLiteral("-1"));
    const QString damage = lossOrDamage(originals, old->path(), m_target, fault == kSwapTarget ? away : QString());
    QVERIFY2(damage.isEmpty(), qPrintable(damage));
    if (fault == kSwapTarget) {
        // Once the drive is another, no source goes for a copy that is not on it.
        const Files here = filesIn(m_target);
        const Files stayed = filesIn(old->path());
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            QVERIFY2(here.contains(it.key()) || stayed.contains(it.key()) || goneBeforeSwap.contains(it.key()),
                     qPrintable(it.key()));
    }
    if (fault != Migrator::Killed)
        QVERIFY(temporariesIn(m_target).isEmpty());

    QVERIFY(migrate(plain, &cleared).complete);
    QVERIFY(cleared);
    Files arrived = filesIn(m_target);
    if (fault == kSwapTarget) {
        // Copies that were waiting for their names when the drive went stay with it.
        const Files before = filesIn(away);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (KBackupFileName::isBackupFileName(it.key()))
                arrived.insert(it.key(), it.value());
        }
        QVERIFY(!before.isEmpty());
    }
    QCOMPARE(arrived, originals);
    QCOMPARE(filesIn(old->path()), Files());
}

void tst_KBackupMigrator::existingNames_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("sameContent");
    QTest::addColumn<int>("takenStamps"); // target names with the next stamps already in use
    QTest::addColumn<QString>("name");

    // The next stamps wrap within the second.
    const QString late = backup(7, 998);
    // The last millisecond of a year: the moved backup keeps its day.
    const QString lastOfYear = QStringLiteral("Report 7.docx.%1.20261231235959998.ovix").arg(QLatin1String(kId));
    for (const bool copy : {false, true}) {
        const char* path = copy ? "copy path" : "rename";
        QTest::addRow("same content, %s", path) << copy << true << 0 << late;
        QTest::addRow("different content, %s", path) << copy << false << 0 << late;
        QTest::addRow("different content, next stamp taken, %s", path) << copy << false << 1 << late;
    }
    QTest::addRow("different content, next stamp taken, end of the year") << true << false << 1 << lastOfYear;
}

void tst_KBackupMigrator::existingNames()
{
    QFETCH(bool, copy);
    QFETCH(bool, sameContent);
    QFETCH(int, takenStamps);
    QFETCH(QString, name);
    QTemporaryDir old;
    const QByteArray moving = contentOf(QStringLiteral("moving"));
    const QByteArray there = sameContent ? moving : contentOf(QStringLiteral("already there"));
    QVERIFY(writeFile(old.filePath(name), moving));
    QVERIFY(writeFile(m_target + QLatin1Char('/') + name, there));
    Files expected{{name, there}};
    for (int i = 0; i < takenStamps; ++i) {
        const QString taken = KBackupFileName::withStampMilliseconds(name, 999);
        QVERIFY(writeFile(m_target + QLatin1Char('/') + taken, "taken"));
        expected.insert(taken, "taken");
    }
    recordOldFolders({old.path()});

    bool cleared = false;
    const Migrator::Report report = migrate(copy ? Migrator::StepHook(forceCopy) : Migrator::StepHook(), &cleared);
    QVERIFY(report.complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(old.path()), Files());

    if (sameContent) {
        QCOMPARE(report.moved, 0);
        QCOMPARE(report.events.size(), 1);
        QCOMPARE(report.events.first().kind, Migrator::Event::Duplicate);
    } else {
        // 999 when free, else past the wrap to 001: never 000, the 14-digit twin.
        const QString renamed = KBackupFileName::withStampMilliseconds(name, takenStamps ? 1 : 999);
        expected.insert(renamed, moving);
        QCOMPARE(report.moved, 1);
        QCOMPARE(report.events.first().kind, Migrator::Event::Renamed);
        QCOMPARE(report.events.first().to, m_target + QLatin1Char('/') + renamed);
        const QByteArray log = readFile(m_profile->filePath(QStringLiteral("migration.jsonl")));
        QVERIFY2(log.contains("\"renamed\"") && log.contains(renamed.toUtf8()), log.constData());
    }
    QCOMPARE(filesIn(m_target), expected);
}

void tst_KBackupMigrator::foldersLeftForNextStart_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("missing folder") << "missing";
    // Root reads every folder, so the test refuses the listing through the seam.
    QTest::newRow("unreadable folder") << "unreadable";
    QTest::newRow("unreadable backup") << "unreadable file";
}

void tst_KBackupMigrator::foldersLeftForNextStart()
{
    QFETCH(QString, fault);
    QTemporaryDir good;
    QTemporaryDir bad;
    const Files goodFiles = writeBackups(good.path(), 3);
    const QString badDir = fault == QLatin1String("missing") ? bad.filePath(QStringLiteral("gone")) : bad.path();
    Files badFiles;
    if (fault != QLatin1String("missing"))
        badFiles = writeBackups(badDir, 2);
    recordOldFolders({badDir, good.path()});

    const auto hook = [&](Migrator::Step step, const QString& path) {
        if (fault == QLatin1String("unreadable") && step == Migrator::ListFolder && path == badDir)
            return EACCES;
        if (fault == QLatin1String("unreadable file") && step == Migrator::RenameAcross
            && path == badDir + QLatin1Char('/') + backup(2))
            return EACCES;
        return 0;
    };
    bool cleared = true;
    const Migrator::Report report = migrate(hook, &cleared);
    QVERIFY(!report.complete);
    QVERIFY(!cleared);
    QCOMPARE(storedFlag(), QStringLiteral("-1"));
    QCOMPARE(report.left, 1);
    const QString leftPath = fault == QLatin1String("unreadable file") ? badDir + QLatin1Char('/') + backup(2) : badDir;
    const auto left = std::find_if(report.events.cbegin(), report.events.cend(),
                                   [](const Migrator::Event& e) { return e.kind == Migrator::Event::Left; });
    QVERIFY(left != report.events.cend());
    QCOMPARE(left->from, leftPath);
    QCOMPARE(filesIn(good.path()), Files());
    // The folder that could not be handled keeps what it cannot hand over.
    if (fault == QLatin1String("unreadable"))
        QCOMPARE(filesIn(badDir), badFiles);
    if (fault == QLatin1String("unreadable file"))
        QCOMPARE(filesIn(badDir), (Files{{backup(2), badFiles.value(backup(2))}}));

    // Once the folder is back or readable, the next start finishes and clears the flag;
    // the bad folder's backups carry the good one's names and contents.
    if (fault == QLatin1String("missing"))
        writeBackups(badDir, 2);
    QVERIFY(migrate({}, &cleared).complete);
    QVERIFY(cleared);
    QVERIFY(storedFlag().isEmpty());
    QCOMPARE(filesIn(badDir), Files());
    QCOMPARE(filesIn(m_target), goodFiles);
}

void tst_KBackupMigrator::fullDiskStopsCleanly_data()
{
    QTest::addColumn<bool>("realFileSystem");
    QTest::newRow("seam") << false;
    QTest::newRow("small file system") << true;
}

void tst_KBackupMigrator::fullDiskStopsCleanly()
{
    QFETCH(bool, realFileSystem);
    std::unique_ptr<SmallFileSystem> small;
    QString target = m_target;
    if (realFileSystem) {
        small = std::make_unique<SmallFileSystem>(64);
        if (!small->isMounted())
            QSKIP("cannot mount a small file system here (the seam row covers a full disk)");
        target = small->path();
        SavrixHelper::setBackupPath(target);
    }
    QTemporaryDir old;
    const Files originals = writeBackups(old.path(), 12); // about 108 KiB
    recordOldFolders({old.path()});

    int copies = 0;
    const auto hook = [&](Migrator::Step step, const QString& path) {
        if (!realFileSystem && step == Migrator::CopyToTemporary && ++copies == 3)
            return ENOSPC;
        return realFileSystem ? 0 : forceCopy(step, path);
    };
    bool cleared = true;
    const Migrator::Report report = migrate(hook, &cleared);
    QVERIFY(report.diskFull);
    QVERIFY(!report.complete);
    QVERIFY(!cleared);
    QCOMPARE(storedFlag(), QStringLiteral("-1"));
    QVERIFY(report.moved > 0 && report.moved < originals.size());
    QVERIFY(temporariesIn(target).isEmpty());
    // What moved is whole in the target, the rest whole where it was.
    Files together = filesIn(old.path());
    const Files moved = filesIn(target);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        together.insert(it.key(), it.value());
    QCOMPARE(together, originals);
    QCOMPARE(moved.size(), report.moved);

    // With room again the next start moves the rest.
    if (small)
        QVERIFY(small->grow(1024));
    QVERIFY(migrate(realFileSystem ? Migrator::StepHook() : Migrator::StepHook(forceCopy), &cleared).complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(target), originals);
}

void tst_KBackupMigrator::flagStaysAfterAnotherDriveChange()
{
    QTemporaryDir old;
    writeBackups(old.path(), 2);
    recordOldFolders({old.path()});
    Migrator::Plan plan;
    QVERIFY(Migrator::pendingPlan(&plan));
    const Migrator::Report report = Migrator().run(plan);
    QVERIFY(report.complete);
    // The user changed the drive again while the move ran.
    recordOldFolders({old.path(), m_target});
    QVERIFY(!Migrator::finish(plan, report));
    QCOMPARE(storedFlag(), QStringLiteral("-1"));

    Migrator stopped;
    stopped.requestStop();
    writeBackups(old.path(), 1);
    QVERIFY(Migrator::pendingPlan(&plan));
    const Migrator::Report stoppedReport = stopped.run(plan);
    QVERIFY(stoppedReport.stopped);
    QVERIFY(!Migrator::finish(plan, stoppedReport));
}

void tst_KBackupMigrator::nothingWithoutFlag()
{
    QTemporaryDir old;
    const Files originals = writeBackups(old.path(), 2);
    recordOldFolders({old.path()});
    KCommonSettings().setValue(QStringLiteral("Backup/MoveBackupFlag"), QStringLiteral("0"));
    Migrator::Plan plan;
    QVERIFY(!Migrator::pendingPlan(&plan));
    QCOMPARE(filesIn(old.path()), originals);
}

// The settings page changes the drive through the add-on's option manager; the next
// start moves the backups from what that left in the settings stores alone.
void tst_KBackupMigrator::driveChangedInSettingsIsMovedAtNextStart()
{
    const Files originals = writeBackups(m_target, 3);
    QTemporaryDir newDrive;
    KBackupOptionMgr(nullptr).setBackupDir(newDrive.path());

    bool cleared = false;
    QVERIFY(migrate({}, &cleared).complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(newDrive.path()), originals);
    QCOMPARE(filesIn(m_target), Files());

    const KBackupOptionMgr nextStart(nullptr);
    KBackupFileInfoManager catalogue([&nextStart] { return nextStart.backupDirs(); });
    const QVector<KBakcupFileInfoStorage> entries =
        catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
    QCOMPARE(entries.size(), 1); // one document, one day
    QCOMPARE(entries.first().files.size(), 3);
    for (const KBackupFileRecord& record : entries.first().files)
        QCOMPARE(QFileInfo(record.filePath).absolutePath(), newDrive.path());
}

void tst_KBackupMigrator::nameRuleAgreesWithCatalogue_data()
{
    QTest::addColumn<QString>("name");
    const QString stamp = QStringLiteral("20261223093015");
    QTest::newRow("17 digits") << backup(1, 5);
    QTest::newRow("14 digits") << QStringLiteral("a.docx.%1.%2.grix").arg(QLatin1String(kId), stamp);
    QTest::newRow("capital extension") << QStringLiteral("a.xlsx.%1.%2.GRIX").arg(QLatin1String(kId), stamp);
    QTest::newRow("dots in base") << QStringLiteral("v1.2.final.pptx.%1.%2.pptx").arg(QLatin1String(kId), stamp);
    QTest::newRow("unicode id") << QStringLiteral("a.docx.%1.%2.ovix").arg(QString(32, QChar(0x00e9)), stamp);
    QTest::newRow("id with dash") << QStringLiteral("a.docx.%1-.%2.ovix").arg(QLatin1String(kId).left(31), stamp);
    QTest::newRow("hour 24") << QStringLiteral("a.docx.%1.20261223243015.ovix").arg(QLatin1String(kId));
    QTest::newRow("16 digits") << QStringLiteral("a.docx.%1.2026122309301512.ovix").arg(QLatin1String(kId));
    QTest::newRow("pdf") << QStringLiteral("a.pdf.%1.%2.pdf").arg(QLatin1String(kId), stamp);
    QTest::newRow("no docext") << QStringLiteral("a.%1.%2.ovix").arg(QLatin1String(kId), stamp);
}

// The editors' stand-in moves and writes exactly what the catalogue lists.
void tst_KBackupMigrator::nameRuleAgreesWithCatalogue()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(name), "x"));
    KBackupFileInfoManager catalogue([&dir] { return QStringList{dir.path()}; });
    const bool listed = !catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime).isEmpty();
    QCOMPARE(KBackupFileName::isBackupFileName(name), listed);
}

void tst_KBackupMigrator::targetUnderAnotherPathIsLeftAlone_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("copy");
    QTest::newRow("link to the target") << "link" << false;
    QTest::newRow("link to the target, copy path") << "link" << true;
    QTest::newRow("bind mount of the target") << "bind" << false;
    QTest::newRow("bind mount of the target, copy path") << "bind" << true;
    QTest::newRow("bind mount of the folder above") << "bind parent" << false;
}

// The old folder is the backup folder itself under another path: a rename between two
// mounts fails with EXDEV, so the copy lands beside its own source and a comparison of
// the file with itself found "the same backup" and removed the only one.
void tst_KBackupMigrator::targetUnderAnotherPathIsLeftAlone()
{
    QFETCH(QString, how);
    QFETCH(bool, copy);
    const Files originals = writeBackups(m_target, 6);
    QTemporaryDir links;
    std::unique_ptr<BindMount> bind;
    QString old;
    if (how == QLatin1String("link")) {
        old = links.filePath(QStringLiteral("old"));
        QVERIFY(QFile::link(m_target, old));
    } else {
        const bool parent = how == QLatin1String("bind parent");
        bind = std::make_unique<BindMount>(parent ? QFileInfo(m_target).absolutePath() : m_target);
        if (!bind->isMounted())
            QSKIP("bind mounts need root (the link rows cover the same check)");
        old = parent ? bind->path() + QLatin1Char('/') + QFileInfo(m_target).fileName() : bind->path();
    }
    // A real old folder beside it is still moved.
    QTemporaryDir other;
    const Files others{{backup(11), contentOf(backup(11))}, {backup(12), contentOf(backup(12))}};
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        QVERIFY(writeFile(other.filePath(it.key()), it.value()));
    recordOldFolders({old, other.path()});
    bool cleared = false;
    const Migrator::Report report = migrate(copy ? Migrator::StepHook(forceCopy) : Migrator::StepHook(), &cleared);
    QVERIFY(report.complete);
    QVERIFY(cleared);
    Files expected = originals;
    expected.insert(others);
    QCOMPARE(filesIn(m_target), expected);
    QCOMPARE(filesIn(other.path()), Files());
    const auto same = std::find_if(report.events.cbegin(), report.events.cend(), [](const Migrator::Event& e) {
        return e.kind == Migrator::Event::SameFolder;
    });
    QVERIFY(same != report.events.cend());
    QCOMPARE(same->from, old);
    QCOMPARE(std::count_if(report.events.cbegin(), report.events.cend(),
                           [](const Migrator::Event& e) { return e.kind == Migrator::Event::Duplicate; }),
             0L);
}

void tst_KBackupMigrator::sourceChangedDuringMoveStays_data()
{
    QTest::addColumn<int>("step"); // the step at which the source changes
    QTest::addColumn<bool>("byRename");
    QTest::addColumn<bool>("clash"); // a different backup of that name is in the target
    QTest::addColumn<QString>("times"); // "back": the rewrite keeps the old time; "future": it was stamped ahead

    const struct
    {
        const char* name;
        Migrator::Step step;
    } steps[] = {{"before the flush", Migrator::FlushCopies},
                 {"before the rename into place", Migrator::RenameIntoPlace},
                 {"before the source goes", Migrator::RemoveSource}};
    for (const auto& at : steps) {
        QTest::addRow("replaced %s", at.name) << int(at.step) << true << false << QString();
        QTest::addRow("rewritten %s", at.name) << int(at.step) << false << false << QString();
    }
    QTest::addRow("replaced, beside a clash") << int(Migrator::RemoveSource) << true << true << QString();
    QTest::addRow("rewritten, beside a clash") << int(Migrator::RemoveSource) << false << true << QString();
    // The clock tells nothing: a rewrite may carry the old time, or an older one than the
    // copy's when the backup was stamped while the clock ran ahead.
    QTest::addRow("rewritten, its time put back") << int(Migrator::RemoveSource) << false << false << "back";
    QTest::addRow("replaced, its time put back") << int(Migrator::RemoveSource) << true << false << "back";
    QTest::addRow("rewritten, stamped in the future") << int(Migrator::RemoveSource) << false << false << "future";
}

// Across file systems the copy is taken a while before the source goes. A source replaced
// or rewritten meanwhile must stay, with its new content, and no stale copy of it is left
// in the target; the next start moves the new version.
void tst_KBackupMigrator::sourceChangedDuringMoveStays()
{
    QFETCH(int, step);
    QFETCH(bool, byRename);
    QFETCH(bool, clash);
    QFETCH(QString, times);
    QTemporaryDir old;
    Files originals = writeBackups(old.path(), 3);
    ageFiles(old.path());
    const QString changed = old.filePath(backup(2));
    if (times == QLatin1String("future")) {
        QFile file(changed);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(400), QFileDevice::FileModificationTime));
    }
    const QDateTime stamped = QFileInfo(changed).lastModified();
    const QByteArray newer = contentOf(QStringLiteral("the newer version"), originals.value(backup(2)).size());
    const QByteArray there = contentOf(QStringLiteral("another backup of that name"));
    if (clash)
        QVERIFY(writeFile(m_target + QLatin1Char('/') + backup(2), there));
    recordOldFolders({old.path()});

    bool done = false;
    bool cleared = true;
    const Migrator::Report report = migrate(
        [&](Migrator::Step s, const QString& path) {
            const bool ours = s == Migrator::RemoveSource ? path == changed : true;
            if (!done && s == step && ours && (s != Migrator::RenameIntoPlace || path.contains(backup(2)))) {
                done = true;
                if (!changeInPlace(changed, newer, byRename))
                    return EIO;
                QFile file(changed);
                if (times == QLatin1String("back")
                    && !(file.open(QIODevice::ReadWrite) && file.setFileTime(stamped, QFileDevice::FileModificationTime)))
                    return EIO;
            }
            return forceCopy(s, path);
        },
        &cleared);
    QVERIFY(done);
    QVERIFY(!report.complete);
    QVERIFY(!cleared);
    QCOMPARE(storedFlag(), QStringLiteral("-1"));
    QCOMPARE(readFile(changed), newer);
    const auto left = std::find_if(report.events.cbegin(), report.events.cend(), [&](const Migrator::Event& e) {
        return e.kind == Migrator::Event::Left && e.from == changed;
    });
    QVERIFY(left != report.events.cend());
    QCOMPARE(left->reason, QStringLiteral("changed during the move"));
    const Files moved = filesIn(m_target);
    QVERIFY2(std::find(moved.cbegin(), moved.cend(), originals.value(backup(2))) == moved.cend(),
             "the stale copy stayed");
    QVERIFY(temporariesIn(m_target).isEmpty());
    QCOMPARE(moved.value(backup(1)), originals.value(backup(1)));
    QCOMPARE(moved.value(backup(3)), originals.value(backup(3)));

    QVERIFY(migrate(forceCopy, &cleared).complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(old.path()), Files());
    const Files after = filesIn(m_target);
    QVERIFY(std::find(after.cbegin(), after.cend(), newer) != after.cend());
    QCOMPARE(after.size(), clash ? 4 : 3);
    if (clash)
        QCOMPARE(after.value(backup(2)), there);
}

void tst_KBackupMigrator::backupWrittenDuringMoveIsMoved_data()
{
    QTest::addColumn<int>("step"); // the step at which the editors write a new backup
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("everyListing"); // a folder that never stops growing
    QTest::newRow("renaming") << int(Migrator::RenameAcross) << false << false;
    QTest::newRow("copying") << int(Migrator::CopyToTemporary) << true << false;
    QTest::newRow("removing the sources") << int(Migrator::RemoveSource) << true << false;
    QTest::newRow("a new one at every listing") << int(Migrator::ListFolder) << false << true;
}

// The editors keep writing backups into the old folder while the move runs: what they
// wrote must be moved too, or the flag must stay for the next start.
void tst_KBackupMigrator::backupWrittenDuringMoveIsMoved()
{
    QFETCH(int, step);
    QFETCH(bool, copy);
    QFETCH(bool, everyListing);
    QTemporaryDir old;
    Files expected = writeBackups(old.path(), 3);
    recordOldFolders({old.path()});
    int written = 0;
    bool cleared = false;
    const Migrator::Report report = migrate(
        [&](Migrator::Step s, const QString& path) {
            if (s == step && (everyListing || written == 0)) {
                const QString name = backup(40 + written++);
                expected.insert(name, contentOf(name));
                if (!writeFile(old.filePath(name), contentOf(name)))
                    return EIO;
            }
            return copy ? forceCopy(s, path) : 0;
        },
        &cleared);
    QVERIFY(written > 0);
    if (everyListing) {
        QVERIFY(!report.complete);
        QVERIFY(!cleared);
        QCOMPARE(storedFlag(), QStringLiteral("-1"));
        Files together = filesIn(old.path());
        together.insert(filesIn(m_target));
        QCOMPARE(together, expected);
        return;
    }
    QVERIFY(report.complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(old.path()), Files());
    QCOMPARE(filesIn(m_target), expected);
}

void tst_KBackupMigrator::backupTakenByAnotherMoveIsGone_data()
{
    QTest::addColumn<int>("step"); // the step at which another move takes the backup
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("withCopy"); // it takes the hidden copy as well, as its own
    QTest::newRow("before the rename") << int(Migrator::RenameAcross) << false << false;
    QTest::newRow("before the copy") << int(Migrator::CopyToTemporary) << true << false;
    QTest::newRow("with its copy, before the rename into place") << int(Migrator::RenameIntoPlace) << true << true;
    QTest::newRow("before the source goes") << int(Migrator::RemoveSource) << true << false;
}

// Two moves of one old folder (two profiles, one backup folder): what the other one took
// is gone, not "left for the next start", and the flag goes.
void tst_KBackupMigrator::backupTakenByAnotherMoveIsGone()
{
    QFETCH(int, step);
    QFETCH(bool, copy);
    QFETCH(bool, withCopy);
    QTemporaryDir old;
    QTemporaryDir elsewhere; // the other move's target
    const Files originals = writeBackups(old.path(), 4);
    recordOldFolders({old.path()});
    const QString taken = old.filePath(backup(2));
    bool took = false;
    bool cleared = false;
    const Migrator::Report report = migrate(
        [&](Migrator::Step s, const QString& path) {
            const bool its = path == taken || path.contains(backup(2));
            if (!took && s == step && its) {
                took = true;
                if (::rename(QFile::encodeName(taken).constData(),
                             QFile::encodeName(elsewhere.filePath(backup(2))).constData()) != 0)
                    return EIO;
                if (withCopy)
                    QFile::remove(path);
            }
            return copy ? forceCopy(s, path) : 0;
        },
        &cleared);
    QVERIFY(took);
    for (const Migrator::Event& event : report.events)
        QVERIFY2(event.kind != Migrator::Event::Left, qPrintable(event.from + QStringLiteral(": ") + event.reason));
    QVERIFY(report.complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(old.path()), Files());
    Files together = filesIn(m_target);
    together.insert(filesIn(elsewhere.path()));
    QCOMPARE(together, originals);
}

void tst_KBackupMigrator::nameThatIsNoTextIsMovedByItsBytes_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("clash"); // a different backup of that name in the target
    QTest::newRow("rename") << false << false;
    QTest::newRow("copy path") << true << false;
    QTest::newRow("copy path, beside a clash") << true << true;
}

// A name that is no valid UTF-8 read back through a QString named another file, so the
// backup counted as gone, stayed behind and the flag went.
void tst_KBackupMigrator::nameThatIsNoTextIsMovedByItsBytes()
{
#ifndef Q_OS_LINUX
    QSKIP("file names are bytes only on POSIX systems");
#else
    QFETCH(bool, copy);
    QFETCH(bool, clash);
    QTemporaryDir old;
    const QByteArray name = "Inv\xff.docx." + QByteArray(kId) + ".20261223093015123.ovix";
    const QByteArray source = QFile::encodeName(old.path()) + '/' + name;
    const QByteArray target = QFile::encodeName(m_target) + '/' + name;
    const auto removeRaw = qScopeGuard([&] {
        ::unlink(source.constData());
        ::unlink(target.constData());
    });
    const auto writeRaw = [](const QByteArray& path, const QByteArray& content) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    QVERIFY(writeRaw(source, "the invoice"));
    QVERIFY(QDir().mkpath(m_target));
    if (clash)
        QVERIFY(writeRaw(target, "another invoice"));
    recordOldFolders({old.path()});

    bool cleared = false;
    const Migrator::Report report = migrate(copy ? Migrator::StepHook(forceCopy) : Migrator::StepHook(), &cleared);
    QVERIFY(report.complete);
    QVERIFY(cleared);
    QCOMPARE(report.moved, 1);
    struct stat st;
    QCOMPARE(::lstat(source.constData(), &st), -1);
    QByteArrayList moved;
    DIR* dir = ::opendir(QFile::encodeName(m_target).constData());
    QVERIFY(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            moved.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    const auto readRaw = [](const QByteArray& path) {
        QByteArray content(64, '\0');
        const int fd = ::open(path.constData(), O_RDONLY);
        const ssize_t got = fd >= 0 ? ::read(fd, content.data(), size_t(content.size())) : -1;
        if (fd >= 0)
            ::close(fd);
        return got >= 0 ? content.left(int(got)) : QByteArray("<missing>");
    };
    QCOMPARE(moved.size(), clash ? 2 : 1);
    QCOMPARE(readRaw(target), clash ? QByteArray("another invoice") : QByteArray("the invoice"));
    if (clash) {
        moved.removeAll(name);
        const QByteArray renamed = QFile::encodeName(m_target) + '/' + moved.first();
        QVERIFY2(moved.first().startsWith("Inv\xff.docx."), moved.first().constData());
        QCOMPARE(readRaw(renamed), QByteArray("the invoice"));
        ::unlink(renamed.constData());
    }
#endif
}

void tst_KBackupMigrator::copiesCutShortGoAtTheNextRun_data()
{
    QTest::addColumn<int>("baseLength");
    QTest::addColumn<int>("killAt"); // the step the first run is killed at
    QTest::newRow("short name, killed before the flush") << 10 << int(Migrator::FlushCopies);
    QTest::newRow("short name, killed renaming") << 10 << int(Migrator::RenameIntoPlace);
    // 251 bytes: with a dot and ".moving" its hidden copy would not fit in a name.
    QTest::newRow("251-byte name, killed before the flush") << 190 << int(Migrator::FlushCopies);
    QTest::newRow("251-byte name, killed renaming") << 190 << int(Migrator::RenameIntoPlace);
}

// A move across file systems killed after its copies were made leaves hidden copies in
// the backup folder; the next run must find them under the names it gives them, long
// names included, remove them and move everything.
void tst_KBackupMigrator::copiesCutShortGoAtTheNextRun()
{
    QFETCH(int, baseLength);
    QFETCH(int, killAt);
    QTemporaryDir old;
    Files originals;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QString(baseLength - 1, QLatin1Char('L')) + QString::number(i) + QStringLiteral(".docx.")
            + QLatin1String(kId) + QStringLiteral(".2026122309301512%1.ovix").arg(i);
        QCOMPARE(QFile::encodeName(name).size(), baseLength + 61);
        originals.insert(name, contentOf(name));
        QVERIFY(writeFile(old.filePath(name), originals.value(name)));
    }
    QVERIFY(writeFile(m_target + QStringLiteral("/.notes.moving"), "the user's own"));
    recordOldFolders({old.path()});

    const Migrator::Report killed = migrate([&](Migrator::Step s, const QString& path) {
        return s == killAt ? Migrator::Killed : forceCopy(s, path);
    });
    QVERIFY(killed.killed);
    const QStringList cut = QDir(m_target).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".moving"));
    QCOMPARE(cut.size(), 4); // three copies and the user's file
    // One backup the user deleted meanwhile: no new copy takes the place of its old one.
    QVERIFY(QFile::remove(old.filePath(originals.firstKey())));
    originals.remove(originals.firstKey());

    bool cleared = false;
    QVERIFY(migrate(forceCopy, &cleared).complete);
    QVERIFY(cleared);
    Files expected = originals;
    expected.insert(QStringLiteral(".notes.moving"), "the user's own");
    QCOMPARE(filesIn(m_target), expected);
    QCOMPARE(filesIn(old.path()), Files());
}

void tst_KBackupMigrator::copiesReachTheDiskBeforeSourcesGo_data()
{
    using Sync = orbalis::durable::Sync;
    QTest::addColumn<bool>("clash"); // a different backup of each name in the target
    QTest::addColumn<int>("failing"); // the flush that fails, -1 for none

    QTest::newRow("copies") << false << -1;
    QTest::newRow("copies beside a clash") << true << -1;
    QTest::newRow("copies, the flush fails") << false << int(Sync::FlushFileSystem);
    QTest::newRow("beside a clash, the flush fails") << true << int(Sync::FlushFile);
    QTest::newRow("copies, the folder flush fails") << false << int(Sync::FlushFolder);
    QTest::newRow("copies, the rename into place fails") << false << int(Sync::Rename);
    QTest::newRow("beside a clash, the rename fails") << true << int(Sync::Rename);
}

// Every copy must be on the disk before it takes its name, and its name before its source
// goes; a flush that fails leaves the source. The durable steps report each flush and
// rename, the step hook each removal, in one order.
void tst_KBackupMigrator::copiesReachTheDiskBeforeSourcesGo()
{
    using Sync = orbalis::durable::Sync;
    QFETCH(bool, clash);
    QFETCH(int, failing);
    QTemporaryDir old;
    const Files originals = writeBackups(old.path(), 3);
    if (clash) {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            QVERIFY(writeFile(m_target + QLatin1Char('/') + it.key(), "another backup"));
    }
    recordOldFolders({old.path()});

    QStringList order;
    std::mutex lock;
    const auto note = [&](const QString& what) {
        std::lock_guard<std::mutex> hold(lock);
        order.append(what);
    };
    static const char* const names[] = {"flush file", "flush file system", "flush folder", "rename"};
    orbalis::durable::setSyncTrace([&](Sync sync, const QString& path) {
        note(QLatin1String(names[int(sync)]) + QLatin1Char(' ') + path);
        return int(sync) == failing ? EIO : 0;
    });
    const auto untrace = qScopeGuard([] { orbalis::durable::setSyncTrace({}); });
    bool cleared = false;
    const Migrator::Report report = migrate(
        [&](Migrator::Step s, const QString& path) {
            if (s == Migrator::RemoveSource)
                note(QStringLiteral("remove ") + path);
            return forceCopy(s, path);
        },
        &cleared);
    orbalis::durable::setSyncTrace({});
    const QString trace = order.join(QLatin1Char('\n'));

    if (failing >= 0) {
        QVERIFY(!report.complete);
        QVERIFY(!cleared);
        QCOMPARE(filesIn(old.path()), originals);
        QVERIFY(temporariesIn(m_target).isEmpty());
        QVERIFY2(order.filter(QStringLiteral("remove ")).isEmpty(), qPrintable(trace));
        return;
    }
    QVERIFY(report.complete);
    QCOMPARE(filesIn(old.path()), Files());
    int checked = 0;
    for (const Migrator::Event& event : report.events) {
        if (event.kind != Migrator::Event::Moved && event.kind != Migrator::Event::Renamed)
            continue;
        ++checked;
        const int renamed = order.indexOf(QStringLiteral("rename ") + event.to);
        const int removed = order.indexOf(QStringLiteral("remove ") + event.from);
        QVERIFY2(renamed >= 0 && removed > renamed, qPrintable(trace));
        // The copy's flush: of the copy itself or of its whole file system.
        int flushedFile = -1;
        for (int i = 0; i < order.size() && flushedFile < 0; ++i) {
            const QString prefix = QStringLiteral("flush file ") + m_target + QLatin1Char('/');
            QString original;
            if (order.at(i).startsWith(prefix) && Migrator::isTemporaryName(order.at(i).mid(prefix.size()), &original)
                && original == QFileInfo(event.to).fileName())
                flushedFile = i;
        }
        const int flushedAll = order.indexOf(QStringLiteral("flush file system ") + m_target);
        QVERIFY2((flushedFile >= 0 && flushedFile < renamed) || (flushedAll >= 0 && flushedAll < renamed),
                 qPrintable(trace));
        bool folderFlushed = false;
        for (int i = renamed + 1; i < removed; ++i)
            folderFlushed = folderFlushed || order.at(i) == QStringLiteral("flush folder ") + m_target;
        QVERIFY2(folderFlushed, qPrintable(trace));
    }
    QCOMPARE(checked, originals.size());
}

void tst_KBackupMigrator::oneFolderUnderTwoMountsKeepsItsBackups_data()
{
    QTest::addColumn<bool>("targetMounted"); // the target is reached through a mount too
    QTest::newRow("old folder a second mount of the target") << false;
    QTest::newRow("both mounts of one share") << true;
}

// Two mounts of one share have devices and inodes of their own, so neither tells that
// the old folder is the backup folder: each backup then met "the same backup" in the
// target, itself, and the only copy was removed.
void tst_KBackupMigrator::oneFolderUnderTwoMountsKeepsItsBackups()
{
    QFETCH(bool, targetMounted);
    QTemporaryDir share;
    const QString script = QFINDTESTDATA("mirrorfs.py");
    testmounts::MirrorMount old(script, share.path());
    if (!old.isMounted())
        QSKIP("needs root, /dev/fuse and python3-fusepy to mount a folder twice");
    std::unique_ptr<testmounts::MirrorMount> second;
    QString target = share.path();
    if (targetMounted) {
        second = std::make_unique<testmounts::MirrorMount>(script, share.path());
        QVERIFY(second->isMounted());
        target = second->path();
    }
    SavrixHelper::setBackupPath(target);
    const Files originals = writeBackups(share.path(), 3);
    recordOldFolders({old.path()});

    bool cleared = false;
    const Migrator::Report report = migrate({}, &cleared);
    QCOMPARE(filesIn(share.path()), originals);
    QVERIFY(report.complete && cleared);
    QCOMPARE(report.moved, 0);
    QCOMPARE(report.events.size(), 1);
    QCOMPARE(report.events.first().kind, Migrator::Event::SameFolder);
    QCOMPARE(report.events.first().from, old.path());
}

void tst_KBackupMigrator::drivesThatIgnoreCaseOrRefuseNames_data()
{
    QTest::addColumn<bool>("fat");      // the target is a FAT file system, else the seam
    QTest::addColumn<QString>("second"); // the backup beside backup(1)
    QTest::addColumn<bool>("storable");

    const QString clash = backup(1).replace(QLatin1String(kId), QString::fromLatin1(kId).toLower());
    const QString refused = QStringLiteral("Q3: plan.docx.%1.20261223093015123.ovix").arg(QLatin1String(kId));
    QTest::newRow("names that differ only in case, FAT") << true << clash << true;
    QTest::newRow("a name FAT cannot store") << true << refused << false;
    QTest::newRow("a name FAT cannot store, its start kept whole")
        << true << QString(170, QLatin1Char('L')) + QStringLiteral("?") + refused << false;
    QTest::newRow("a name the drive refuses, seam") << false << refused << false;
}

// FAT ignores case, so the hidden copies of two backups whose names differ only in case
// were one file and the second overwrote the first; and a name it cannot store was
// "left for the next start" at every start, so the move never ended.
void tst_KBackupMigrator::drivesThatIgnoreCaseOrRefuseNames()
{
    QFETCH(bool, fat);
    QFETCH(QString, second);
    QFETCH(bool, storable);
    std::unique_ptr<testmounts::FatMount> drive;
    if (fat) {
        drive = std::make_unique<testmounts::FatMount>();
        if (!drive->isMounted())
            QSKIP("needs root, /dev/fuse, fusefat and dosfstools for a FAT drive (the seam row covers refused names)");
        m_target = drive->path() + QStringLiteral("/backup");
        SavrixHelper::setBackupPath(m_target);
    }
    QTemporaryDir old;
    const Files originals{{backup(1), contentOf(backup(1))}, {second, contentOf(QStringLiteral("the other one"))}};
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        QVERIFY(writeFile(old.filePath(it.key()), it.value()));
    recordOldFolders({old.path()});
    const auto hook = [&](Migrator::Step step, const QString& path) {
        if (!fat && step == Migrator::CopyToTemporary && path.endsWith(second))
            return EPERM;
        return forceCopy(step, path);
    };

    bool cleared = false;
    const Migrator::Report report = migrate(hook, &cleared);
    QVERIFY2(countedTwice(report).isEmpty(), qPrintable(countedTwice(report)));
    QVERIFY(report.complete && cleared);
    QVERIFY(temporariesIn(m_target).isEmpty());
    const Files moved = filesIn(m_target);
    if (storable) {
        QCOMPARE(filesIn(old.path()), Files());
        QCOMPARE(moved.size(), 2);
        QVERIFY(std::is_permutation(moved.cbegin(), moved.cend(), originals.cbegin()));
        return;
    }
    QCOMPARE(moved, (Files{{backup(1), originals.value(backup(1))}}));
    QCOMPARE(filesIn(old.path()), (Files{{second, originals.value(second)}}));
    const Migrator::Event* kept = eventFrom(report, old.filePath(second));
    QVERIFY(kept);
    QCOMPARE(kept->kind, Migrator::Event::CannotHold);
    QCOMPARE(kept->reason, QStringLiteral("the drive of the backup folder cannot store its name"));
    QCOMPARE(report.kept, 1);
    const QByteArray log = readFile(m_profile->filePath(QStringLiteral("migration.jsonl")));
    QVERIFY2(log.contains("\"cannot hold\""), log.constData());

    // Said once: a later move leaves it alone and says nothing of it.
    recordOldFolders({old.path()});
    const Migrator::Report again = migrate(hook, &cleared);
    QVERIFY(again.complete && cleared);
    QCOMPARE(again.events.size(), 0);
    QCOMPARE(filesIn(old.path()), (Files{{second, originals.value(second)}}));
    // A new backup folder is another drive: there it is tried again.
    QTemporaryDir other;
    SavrixHelper::setBackupPath(other.path());
    recordOldFolders({old.path()});
    QVERIFY(migrate({}, &cleared).complete && cleared);
    QCOMPARE(filesIn(other.path()), (Files{{second, originals.value(second)}}));
}

void tst_KBackupMigrator::tooLargeForTheDriveMovesTheRest_data()
{
    QTest::addColumn<bool>("sizeLimit"); // a real file size limit, else the seam
    QTest::newRow("seam") << false;
    QTest::newRow("file size limit") << true;
}

// EFBIG was taken for a full disk: the move stopped at once and nothing moved after the
// large backup, with plenty of room on the drive.
void tst_KBackupMigrator::tooLargeForTheDriveMovesTheRest()
{
    QFETCH(bool, sizeLimit);
#ifndef Q_OS_LINUX
    if (sizeLimit)
        QSKIP("file size limits are a POSIX matter");
#endif
    QTemporaryDir old;
    const QString large = backup(1, 1); // the first name in the folder
    Files originals = writeBackups(old.path(), 4);
    originals.insert(large, contentOf(large, 256 * 1024));
    QVERIFY(writeFile(old.filePath(large), originals.value(large)));
    recordOldFolders({old.path()});
    const auto hook = [&](Migrator::Step step, const QString& path) {
        if (!sizeLimit && step == Migrator::CopyToTemporary && path.endsWith(large))
            return EFBIG;
        return forceCopy(step, path);
    };

    bool cleared = false;
    Migrator::Report report;
    {
#ifdef Q_OS_LINUX
        struct rlimit before;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto restore = qScopeGuard([&before] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, SIG_DFL);
        });
        if (sizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = before;
            limit.rlim_cur = 128 * 1024;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
#endif
        report = migrate(hook, &cleared);
    }
    QVERIFY2(countedTwice(report).isEmpty(), qPrintable(countedTwice(report)));
    QVERIFY(!report.diskFull);
    QVERIFY(report.complete && cleared);
    QCOMPARE(report.moved, 4);
    QCOMPARE(report.kept, 1);
    QVERIFY(temporariesIn(m_target).isEmpty());
    QCOMPARE(filesIn(old.path()), (Files{{large, originals.value(large)}}));
    const Migrator::Event* kept = eventFrom(report, old.filePath(large));
    QVERIFY(kept && kept->kind == Migrator::Event::CannotHold && kept->tooLarge);
    originals.remove(large);
    QCOMPARE(filesIn(m_target), originals);
}

// Every folder done, but a full profile disk kept the flag: the run must say that, not
// that the folders were changed meanwhile, and the next start clears it.
void tst_KBackupMigrator::flagThatCannotBeClearedIsSaidSo()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a tmpfs mount");
#else
    QTemporaryDir profileDir;
    const QByteArray mountPoint = QFile::encodeName(profileDir.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m,nr_inodes=64") != 0)
        QSKIP("needs root to mount a tmpfs for the profile");
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    orbalis::setProfileDir(profileDir.path());
    const auto back = qScopeGuard([this] { orbalis::setProfileDir(m_profile->path()); });
    QTemporaryDir old;
    QTemporaryDir target;
    SavrixHelper::setBackupPath(target.path());
    const Files originals = writeBackups(old.path(), 2);
    recordOldFolders({old.path()});
    Migrator::Plan plan;
    QVERIFY(Migrator::pendingPlan(&plan));
    const Migrator::Report report = Migrator().run(plan);
    QVERIFY(report.complete);

    // No new file can be made there any more: a settings write needs one.
    struct statvfs fs;
    QCOMPARE(::statvfs(mountPoint.constData(), &fs), 0);
    const QByteArray full = "size=1m,nr_inodes=" + QByteArray::number(qulonglong(fs.f_files - fs.f_ffree));
    QCOMPARE(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT, full.constData()), 0);
    Migrator::Ending ending = Migrator::Ending::Cleared;
    QVERIFY(!Migrator::finish(plan, report, &ending));
    QCOMPARE(int(ending), int(Migrator::Ending::NotStored));
    // On the disk, past what this process keeps of the settings.
    QVERIFY(readFile(profileDir.filePath(QStringLiteral("common.ini"))).contains("MoveBackupFlag=-1"));

    QCOMPARE(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT, "size=1m,nr_inodes=64"), 0);
    QVERIFY(Migrator::pendingPlan(&plan));
    QVERIFY(Migrator::finish(plan, Migrator().run(plan), &ending));
    QCOMPARE(int(ending), int(Migrator::Ending::Cleared));
    QCOMPARE(filesIn(target.path()), originals);
#endif
}

void tst_KBackupMigrator::killedMidCopyIsCleanedUp_data()
{
    QTest::addColumn<int>("baseLength");
    QTest::addColumn<bool>("cut"); // the hidden copy's name is cut to fit
    QTest::newRow("short name") << 10 << false;
    // A hidden copy adds 25 bytes: a dot, the run's and the copy's digits, ".moving".
    QTest::newRow("230-byte name, the longest whole copy name") << 169 << false;
    QTest::newRow("231-byte name, the first cut one") << 170 << true;
    QTest::newRow("251-byte name") << 190 << true;
}

// A real kill in the middle of a copy, where the copy's name is cut or just not: the
// next run finds the half-made copies under the names it gives them and moves all.
void tst_KBackupMigrator::killedMidCopyIsCleanedUp()
{
    QFETCH(int, baseLength);
    QFETCH(bool, cut);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("needs strace to kill the move inside a copy");
    QTemporaryDir old;
    Files originals;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QString(baseLength - 1, QLatin1Char('L')) + QString::number(i) + QStringLiteral(".docx.")
            + QLatin1String(kId) + QStringLiteral(".2026122309301512%1.ovix").arg(i);
        originals.insert(name, contentOf(name, 300 * 1024));
        QVERIFY(writeFile(old.filePath(name), originals.value(name)));
    }
    recordOldFolders({old.path()});

    // Each copy takes one call that copies it and one that finds its end: the third call
    // is the second copy's.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TST_MIGRATOR_CHILD"), m_profile->path());
    child.setProcessEnvironment(env);
    child.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                         QStringLiteral("-e"), QStringLiteral("trace=sendfile"), QStringLiteral("-e"),
                         QStringLiteral("inject=sendfile:signal=KILL:when=3"),
                         QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(60000));
    // strace ends as its child did: by the kill.
    if (child.exitStatus() != QProcess::CrashExit)
        QSKIP(qPrintable(QStringLiteral("strace cannot trace here: %1").arg(QString::fromLocal8Bit(child.readAllStandardError()))));
    const QStringList copies = temporariesIn(m_target);
    QCOMPARE(copies.size(), 2); // the first, whole, and the second, cut short
    for (const QString& copy : copies) {
        QVERIFY2(QFile::encodeName(copy).size() <= 255, qPrintable(copy));
        QCOMPARE(copy.contains(QLatin1Char('~')), cut);
        QVERIFY2(Migrator::isTemporaryName(copy), qPrintable(copy));
    }
    const QString damage = lossOrDamage(originals, old.path(), m_target);
    QVERIFY2(damage.isEmpty(), qPrintable(damage));

    bool cleared = false;
    QVERIFY(migrate(forceCopy, &cleared).complete);
    QVERIFY(cleared);
    QCOMPARE(filesIn(m_target), originals);
    QCOMPARE(filesIn(old.path()), Files());
}

namespace {
// Child mode of killedProcessIsFinishedByNextRun: moves on the copy path, slowly, and
// reports each file until it is killed.
int runChild(const QString& profile)
{
    orbalis::setProfileDir(profile);
    Migrator::Plan plan;
    if (!Migrator::pendingPlan(&plan))
        return 3;
    Migrator migrator;
    migrator.setStepHook([](Migrator::Step step, const QString& path) {
        QThread::usleep(1000);
        return forceCopy(step, path);
    });
    migrator.setProgress([](int done, int) {
        std::printf("done %d\n", done);
        std::fflush(stdout);
    });
    migrator.run(plan);
    return 0;
}
}

int main(int argc, char** argv)
{
    const QString childProfile = qEnvironmentVariable("TST_MIGRATOR_CHILD");
    if (!childProfile.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runChild(childProfile);
    }
    savrixtest::clearStandInEnvironment();
    QCoreApplication::setApplicationName(QStringLiteral("ovixoffice"));
    QCoreApplication app(argc, argv);
    tst_KBackupMigrator tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_kbackupmigrator.moc"
