/*
 * Checks how a path is matched to the drive that holds it, how the backup folders are derived from
 * a drive root, and which entries of a mount table count as drives. The tests replace the
 * machine's own drives with a list of roots or with the text of a mount table. Both overrides
 * outlive the test that sets them, so cleanup() has to clear them.
 */
#include "shell/platform.h"
#include "tests/common/savrixtestmain.h"

#include <QDir>
#include <QtTest>

class tst_PlatformDrives : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every row, also after a failed one, so no row starts with the
    // drives of another.
    void cleanup()
    {
        savrix::platform::setFixedDrivesOverride(QStringList());
        savrix::platform::setMountTableOverride(QByteArray());
    }
    void driveOfPath_data();
    void driveOfPath();
    void caseCountsHere();
    void backupFolderBuiltFromRoot();
    void mountTable_data();
    void mountTable();
    void rootIsAlwaysADrive_data();
    void rootIsAlwaysADrive();
};

void tst_PlatformDrives::driveOfPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive"); // relative to the temporary folder
    QTest::addRow("in the outer drive") << "a/x/backup" << "a/";
    // Both a/ and a/inner contain this path; the more deeply nested root has to win.
    QTest::addRow("longest root wins") << "a/inner/backup" << "a/inner/";
    QTest::addRow("root itself") << "a/inner" << "a/inner/";
    // A bare prefix comparison would put a/innermost into a/inner; a root matches only up to a
    // path separator.
    QTest::addRow("a name that only starts alike") << "a/innermost/backup" << "a/";
    QTest::addRow("other drive") << "b/backup" << "b/";
}

void tst_PlatformDrives::driveOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    // The outer root comes first, so taking the first match would fail. a/inner is given without a
    // trailing slash, yet the expected drive ends in one. None of these folders is created.
    savrix::platform::setFixedDrivesOverride({base + "a/", base + "a/inner", base + "b/"});
    QCOMPARE(savrix::platform::driveOfPath(base + path), base + drive);
}

void tst_PlatformDrives::caseCountsHere()
{
    QTemporaryDir dir;
    savrix::platform::setFixedDrivesOverride({dir.path() + "/Disk/"});
    // Folder names differ by case on this platform; only Windows ignores it.
    QVERIFY(savrix::platform::sameDrive(dir.path() + "/Disk", dir.path() + "/Disk/"));
    QVERIFY(!savrix::platform::sameDrive(dir.path() + "/Disk/", dir.path() + "/disk/"));
    // Only the difference is checked; what a path outside the single listed drive yields is left
    // open.
    QVERIFY(savrix::platform::driveOfPath(dir.path() + "/disk/backup") != dir.path() + "/Disk/");
}

void tst_PlatformDrives::backupFolderBuiltFromRoot()
{
    // Roots are accepted with or without a trailing slash, and "/" must not lead to a doubled one.
    QCOMPARE(savrix::platform::backupFolderOnDrive("/media/usb"),
             QStringLiteral("/media/usb/brisvane/ravovu6/backup"));
    QCOMPARE(savrix::platform::hiddenFolderOnDrive("/media/usb/"), QStringLiteral("/media/usb/brisvane"));
    QCOMPARE(savrix::platform::backupFolderOnDrive("/"), QStringLiteral("/brisvane/ravovu6/backup"));
    // An empty root has to stay empty; appending to it would give a folder directly under "/".
    QCOMPARE(savrix::platform::backupFolderOnDrive(QString()), QString());
    QCOMPARE(savrix::platform::driveName("/media/usb/"), QStringLiteral("/media/usb"));
    // Dropping the trailing slash here as well would leave an empty name.
    QCOMPARE(savrix::platform::driveName("/"), QStringLiteral("/"));
}

void tst_PlatformDrives::mountTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("mounts");
    QTest::addRow("disk and proc")
        << QByteArray("/dev/sda1 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n")
        << QStringList{"/"};
    // The second source starts with a slash too, so a leading slash alone does not make a device.
    QTest::addRow("network mount never asked")
        << QByteArray("server:/share /mnt/share nfs rw 0 0\n//host/x /mnt/x cifs rw 0 0\n")
        << QStringList();
    // The disc drops out through its ro option and the loop device despite rw, which leaves the
    // USB disk.
    QTest::addRow("read-only and loop left out")
        << QByteArray("/dev/sr0 /media/cd iso9660 ro,nosuid 0 0\n/dev/loop3 /snap/x squashfs rw 0 0\n"
                      "/dev/sdb1 /media/usb vfat rw 0 0\n")
        << QStringList{"/media/usb"};
    // Blanks separate the fields of a mount table, so a blank inside a path is written as octal
    // 040, which is 32, the code of a space.
    QTest::addRow("escaped blank") << QByteArray("/dev/sdc1 /media/My\\040Disk ext4 rw 0 0\n")
                                   << QStringList{"/media/My Disk"};
    // These lines have two, one and no fields, so type and options are missing and the lines are
    // skipped.
    QTest::addRow("truncated lines") << QByteArray("/dev/sdd1 /x\n/dev/sde1\n\n") << QStringList();
    QTest::addRow("repeated mount") << QByteArray("/dev/sda1 /home ext4 rw 0 0\n/dev/sda1 /home ext4 rw 0 0\n")
                                    << QStringList{"/home"};
}

void tst_PlatformDrives::mountTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, mounts);
    QCOMPARE(savrix::platform::writableDeviceMounts(table), mounts);
}

void tst_PlatformDrives::rootIsAlwaysADrive_data()
{
    QTest::addColumn<QByteArray>("table"); // {tmp}: the temporary folder of the test
    QTest::addColumn<QString>("mountPoint"); // of a folder in {tmp}
    QTest::addRow("a chroot's table without /")
        << QByteArray("proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\n") << "/";
    QTest::addRow("no table at all") << QByteArray("") << "/";
    QTest::addRow("/ on a disk") << QByteArray("/dev/sda1 / ext4 rw 0 0\n") << "/";
    // Both "/" and {tmp} contain the folder; the longer mount point wins.
    QTest::addRow("the folder on a mount of its own")
        << QByteArray("/dev/sda1 / ext4 rw 0 0\ntmpfs {tmp} tmpfs rw 0 0\n") << "{tmp}";
    QTest::addRow("a name that only starts alike")
        << QByteArray("/dev/sda1 / ext4 rw 0 0\ntmpfs {tmp}x tmpfs rw 0 0\n") << "/";
}

// In a minimal root the mount table need not name "/": every folder still lies on a
// drive, and "/" is one of the drives offered.
void tst_PlatformDrives::rootIsAlwaysADrive()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, mountPoint);
    QTemporaryDir dir;
    // The temporary folder may be reached through a link, so the resolved path is used for both
    // the table and the expected value.
    const QString tmp = QFileInfo(dir.path()).canonicalFilePath();
    savrix::platform::setMountTableOverride(table.replace("{tmp}", QFile::encodeName(tmp)));
    mountPoint.replace(QStringLiteral("{tmp}"), tmp);
    QVERIFY(QDir().mkpath(tmp + QStringLiteral("/a")));
    // The last folder does not exist, only its parent does; a mount point must be found all the
    // same.
    QCOMPARE(savrix::platform::mountPointOf(tmp + QStringLiteral("/a/not yet")), mountPoint);
    QVERIFY(savrix::platform::fixedDrives().contains(QStringLiteral("/")));
    QVERIFY(!savrix::platform::driveOfPath(tmp + QStringLiteral("/a")).isEmpty());
}

SAVRIX_TEST_MAIN(tst_PlatformDrives)
#include "tst_platformdrives.moc"
