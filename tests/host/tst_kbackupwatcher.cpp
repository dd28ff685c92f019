#include "host/standin/kbackupfilename.h"
#include "host/standin/kbackupwatcher.h"
#include "host/standin/kdurablefile_p.h"
#include "host/savrixhelper.h"
#include "localbackup/kbackupfileinfomanager.h"
#include "shell/kbackupoptionmgr.h"
#include "tests/common/savrixtestmain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

QDateTime startTime()
{
    return QDateTime(QDate(2026, 12, 23), QTime(9, 30), Qt::LocalTime);
}
constexpr int kTickMs = 100;

// A folder of documents watched with a clock the test moves by hand.
class WatchedFolder
{
public:
    WatchedFolder()
    {
        m_watcher = std::make_unique<KBackupWatcher>(m_dir.path());
        m_watcher->setClock([this] { return m_now; });
    }

    KBackupWatcher& watcher() { return *m_watcher; }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QDateTime now() const { return m_now; }

    // A save as an editor makes it: new content, the file's time the moment of the save.
    void save(const QString& name)
    {
        QFile file(path(name));
        file.open(QIODevice::Append);
        file.write(QByteArray("saved at ") + m_now.toString(Qt::ISODateWithMs).toUtf8() + '\n');
        file.setFileTime(m_now, QFileDevice::FileModificationTime);
    }

    void advance(int ms) { m_now = m_now.addMSecs(ms); }

    // A first look, a save and the time for it to settle: the next check() copies it.
    void saveAfterFirstLook(const QString& name)
    {
        m_watcher->check();
        save(name);
        m_watcher->check();
        advance(KBackupWatcher::kSettleMs);
    }

    // Milliseconds after startTime() of every backup in the backup folder, from their stamps.
    QVector<int> copyTimes() const
    {
        QVector<int> times;
        const QString folder = SavrixHelper::backupPath();
        const auto names = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QPair<QString, QString> parts;
            if (KBackupFileInfoManager::parseBackupFileName(folder + QLatin1Char('/') + name, &parts).isEmpty())
                continue;
            times.append(int(startTime().msecsTo(KBackupFileInfoManager::backupTimeFromString(parts))));
        }
        return times;
    }

private:
    QTemporaryDir m_dir;
    QDateTime m_now = startTime();
    std::unique_ptr<KBackupWatcher> m_watcher;
};

}

class tst_KBackupWatcher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void copiesAsTheModeSays_data();
    void copiesAsTheModeSays();
    void whichDocumentsAreBackedUp_data();
    void whichDocumentsAreBackedUp();
    void settingsPageChangesArriveAtOnce();
    void documentNamedByBytesIsBackedUp();
    void failedCopyIsTriedAgain_data();
    void failedCopyIsTriedAgain();
    void copyCutShortIsRemovedAndMadeAgain_data();
    void copyCutShortIsRemovedAndMadeAgain();
    void copyReachesTheDiskBeforeItsName_data();
    void copyReachesTheDiskBeforeItsName();

private:
    std::unique_ptr<SavrixTestProfile> m_profile;
};

void tst_KBackupWatcher::init()
{
    m_profile = std::make_unique<SavrixTestProfile>();
    QVERIFY(m_profile->isValid());
}

void tst_KBackupWatcher::cleanup()
{
    m_profile.reset();
}

void tst_KBackupWatcher::copiesAsTheModeSays_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QVector<int>>("saves");  // ms after the start
    QTest::addColumn<int>("until");
    QTest::addColumn<QVector<int>>("copies"); // stamps, ms after the start

    // A change is copied once it has stayed put for half a second.
    QTest::newRow("smart: a copy after each save")
        << 1 << 10 << true << QVector<int>{100, 5000} << 8000 << QVector<int>{600, 5500};
    QTest::newRow("increment: a copy after each save")
        << 3 << 10 << true << QVector<int>{100, 5000} << 8000 << QVector<int>{600, 5500};
    QTest::newRow("smart: saves within 2 s give one more copy when they end")
        << 1 << 10 << true << QVector<int>{100, 900, 1500} << 6000 << QVector<int>{600, 2600};
    QTest::newRow("smart: a save in progress is not copied half-written")
        << 1 << 10 << true << QVector<int>{100, 200, 300, 400, 500, 600, 700} << 4000
        << QVector<int>{1200};
    QVector<int> everyTenSeconds;
    for (int t = 100; t <= 150100; t += 10000)
        everyTenSeconds.append(t);
    QTest::newRow("timed: at most one per interval while it keeps changing")
        << 2 << 1 << true << everyTenSeconds << 200000
        << QVector<int>{600, 60600, 120600, 180600};
    QTest::newRow("timed: none once it stops changing")
        << 2 << 1 << true << QVector<int>{100} << 200000 << QVector<int>{600};
    QTest::newRow("switch off: none")
        << 1 << 10 << false << QVector<int>{100, 5000} << 8000 << QVector<int>{};
}

void tst_KBackupWatcher::copiesAsTheModeSays()
{
    QFETCH(int, mode);
    QFETCH(int, minutes);
    QFETCH(bool, enabled);
    QFETCH(QVector<int>, saves);
    QFETCH(int, until);
    QFETCH(QVector<int>, copies);
    SavrixHelper::setBackupMode(SavrixHelper::BackupMode(mode));
    SavrixHelper::setTimeBackupInterval(minutes);
    SavrixHelper::setEnableBackup(enabled);

    WatchedFolder folder;
    folder.save(QStringLiteral("Report.docx"));
    folder.watcher().check(); // what is there at the start is no save
    for (int t = kTickMs; t <= until; t += kTickMs) {
        folder.advance(kTickMs);
        if (saves.contains(t))
            folder.save(QStringLiteral("Report.docx"));
        folder.watcher().check();
    }
    QCOMPARE(folder.copyTimes(), copies);
}

void tst_KBackupWatcher::whichDocumentsAreBackedUp_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("format"); // empty: no backup

    QTest::newRow("writer") << "Quarterly report.docx" << "ovix";
    QTest::newRow("old writer, capitals") << "LETTER.DOC" << "ovix";
    QTest::newRow("spreadsheet") << "Budget 2026.xlsx" << "grix";
    QTest::newRow("presentation") << "Launch.v2.pptx" << "pptx";
    QTest::newRow("pdf") << "scan.pdf" << "";
    QTest::newRow("text") << "notes.txt" << "";
    QTest::newRow("editor's lock file") << "~$Report.docx" << "";
    QTest::newRow("hidden") << ".Report.docx" << "";
    // Its backup's name is 247 bytes: a hidden copy under it with a suffix would not fit.
    QTest::newRow("190 characters") << QString(186, QLatin1Char('r')) + QStringLiteral(".docx") << "ovix";
    QTest::newRow("a backup copy itself")
        << "a.docx.0123456789abcdef0123456789abcdef.20261223093015123.ovix" << "";
}

// The copy is named as the catalogue expects: the document's name, an id from its
// absolute path, the stamp of the moment of the copy.
void tst_KBackupWatcher::whichDocumentsAreBackedUp()
{
    QFETCH(QString, document);
    QFETCH(QString, format);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    WatchedFolder folder;
    folder.watcher().check();
    folder.save(document);
    folder.watcher().check();
    folder.advance(KBackupWatcher::kSettleMs);
    folder.watcher().check();

    const QString backupFolder = SavrixHelper::backupPath();
    const QStringList written = QDir(backupFolder).entryList(QDir::Files | QDir::Hidden);
    if (format.isEmpty()) {
        QCOMPARE(written, QStringList());
        return;
    }
    QCOMPARE(written.size(), 1);
    const QString backup = backupFolder + QLatin1Char('/') + written.first();
    QPair<QString, QString> parts;
    const QString id = KBackupFileInfoManager::parseBackupFileName(backup, &parts);
    const QByteArray expectedId = QCryptographicHash::hash(
        QFileInfo(folder.path(document)).absoluteFilePath().toUtf8(), QCryptographicHash::Md5).toHex();
    QCOMPARE(id, QString::fromLatin1(expectedId));
    KBackupFileRecord record;
    QVERIFY(KBackupFileInfoManager::fillBackupFileRecord(parts, id, &record));
    QCOMPARE(record.fileName + record.docSuffix, document);
    QCOMPARE(record.suffix, format);
    QCOMPARE(record.backupTime, startTime().addMSecs(KBackupWatcher::kSettleMs));
    QFile copy(backup);
    QFile original(folder.path(document));
    QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original.readAll());
}

// The settings page works on the add-on's option manager; what it changes reaches the
// editors through the suite's backup manager object without a restart.
void tst_KBackupWatcher::settingsPageChangesArriveAtOnce()
{
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    KBackupOptionMgr options;
    WatchedFolder folder;
    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    const auto saveAndWait = [&folder](int ms) {
        folder.save(QStringLiteral("Report.docx"));
        for (int t = 0; t < ms; t += kTickMs) {
            folder.watcher().check();
            folder.advance(kTickMs);
        }
        folder.watcher().check();
    };
    folder.watcher().check();

    options.setTimedMode(5);
    QCOMPARE(folder.watcher().mode(), int(SavrixHelper::Timed));
    saveAndWait(1000);
    saveAndWait(10000); // within five minutes of the first copy
    QCOMPARE(written.count(), 1);

    options.setBackupEnabled(false);
    folder.advance(10 * 60 * 1000);
    saveAndWait(1000);
    QCOMPARE(written.count(), 1);

    QTemporaryDir otherDrive;
    options.setBackupDir(otherDrive.path());
    options.setIncrementMode(true);
    options.setBackupEnabled(true);
    saveAndWait(1000);
    QCOMPARE(written.count(), 2);
    QCOMPARE(QFileInfo(written.last().at(1).toString()).absolutePath(), otherDrive.path());
}

// A name that is no valid UTF-8 cannot be held in a QString as it is: the watcher must
// still back the document up, by the name's bytes.
void tst_KBackupWatcher::documentNamedByBytesIsBackedUp()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes only on POSIX systems");
#else
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    WatchedFolder folder;
    folder.watcher().check();
    const QByteArray name("Bad\xff.docx");
    const QByteArray path = QFile::encodeName(folder.path(QStringLiteral("x")).chopped(1)) + name;
    QByteArray copyPath;
    // QTemporaryDir cannot name these files to remove them.
    const auto removeRaw = qScopeGuard([&] {
        ::unlink(path.constData());
        if (!copyPath.isEmpty())
            ::unlink(copyPath.constData());
    });
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "content", 7), ssize_t(7));
    ::close(fd);
    QSignalSpy failed(&folder.watcher(), &KBackupWatcher::backupFailed);
    folder.watcher().check();
    folder.advance(KBackupWatcher::kSettleMs);
    folder.watcher().check();
    QCOMPARE(failed.count(), 0);

    QByteArrayList written;
    DIR* dir = ::opendir(QFile::encodeName(SavrixHelper::backupPath()).constData());
    QVERIFY(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            written.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    QCOMPARE(written.size(), 1);
    QVERIFY2(written.first().startsWith(name + '.'), written.first().constData());
    copyPath = QFile::encodeName(SavrixHelper::backupPath()) + '/' + written.first();
    char buffer[16] = {};
    const int in = ::open(copyPath.constData(), O_RDONLY);
    QVERIFY(in >= 0);
    QCOMPARE(::read(in, buffer, sizeof buffer), ssize_t(7));
    ::close(in);
    QCOMPARE(QByteArray(buffer), QByteArray("content"));
#endif
}

void tst_KBackupWatcher::failedCopyIsTriedAgain_data()
{
    QTest::addColumn<bool>("newSave");
    QTest::newRow("with a save meanwhile") << true;
    QTest::newRow("once the gap has passed, without a save") << false;
}

// A copy that failed (the backup folder could not be made) must be made once the folder
// can be: the document's change is still not backed up.
void tst_KBackupWatcher::failedCopyIsTriedAgain()
{
    QFETCH(bool, newSave);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    const QString backupFolder = SavrixHelper::backupPath();
    QDir().mkpath(QFileInfo(backupFolder).absolutePath());
    QFile blocker(backupFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();

    WatchedFolder folder;
    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    QSignalSpy failed(&folder.watcher(), &KBackupWatcher::backupFailed);
    folder.saveAfterFirstLook(QStringLiteral("Report.docx"));
    folder.watcher().check();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(written.count(), 0);

    QVERIFY(QFile::remove(backupFolder));
    for (int t = 0; t <= 2 * KBackupWatcher::kSaveGapMs; t += kTickMs) {
        folder.advance(kTickMs);
        if (newSave && t == kTickMs)
            folder.save(QStringLiteral("Report.docx"));
        folder.watcher().check();
    }
    QCOMPARE(written.count(), 1);
    const QStringList copies = QDir(backupFolder).entryList(QDir::Files);
    QCOMPARE(copies.size(), 1);
    QFile copy(backupFolder + QLatin1Char('/') + copies.first());
    QFile original(folder.path(QStringLiteral("Report.docx")));
    QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original.readAll());
}

void tst_KBackupWatcher::copyCutShortIsRemovedAndMadeAgain_data()
{
    QTest::addColumn<QString>("document");
    QTest::newRow("short name") << "Big.docx";
    QTest::newRow("long name") << QString(186, QLatin1Char('b')) + QStringLiteral(".docx");
}

// A kill in the middle of a copy left its hidden file in the backup folder for good, and
// the save it was for was never backed up after the restart.
void tst_KBackupWatcher::copyCutShortIsRemovedAndMadeAgain()
{
    QFETCH(QString, document);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    const QString backupFolder = SavrixHelper::backupPath();
    QVERIFY(QDir().mkpath(backupFolder));
    WatchedFolder folder; // its watcher has not looked yet: the restart
    folder.save(document);
    const QString path = QFileInfo(folder.path(document)).absoluteFilePath();
    const QString name = KBackupFileName::backupFileName(path, folder.now().addSecs(-60));
    QVERIFY(!name.isEmpty());
    // The hidden name the killed run wrote under: whole where it fits, else its start,
    // "~", a digest of the name and the suffix.
    QString hidden = QStringLiteral(".") + name + QStringLiteral(".writing");
    if (hidden.toUtf8().size() > 255) {
        const QString tail = QStringLiteral("~")
            + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
            + QStringLiteral(".writing");
        hidden = QStringLiteral(".") + name.left(255 - 1 - tail.size()) + tail;
    }
    QFile cut(backupFolder + QLatin1Char('/') + hidden);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write("half a copy");
    cut.close();
    // A user's own hidden file is none of the watcher's.
    QFile own(backupFolder + QStringLiteral("/.notes.writing"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();

    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    folder.watcher().check();
    QVERIFY(!cut.exists());
    QVERIFY(own.exists());
    folder.advance(KBackupWatcher::kSettleMs);
    folder.watcher().check();
    QCOMPARE(written.count(), 1);
    QCOMPARE(QDir(backupFolder).entryList(QDir::Files).size(), 1);
}

void tst_KBackupWatcher::copyReachesTheDiskBeforeItsName_data()
{
    using Sync = orbalis::durable::Sync;
    QTest::addColumn<int>("failing"); // the step that fails, -1 for none
    QTest::newRow("all goes well") << -1;
    QTest::newRow("the copy's flush fails") << int(Sync::FlushFile);
    QTest::newRow("the rename fails") << int(Sync::Rename);
}

// A backup must be on the disk before it takes its name, and its name flushed with the
// folder after; a flush that fails is a failed copy, with nothing left behind.
void tst_KBackupWatcher::copyReachesTheDiskBeforeItsName()
{
    using Sync = orbalis::durable::Sync;
    QFETCH(int, failing);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    WatchedFolder folder;
    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    QSignalSpy failed(&folder.watcher(), &KBackupWatcher::backupFailed);
    folder.saveAfterFirstLook(QStringLiteral("Report.docx"));

    QStringList order;
    static const char* const names[] = {"flush file", "flush file system", "flush folder", "rename"};
    orbalis::durable::setSyncTrace([&](Sync sync, const QString& path) {
        order.append(QLatin1String(names[int(sync)]) + QLatin1Char(' ') + path);
        return int(sync) == failing ? EIO : 0;
    });
    const auto untrace = qScopeGuard([] { orbalis::durable::setSyncTrace({}); });
    folder.watcher().check();
    orbalis::durable::setSyncTrace({});
    const QString backupFolder = SavrixHelper::backupPath();
    const QString trace = order.join(QLatin1Char('\n'));
    if (failing >= 0) {
        QCOMPARE(written.count(), 0);
        QCOMPARE(failed.count(), 1);
        QVERIFY2(QDir(backupFolder).entryList(QDir::Files | QDir::Hidden).isEmpty(), qPrintable(trace));
        return;
    }
    QCOMPARE(written.count(), 1);
    const QString backup = written.first().at(1).toString();
    const QString temporary = backupFolder + QStringLiteral("/.") + QFileInfo(backup).fileName() + QStringLiteral(".writing");
    QCOMPARE(order, (QStringList{QStringLiteral("flush file ") + temporary, QStringLiteral("rename ") + backup,
                                 QStringLiteral("flush folder ") + backupFolder}));
}

SAVRIX_TEST_MAIN(tst_KBackupWatcher)

#include "tst_kbackupwatcher.moc"
