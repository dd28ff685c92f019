/*
 * Runs a KRemoveBkFilesWorker on its own thread against a temporary folder of made-up backups,
 * then checks the disk, the catalogue and the reported names. A fixture fills the folder before it
 * builds the catalogue, and its records go through the driver's start, which moves the worker,
 * prepares the run and starts the thread. The worker's signals come back through this thread's
 * event loop, so the tests wait with QTRY macros. Tests share the worker's static remove hook to
 * fake failures, cancel at a chosen file or slow the run, and it must be reset after each use.
 */
#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kremovebkfilesworker.h"

#include "testdir.h"

#include <QSet>
#include <QThread>
#include <QtTest>

#include <memory>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// Plays the backup list's part: one thread and one worker, reused for every run.
class RemovalDriver : public QObject
{
public:
    explicit RemovalDriver(KBackupFileInfoManager* catalogue)
        : worker(new KRemoveBkFilesWorker(catalogue))
    {
        // The connection type is settled when the signal is emitted, so connecting before
        // moveToThread is fine. The thread emits started itself, and with the worker living there
        // onStart runs directly on that thread, before its event loop begins.
        connect(&thread, &QThread::started, worker, &KRemoveBkFilesWorker::onStart, Qt::UniqueConnection);
        connect(worker, &KRemoveBkFilesWorker::finished, this, [this](const QStringList& files) {
            // Because this object is the context, the lambda runs on the thread that owns the
            // driver, not on the worker's. Without quit the thread would sit in its event loop
            // after the run and start would refuse the next one.
            thread.quit();
            failedNames = files;
            ++runs;
        });
        // Reloads come from the worker's thread; count them on this one.
        connect(catalogue, &KBackupFileInfoManager::backupFilesReloaded, this, [this] { ++reloads; });
    }

    // The order matters: quit only ends the event loop, so a run in progress still goes to its
    // end, and wait blocks until then. Only after that may this thread delete an object that lives
    // in the other one.
    ~RemovalDriver() override
    {
        thread.quit();
        thread.wait();
        QVERIFY(!worker->isRunning());
        delete worker;
    }

    // Returns false and starts nothing if there are no records, the thread is still running or
    // prepareRun declines them.
    bool start(const QList<KBackupFileRecord>& records)
    {
        if (records.isEmpty() || thread.isRunning())
            return false;
        // An object can only be pushed to another thread from the one it lives in. After the first
        // run the worker already belongs to this thread object, so the move must not be repeated.
        if (worker->thread() != &thread)
            worker->moveToThread(&thread);
        // The records are handed over while the thread is stopped, so onStart finds them in place
        // when started fires.
        if (!worker->prepareRun(records))
            return false;
        thread.start();
        return true;
    }

    bool isRunning() const { return thread.isRunning(); }

    QThread thread;
    // Owned here and deleted in the destructor. It has no parent, since moveToThread refuses an
    // object that has one.
    KRemoveBkFilesWorker* worker;
    QStringList failedNames;
    // Both counters change only in lambdas run by this thread's event loop, so tests can read them
    // without a lock, but must let events be processed to see them move.
    int runs = 0;
    int reloads = 0;
};

struct Fixture {
    TestDir dir;
    std::unique_ptr<KBackupFileInfoManager> catalogue;

    // Documents 1..documents with filesEach backups on 19 December.
    Fixture(int documents, int filesEach)
    {
        // The file number becomes the last four digits of the time: file 1 gets 20221219100001,
        // which is 10:00:01. Keep filesEach at 60 or less, or the seconds leave their range.
        for (int d = 1; d <= documents; ++d) {
            for (int f = 0; f < filesEach; ++f)
                dir.touch(backupName(QStringLiteral("doc%1").arg(d), QStringLiteral("docx"), testId(d),
                                     QStringLiteral("2022121910%1").arg(f, 4, 10, QLatin1Char('0')),
                                     QStringLiteral("ovix")));
        }
        const QString folder = dir.path();
        // The backups are written before the catalogue exists, so its first scan can find them.
        // The folder path is captured by value and does not depend on the fixture's lifetime.
        catalogue = std::make_unique<KBackupFileInfoManager>([folder] { return QStringList{folder}; });
    }

    // Asks the catalogue afresh on each call and picks the entry whose key is the document's id
    // followed by the day. If there is none, the result is a default entry, which the tests
    // recognise by its empty key.
    KBakcupFileInfoStorage entry(int document) const
    {
        const auto listed = catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
        for (const KBakcupFileInfoStorage& s : listed) {
            if (s.key == testId(document) + QStringLiteral("20221219"))
                return s;
        }
        return KBakcupFileInfoStorage();
    }

    // Keeps the order of the documents asked for, then the order within each entry. With two files
    // each, filesOf({1, 2, 3}) puts document 2 at indexes 2 and 3. A document without an entry
    // adds nothing.
    QList<KBackupFileRecord> filesOf(std::initializer_list<int> documents) const
    {
        QList<KBackupFileRecord> records;
        for (int d : documents) {
            const auto dayRecords = entry(d).files;
            for (const KBackupFileRecord& r : dayRecords)
                records.append(r);
        }
        return records;
    }

    QStringList filesOnDisk() const
    {
        // Subfolders are not listed or entered. The System filter also brings in links whose
        // target is missing, so a leftover link would show up.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::System);
        names.sort();
        return names;
    }
};

// Sorted like filesOnDisk, so the two lists can be compared whatever order the records came in.
QStringList namesOf(const QList<KBackupFileRecord>& records)
{
    QStringList names;
    for (const KBackupFileRecord& r : records)
        names.append(QFileInfo(r.filePath).fileName());
    names.sort();
    return names;
}

// Fails the removal of the given paths, as a file held open in an editor would.
struct FailingRemovals {
    explicit FailingRemovals(const QStringList& paths)
    {
        // A hook that returns false makes the worker count that file as not removed; true lets the
        // removal go ahead. The paths are copied into the lambda because the worker calls it
        // later, from its own thread.
        KRemoveBkFilesWorker::setRemoveHook([paths](const QString& path) { return !paths.contains(path); });
    }
    // The hook is static and would otherwise carry over into the next test.
    ~FailingRemovals() { KRemoveBkFilesWorker::setRemoveHook({}); }
};

} // namespace

class tst_KRemoveBkFilesWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot with the _data suffix first and then runs its namesake once for each
    // row.
    void failuresNameEachDocumentDayOnce_data();
    void failuresNameEachDocumentDayOnce();
    void vanishedFileCountsAsRemoved();
    void immutableFileStays();
    void symbolicLinkTargetSurvives();
    void cancelInTheFirstPauseDeletesNothing();
    void cancelMidRunStopsBeforeNextFile();
    void cancelStillNamesWhatFailedBeforeIt();
    void secondRunOnTheSameThread();
    void deletesWhileTheGuiThreadQueriesAndForgets();
    void destroyedWhileRunning();
};

void tst_KRemoveBkFilesWorker::failuresNameEachDocumentDayOnce_data()
{
    QTest::addColumn<QList<int>>("failing");   // (document, file) pairs, flattened
    QTest::addColumn<QStringList>("names");

    QTest::newRow("none") << QList<int>() << QStringList();
    QTest::newRow("one file of one document") << QList<int>{2, 0} << QStringList{"doc2"};
    QTest::newRow("two files of one document day") << QList<int>{2, 0, 2, 1} << QStringList{"doc2"};
    // The pairs give document 3 before document 1, but the run receives the records of 1, 2 and 3
    // in that order, and the names follow the run.
    QTest::newRow("two documents, in the order of the records")
        << QList<int>{3, 1, 1, 0} << QStringList{"doc1", "doc3"};
}

void tst_KRemoveBkFilesWorker::failuresNameEachDocumentDayOnce()
{
    QFETCH(QList<int>, failing);
    QFETCH(QStringList, names);

    Fixture fx(4, 3);
    QStringList failingPaths;
    QSet<int> failingDocuments;
    // Steps through the pairs: {3, 1, 1, 0} yields the second file of document 3, then the first
    // file of document 1.
    for (int i = 0; i < failing.size(); i += 2) {
        failingPaths.append(fx.entry(failing.at(i)).files.at(failing.at(i + 1)).filePath);
        failingDocuments.insert(failing.at(i));
    }
    // Declared before the driver so that it is destroyed after it: the worker's thread has ended
    // by the time the hook is taken away.
    const FailingRemovals hook(failingPaths);
    const QStringList untouched = namesOf(fx.filesOf({4}));

    RemovalDriver driver(fx.catalogue.get());
    QVERIFY(driver.start(fx.filesOf({1, 2, 3})));
    QTRY_COMPARE(driver.runs, 1);
    QCOMPARE(driver.failedNames, names);
    // A run that was not cancelled patches the catalogue entry by entry, so no reload is expected.
    QCOMPARE(driver.reloads, 0);

    // Exactly the failing files and the document that was not asked for are left.
    QStringList expectedOnDisk = untouched;
    for (const QString& p : qAsConst(failingPaths))
        expectedOnDisk.append(QFileInfo(p).fileName());
    expectedOnDisk.sort();
    QCOMPARE(fx.filesOnDisk(), expectedOnDisk);

    // Entries with a failure keep only what is left; the others are gone.
    for (int d = 1; d <= 3; ++d) {
        const KBakcupFileInfoStorage s = fx.entry(d);
        if (failingDocuments.contains(d)) {
            QStringList left;
            for (const QString& p : qAsConst(failingPaths)) {
                if (p.contains(testId(d)))
                    left.append(QFileInfo(p).fileName());
            }
            left.sort();
            QCOMPARE(namesOf(s.files.toList()), left);
        } else {
            // An empty key is what entry returns when the document has left the catalogue.
            QVERIFY2(s.key.isEmpty(), qPrintable(s.key));
        }
    }
    QCOMPARE(namesOf(fx.entry(4).files.toList()), untouched);
}

void tst_KRemoveBkFilesWorker::vanishedFileCountsAsRemoved()
{
    Fixture fx(2, 2);
    const QList<KBackupFileRecord> records = fx.filesOf({1, 2});
    // The records were read first, so the worker is still asked to remove a file that is already
    // gone.
    QVERIFY(QFile::remove(records.at(0).filePath));

    RemovalDriver driver(fx.catalogue.get());
    QVERIFY(driver.start(records));
    QTRY_COMPARE(driver.runs, 1);
    // Nobody has a file open that is not there: no name, and its entry leaves.
    QCOMPARE(driver.failedNames, QStringList());
    QVERIFY(fx.entry(1).key.isEmpty());
    QVERIFY(fx.filesOnDisk().isEmpty());
}

void tst_KRemoveBkFilesWorker::immutableFileStays()
{
#ifdef Q_OS_LINUX
    Fixture fx(2, 1);
    const QString locked = fx.entry(1).files.at(0).filePath;
    // This case uses no hook: the file attribute makes the system itself refuse the removal, so
    // the worker's real failure path is exercised.
    const int fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        QSKIP("the file system has no file attributes");
    }
    const int original = flags;
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        ::close(fd);
        QSKIP("the file system or the process may not make a file immutable");
    }
    // Runs on each way out from here on. It is declared after the fixture and before the driver,
    // so the attribute is restored once the worker has stopped and before the folder is torn down.
    const auto unlock = qScopeGuard([fd, original] {
        int restored = original;
        ::ioctl(fd, FS_IOC_SETFLAGS, &restored);
        ::close(fd);
    });

    RemovalDriver driver(fx.catalogue.get());
    QVERIFY(driver.start(fx.filesOf({1, 2})));
    QTRY_COMPARE(driver.runs, 1);
    QCOMPARE(driver.failedNames, QStringList{"doc1"});
    QVERIFY(QFile::exists(locked));
    QCOMPARE(fx.entry(1).files.size(), 1);
    QVERIFY(fx.entry(2).key.isEmpty());
#else
    QSKIP("immutable files are set up for Linux only");
#endif
}

void tst_KRemoveBkFilesWorker::symbolicLinkTargetSurvives()
{
    Fixture fx(1, 2);
    const QList<KBackupFileRecord> records = fx.filesOf({1});
    // After the scan a backup is replaced by a link to a file outside the backups.
    const QString target = fx.dir.touch(QStringLiteral("outside/precious.docx"));
    QVERIFY(QFile::remove(records.at(0).filePath));
    QVERIFY(QFile::link(target, records.at(0).filePath));

    RemovalDriver driver(fx.catalogue.get());
    QVERIFY(driver.start(records));
    QTRY_COMPARE(driver.runs, 1);
    QVERIFY(QFile::exists(target));
    // The link itself must be gone while its target stays, which shows that the removal does not
    // follow links.
    QVERIFY(!QFileInfo(records.at(0).filePath).isSymLink());
    QCOMPARE(driver.failedNames, QStringList());
}

void tst_KRemoveBkFilesWorker::cancelInTheFirstPauseDeletesNothing()
{
    Fixture fx(2, 2);
    const QStringList before = fx.filesOnDisk();
    RemovalDriver driver(fx.catalogue.get());
    QVERIFY(driver.start(fx.filesOf({1, 2})));
    // Well inside the worker's first pause.
    driver.worker->cancel();
    QTRY_COMPARE(driver.runs, 1);
    QCOMPARE(driver.failedNames, QStringList());
    QCOMPARE(fx.filesOnDisk(), before);
    // A cancelled run rescans instead of patching.
    QTRY_COMPARE(driver.reloads, 1);
    QCOMPARE(fx.catalogue->backupFileCount(QDate()), 4);
}

void tst_KRemoveBkFilesWorker::cancelMidRunStopsBeforeNextFile()
{
    Fixture fx(3, 2);
    const QList<KBackupFileRecord> records = fx.filesOf({1, 2, 3});
    RemovalDriver driver(fx.catalogue.get());
    // Cancel while the third file is being removed, as the strip's close button would.
    KRemoveBkFilesWorker::setRemoveHook([&driver, third = records.at(2).filePath](const QString& path) {
        if (path == third)
            driver.worker->cancel();
        return true;
    });
    const auto restore = qScopeGuard([] { KRemoveBkFilesWorker::setRemoveHook({}); });
    QVERIFY(driver.start(records));
    QTRY_COMPARE(driver.runs, 1);
    QCOMPARE(driver.failedNames, QStringList());
    // Of six files the first three are gone: both of document 1 and one of document 2. That leaves
    // three on disk and one in the entry of document 2.
    QCOMPARE(fx.filesOnDisk(), namesOf(records.mid(3)));
    QTRY_COMPARE(driver.reloads, 1);
    QCOMPARE(fx.catalogue->backupFileCount(QDate()), 3);
    QCOMPARE(fx.entry(1).key, QString());
    QCOMPARE(fx.entry(2).files.size(), 1);
}

void tst_KRemoveBkFilesWorker::cancelStillNamesWhatFailedBeforeIt()
{
    Fixture fx(3, 2);
    const QList<KBackupFileRecord> records = fx.filesOf({1, 2, 3});
    RemovalDriver driver(fx.catalogue.get());
    // The first file stays (held open); the cancel comes while the fourth is removed.
    KRemoveBkFilesWorker::setRemoveHook(
        [&driver, first = records.at(0).filePath, fourth = records.at(3).filePath](const QString& path) {
            if (path == fourth)
                driver.worker->cancel();
            return path != first;
        });
    const auto restore = qScopeGuard([] { KRemoveBkFilesWorker::setRemoveHook({}); });
    QVERIFY(driver.start(records));
    QTRY_COMPARE(driver.runs, 1);
    // The user must still learn which document kept a backup.
    QCOMPARE(driver.failedNames, QStringList{"doc1"});
    // Indexes 1 to 3 were removed. Index 0 failed and indexes 4 and 5 were never reached, so three
    // files remain.
    QCOMPARE(fx.filesOnDisk(), namesOf(QList<KBackupFileRecord>{records.at(0)} + records.mid(4)));
    QTRY_COMPARE(driver.reloads, 1);
    QCOMPARE(namesOf(fx.entry(1).files.toList()), namesOf({records.at(0)}));
    QCOMPARE(fx.entry(2).key, QString());
    QCOMPARE(fx.catalogue->backupFileCount(QDate()), 3);
}

void tst_KRemoveBkFilesWorker::secondRunOnTheSameThread()
{
    Fixture fx(2, 2);
    RemovalDriver driver(fx.catalogue.get());
    QVERIFY(driver.start(fx.filesOf({1})));
    // A second request while the first runs is refused and changes nothing.
    QVERIFY(!driver.start(fx.filesOf({2})));
    QTRY_COMPARE(driver.runs, 1);
    // The run is counted in the same lambda that asks the thread to quit, so the thread may need a
    // moment more before start accepts again.
    QTRY_VERIFY(!driver.isRunning());

    // A cancel of the first run must not carry over into the next one.
    driver.worker->cancel();
    QVERIFY(driver.start(fx.filesOf({2})));
    QTRY_COMPARE(driver.runs, 2);
    QCOMPARE(driver.worker->thread(), &driver.thread);
    QVERIFY(fx.filesOnDisk().isEmpty());
    QCOMPARE(fx.catalogue->backupFileCount(QDate()), 0);
    QCOMPARE(driver.reloads, 0);
}

void tst_KRemoveBkFilesWorker::deletesWhileTheGuiThreadQueriesAndForgets()
{
    // 40 documents with 25 files make 1000 backups. The worker deletes the 500 of documents 1 to
    // 20, while this thread forgets the other 500.
    Fixture fx(40, 25);
    RemovalDriver driver(fx.catalogue.get());
    QList<KBackupFileRecord> records;
    for (int d = 1; d <= 20; ++d)
        records += fx.filesOf({d});
    // Slow removals stretch the run, so that both threads are at work for a while.
    KRemoveBkFilesWorker::setRemoveHook([](const QString&) {
        QThread::usleep(100);
        return true;
    });
    const auto restore = qScopeGuard([] { KRemoveBkFilesWorker::setRemoveHook({}); });
    QVERIFY(driver.start(records));

    // Meanwhile this thread reads and forgets the other documents, as the page and a
    // row's own delete would, once the worker has begun.
    int next = 21;
    while (driver.runs == 0) {
        const auto all = fx.catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByName);
        const int count = fx.catalogue->backupFileCount(QDate(2022, 12, 19));
        QVERIFY(count <= 1000);
        QVERIFY(all.size() <= 40);
        // A count below 1000 shows that removals have reached the catalogue. From then on one more
        // document is forgotten on each pass, which spreads the calls over the run.
        if (count < 1000 && next <= 40) {
            const KBakcupFileInfoStorage s = fx.entry(next++);
            for (const KBackupFileRecord& r : s.files)
                fx.catalogue->removeBackupFile(r);
            fx.catalogue->removeBackupStorage(s.key);
        }
        // Delivers the finished signal to the driver; without it runs would stay 0 and the loop
        // would not end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The run may end before all documents had their turn, so the rest are forgotten here.
    while (next <= 40)
        fx.catalogue->removeBackupStorage(fx.entry(next++).key);

    QCOMPARE(driver.failedNames, QStringList());
    QVERIFY(fx.catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime).isEmpty());
    // The GUI side only forgot; files of documents 21..40 are still there.
    QCOMPARE(fx.filesOnDisk().size(), 20 * 25);
}

void tst_KRemoveBkFilesWorker::destroyedWhileRunning()
{
    Fixture fx(2, 2);
    {
        // The inner scope destroys the driver in mid-run, while the fixture lives on for the
        // checks.
        RemovalDriver driver(fx.catalogue.get());
        QVERIFY(driver.start(fx.filesOf({1, 2})));
        QVERIFY(driver.isRunning());
    }
    // The driver waited for the run to end; nothing is left half done.
    QVERIFY(fx.filesOnDisk().isEmpty());
    QCOMPARE(fx.catalogue->backupFileCount(QDate()), 0);
}

QTEST_GUILESS_MAIN(tst_KRemoveBkFilesWorker)
#include "tst_kremovebkfilesworker.moc"
