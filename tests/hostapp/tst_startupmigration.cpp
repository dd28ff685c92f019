// The demo host as a process: its start-up move of old backups, --migrate-only and --watch.

#include "tests/common/ravovuprocess.h"
#include "tests/common/testmounts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <sys/statvfs.h>
#endif

namespace {

using ravovuprocess::environmentWithHome;
using ravovuprocess::ravovuPath;
using ravovuprocess::Run;

Run runRavovu(const QStringList& args, const QString& home)
{
    return ravovuprocess::runRavovu(args, environmentWithHome(home));
}

QString backupName(int n)
{
    return QStringLiteral("Plan %1.xlsx.0123456789abcdef0123456789abcdef.20261223093015%2.grix")
        .arg(n)
        .arg(n, 3, 10, QLatin1Char('0'));
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// What a drive change in the settings page leaves in the suite's common settings.
void recordOldFolders(const QString& profile, const QStringList& folders)
{
    QSettings settings(profile + QStringLiteral("/common.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Backup/AutoRecoverFilePathHis"), folders);
    settings.setValue(QStringLiteral("Backup/MoveBackupFlag"), QStringLiteral("-1"));
}

// The backup folder the stored settings name, as a drive change leaves it.
void setBackupFolder(const QString& profile, const QString& folder)
{
    QSettings settings(profile + QStringLiteral("/backup.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Backup/Path"), folder);
}

QString flagOf(const QString& profile)
{
    return QSettings(profile + QStringLiteral("/common.ini"), QSettings::IniFormat)
        .value(QStringLiteral("Backup/MoveBackupFlag"))
        .toString();
}

}

class tst_StartupMigration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void migrateOnlyExitStatus_data();
    void migrateOnlyExitStatus();
    void badArguments_data();
    void badArguments();
    void startMovesWhileWindowShows();
    void driveChangedOnSettingsPageMovesAtNextStart();
    void driveChangeKilledAtAnyStoreWriteLosesNoBackup();
    void pictureWaitsForTheMove_data();
    void pictureWaitsForTheMove();
    void watchBacksUpSavedDocument();
    void lockThatCannotBeWrittenSaysWhy();
    void nameTheDriveCannotStoreIsSaidOnce();
    void flagThatCannotBeClearedIsSaidSo();
};

void tst_StartupMigration::migrateOnlyExitStatus_data()
{
    QTest::addColumn<QStringList>("folders"); // {old} and {missing} stand for folders
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<bool>("flagStays");

    QTest::newRow("nothing pending") << QStringList() << 0 << "nothing to move" << false;
    QTest::newRow("every backup moved") << QStringList{"{old}"} << 0 << "moved {old}/" << false;
    QTest::newRow("a folder missing") << QStringList{"{missing}", "{old}"} << 1
                                      << "left for the next start: {missing}" << true;
}

void tst_StartupMigration::migrateOnlyExitStatus()
{
    QFETCH(QStringList, folders);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(bool, flagStays);
    QTemporaryDir profile;
    QTemporaryDir old;
    QVERIFY(profile.isValid() && old.isValid());
    for (int i = 1; i <= 3; ++i)
        writeFile(old.filePath(backupName(i)), QByteArray::number(i).repeated(5000));
    const QString missing = old.filePath(QStringLiteral("gone"));
    folders.replaceInStrings(QStringLiteral("{old}"), old.path());
    folders.replaceInStrings(QStringLiteral("{missing}"), missing);
    printed.replace(QStringLiteral("{old}"), old.path()).replace(QStringLiteral("{missing}"), missing);
    if (!folders.isEmpty())
        recordOldFolders(profile.path(), folders);

    const Run run = runRavovu({"--profile", profile.path(), "--migrate-only"}, profile.path());
    QVERIFY2(run.exitCode == exitCode, run.out + run.err);
    QVERIFY2(QString::fromLocal8Bit(run.out).contains(printed), run.out.constData());
    QCOMPARE(flagOf(profile.path()), flagStays ? QStringLiteral("-1") : QString());
    const QStringList moved = QDir(profile.filePath(QStringLiteral("backup"))).entryList(QDir::Files);
    QCOMPARE(moved.size(), folders.isEmpty() ? 0 : 3);
    QCOMPARE(QDir(old.path()).entryList(QDir::Files).size(), folders.isEmpty() ? 3 : 0);
    QVERIFY2(!QFile::exists(profile.filePath(QStringLiteral("usage.jsonl"))),
             "--migrate-only must not open the Backup Center");
}

void tst_StartupMigration::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("watch a missing folder") << QStringList{"--watch", "{profile}/none"};
    QTest::newRow("watch a file") << QStringList{"--watch", "{profile}/common.ini"};
    QTest::newRow("migrate-only and watch") << QStringList{"--migrate-only", "--watch", "{profile}"};
    QTest::newRow("migrate-only and screenshot")
        << QStringList{"--migrate-only", "--screenshot", "{profile}/x.png"};
}

void tst_StartupMigration::badArguments()
{
    QFETCH(QStringList, args);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    writeFile(profile.filePath(QStringLiteral("common.ini")), "");
    const Run run = runRavovu(QStringList{"--profile", profile.path()}
                                  + args.replaceInStrings(QStringLiteral("{profile}"), profile.path()),
                              profile.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("Usage:"), run.err.constData());
    QVERIFY(!QFile::exists(profile.filePath(QStringLiteral("usage.jsonl"))));
}

void tst_StartupMigration::startMovesWhileWindowShows()
{
    QTemporaryDir profile;
    QTemporaryDir old;
    QVERIFY(profile.isValid() && old.isValid());
    for (int i = 1; i <= 3; ++i)
        writeFile(old.filePath(backupName(i)), QByteArray::number(i).repeated(5000));
    recordOldFolders(profile.path(), {old.path()});

    const Run run = runRavovu({"--profile", profile.path(), "--entry", "4", "--screenshot",
                               profile.filePath(QStringLiteral("shot.png"))},
                              profile.path());
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(QFile::exists(profile.filePath(QStringLiteral("shot.png"))));
    QVERIFY2(run.err.contains("3 old backup(s) moved"), run.err.constData());
    QCOMPARE(QDir(profile.filePath(QStringLiteral("backup"))).entryList(QDir::Files).size(), 3);
    QCOMPARE(QDir(old.path()).entryList(QDir::Files).size(), 0);
    QCOMPARE(flagOf(profile.path()), QString());
}

// The whole walk as a user makes it: the settings page of one start changes the drive, the
// next start moves the backups, and the catalogue lists them from the new drive.
void tst_StartupMigration::driveChangedOnSettingsPageMovesAtNextStart()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString driveA = root.filePath(QStringLiteral("a"));
    const QString driveB = root.filePath(QStringLiteral("b"));
    const QString profile = driveA + QStringLiteral("/profile");
    QVERIFY(QDir().mkpath(profile) && QDir().mkpath(driveB));
    const QStringList drives{"--profile", profile, "--drive", driveA, "--drive", driveB};

    const Run change = runRavovu(drives + QStringList{"--sample-data", "--press", "Setup",
                                                      "--press", driveB + " drive", "--press",
                                                      "confirm", "--press", "Close"},
                                 profile);
    QVERIFY2(change.exitCode == 0, change.err.constData());
    const QString oldFolder = profile + QStringLiteral("/backup");
    const QString newFolder = driveB + QStringLiteral("/brisvane/ravovu6/backup");
    QMap<QString, QByteArray> backups;
    const QStringList written = QDir(oldFolder).entryList(QDir::Files);
    for (const QString& name : written) {
        QFile file(oldFolder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        backups.insert(name, file.readAll());
    }
    QVERIFY(!backups.isEmpty());
    QCOMPARE(flagOf(profile), QStringLiteral("-1"));
    QCOMPARE(QSettings(profile + QStringLiteral("/backup.ini"), QSettings::IniFormat)
                 .value(QStringLiteral("Backup/Path"))
                 .toString(),
             newFolder);
    QVERIFY(QDir(newFolder).entryList(QDir::Files).isEmpty()); // nothing moves before the next start

    const Run next = runRavovu(drives + QStringList{"--entry", "4", "--screenshot",
                                                    root.filePath(QStringLiteral("local.png"))},
                               profile);
    QVERIFY2(next.exitCode == 0, next.err.constData());
    QVERIFY2(next.err.contains(QStringLiteral("%1 old backup(s) moved into %2")
                                   .arg(backups.size())
                                   .arg(newFolder)
                                   .toLocal8Bit()),
             next.err.constData());
    QCOMPARE(flagOf(profile), QString());
    QCOMPARE(QDir(oldFolder).entryList(QDir::Files), QStringList());
    QMap<QString, QByteArray> moved;
    const QStringList arrived = QDir(newFolder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : arrived) {
        QFile file(newFolder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        moved.insert(name, file.readAll());
    }
    QCOMPARE(moved, backups);

    // The catalogue of the folder the settings now name lists every backup from there.
    QProcess catalogue;
    catalogue.start(ravovuprocess::builtProgram(QStringLiteral("savrix-catalog")),
                    {"--json", QSettings(profile + QStringLiteral("/backup.ini"), QSettings::IniFormat)
                                   .value(QStringLiteral("Backup/Path"))
                                   .toString()});
    QVERIFY(catalogue.waitForFinished(60000));
    QCOMPARE(catalogue.exitCode(), 0);
    const QJsonArray entries = QJsonDocument::fromJson(catalogue.readAllStandardOutput()).array();
    QSet<QString> listed;
    for (const QJsonValue& entry : entries) {
        const QJsonArray files = entry.toObject().value(QStringLiteral("files")).toArray();
        for (const QJsonValue& file : files) {
            const QFileInfo path(file.toObject().value(QStringLiteral("filePath")).toString());
            QCOMPARE(path.absolutePath(), newFolder);
            listed.insert(path.fileName());
        }
    }
    const QStringList expected = backups.keys();
    QCOMPARE(listed, QSet<QString>(expected.cbegin(), expected.cend()));
}

// A drive change killed as any of its stores is put in place (strace stops the process
// there) leaves the old folder in use or a move pending: the next start finds every backup
// in the folder the settings name.
void tst_StartupMigration::driveChangeKilledAtAnyStoreWriteLosesNoBackup()
{
    if (QProcess::execute(QStringLiteral("strace"), {"-f", "-qq", "-o", "/dev/null", "true"}) != 0)
        QSKIP("needs strace, and leave to trace a process, to stop the drive change midway");
    const QString placing = QStringLiteral("linkat,rename,renameat,renameat2");
    bool ranThrough = false;
    for (int point = 1; !ranThrough; ++point) {
        QVERIFY2(point < 40, "the drive change never ran to its end");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString driveA = root.filePath(QStringLiteral("a"));
        const QString driveB = root.filePath(QStringLiteral("b"));
        const QString profile = driveA + QStringLiteral("/profile");
        QVERIFY(QDir().mkpath(driveB));
        QMap<QString, QByteArray> backups;
        for (int i = 1; i <= 3; ++i) {
            backups.insert(backupName(i), QByteArray::number(i).repeated(3000));
            writeFile(profile + QStringLiteral("/backup/") + backupName(i), backups.last());
        }
        const QStringList change{"--profile", profile, "--drive", driveA, "--drive", driveB,
                                 "--press", "Setup", "--press", driveB + " drive",
                                 "--press", "confirm", "--press", "Close"};
        const Run killed = ravovuprocess::runRavovu(
            QStringList{"-f", "-qq", "-o", "/dev/null", "-P", profile + QStringLiteral("/common.ini"),
                        "-P", profile + QStringLiteral("/backup.ini"), "-e", "trace=" + placing, "-e",
                        QStringLiteral("inject=%1:signal=KILL:when=%2").arg(placing).arg(point),
                        ravovuPath()}
                + change,
            environmentWithHome(profile), QStringLiteral("strace"));
        ranThrough = killed.exitCode == 0;

        const Run next = runRavovu({"--profile", profile, "--migrate-only"}, profile);
        QVERIFY2(next.exitCode == 0, next.out + next.err);
        QString folder = QSettings(profile + QStringLiteral("/backup.ini"), QSettings::IniFormat)
                             .value(QStringLiteral("Backup/Path"))
                             .toString();
        if (folder.isEmpty())
            folder = profile + QStringLiteral("/backup");
        QMap<QString, QByteArray> found;
        const QStringList names = QDir(folder).entryList(QDir::Files);
        for (const QString& name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            found.insert(name, file.readAll());
        }
        QVERIFY2(found == backups, qPrintable(QStringLiteral("stopped at store write %1: %2 of 3 backups in %3; %4")
                                                  .arg(QString::number(point), QString::number(found.size()), folder,
                                                       QString::fromLocal8Bit(next.out))));
    }
}

void tst_StartupMigration::pictureWaitsForTheMove_data()
{
    QTest::addColumn<QString>("headStartMs");
    QTest::newRow("move ends before the window opens") << QString();
    QTest::newRow("window opens while the move runs") << QStringLiteral("0");
}

// The picture of the local list shows every moved backup, exactly as a later start that has
// nothing left to move shows them.
void tst_StartupMigration::pictureWaitsForTheMove()
{
    QFETCH(QString, headStartMs);
    QTemporaryDir profile;
    QTemporaryDir old;
    QVERIFY(profile.isValid() && old.isValid());
    // Today's, so that they stay within the retention period.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (int doc = 0; doc < 40; ++doc) {
        const QString id = QString::number(doc, 16).rightJustified(32, QLatin1Char('0'));
        for (int i = 0; i < 10; ++i) {
            const QString time = QStringLiteral("%1%2%3%4")
                                     .arg(doc % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i * 5, 2, 10, QLatin1Char('0'))
                                     .arg(doc, 2, 10, QLatin1Char('0'))
                                     .arg(i, 3, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("Report %1.docx.").arg(doc) + id
                                 + QLatin1Char('.') + day + time + QStringLiteral(".ovix");
            writeFile(old.filePath(name), QByteArray(4096, char('a' + i)));
        }
    }
    recordOldFolders(profile.path(), {old.path()});

    const QString first = profile.filePath(QStringLiteral("first.png"));
    const QString again = profile.filePath(QStringLiteral("again.png"));
    if (!headStartMs.isNull())
        qputenv("RAVOVU_MOVE_HEAD_START_MS", headStartMs.toLatin1());
    const Run run = runRavovu({"--profile", profile.path(), "--entry", "4", "--screenshot", first},
                              profile.path());
    qunsetenv("RAVOVU_MOVE_HEAD_START_MS");
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.contains("400 old backup(s) moved"), run.err.constData());
    const Run later = runRavovu({"--profile", profile.path(), "--entry", "4", "--screenshot", again},
                                profile.path());
    QVERIFY2(later.exitCode == 0, later.err.constData());
    QVERIFY(!later.err.contains("moved"));
    const QImage shown(first);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, QImage(again));
}

// The editors' stand-in running for real: a document saved in the watched folder gets a
// backup in the backup folder while the window is open.
void tst_StartupMigration::watchBacksUpSavedDocument()
{
    QTemporaryDir profile;
    QTemporaryDir documents;
    QVERIFY(profile.isValid() && documents.isValid());
    QProcess ravovu;
    ravovu.setProcessEnvironment(environmentWithHome(profile.path()));
    ravovu.start(ravovuPath(), {"--profile", profile.path(), "--watch", documents.path()});
    QVERIFY(ravovu.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += ravovu.readAllStandardError()).contains("watching"), 30000);

    writeFile(documents.filePath(QStringLiteral("Minutes.docx")), "first draft");
    QTRY_VERIFY_WITH_TIMEOUT((err += ravovu.readAllStandardError()).contains("backed up"), 30000);
    ravovu.kill();
    ravovu.waitForFinished();

    const QStringList backups = QDir(profile.filePath(QStringLiteral("backup"))).entryList(QDir::Files);
    QCOMPARE(backups.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^Minutes\.docx\.[0-9a-f]{32}\.\d{17}\.ovix$)"))
                 .match(backups.first())
                 .hasMatch(),
             qPrintable(backups.first()));
}

// A lock file that cannot be made is no other start: the message must say what is wrong.
void tst_StartupMigration::lockThatCannotBeWrittenSaysWhy()
{
    QTemporaryDir profile;
    QTemporaryDir old;
    writeFile(old.filePath(backupName(1)), "one");
    recordOldFolders(profile.path(), {old.path()});
    // Root may write anywhere: a folder in the lock's place stops it all the same.
    QVERIFY(QDir().mkpath(profile.filePath(QStringLiteral("migration.lock"))));
    const Run run = runRavovu({"--profile", profile.path(), "--migrate-only"}, profile.path());
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromLocal8Bit(run.err);
    QVERIFY2(err.contains(QStringLiteral("cannot be written")), run.err.constData());
    QVERIFY2(!err.contains(QStringLiteral("another start")), run.err.constData());
    QCOMPARE(flagOf(profile.path()), QStringLiteral("-1"));
    QCOMPARE(QDir(old.path()).entryList(QDir::Files).size(), 1);
}
// A FAT drive cannot store some names: said once, on the command line, and the move
// ends instead of leaving them "for the next start" at every start.
void tst_StartupMigration::nameTheDriveCannotStoreIsSaidOnce()
{
    testmounts::FatMount drive;
    if (!drive.isMounted())
        QSKIP("needs root, /dev/fuse, fusefat and dosfstools for a FAT drive");
    QTemporaryDir profile;
    QTemporaryDir old;
    const QString refused = QStringLiteral("Q3: plan.xlsx.0123456789abcdef0123456789abcdef.20261223093015001.grix");
    writeFile(old.filePath(backupName(1)), "one");
    writeFile(old.filePath(refused), "two");
    const QString target = drive.path() + QStringLiteral("/backup");
    setBackupFolder(profile.path(), target);
    recordOldFolders(profile.path(), {old.path()});

    const Run first = runRavovu({"--profile", profile.path(), "--migrate-only"}, profile.path());
    QVERIFY2(first.exitCode == 0, first.out + first.err);
    const QString said = QString::fromLocal8Bit(first.out);
    QVERIFY2(said.contains(QStringLiteral("kept in place for good: %1 (the drive of the backup folder cannot store its name")
                               .arg(old.filePath(refused))),
             first.out.constData());
    QVERIFY2(said.contains(QStringLiteral("1 kept where they are")) && said.contains(QStringLiteral("every old folder is done")),
             first.out.constData());
    QCOMPARE(flagOf(profile.path()), QString());
    QCOMPARE(QDir(target).entryList(QDir::Files), QStringList{backupName(1)});

    recordOldFolders(profile.path(), {old.path()});
    const Run again = runRavovu({"--profile", profile.path(), "--migrate-only"}, profile.path());
    QVERIFY2(again.exitCode == 0, again.out + again.err);
    QVERIFY2(!again.out.contains("Q3"), again.out.constData());
    QCOMPARE(QDir(old.path()).entryList(QDir::Files), QStringList{refused});
}

// Every old folder done, but the profile's disk takes no new file: the move must say
// that it could not mark itself done, not that the backup folder changed meanwhile.
void tst_StartupMigration::flagThatCannotBeClearedIsSaidSo()
{
#ifndef Q_OS_LINUX
    QSKIP("needs a tmpfs mount");
#else
    QTemporaryDir profile;
    QTemporaryDir old;
    const QByteArray mountPoint = QFile::encodeName(profile.path());
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m,nr_inodes=64") != 0)
        QSKIP("needs root to mount a tmpfs for the profile");
    const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    QTemporaryDir target;
    writeFile(old.filePath(backupName(1)), "one");
    recordOldFolders(profile.path(), {old.path()});
    setBackupFolder(profile.path(), target.path());
    // Room for one new file: the move's lock.
    struct statvfs fs;
    QCOMPARE(::statvfs(mountPoint.constData(), &fs), 0);
    const QByteArray oneMore = "size=1m,nr_inodes=" + QByteArray::number(qulonglong(fs.f_files - fs.f_ffree + 1));
    QCOMPARE(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT, oneMore.constData()), 0);

    const Run run = runRavovu({"--profile", profile.path(), "--migrate-only"}, profile.path());
    QCOMPARE(run.exitCode, 1);
    const QString said = QString::fromLocal8Bit(run.out);
    QVERIFY2(said.contains(QStringLiteral("every old folder is done, but the move could not be marked done")),
             run.out.constData());
    QVERIFY2(!said.contains(QStringLiteral("changed meanwhile")), run.out.constData());
    QCOMPARE(flagOf(profile.path()), QStringLiteral("-1"));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{backupName(1)});
#endif
}
QTEST_GUILESS_MAIN(tst_StartupMigration)
#include "tst_startupmigration.moc"
