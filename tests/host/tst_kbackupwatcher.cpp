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
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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
    explicit WatchedFolder(const QDateTime& start = startTime()) : m_now(start)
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
        file.flush(); // else the write at close sets the time again
        file.setFileTime(m_now, QFileDevice::FileModificationTime);
    }

    // A save that keeps the document's size: only its time tells it from the last one.
    void rewrite(const QString& name)
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray("saved at ") + m_now.toString(Qt::ISODateWithMs).toUtf8() + '\n');
        file.flush(); // else the write at close sets the time again
        file.setFileTime(m_now, QFileDevice::FileModificationTime);
    }

    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }
    void setNow(const QDateTime& now) { m_now = now; }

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
    QDateTime m_now;
    std::unique_ptr<KBackupWatcher> m_watcher;
};

// The stamp of a backup name.
QString stampOf(const QString& backup)
{
    const QStringList parts = QFileInfo(backup).fileName().split(QLatin1Char('.'));
    return parts.size() < 5 ? QString() : parts.at(parts.size() - 2);
}

// Local time as a POSIX rule says, for as long as the object lives.
class TimeZone
{
public:
    explicit TimeZone(const QByteArray& rule) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", rule);
        resetZone();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        resetZone();
    }

private:
    static void resetZone()
    {
#ifdef Q_OS_WIN
        _tzset();
#else
        tzset();
#endif
    }
    bool m_had;
    QByteArray m_old;
};

#ifdef Q_OS_UNIX
bool writeBytes(const QByteArray& path, const QByteArray& content, int flags = O_TRUNC)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | flags, 0644);
    const bool ok = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QByteArray readBytes(const QByteArray& path)
{
    QByteArray content(4096, '\0');
    const int fd = ::open(path.constData(), O_RDONLY);
    const ssize_t got = fd >= 0 ? ::read(fd, content.data(), size_t(content.size())) : -1;
    if (fd >= 0)
        ::close(fd);
    return got >= 0 ? content.left(int(got)) : QByteArray("<missing>");
}

// Every name in dir as the system holds it, hidden ones too.
QByteArrayList namesIn(const QString& dir)
{
    QByteArrayList names;
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    while (const dirent* entry = handle ? ::readdir(handle) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    if (handle)
        ::closedir(handle);
    std::sort(names.begin(), names.end());
    return names;
}

// QTemporaryDir cannot name what is no text to remove it.
struct RemoveByBytes
{
    QStringList dirs;
    ~RemoveByBytes()
    {
        for (const QString& dir : qAsConst(dirs)) {
            const QByteArrayList names = namesIn(dir);
            for (const QByteArray& name : names)
                ::unlink((QFile::encodeName(dir) + '/' + name).constData());
        }
    }
};
#endif

// Child mode of killedCopyIsMadeAgain: saves the document named by the hex bytes, starts
// its copy and waits at the given durable call to be killed there.
int runKilledCopy(int argc, char** argv)
{
#ifndef Q_OS_UNIX
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    return 2;
#else
    if (argc < 6)
        return 2;
    QCoreApplication app(argc, argv);
    orbalis::setProfileDir(QString::fromLocal8Bit(argv[2]));
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QByteArray document = QFile::encodeName(folder) + '/' + QByteArray::fromHex(argv[4]);
    const int step = std::atoi(argv[5]);
    KBackupWatcher watcher(folder);
    QDateTime now = startTime();
    watcher.setClock([&now] { return now; });
    orbalis::durable::setSyncTrace([step](orbalis::durable::Sync sync, const QString&) {
        if (int(sync) == step) {
            std::printf("stopped\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return 0;
    });
    watcher.check();
    if (!writeBytes(document, "saved again\n", O_APPEND))
        return 3;
    watcher.check();
    now = now.addMSecs(KBackupWatcher::kSettleMs);
    watcher.check();
    return 4; // the copy never reached the step
#endif
}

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
    void documentNamedByBytesIsBackedUp_data();
    void documentNamedByBytesIsBackedUp();
    void failedCopyIsTriedAgain_data();
    void failedCopyIsTriedAgain();
    void copyCutShortIsRemovedAndMadeAgain_data();
    void copyCutShortIsRemovedAndMadeAgain();
    void copyReachesTheDiskBeforeItsName_data();
    void copyReachesTheDiskBeforeItsName();
    void documentChangedUnderItsCopy_data();
    void documentChangedUnderItsCopy();
    void stampsNeverGoBack_data();
    void stampsNeverGoBack();
    void linksInTheBackupFolderAreLeftAlone_data();
    void linksInTheBackupFolderAreLeftAlone();
    void killedCopyIsMadeAgain_data();
    void killedCopyIsMadeAgain();
    void nameTooLongForABackupIsSaidOnce_data();
    void nameTooLongForABackupIsSaidOnce();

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

void tst_KBackupWatcher::documentNamedByBytesIsBackedUp_data()
{
    // Two documents whose names differ only in bytes that are no text.
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("bytes 0xff and 0xfe alone") << QByteArray("Bad\xff.docx") << QByteArray("Bad\xfe.docx");
    QTest::newRow("bytes 0x80 and 0x81 alone") << QByteArray("Bad\x80.docx") << QByteArray("Bad\x81.docx");
    QTest::newRow("overlong slash and overlong dot") << QByteArray("a\xc0\xaf.docx") << QByteArray("a\xc0\xae.docx");
    QTest::newRow("lone high and low surrogates") << QByteArray("a\xed\xa0\x80.docx") << QByteArray("a\xed\xb2\x80.docx");
    QTest::newRow("past the last code point") << QByteArray("a\xf4\x90\x80\x80.docx") << QByteArray("a\xf4\x90\x80\x81.docx");
    QTest::newRow("beside valid text") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e\xff.docx") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e\xfe.docx");
}

// A name that is no valid UTF-8 cannot be held in a QString as it is: the watcher must
// still back the document up, by the name's bytes, and two such documents are two: read
// as text their names were one, and both went into one entry under one id.
void tst_KBackupWatcher::documentNamedByBytesIsBackedUp()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes only on POSIX systems");
#else
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    WatchedFolder folder;
    const QString documents = QFileInfo(folder.path(QStringLiteral("x"))).absolutePath();
    const QString backups = SavrixHelper::backupPath();
    const RemoveByBytes removeRaw{{documents, backups}};
    folder.watcher().check();
    const QByteArray base = QFile::encodeName(documents) + '/';
    QVERIFY(writeBytes(base + first, "the first"));
    QVERIFY(writeBytes(base + second, "the second"));
    QSignalSpy failed(&folder.watcher(), &KBackupWatcher::backupFailed);
    folder.watcher().check();
    folder.advance(KBackupWatcher::kSettleMs);
    folder.watcher().check();
    QCOMPARE(failed.count(), 0);

    const QByteArrayList written = namesIn(backups);
    QCOMPARE(written.size(), 2);
    QStringList ids;
    for (const QByteArray& name : written) {
        const bool isFirst = name.startsWith(first + '.');
        QVERIFY2(isFirst || name.startsWith(second + '.'), name.constData());
        QCOMPARE(readBytes(QFile::encodeName(backups) + '/' + name),
                 isFirst ? QByteArray("the first") : QByteArray("the second"));
        const QByteArrayList parts = name.split('.');
        ids.append(QString::fromLatin1(parts.at(parts.size() - 3)));
    }
    QVERIFY2(ids.first() != ids.last(), qPrintable(ids.first()));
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
    QTest::addColumn<bool>("laterFolder"); // the copy was cut short in a folder the settings change to later
    QTest::newRow("short name") << "Big.docx" << false;
    QTest::newRow("long name") << QString(186, QLatin1Char('b')) + QStringLiteral(".docx") << false;
    QTest::newRow("in the folder the settings change to") << "Big.docx" << true;
}

// A kill in the middle of a copy left its hidden file in the backup folder for good, and
// the save it was for was never backed up after the restart.
void tst_KBackupWatcher::copyCutShortIsRemovedAndMadeAgain()
{
    QFETCH(QString, document);
    QFETCH(bool, laterFolder);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    QVERIFY(QDir().mkpath(SavrixHelper::backupPath()));
    QTemporaryDir otherDrive;
    const QString backupFolder = laterFolder ? otherDrive.path() : SavrixHelper::backupPath();
    KBackupOptionMgr options;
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
    if (laterFolder) {
        folder.advance(KBackupWatcher::kSettleMs);
        folder.watcher().check();
        QCOMPARE(written.count(), 0); // nothing was saved since the start
        options.setBackupDir(backupFolder);
        folder.watcher().check();
    }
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
    QTest::newRow("the folder's flush fails") << int(Sync::FlushFolder);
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

void tst_KBackupWatcher::documentChangedUnderItsCopy_data()
{
    QTest::addColumn<QString>("change"); // made to the document after it was read, before its copy counts
    QTest::addColumn<bool>("kept");
    QTest::newRow("deleted") << "delete" << true;
    QTest::newRow("renamed") << "rename" << true;
    QTest::newRow("given a second name") << "link" << true;
    QTest::newRow("written over, same size") << "overwrite" << false;
    QTest::newRow("grown") << "append" << false;
}

// An unlink, a rename or a new link change only the document's ctime: the copy read is
// still the whole last save and stays. A write makes it a copy of nothing: it goes, and
// the new save is copied in its turn.
void tst_KBackupWatcher::documentChangedUnderItsCopy()
{
    using Sync = orbalis::durable::Sync;
    QFETCH(QString, change);
    QFETCH(bool, kept);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    WatchedFolder folder;
    const QString document = folder.path(QStringLiteral("Report.docx"));
    folder.saveAfterFirstLook(QStringLiteral("Report.docx"));
    QFile original(document);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray saved = original.readAll();
    original.close();
    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    QSignalSpy failed(&folder.watcher(), &KBackupWatcher::backupFailed);

    bool changed = false;
    orbalis::durable::setSyncTrace([&](Sync sync, const QString&) {
        if (sync != Sync::FlushFile || changed)
            return 0;
        changed = true;
        if (change == QLatin1String("delete")) {
            QFile::remove(document);
        } else if (change == QLatin1String("rename")) {
            QFile::rename(document, folder.path(QStringLiteral("Report old.docx")));
        } else if (change == QLatin1String("link")) {
            QFile::link(document, folder.path(QStringLiteral("Report link.docx")));
#ifdef Q_OS_UNIX
            ::link(QFile::encodeName(document).constData(), QFile::encodeName(folder.path(QStringLiteral("Report hard.docx"))).constData());
#endif
        } else {
            QFile file(document);
            file.open(change == QLatin1String("append") ? QIODevice::Append : QIODevice::ReadWrite);
            file.write(change == QLatin1String("append") ? QByteArray("more") : QByteArray(saved.size(), 'x'));
            file.flush();
            file.setFileTime(folder.now().addSecs(1), QFileDevice::FileModificationTime);
        }
        return 0;
    });
    const auto untrace = qScopeGuard([] { orbalis::durable::setSyncTrace({}); });
    folder.watcher().check();
    orbalis::durable::setSyncTrace({});
    QVERIFY(changed);
    const QString backups = SavrixHelper::backupPath();
    if (kept) {
        QCOMPARE(failed.count(), 0);
        QCOMPARE(written.count(), 1);
        QFile copy(written.first().at(1).toString());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), saved);
        QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden).size(), 1);
        return;
    }
    QCOMPARE(written.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden), QStringList());
    for (int t = 0; t <= KBackupWatcher::kSaveGapMs; t += kTickMs) {
        folder.advance(kTickMs);
        folder.watcher().check();
    }
    QCOMPARE(written.count(), 1);
    QFile copy(written.first().at(1).toString());
    QFile now(document);
    QVERIFY(copy.open(QIODevice::ReadOnly) && now.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), now.readAll());
}

void tst_KBackupWatcher::stampsNeverGoBack_data()
{
    QTest::addColumn<QByteArray>("zone");      // a POSIX rule for local time
    QTest::addColumn<QDateTime>("start");      // in UTC
    QTest::addColumn<QStringList>("onDisk");   // stamps of its backups there before ("other:": another document's)
    QTest::addColumn<QVector<qint64>>("saves"); // ms after the start, as the clock reads at each save
    QTest::addColumn<qint64>("jump");          // the clock moves by this much right after each save
    QTest::addColumn<bool>("sameSize");        // each save keeps the document's size
    QTest::addColumn<QStringList>("stamps");   // of the copies written, in order

    const QByteArray utc("UTC0");
    const QByteArray berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    const QDateTime morning(QDate(2026, 12, 23), QTime(9, 30), Qt::UTC);
    const qint64 day = 24 * 3600 * 1000LL;
    const qint64 hour = 3600 * 1000LL;
    QTest::newRow("the clock runs on") << utc << morning << QStringList() << QVector<qint64>{0, 10000} << 0LL << false
                                       << QStringList{"20261223093000500", "20261223093010500"};
    QTest::newRow("the clock set back 45 days")
        << utc << morning << QStringList() << QVector<qint64>{0, -45 * day + 10000} << 0LL << false
        << QStringList{"20261223093000500", "20261223093000501"};
    QTest::newRow("the clock set back 45 days, a save of the same size")
        << utc << morning << QStringList() << QVector<qint64>{0, -45 * day + 10000} << 0LL << true
        << QStringList{"20261223093000500", "20261223093000501"};
    QTest::newRow("the clock set forward 45 days, then back an hour")
        << utc << morning << QStringList() << QVector<qint64>{0, 45 * day, 45 * day - hour} << 0LL << false
        << QStringList{"20261223093000500", "20270206093000500", "20270206093000501"};
    QTest::newRow("its backup from an earlier run stamped a day ahead")
        << utc << morning << QStringList{"20261224093000000"} << QVector<qint64>{0} << 0LL << false
        << QStringList{"20261224093000001"};
    QTest::newRow("another document's backup stamped a day ahead")
        << utc << morning << QStringList{"other:20261224093000000"} << QVector<qint64>{0} << 0LL << false
        << QStringList{"20261223093000500"};
    QTest::newRow("its last backup in the day's last millisecond")
        << utc << QDateTime(QDate(2026, 12, 23), QTime(23, 59, 59), Qt::UTC) << QStringList{"20261223235959999"}
        << QVector<qint64>{0} << 0LL << false << QStringList{"20261224000000000"};
    QTest::newRow("daylight saving ends: the hour is repeated")
        << berlin << QDateTime(QDate(2026, 10, 25), QTime(0, 50), Qt::UTC) << QStringList()
        << QVector<qint64>{0, 20 * 60 * 1000} << 0LL << false << QStringList{"20261025025000500", "20261025025000501"};
    QTest::newRow("daylight saving begins: an hour is skipped")
        << berlin << QDateTime(QDate(2026, 3, 29), QTime(0, 50), Qt::UTC) << QStringList()
        << QVector<qint64>{0, 20 * 60 * 1000} << 0LL << false << QStringList{"20260329015000500", "20260329031000500"};
    QTest::newRow("the clock set back an hour right after a save")
        << utc << morning << QStringList() << QVector<qint64>{0} << -hour << false << QStringList{"20261223083000600"};
    QTest::newRow("the clock set forward an hour right after a save")
        << utc << morning << QStringList() << QVector<qint64>{0} << hour << false << QStringList{"20261223103000100"};
}

// The list shows a document's newest backup by its stamp and only within the days kept:
// a save stamped while the clock ran behind hid the newest backup, and one in an hour that
// daylight saving repeats sorted below the one before it.
void tst_KBackupWatcher::stampsNeverGoBack()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, start);
    QFETCH(QStringList, onDisk);
    QFETCH(QVector<qint64>, saves);
    QFETCH(qint64, jump);
    QFETCH(bool, sameSize);
    QFETCH(QStringList, stamps);
    const TimeZone local(zone);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    const QDateTime begin = start.toLocalTime();
    WatchedFolder folder(begin);
    const QString backups = SavrixHelper::backupPath();
    QVERIFY(QDir().mkpath(backups));
    for (const QString& earlier : qAsConst(onDisk)) {
        const bool other = earlier.startsWith(QLatin1String("other:"));
        const QString name = KBackupFileName::backupFileName(
            QFileInfo(folder.path(other ? QStringLiteral("Other.docx") : QStringLiteral("Report.docx"))).absoluteFilePath(),
            begin);
        QStringList parts = name.split(QLatin1Char('.'));
        parts[parts.size() - 2] = other ? earlier.mid(6) : earlier;
        QFile file(backups + QLatin1Char('/') + parts.join(QLatin1Char('.')));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    folder.watcher().check();
    for (const qint64 at : qAsConst(saves)) {
        folder.setNow(begin.addMSecs(at));
        if (sameSize)
            folder.rewrite(QStringLiteral("Report.docx"));
        else
            folder.save(QStringLiteral("Report.docx"));
        folder.watcher().check();
        folder.advance(jump);
        for (int t = 0; t < 1000; t += kTickMs) {
            folder.advance(kTickMs);
            folder.watcher().check();
        }
    }
    QStringList made;
    for (const QList<QVariant>& signal : qAsConst(written))
        made.append(stampOf(signal.at(1).toString()));
    QCOMPARE(made, stamps);
}

void tst_KBackupWatcher::linksInTheBackupFolderAreLeftAlone_data()
{
    QTest::addColumn<bool>("hidden"); // under the copy's hidden name, else under the backup's own
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to a user's file under the hidden name") << true << "link";
    QTest::newRow("a link that leads nowhere under the hidden name") << true << "dangling";
    QTest::newRow("a hard link to a user's file under the hidden name") << true << "hard link";
    QTest::newRow("a link to a user's file under the backup's name") << false << "link";
    QTest::newRow("a link that leads nowhere under the backup's name") << false << "dangling";
    QTest::newRow("a hard link to a user's file under the backup's name") << false << "hard link";
}

// A name in the backup folder is taken by whatever is there: a copy written through a link
// under the hidden name overwrote the file it led to and put the link in place as the backup.
void tst_KBackupWatcher::linksInTheBackupFolderAreLeftAlone()
{
#ifndef Q_OS_UNIX
    QSKIP("links as tested here are POSIX ones");
#else
    QFETCH(bool, hidden);
    QFETCH(QString, kind);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    WatchedFolder folder;
    QTemporaryDir user;
    const QString theirs = user.filePath(QStringLiteral("notes.txt"));
    if (kind != QLatin1String("dangling"))
        QVERIFY(writeBytes(QFile::encodeName(theirs), "the user's notes"));
    folder.saveAfterFirstLook(QStringLiteral("Report.docx"));
    const QString backups = SavrixHelper::backupPath();
    QVERIFY(QDir().mkpath(backups));
    const QString name = KBackupFileName::backupFileName(
        QFileInfo(folder.path(QStringLiteral("Report.docx"))).absoluteFilePath(), folder.now());
    const QString planted = backups + QLatin1Char('/') + (hidden ? QStringLiteral(".%1.writing").arg(name) : name);
    const QByteArray plantedBytes = QFile::encodeName(planted);
    if (kind == QLatin1String("hard link"))
        QCOMPARE(::link(QFile::encodeName(theirs).constData(), plantedBytes.constData()), 0);
    else
        QCOMPARE(::symlink(QFile::encodeName(theirs).constData(), plantedBytes.constData()), 0);

    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    folder.watcher().check();
    QCOMPARE(written.count(), 1);
    const QString backup = written.first().at(1).toString();
    QVERIFY(backup != planted);
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(backup).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QFile copy(backup);
    QFile document(folder.path(QStringLiteral("Report.docx")));
    QVERIFY(copy.open(QIODevice::ReadOnly) && document.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), document.readAll());
    QCOMPARE(::lstat(plantedBytes.constData(), &st), 0);
    QCOMPARE(S_ISLNK(st.st_mode), kind != QLatin1String("hard link"));
    if (kind == QLatin1String("dangling"))
        QVERIFY(!QFileInfo::exists(theirs));
    else
        QCOMPARE(readBytes(QFile::encodeName(theirs)), QByteArray("the user's notes"));
#endif
}

void tst_KBackupWatcher::killedCopyIsMadeAgain_data()
{
    using Sync = orbalis::durable::Sync;
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("step"); // the call the first run is killed at

    // The backup's name is the document's and 56 bytes more; its hidden name 9 more again,
    // cut to its start and a digest past 255 bytes.
    const QList<QPair<const char*, QByteArray>> names{
        {"short name", "Big.docx"},
        {"the hidden name just fits", QByteArray(185, 'b') + ".docx"},
        {"the hidden name first cut", QByteArray(186, 'b') + ".docx"},
        {"the longest name with a backup", QByteArray(194, 'b') + ".docx"},
        {"three-byte characters in a name that is cut", QByteArray("\xe6\x96\x87").repeated(62) + ".docx"},
        {"four-byte characters in a name that is cut", QByteArray("\xf0\x9f\x98\x80").repeated(47) + ".docx"},
        {"bytes that are no text in a name that is cut", QByteArray(187, '\xff') + ".docx"},
        {"four-byte characters and bytes that are no text in a name that is cut",
         QByteArray("\xf0\x9f\x98\x80\xff").repeated(38) + ".docx"},
    };
    for (const auto& name : names) {
        QTest::addRow("%s, killed at its flush", name.first) << name.second << int(Sync::FlushFile);
        QTest::addRow("%s, killed before its rename", name.first)
            << name.second << int(Sync::Rename);
    }
}

// A run killed in the middle of a copy left its hidden file: the next run must know it for
// its own, whatever the length and bytes of the name, remove it and make the copy again,
// since the save it was for was never backed up.
void tst_KBackupWatcher::killedCopyIsMadeAgain()
{
#ifndef Q_OS_UNIX
    QSKIP("the kill and the byte names need a POSIX system");
#else
    QFETCH(QByteArray, document);
    QFETCH(int, step);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    QTemporaryDir documents;
    const QString backups = SavrixHelper::backupPath();
    const RemoveByBytes removeRaw{{documents.path(), backups}};
    const QByteArray path = QFile::encodeName(documents.path()) + '/' + document;
    QVERIFY(writeBytes(path, "the first save\n"));

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--killed-copy"), m_profile->path(), documents.path(),
                 QString::fromLatin1(document.toHex()), QString::number(step)});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (!out.contains("stopped") && child.state() == QProcess::Running) {
        child.waitForReadyRead(10000);
        out += child.readAllStandardOutput();
    }
    QVERIFY2(out.contains("stopped"), out.constData());
    child.kill();
    QVERIFY(child.waitForFinished());
    const QByteArrayList left = namesIn(backups);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith('.'), left.first().constData());

    KBackupWatcher restarted(documents.path());
    QDateTime now = startTime().addSecs(60);
    restarted.setClock([&now] { return now; });
    QSignalSpy written(&restarted, &KBackupWatcher::backupWritten);
    restarted.check();
    now = now.addMSecs(KBackupWatcher::kSettleMs);
    restarted.check();
    QCOMPARE(written.count(), 1);
    const QByteArrayList names = namesIn(backups);
    QCOMPARE(names.size(), 1);
    QVERIFY2(names.first().startsWith(document + '.'), names.first().constData());
    QCOMPARE(readBytes(QFile::encodeName(backups) + '/' + names.first()), readBytes(path));
#endif
}

void tst_KBackupWatcher::nameTooLongForABackupIsSaidOnce_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("200 bytes") << QByteArray(195, 'l') + ".docx";
    QTest::newRow("three-byte characters past the limit") << QByteArray("\xe6\x96\x87").repeated(66) + ".docx";
}

// A document whose backup's name would pass 255 bytes can have none: the failure is said
// once for each save, not at every gap with a copy made and thrown away each time.
void tst_KBackupWatcher::nameTooLongForABackupIsSaidOnce()
{
#ifndef Q_OS_UNIX
    QSKIP("names are measured in bytes here");
#else
    QFETCH(QByteArray, document);
    SavrixHelper::setBackupMode(SavrixHelper::Smart);
    SavrixHelper::setEnableBackup(true);
    WatchedFolder folder;
    const QString documents = QFileInfo(folder.path(QStringLiteral("x"))).absolutePath();
    const QByteArray path = QFile::encodeName(documents) + '/' + document;
    QSignalSpy written(&folder.watcher(), &KBackupWatcher::backupWritten);
    QSignalSpy failed(&folder.watcher(), &KBackupWatcher::backupFailed);
    folder.watcher().check();
    for (int save = 0; save < 2; ++save) {
        QVERIFY(writeBytes(path, "a save\n", O_APPEND));
        for (int t = 0; t <= 5 * KBackupWatcher::kSaveGapMs; t += kTickMs) {
            folder.watcher().check();
            folder.advance(kTickMs);
        }
        QCOMPARE(failed.count(), save + 1);
    }
    QCOMPARE(written.count(), 0);
    QVERIFY2(failed.first().at(1).toString().contains(QLatin1String("too long")), qPrintable(failed.first().at(1).toString()));
    QCOMPARE(namesIn(SavrixHelper::backupPath()), QByteArrayList());
#endif
}

SAVRIX_TEST_MAIN_WITH_CHILD(tst_KBackupWatcher, "--killed-copy", runKilledCopy)

#include "tst_kbackupwatcher.moc"
