/*
 * Checks how the backup catalogue reads backup file names, groups files by document and day,
 * answers queries, and forgets or rescans what it holds. The tests of names call the static
 * functions directly. The tests of the catalogue write empty files with telling names into a
 * TestDir, build a catalogue over that folder with catalogueOf, and compare the answers of allOf
 * or a narrower query with the names written. Empty files are enough, since document, day and time
 * all come from the name. The remaining tests change the catalogue between two questions, some of
 * them from a second thread.
 */
#include "localbackup/kbackupfileinfomanager.h"

#include "testdir.h"
#include "tests/common/zoneahead.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <time.h>

namespace {

// The document id used where one document is enough: "Doc0001" filled up with x to 32 characters,
// the length that isBackupFileName demands.
const QString kId = testId(1);

// Turns a 14-digit day and time into a 17-digit stamp by adding the milliseconds with leading
// zeros: "20221219080000" and 5 give "20221219080000005". The msec value must lie between 0 and
// 999, or the stamp gets too long.
QString stamp17(const QString& dayTime, int msec = 0)
{
    return dayTime + QStringLiteral("%1").arg(msec, 3, 10, QLatin1Char('0'));
}

std::unique_ptr<KBackupFileInfoManager> catalogueOf(const QStringList& folders)
{
    // The lambda holds its own copy of the list, because the catalogue keeps the function and the
    // caller's list is often a temporary that is gone by the next rescan.
    return std::make_unique<KBackupFileInfoManager>([folders] { return folders; });
}

QStringList keysOf(const QVector<KBakcupFileInfoStorage>& storages)
{
    // Keeps the order of the answer, so that comparing the keys checks the sorting as well as the
    // content.
    QStringList keys;
    for (const KBakcupFileInfoStorage& s : storages)
        keys.append(s.key);
    return keys;
}

QStringList pathsOf(const QVector<KBackupFileRecord>& files)
{
    // Leaves out the folder, which is a new temporary one in each run, and keeps the order in
    // which the entry lists its files.
    QStringList paths;
    for (const KBackupFileRecord& r : files)
        paths.append(QFileInfo(r.filePath).fileName());
    return paths;
}

QVector<KBakcupFileInfoStorage> allOf(const KBackupFileInfoManager& catalogue)
{
    // An invalid QDate sets no lower limit, so this is the widest question: entries of whatever
    // category, the one with the newest backup first. Entries whose files were all forgotten are
    // still among them.
    return catalogue.getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime);
}

// Sets the process's time zone for as long as it lives.
class ZoneGuard
{
public:
    // Both old values are read before the body overwrites TZ. The flag is needed next to the value
    // because qgetenv returns an empty array both for an unset variable and for an empty one.
    explicit ZoneGuard(const QByteArray& zone) : had(qEnvironmentVariableIsSet("TZ")), old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has already read; without this call a changed TZ might
        // not reach the conversions to local time.
        tzset();
    }
    // Also runs when a failed QCOMPARE leaves the test early, so the tests that follow get back
    // the zone they had.
    ~ZoneGuard()
    {
        if (had)
            qputenv("TZ", old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had;
    QByteArray old;
};

// The entries that the public builders make of a folder's files, by key.
QMap<QString, KBakcupFileInfoStorage> builtOneByOne(const QString& folder)
{
    // The pairs hold a file's path and its stamp, as parseBackupFileName returns them. They are
    // gathered by day key (id plus yyyyMMdd), since addBackupFiles takes the files of one entry at
    // a time.
    QMap<QString, QVector<QPair<QString, QString>>> pairsByKey;
    QMap<QString, QString> idOfKey;
    QMap<QString, QString> timeKeyOf;
    // Lists one folder without its subfolders, as the scan does, but in a single thread and
    // through the public functions only, which makes the result a second opinion on the scan.
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString& name : names) {
        QPair<QString, QString> parts;
        const QString id = KBackupFileInfoManager::parseBackupFileName(folder + QLatin1Char('/') + name, &parts);
        KBackupFileRecord record;
        // A stamp that local time cannot read (in the hour skipped in spring) is no backup
        // the scan lists.
        if (id.isEmpty() || !KBackupFileInfoManager::fillBackupFileRecord(parts, id, &record)
            || !record.backupTime.isValid())
            continue;
        // The builder wants the pair and the id again, not the finished record, so the record
        // serves here only to find the day and the sorting key.
        pairsByKey[record.dayKey].append(parts);
        idOfKey[record.dayKey] = id;
        timeKeyOf[parts.first] = record.timeKey;
    }
    QMap<QString, KBakcupFileInfoStorage> entries;
    for (auto it = pairsByKey.begin(); it != pairsByKey.end(); ++it) {
        // The folder lists by name, which is not the order of time once a document has two names:
        // "doc 0" comes before "renamed 0" whatever their stamps. An entry lists its files
        // earliest first, so they are sorted by time key before they are added.
        std::sort(it.value().begin(), it.value().end(), [&](const auto& a, const auto& b) {
            return timeKeyOf.value(a.first) < timeKeyOf.value(b.first);
        });
        KBakcupFileInfoStorage entry;
        entry.addBackupFiles(it.value(), idOfKey.value(it.key()));
        entries.insert(it.key(), entry);
    }
    return entries;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, initTestCase before the others.
// A slot with a partner ending in _data runs once for each row that the partner adds; the column
// names there must match those given to QFETCH.
class tst_KBackupFileInfoManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void isBackupFileName_data();
    void isBackupFileName();
    void parseBackupFileName_data();
    void parseBackupFileName();
    void fillBackupFileRecord_data();
    void fillBackupFileRecord();
    void backupTimeFromString_data();
    void backupTimeFromString();
    void fileTypeFromSuffix_data();
    void fileTypeFromSuffix();

    void scanGroupsByDocumentAndDay();
    void scanListsOnlyBackupFiles();
    void malformedNameLeavesSiblings();
    void unreadableFoldersYieldNothing();
    void namesWithAnyUnicodeAndGreatLength();
    void scannedPathsReadAsOnDisk();
    void scanMatchesTheRecordBuilder_data();
    void scanMatchesTheRecordBuilder();

    void querySinceAndCategory_data();
    void querySinceAndCategory();
    void countFollowsForgetting_data();
    void countFollowsForgetting();
    void querySortsNewestOrLargestFirst();
    void sortBackupStorages_data();
    void sortBackupStorages();

    void forgettingKeepsEmptyEntryUntilRemoved();
    void forgettingManyEntriesKeepsTheRest();
    void forgettingDoesNotTouchEarlierResults();
    void changeAfterAnAnswerLetGoOnAnotherThread_data();
    void changeAfterAnAnswerLetGoOnAnotherThread();
    void sortAfterAChangeOnAnotherThread();
    void forgettingKeepsEachEntrysDateAndCount_data();
    void forgettingKeepsEachEntrysDateAndCount();
    void forgettingManyAtOnceMatchesOneByOne_data();
    void forgettingManyAtOnceMatchesOneByOne();
    void reloadRescansAndSignals();
    void previousBackupOfTheSameDocument_data();
    void previousBackupOfTheSameDocument();
};

void tst_KBackupFileInfoManager::initTestCase()
{
    // Comes before the first test so that local times are already made in this zone. A ZoneGuard
    // used later puts back the value set here, not the one the process started with.
    useZoneADayAheadOfUtc();
}

void tst_KBackupFileInfoManager::isBackupFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");

    // Fixes base, docext and ext, so that a row can fail only through its id or its stamp.
    const auto name = [](const QString& id, const QString& stamp) {
        return backupName(QStringLiteral("report"), QStringLiteral("docx"), id, stamp, QStringLiteral("ovix"));
    };
    QTest::newRow("14 digits") << name(kId, QStringLiteral("20221219093015")) << true;
    QTest::newRow("17 digits") << name(kId, QStringLiteral("20221219093015123")) << true;
    // A stamp has either 14 digits (to the second) or 17 (to the millisecond); no length in
    // between passes, though the first 14 digits here are a real time.
    QTest::newRow("15 digits") << name(kId, QStringLiteral("202212190930151")) << false;
    QTest::newRow("month 13") << name(kId, QStringLiteral("20221319093015")) << false;
    QTest::newRow("day 32") << name(kId, QStringLiteral("20221232093015")) << false;
    // Together with the next row this shows that the day is checked against its month and year,
    // not just against 31: 2023 has no 29 February, 2024 has one.
    QTest::newRow("29 February of a common year") << name(kId, QStringLiteral("20230229093015")) << false;
    QTest::newRow("29 February of a leap year") << name(kId, QStringLiteral("20240229093015")) << true;
    QTest::newRow("hour 24") << name(kId, QStringLiteral("20221219243015")) << false;
    QTest::newRow("minute 60") << name(kId, QStringLiteral("20221219096015")) << false;
    QTest::newRow("second 60") << name(kId, QStringLiteral("20221219093060")) << false;
    // Milliseconds need no range check: three digits give at most 999.
    QTest::newRow("any milliseconds") << name(kId, QStringLiteral("20221219093015999")) << true;
    // Thirteen digits and a letter make 14 characters, so the length is right and only the check
    // of the characters can refuse it.
    QTest::newRow("letter in stamp") << name(kId, QStringLiteral("2022121909301x")) << false;
    // A digit of another script is a digit to Unicode, not to the stamp.
    QTest::newRow("Arabic-Indic digit in stamp")
        << name(kId, QStringLiteral("2022121909301") + QChar(0x0663)) << false;
    // Sixteen plain digits and this one make 17 characters; the date and time before it are valid,
    // so a check that covered only the first 14 characters would let it through.
    QTest::newRow("Arabic-Indic digit in milliseconds")
        << name(kId, QStringLiteral("2022121909301512") + QChar(0x0663)) << false;
    QTest::newRow("id of 31") << name(kId.left(31), QStringLiteral("20221219093015")) << false;
    QTest::newRow("id of 33") << name(kId + QLatin1Char('y'), QStringLiteral("20221219093015")) << false;
    // One character is replaced and the length stays 32, so that the row tests the kind of
    // character and not the length. The next two rows do the same at the front of the id.
    QTest::newRow("id with -") << name(kId.left(31) + QLatin1Char('-'), QStringLiteral("20221219093015")) << false;
    QTest::newRow("id with _") << name(QLatin1Char('_') + kId.mid(1), QStringLiteral("20221219093015")) << false;
    QTest::newRow("id with Unicode letters")
        << name(QString::fromUtf8("文档") + kId.mid(2), QStringLiteral("20221219093015")) << true;
    // Three parts are enough here: id, stamp and ext. parseBackupFileName is stricter and wants
    // five, so a name accepted by this test can still be refused there.
    QTest::newRow("no docext") << kId + QStringLiteral(".20221219093015.ovix") << true;
    QTest::newRow("two parts") << QStringLiteral("20221219093015.ovix") << false;
    QTest::newRow("dots in folders")
        << QStringLiteral("/a.b/c.d.e/") + name(kId, QStringLiteral("20221219093015")) << true;
    // A file is not a backup because its folder is named like one; here the file is just "plain".
    QTest::newRow("folder looks like a backup")
        << QStringLiteral("/x/") + name(kId, QStringLiteral("20221219093015")) + QStringLiteral("/plain") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_KBackupFileInfoManager::isBackupFileName()
{
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(KBackupFileInfoManager::isBackupFileName(path), accepted);
}

void tst_KBackupFileInfoManager::parseBackupFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("stamp");

    // Rows with an empty id are the ones that must be refused; their stamp column is not looked
    // at.
    const QString stamp = QStringLiteral("20221219093015123");
    QTest::newRow("plain") << QStringLiteral("/b/report.docx.%1.%2.ovix").arg(kId, stamp) << kId << stamp;
    // Id and stamp are found from the end of the name, as third and second last part, so further
    // dots in base or folder do not shift them.
    QTest::newRow("dots in base and folder")
        << QStringLiteral("/b.c/v1.2.final.xlsx.%1.%2.grix").arg(kId, stamp) << kId << stamp;
    // Only three parts in the whole path: "/b/" with the id, the stamp and the ext. Five are
    // needed, so the id comes back empty.
    QTest::newRow("no docext, plain folder") << QStringLiteral("/b/%1.%2.ovix").arg(kId, stamp) << QString() << QString();
    // The folder's dots make up the five parts: such a path passes.
    QTest::newRow("no docext, dotted folder")
        << QStringLiteral("/a.b.c/%1.%2.ovix").arg(kId, stamp) << kId << stamp;
    QTest::newRow("not a backup") << QStringLiteral("/b/report.docx.ovix") << QString() << QString();
}

void tst_KBackupFileInfoManager::parseBackupFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, id);
    QFETCH(QString, stamp);

    // Starts with values that no parse would give, to show that a refused path leaves the caller's
    // pair as it was.
    const QPair<QString, QString> untouched(QStringLiteral("keep"), QStringLiteral("me"));
    QPair<QString, QString> parts = untouched;
    QCOMPARE(KBackupFileInfoManager::parseBackupFileName(path, &parts), id);
    // An empty id is the sign of failure. On success the first half of the pair is the full path
    // as given, not just the file name, and the second half is the stamp as written.
    if (id.isEmpty())
        QCOMPARE(parts, untouched);
    else
        QCOMPARE(parts, qMakePair(path, stamp));
}

void tst_KBackupFileInfoManager::fillBackupFileRecord_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("docSuffix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QDateTime>("time");

    // Rows with a 14-digit stamp expect this time less 123 ms, that is 09:30:15.000. The docSuffix
    // column has the leading dot (".xlsx") while the suffix column has none ("grix").
    const QDateTime morning(QDate(2022, 12, 19), QTime(9, 30, 15, 123), Qt::LocalTime);
    QTest::newRow("17 digits") << QStringLiteral("budget.xlsx.%1.20221219093015123.grix").arg(kId) << true
                               << QStringLiteral("budget") << QStringLiteral(".xlsx") << QStringLiteral("grix")
                               << int(CategoryGrix) << morning;
    QTest::newRow("14 digits have 0 ms")
        << QStringLiteral("budget.xlsx.%1.20221219093015.grix").arg(kId) << true << QStringLiteral("budget")
        << QStringLiteral(".xlsx") << QStringLiteral("grix") << int(CategoryGrix) << morning.addMSecs(-123);
    QTest::newRow("dots in base") << QStringLiteral("v1.2 final.docx.%1.20221219093015123.ovix").arg(kId) << true
                                  << QStringLiteral("v1.2 final") << QStringLiteral(".docx")
                                  << QStringLiteral("ovix") << int(CategoryOvix) << morning;
    QTest::newRow("capital extension keeps its case")
        << QStringLiteral("deck.pptx.%1.20221219093015123.PPTX").arg(kId) << true << QStringLiteral("deck")
        << QStringLiteral(".pptx") << QStringLiteral("PPTX") << int(CategoryPrezl) << morning;
    QTest::newRow("category from ext, not docext")
        << QStringLiteral("paper.pdf.%1.20221219093015123.ovix").arg(kId) << true << QStringLiteral("paper")
        << QStringLiteral(".pdf") << QStringLiteral("ovix") << int(CategoryOvix) << morning;
    // Any four-digit year is a day of its own, also one written with a leading zero.
    QTest::newRow("year below 1000")
        << QStringLiteral("old.docx.%1.09991231235959999.ovix").arg(kId) << true << QStringLiteral("old")
        << QStringLiteral(".docx") << QStringLiteral("ovix") << int(CategoryOvix)
        << QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    // The five remaining values of this row and the next are fillers: the test returns before it
    // fetches them when the record is not filled.
    QTest::newRow("no docext") << QStringLiteral("%1.20221219093015123.ovix").arg(kId) << false << QString()
                               << QString() << QString() << 0 << QDateTime();
    // The name starts with a dot and so has nothing before its docext. Without a base there is no
    // document name to show, and the record is refused.
    QTest::newRow("empty base") << QStringLiteral(".docx.%1.20221219093015123.ovix").arg(kId) << false
                                << QString() << QString() << QString() << 0 << QDateTime();
}

void tst_KBackupFileInfoManager::fillBackupFileRecord()
{
    QFETCH(QString, fileName);
    QFETCH(bool, filled);

    // The dots in the folder are there on purpose. They bring even the name without docext to five
    // parts ("/old", "back", "ups/" with the id, stamp, ext), so parsing passes it and the refusal
    // has to come from fillBackupFileRecord.
    const QString path = QStringLiteral("/old.back.ups/") + fileName;
    QPair<QString, QString> parts;
    const QString id = KBackupFileInfoManager::parseBackupFileName(path, &parts);
    // Holds for the rows that are not filled too: a successful parse does not promise that a
    // record can be made.
    QCOMPARE(id, kId);
    KBackupFileRecord record;
    QCOMPARE(KBackupFileInfoManager::fillBackupFileRecord(parts, id, &record), filled);
    if (!filled)
        return;

    QFETCH(QString, base);
    QFETCH(QString, docSuffix);
    QFETCH(QString, suffix);
    QFETCH(int, fileType);
    QFETCH(QDateTime, time);
    QCOMPARE(record.filePath, path);
    QCOMPARE(record.fileName, base);
    QCOMPARE(record.docSuffix, docSuffix);
    QCOMPARE(record.suffix, suffix);
    QCOMPARE(record.fileType, fileType);
    QCOMPARE(record.backupTime, time);
    QCOMPARE(record.backupTime.timeSpec(), Qt::LocalTime);
    // The two keys share the id at the front. The day key adds 8 digits and groups a document's
    // backups of one day; the time key adds all 17 and sorts them. A 14-digit stamp gets "000" at
    // its end, as in 20221219093015000, so both kinds of stamp compare correctly as text.
    QCOMPARE(record.dayKey, kId + time.toString(QStringLiteral("yyyyMMdd")));
    QCOMPARE(record.timeKey, kId + time.toString(QStringLiteral("yyyyMMddhhmmsszzz")));
}

void tst_KBackupFileInfoManager::backupTimeFromString_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QDateTime>("time");

    QTest::newRow("17 digits") << QStringLiteral("20221219093015123")
                               << QDateTime(QDate(2022, 12, 19), QTime(9, 30, 15, 123), Qt::LocalTime);
    QTest::newRow("14 digits") << QStringLiteral("20221219093015")
                               << QDateTime(QDate(2022, 12, 19), QTime(9, 30, 15), Qt::LocalTime);
    // A wrong length and wrong content end differently. A stamp of neither 14 nor 17 characters
    // gives the fixed, valid date of 1 January 1900, while one of the right length that names no
    // real time gives an invalid QDateTime. A caller that tests only isValid does not notice the
    // first case.
    QTest::newRow("other length")
        << QStringLiteral("2022121909") << QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime);
    QTest::newRow("no real date") << QStringLiteral("20221319093015") << QDateTime();
    QTest::newRow("not digits") << QStringLiteral("2022121909301x") << QDateTime();
    QTest::newRow("Arabic-Indic digit") << QStringLiteral("2022121909301") + QChar(0x0663) << QDateTime();
}

void tst_KBackupFileInfoManager::backupTimeFromString()
{
    QFETCH(QString, stamp);
    QFETCH(QDateTime, time);
    // The path half is left empty, since the time comes from the stamp alone.
    const QDateTime parsed = KBackupFileInfoManager::backupTimeFromString(qMakePair(QString(), stamp));
    // Validity is compared first and the value only for valid times, so a row with an empty
    // QDateTime asks for nothing more than an invalid result.
    QCOMPARE(parsed.isValid(), time.isValid());
    if (time.isValid()) {
        QCOMPARE(parsed, time);
        QCOMPARE(parsed.timeSpec(), Qt::LocalTime);
    }
}

void tst_KBackupFileInfoManager::fileTypeFromSuffix_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("fileType");

    // Each suffix becomes a row of its own, so that a failure names the suffix. A suffix added to
    // a category in the catalogue's table needs its place here as well.
    const QList<QPair<int, QStringList>> known{
        {CategoryOvix, {"ovix", "ovixt", "doc", "dot", "docx", "dotx", "docm", "dotm"}},
        {CategoryPrezl, {"prezl", "prezs", "prezt", "ppt", "pot", "pps", "pptx", "pptm", "potx",
                         "potm", "ppsx", "ppsm"}},
        {CategoryGrix, {"grix", "grixt", "xls", "xlt", "xlsx", "xlsm", "xltx", "xltm"}},
        {CategoryPdf, {"pdf"}},
    };
    for (const auto& kind : known) {
        for (const QString& suffix : kind.second)
            QTest::addRow("%s", qPrintable(suffix)) << suffix << kind.first;
    }
    // The rows from here on are for what the table cannot show: capitals are ignored, the suffix
    // must match as a whole ("doc " with its blank does not), and what is unknown or empty falls
    // into CategoryOther instead of failing.
    QTest::newRow("DOTM") << QStringLiteral("DOTM") << int(CategoryOvix);
    QTest::newRow("PpSm") << QStringLiteral("PpSm") << int(CategoryPrezl);
    QTest::newRow("PDF") << QStringLiteral("PDF") << int(CategoryPdf);
    QTest::newRow("unknown") << QStringLiteral("txt") << int(CategoryOther);
    QTest::newRow("prefix of a known one") << QStringLiteral("doc ") << int(CategoryOther);
    QTest::newRow("empty") << QString() << int(CategoryOther);
}

void tst_KBackupFileInfoManager::fileTypeFromSuffix()
{
    QFETCH(QString, suffix);
    QFETCH(int, fileType);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(::fileTypeFromSuffix(suffix), fileType);
}

void tst_KBackupFileInfoManager::scanGroupsByDocumentAndDay()
{
    TestDir dir;
    // A second document with backups on the same day, to show that the day alone does not join
    // files into one entry.
    const QString other = testId(2);
    // Written out of order: each entry lists its files earliest first.
    dir.touch(backupName("notes", "docx", kId, stamp17("20221219120000"), "ovix"));
    // One minute before midnight, and two lines further down one minute after it: two minutes
    // apart, yet in two entries, because the day in the stamp is what groups them.
    dir.touch(backupName("notes", "docx", kId, stamp17("20221219235900"), "ovix"));
    dir.touch(backupName("notes", "docx", kId, stamp17("20221219080000", 5), "ovix"));
    dir.touch(backupName("notes", "docx", kId, stamp17("20221220000100"), "ovix"));
    dir.touch(backupName("sheet", "xlsx", other, "20221219100000", "grix"));
    // Two newest backups at the same moment: the first of them is the latest.
    dir.touch(backupName("sheet", "xlsx", other, "20221219090000", "grix"));
    dir.touch(backupName("sheet copy", "xlsx", other, "20221219100000", "grix"));

    const auto catalogue = catalogueOf({dir.path()});
    const QVector<KBakcupFileInfoStorage> all = allOf(*catalogue);
    // Entries are ordered by their newest backup: 20 December 00:01, then 19 December 23:59, then
    // the other document's 10:00.
    QCOMPARE(keysOf(all), (QStringList{kId + "20221220", kId + "20221219", other + "20221219"}));
    // Its files are 09:00, 10:00 and 10:00, so positions 1 and 2 share a time key. The latest must
    // be the one at position 1: a later file replaces it only when it is really newer.
    const KBakcupFileInfoStorage& tied = all.at(2);
    QCOMPARE(tied.files.size(), 3);
    QCOMPARE(tied.files.at(1).timeKey, tied.files.at(2).timeKey);
    QCOMPARE(tied.latest.filePath, tied.files.at(1).filePath);

    const KBakcupFileInfoStorage& day = all.at(1);
    QCOMPARE(day.name, QStringLiteral("notes"));
    QCOMPARE(day.suffix, QStringLiteral("ovix"));
    QCOMPARE(day.fileType, int(CategoryOvix));
    QCOMPARE(pathsOf(day.files),
             (QStringList{backupName("notes", "docx", kId, stamp17("20221219080000", 5), "ovix"),
                          backupName("notes", "docx", kId, stamp17("20221219120000"), "ovix"),
                          backupName("notes", "docx", kId, stamp17("20221219235900"), "ovix")}));
    // For an entry without a tie the latest backup is simply the last in the list, since the files
    // run from earliest to newest.
    QCOMPARE(day.latest.timeKey, kId + stamp17("20221219235900"));
    QCOMPARE(day.latest.filePath, day.files.constLast().filePath);
    for (const KBackupFileRecord& r : day.files) {
        QCOMPARE(r.dayKey, day.key);
        // Both sides are made absolute, so that the way the temporary folder is spelled does not
        // matter.
        QCOMPARE(QFileInfo(r.filePath).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }
    // The next day is another entry with the same name.
    QCOMPARE(all.at(0).name, QStringLiteral("notes"));
    QCOMPARE(all.at(0).files.size(), 1);
    // Files are counted, not entries: four of the first document and three of the second, in three
    // entries.
    QCOMPARE(catalogue->backupFileCount(QDate()), 7);
}

void tst_KBackupFileInfoManager::scanListsOnlyBackupFiles()
{
    TestDir dir;
    // The one file that is to be listed. Its ext in capitals must be accepted, and must be kept as
    // written in the entry's suffix.
    const QString listed = dir.touch(backupName("a", "docx", kId, "20221219100000", "OVIX"));
    // Well formed as a name, and docx even has a category of its own in fileTypeFromSuffix, but
    // the scan does not list backups with this ext. A known category is therefore not enough to be
    // listed.
    dir.touch(backupName("b", "docx", testId(2), "20221219100000", "docx"));
    // The leading dot makes the file hidden on Unix systems.
    dir.touch(QLatin1Char('.') + backupName("c", "docx", testId(3), "20221219100000", "ovix"));
    // The scan stays in the folder it was given and does not go down into subfolders.
    dir.touch(QStringLiteral("sub/") + backupName("d", "docx", testId(4), "20221219100000", "ovix"));
    // A folder whose name fits in each part; only real files count as backups.
    dir.mkdir(backupName("e", "docx", testId(5), "20221219100000", "ovix"));
    // The target lies in a subfolder and has no backup name, so if an entry turned up, it could
    // come only from the link itself.
    const QString target = dir.touch(QStringLiteral("elsewhere/target.ovix"));
    QVERIFY(QFile::link(target, dir.path() + QLatin1Char('/')
                                    + backupName("f", "docx", testId(6), "20221219100000", "ovix")));

    const auto catalogue = catalogueOf({dir.path()});
    const QVector<KBakcupFileInfoStorage> all = allOf(*catalogue);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.at(0).files.size(), 1);
    QCOMPARE(all.at(0).files.at(0).filePath, listed);
    QCOMPARE(all.at(0).suffix, QStringLiteral("OVIX"));
    QCOMPARE(all.at(0).fileType, int(CategoryOvix));
}

void tst_KBackupFileInfoManager::malformedNameLeavesSiblings()
{
    TestDir dir;
    // The folder's dots let the docext-less name through the path test; it cannot be
    // filled, and must not take the well-formed backups of its day with it.
    const QString folder = dir.mkdir(QStringLiteral("back.up.s"));
    dir.touch(QStringLiteral("back.up.s/") + backupName("plan", "docx", kId, "20221219090000", "ovix"));
    dir.touch(QStringLiteral("back.up.s/%1.20221219100000.ovix").arg(kId));
    dir.touch(QStringLiteral("back.up.s/") + backupName("plan", "docx", kId, "20221219110000", "ovix"));
    // A day with nothing but such a name has no entry at all.
    dir.touch(QStringLiteral("back.up.s/%1.20221220100000.ovix").arg(kId));

    // Four of the five files written are on 19 and 20 December with two malformed names among
    // them; what remains is a single entry of 19 December with its 09:00 and 11:00 backups.
    const auto catalogue = catalogueOf({folder});
    const QVector<KBakcupFileInfoStorage> all = allOf(*catalogue);
    QCOMPARE(keysOf(all), QStringList{kId + "20221219"});
    QCOMPARE(all.at(0).name, QStringLiteral("plan"));
    QCOMPARE(pathsOf(all.at(0).files),
             (QStringList{backupName("plan", "docx", kId, "20221219090000", "ovix"),
                          backupName("plan", "docx", kId, "20221219110000", "ovix")}));
    QCOMPARE(all.at(0).latest.timeKey, kId + "20221219110000000");

    // The public entry builder gives the same answer for the same pairs.
    KBakcupFileInfoStorage storage;
    QVector<QPair<QString, QString>> pairs;
    // Asking for one stamp at a time gives the pairs in order of time, whatever order the folder
    // lists in: position 0 is 09:00, 1 is the malformed 10:00 name, 2 is 11:00. The checks below
    // rely on these positions.
    for (const QString& stamp : {"20221219090000", "20221219100000", "20221219110000"}) {
        const auto nameList = QDir(folder).entryList({QStringLiteral("*%1*").arg(stamp)}, QDir::Files);
        for (const QString& name : nameList) {
            QPair<QString, QString> parts;
            // The malformed name passes here as well, thanks to the folder's dots, so the builder
            // really is handed a pair that it has to skip.
            QCOMPARE(KBackupFileInfoManager::parseBackupFileName(folder + '/' + name, &parts), kId);
            pairs.append(parts);
        }
    }
    // True means that at least one pair became a file of the entry, not that each of them did: the
    // middle pair is dropped without a sign.
    QVERIFY(storage.addBackupFiles(pairs, kId));
    QCOMPARE(pathsOf(storage.files), pathsOf(all.at(0).files));
    QCOMPARE(storage.latest.timeKey, all.at(0).latest.timeKey);
    // Of two newest backups at the same moment the first one given stays the latest.
    KBakcupFileInfoStorage tied;
    // No such file is written: the builder goes by the text of the path and does not look at the
    // disk.
    const QString twin = folder + QLatin1Char('/') + backupName("plan copy", "docx", kId, "20221219110000", "ovix");
    QVERIFY(tied.addBackupFiles({pairs.at(0), pairs.at(2), qMakePair(twin, QStringLiteral("20221219110000"))}, kId));
    QCOMPARE(tied.files.size(), 3);
    QCOMPARE(tied.latest.filePath, pairs.at(2).first);
    KBakcupFileInfoStorage nothing;
    // When not one pair can be used the answer is false and the entry stays empty, which is how
    // the scan can know to make no entry for such a day.
    QVERIFY(!nothing.addBackupFiles({pairs.at(1)}, kId));
    QVERIFY(nothing.files.isEmpty());
}

void tst_KBackupFileInfoManager::unreadableFoldersYieldNothing()
{
    TestDir dir;
    const QString good = dir.mkdir(QStringLiteral("good"));
    dir.touch(QStringLiteral("good/") + backupName("a", "docx", kId, "20221219100000", "ovix"));
    // A file given where a folder is expected. Like the missing folder and the empty string in the
    // list below, it must add nothing and must not keep the good folder from being read.
    const QString notAFolder = dir.touch(QStringLiteral("file.ovix"));

    // The same folder named twice, by another spelling too, is listed once.
    const auto catalogue = catalogueOf({dir.path() + QStringLiteral("/missing"), notAFolder, QString(), good,
                                        dir.path() + QStringLiteral("/./good/")});
    // One file, found once. If the two spellings of the folder were not brought to one form, the
    // count would be 2.
    QCOMPARE(catalogue->backupFileCount(QDate()), 1);
    // No folders at all is a valid state with an empty answer, not an error.
    QVERIFY(catalogueOf({})->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByTime).isEmpty());
    QCOMPARE(catalogueOf({})->backupFileCount(QDate()), 0);
}

void tst_KBackupFileInfoManager::namesWithAnyUnicodeAndGreatLength()
{
    TestDir dir;
    const QString chinese = QString::fromUtf8("季度报告 (终稿)");
    // The emoji lies outside the basic plane and takes two UTF-16 units, so cutting the name in
    // the middle of it would show in the comparison.
    const QString emoji = QString::fromUtf8("plan \xF0\x9F\x93\x88 v2");
    // With docext, id, stamp, ext and the dots the file name comes to 238 characters, close to the
    // 255 that common file systems allow.
    const QString longBase = QString(180, QLatin1Char('L'));
    dir.touch(backupName(chinese, "docx", kId, "20221219100000", "ovix"));
    dir.touch(backupName(emoji, "xlsx", testId(2), "20221219100000", "grix"));
    dir.touch(backupName(longBase, "pptx", testId(3), "20221219100000", "pptx"));

    const auto catalogue = catalogueOf({dir.path()});
    QStringList names;
    const auto byName = catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByName);
    for (const KBakcupFileInfoStorage& s : byName)
        names.append(s.name);
    // Names run downwards by code unit: the Chinese characters have the highest values, then comes
    // the small p of "plan", then the capital L. This also shows that no name was shortened or
    // changed on its way through the scan.
    QCOMPARE(names, (QStringList{chinese, emoji, longBase}));
}

void tst_KBackupFileInfoManager::scannedPathsReadAsOnDisk()
{
    // The scan keeps paths in parts shared between files: each must still read whole.
    TestDir dir;
    // A folder name with a dot and a blank, since both could upset code that splits a path at its
    // dots or puts it together again.
    const QString folder = dir.mkdir(QStringLiteral("a.b c"));
    // The names below differ from each other in one thing at a time: milliseconds, the case of the
    // ext, the base, the script, and a year with leading zeros. Whatever a path kept in parts
    // might lose or normalise would make one of them differ from the disk.
    QStringList written;
    for (const QString& name :
         {backupName("plan", "docx", kId, "20221219093015", "ovix"),
          backupName("plan", "docx", kId, "20221219093015007", "ovix"),
          backupName("plan", "docx", kId, "20221219093016000", "OVIX"),
          backupName("plan v2", "docx", kId, "20221219093017", "ovix"),
          backupName(QString::fromUtf8("计划"), "docx", kId, "20221219093018", "ovix"),
          backupName("early", "xlsx", testId(2), "00010101000000", "grix")})
        written.append(dir.touch(QStringLiteral("a.b c/") + name));

    const auto catalogue = catalogueOf({folder});
    QStringList read;
    QVector<KBackupFileRecord> records;
    const auto scannedEntries = allOf(*catalogue);
    for (const KBakcupFileInfoStorage& s : scannedEntries) {
        for (const KBackupFileRecord& r : s.files) {
            read.append(r.filePath);
            // The length can be asked for without building the text, so it is checked against the
            // length of the built text.
            QCOMPARE(r.filePath.size(), r.filePath.toString().size());
            QVERIFY(QFileInfo::exists(r.filePath));
            records.append(r);
        }
    }
    // The scan answers by entry and time and the files were written in another order, so both
    // lists are sorted before they are compared.
    read.sort();
    written.sort();
    QCOMPARE(read, written);
    QCOMPARE(records.size(), 6);
    // Compares each path with each, itself included. Two of them share the folder, base, document
    // and day, and must still come out as different.
    for (int i = 0; i < records.size(); ++i) {
        for (int j = 0; j < records.size(); ++j)
            QCOMPARE(records.at(i).filePath == records.at(j).filePath, i == j);
    }
    // A path given whole compares with a scanned one by its text.
    KBackupFileRecord copy;
    // This path is set from a finished string instead of from shared parts, so the equality below
    // has to hold across the two ways of keeping a path.
    copy.filePath = records.at(0).filePath.toString();
    QVERIFY(copy.filePath == records.at(0).filePath);
    QVERIFY(KBackupFilePath().isNull() && KBackupFilePath().isEmpty());
}

void tst_KBackupFileInfoManager::scanMatchesTheRecordBuilder_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("documents");

    // Central Europe with its clock changes; written out, so that no zone files are needed.
    const QByteArray central("CET-1CEST,M3.5.0,M10.5.0/3");
    QTest::newRow("no clock changes") << QByteArray("UTC0") << 3;
    QTest::newRow("clock changes") << central << 3;
    // Enough files for the scan to share them among threads.
    QTest::newRow("many files") << central << 400;
}

void tst_KBackupFileInfoManager::scanMatchesTheRecordBuilder()
{
    // Compares the scan with builtOneByOne field by field. The scan may share work among threads
    // and make times later, when they are asked for; the builder makes one record after another,
    // and the two must not differ.
    QFETCH(QByteArray, zone);
    QFETCH(int, documents);
    // Must stand before the first time is made, and must outlive the last: a time read later in
    // another zone would no longer match.
    const ZoneGuard inZone(zone);

    // The hour that the clocks skip and the hour they repeat, the edges of those days,
    // and plain days around them.
    const QStringList stamps{
        "20220326235959999", "20220327000000", "20220327015959999", "20220327020000",
        "20220327023000123", "20220327030000", "20220327235959", "20220328120000",
        "20221030013000", "20221030023000", "20221030023000500", "20221030030000",
        "20221219093015", "20221219093015007"};
    TestDir dir;
    // With 400 documents and 14 stamps each this writes 5600 files.
    for (int d = 0; d < documents; ++d) {
        const QString id = testId(d + 1);
        for (int k = 0; k < stamps.size(); ++k) {
            // Every third document was renamed: two names for one document.
            const QString base = (d % 3 == 0 && k % 2) ? QStringLiteral("renamed %1").arg(d)
                                                      : QStringLiteral("doc %1").arg(d);
            dir.touch(backupName(base, d % 2 ? "xlsx" : "docx", id, stamps.at(k), d % 2 ? "grix" : "ovix"));
        }
    }

    // Made while the zone is in force and from the same files. Under the summer-time rule it
    // already leaves out the stamps of the skipped hour.
    const QMap<QString, KBakcupFileInfoStorage> expected = builtOneByOne(dir.path());
    const auto catalogue = catalogueOf({dir.path()});
    const QVector<KBakcupFileInfoStorage> scanned = allOf(*catalogue);
    int files = 0;
    for (const KBakcupFileInfoStorage& entry : expected)
        files += entry.files.size();
    QCOMPARE(catalogue->backupFileCount(QDate()), files);
    QCOMPARE(scanned.size(), expected.size());
    for (int i = 0; i < scanned.size(); ++i) {
        const KBakcupFileInfoStorage& entry = scanned.at(i);
        // Entries are matched by key, not by position: the documents share their stamps, so many
        // entries tie for newest and their order among each other is open.
        QVERIFY2(expected.contains(entry.key), qPrintable(entry.key));
        const KBakcupFileInfoStorage& want = expected.value(entry.key);
        // For the same reason the order is checked with "not older than the next", which ties
        // satisfy.
        if (i > 0)
            QVERIFY(scanned.at(i - 1).latest.backupTime.wallClockKey() >= entry.latest.backupTime.wallClockKey());
        QCOMPARE(entry.name, want.name);
        QCOMPARE(entry.suffix, want.suffix);
        QCOMPARE(entry.fileType, want.fileType);
        QCOMPARE(entry.latest.filePath, want.latest.filePath);
        QCOMPARE(entry.files.size(), want.files.size());
        for (int f = 0; f < entry.files.size(); ++f) {
            const KBackupFileRecord& got = entry.files.at(f);
            const KBackupFileRecord& record = want.files.at(f);
            QCOMPARE(got.filePath, record.filePath);
            QCOMPARE(got.fileName, record.fileName);
            QCOMPARE(got.suffix, record.suffix);
            QCOMPARE(got.docSuffix, record.docSuffix);
            QCOMPARE(got.fileType, record.fileType);
            QCOMPARE(got.dayKey, record.dayKey);
            QCOMPARE(got.timeKey, record.timeKey);
            // The same moment, read the same way, whether made at once or when asked for;
            // of the repeated hour's two moments the C library may pick either.
            const bool repeated = record.backupTime.date() == QDate(2022, 10, 30)
                && record.backupTime.time().hour() == 2 && zone != "UTC0";
            if (!repeated) {
                QCOMPARE(got.backupTime, record.backupTime);
                QCOMPARE(got.backupTime.toDateTime(), record.backupTime.toDateTime());
            }
            QCOMPARE(got.backupTime.date(), record.backupTime.date());
            QCOMPARE(got.backupTime.time(), record.backupTime.time());
            QCOMPARE(got.backupTime.timeSpec(), Qt::LocalTime);
            QCOMPARE(got.backupTime.wallClockKey(), record.backupTime.wallClockKey());
        }
    }
    // The skipped hour has no local time; the repeated hour reads as written.
    QCOMPARE(files, documents * (zone == "UTC0" ? stamps.size() : stamps.size() - 2));
    if (zone == "UTC0")
        return;
    QStringList timeKeys;
    // Cutting off the 32 characters of the id leaves just the 17 digits of the time. Both stamps
    // of the repeated hour must be there, in the order written and not moved by an hour.
    for (const KBackupFileRecord& r : expected.value(testId(1) + QStringLiteral("20221030")).files)
        timeKeys.append(r.timeKey.toString().mid(32));
    QCOMPARE(timeKeys, (QStringList{"20221030013000000", "20221030023000000", "20221030023000500",
                                    "20221030030000000"}));
}

void tst_KBackupFileInfoManager::querySinceAndCategory_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QDate>("since");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("count");

    // The order of newest backups: deck 23:59:59 and sheet 00:00:01 on 19 December, old on the
    // 18th, dawn on the 17th, notes on 1 November. Seven files in all, as sheet and old have two
    // each.
    const QStringList all{"deck", "sheet", "old", "dawn", "notes"};
    QTest::newRow("invalid since, all") << int(CategoryAll) << QDate() << all << 7;
    // The given day is included: deck with one file and sheet with two make 3.
    QTest::newRow("since the newest day keeps it") << int(CategoryAll) << QDate(2022, 12, 19)
                                                   << QStringList{"deck", "sheet"} << 3;
    QTest::newRow("newest backup counts, not the first")
        << int(CategoryAll) << QDate(2022, 12, 18) << QStringList{"deck", "sheet", "old"} << 5;
    // The backup of dawn is at 00:00:00.000 on 17 December, the very first moment that counts. A
    // comparison with "later than" would lose it and give 5 instead of 6.
    QTest::newRow("newest backup at midnight of since stays")
        << int(CategoryAll) << QDate(2022, 12, 17) << QStringList{"deck", "sheet", "old", "dawn"} << 6;
    QTest::newRow("after everything") << int(CategoryAll) << QDate(2022, 12, 20) << QStringList() << 0;
    // A count of -1 means that it is not checked, because backupFileCount knows only a date and no
    // category.
    QTest::newRow("ovix") << int(CategoryOvix) << QDate() << QStringList{"old", "dawn", "notes"} << -1;
    QTest::newRow("grix") << int(CategoryGrix) << QDate() << QStringList{"sheet"} << -1;
    QTest::newRow("prezl") << int(CategoryPrezl) << QDate(2022, 12, 19) << QStringList{"deck"} << -1;
    // One backup of "old" has the docext pdf, but its ext is ovix, and the ext alone decides the
    // category.
    QTest::newRow("pdf finds nothing") << int(CategoryPdf) << QDate() << QStringList() << -1;
    QTest::newRow("other finds nothing") << int(CategoryOther) << QDate() << QStringList() << -1;
}

void tst_KBackupFileInfoManager::querySinceAndCategory()
{
    QFETCH(int, category);
    QFETCH(QDate, since);
    QFETCH(QStringList, names);
    QFETCH(int, count);

    TestDir dir;
    dir.touch(backupName("deck", "pptx", testId(1), "20221219235959", "pptx"));
    dir.touch(backupName("sheet", "xlsx", testId(2), "20221219000000", "grix"));
    dir.touch(backupName("sheet", "xlsx", testId(2), "20221219000001", "grix"));
    dir.touch(backupName("old", "docx", testId(3), "20221218000000", "ovix"));
    // Same document and day as the line above, but another docext. The two still form one entry,
    // since the key is made of id and day only.
    dir.touch(backupName("old", "pdf", testId(3), "20221218235959", "ovix"));
    dir.touch(backupName("notes", "docx", testId(4), "20221101120000", "ovix"));
    dir.touch(backupName("dawn", "docx", testId(5), "20221217000000000", "ovix"));

    const auto catalogue = catalogueOf({dir.path()});
    QStringList found;
    const auto matching = catalogue->getBackupFiles(FileInfoCategory(category), since, KBackupFileInfoManager::SortByTime);
    for (const KBakcupFileInfoStorage& s : matching)
        found.append(s.name);
    QCOMPARE(found, names);
    if (count >= 0)
        QCOMPARE(catalogue->backupFileCount(since), count);
}

void tst_KBackupFileInfoManager::countFollowsForgetting_data()
{
    // Three documents: "new" (3 files on Dec 19), "mid" (2 on Dec 18), "old" (1 on Dec 1).
    QTest::addColumn<QString>("forget"); // "file", "files", "entry" or "entries"
    QTest::addColumn<QDate>("since");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addRow("one file, all days") << "file" << QDate() << 6 << 5;
    QTest::addRow("one file, since Dec 18") << "file" << QDate(2022, 12, 18) << 5 << 4;
    // Takes the three files of "new" and the only one of "old", so 2 of 6 remain. Since the files
    // go one by one and not as entries, both entries stay behind empty and must count as zero.
    QTest::addRow("files of two entries") << "files" << QDate() << 6 << 2;
    QTest::addRow("one entry, since Dec 19") << "entry" << QDate(2022, 12, 19) << 3 << 0;
    QTest::addRow("one entry, all days") << "entry" << QDate() << 6 << 3;
    // "new" and "mid" together hold the 5 files since 18 December, so none are left in that range;
    // the row after it counts all days and still finds the one file of "old".
    QTest::addRow("two entries, since Dec 18") << "entries" << QDate(2022, 12, 18) << 5 << 0;
    QTest::addRow("two entries, all days") << "entries" << QDate() << 6 << 1;
}

void tst_KBackupFileInfoManager::countFollowsForgetting()
{
    QFETCH(QString, forget);
    QFETCH(QDate, since);
    QFETCH(int, before);
    QFETCH(int, after);
    TestDir dir;
    for (const char* stamp : {"20221219080000", "20221219090000", "20221219100000"})
        dir.touch(backupName("new", "docx", testId(1), stamp, "ovix"));
    for (const char* stamp : {"20221218080000", "20221218090000"})
        dir.touch(backupName("mid", "xlsx", testId(2), stamp, "grix"));
    dir.touch(backupName("old", "pptx", testId(3), "20221201080000", "pptx"));
    const auto catalogue = catalogueOf({dir.path()});
    // Asked before the change, as the home page asks on every refresh.
    QCOMPARE(catalogue->backupFileCount(since), before);
    // The positions used below depend on this order: 0 is "new", 1 is "mid", 2 is "old".
    const QVector<KBakcupFileInfoStorage> all = allOf(*catalogue); // newest first
    QCOMPARE(all.size(), 3);
    if (forget == QLatin1String("file")) {
        catalogue->removeBackupFile(all.at(0).files.first());
    } else if (forget == QLatin1String("files")) {
        // A list of the files' records, taken from two entries, so that one call has to change
        // more than one count.
        QList<KBackupFileRecord> records(all.at(0).files.begin(), all.at(0).files.end());
        records.append(all.at(2).files.first());
        catalogue->removeBackupFiles(records);
    } else if (forget == QLatin1String("entry")) {
        catalogue->removeBackupStorage(all.at(0).key);
    } else {
        catalogue->removeBackupStorages({all.at(0).key, all.at(1).key});
    }
    QCOMPARE(catalogue->backupFileCount(since), after);
}

void tst_KBackupFileInfoManager::querySortsNewestOrLargestFirst()
{
    TestDir dir;
    dir.touch(backupName("beta", "docx", testId(1), "20221219100000", "ovix"));
    dir.touch(backupName("Zulu", "docx", testId(2), "20221219110000", "ovix"));
    dir.touch(backupName("alpha", "docx", testId(3), "20221219090000", "ovix"));
    // Its first backup is the oldest of all, its last the newest.
    dir.touch(backupName("gamma", "docx", testId(4), "20221219080000", "ovix"));
    dir.touch(backupName("gamma", "docx", testId(4), "20221219120000", "ovix"));

    const auto catalogue = catalogueOf({dir.path()});
    // Returns the names in the order of the answer; the catalogue is asked again for each kind of
    // sorting.
    const auto names = [&catalogue](KBackupFileInfoManager::FileInfoSortType sort) {
        QStringList list;
        const auto ordered = catalogue->getBackupFiles(CategoryAll, QDate(), sort);
        for (const KBakcupFileInfoStorage& s : ordered)
            list.append(s.name);
        return list;
    };
    // The entry's newest backup decides: gamma 12:00, Zulu 11:00, beta 10:00, alpha 9:00. Sorting
    // by the first backup would put gamma, with its 08:00, last.
    QCOMPARE(names(KBackupFileInfoManager::SortByTime), (QStringList{"gamma", "Zulu", "beta", "alpha"}));
    // Code-unit order: capitals come before small letters.
    QCOMPARE(names(KBackupFileInfoManager::SortByName), (QStringList{"gamma", "beta", "alpha", "Zulu"}));
    // An unknown sort type must not lose entries. Their order is left open, so only their number
    // is checked.
    QCOMPARE(names(KBackupFileInfoManager::FileInfoSortType(7)).size(), 4);
}

void tst_KBackupFileInfoManager::sortBackupStorages_data()
{
    QTest::addColumn<int>("sortType");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("names");

    // By time b is 23:00:00.000 on the 19th, C one millisecond later, and a is 01:00 on the 20th.
    QTest::newRow("time ascending") << int(KBackupFileInfoManager::SortByTime) << true
                                    << QStringList{"b", "C", "a"};
    QTest::newRow("time descending") << int(KBackupFileInfoManager::SortByTime) << false
                                     << QStringList{"a", "C", "b"};
    // Capitals sort before small letters by code unit, hence C before a and b.
    QTest::newRow("name ascending") << int(KBackupFileInfoManager::SortByName) << true
                                    << QStringList{"C", "a", "b"};
    QTest::newRow("name descending") << int(KBackupFileInfoManager::SortByName) << false
                                     << QStringList{"b", "a", "C"};
    QTest::newRow("unknown type keeps the order") << 0 << true << QStringList{"a", "b", "C"};
}

void tst_KBackupFileInfoManager::sortBackupStorages()
{
    QFETCH(int, sortType);
    QFETCH(bool, ascending);
    QFETCH(QStringList, names);

    // Times on two days, so that a comparison of the time of day alone would fail.
    const QList<QPair<QString, QDateTime>> rows{
        {"a", QDateTime(QDate(2022, 12, 20), QTime(1, 0), Qt::LocalTime)},
        {"b", QDateTime(QDate(2022, 12, 19), QTime(23, 0), Qt::LocalTime)},
        {"C", QDateTime(QDate(2022, 12, 19), QTime(23, 0, 0, 1), Qt::LocalTime)},
    };
    // Entries made by hand, with only the name and the newest time filled in: these are the two
    // things that the two kinds of sorting look at.
    QVector<KBakcupFileInfoStorage> storages;
    for (const auto& row : rows) {
        KBakcupFileInfoStorage s;
        s.name = row.first;
        s.latest.backupTime = row.second;
        storages.append(s);
    }
    ::sortBackupStorages(storages, KBackupFileInfoManager::FileInfoSortType(sortType), ascending);
    QStringList sorted;
    for (const KBakcupFileInfoStorage& s : qAsConst(storages))
        sorted.append(s.name);
    QCOMPARE(sorted, names);

    // An empty list must pass through without any access to a first or last element.
    QVector<KBakcupFileInfoStorage> empty;
    ::sortBackupStorages(empty, KBackupFileInfoManager::SortByTime, true);
    QVERIFY(empty.isEmpty());
}

void tst_KBackupFileInfoManager::forgettingKeepsEmptyEntryUntilRemoved()
{
    TestDir dir;
    dir.touch(backupName("a", "docx", kId, "20221219100000", "ovix"));
    dir.touch(backupName("a", "docx", kId, "20221219110000", "ovix"));
    dir.touch(backupName("b", "docx", testId(2), "20221219100000", "ovix"));

    const auto catalogue = catalogueOf({dir.path()});
    // Names run downwards, so "a" is the last entry. The copy is kept because the loop below
    // removes the very files it runs over from the catalogue.
    const KBakcupFileInfoStorage entry = catalogue->getBackupFiles(CategoryOvix, QDate(), KBackupFileInfoManager::SortByName).last();
    QCOMPARE(entry.name, QStringLiteral("a"));
    for (const KBackupFileRecord& r : entry.files)
        catalogue->removeBackupFile(r);
    // A record of another day or document is not there to forget.
    KBackupFileRecord stranger = entry.files.first();
    // Now the record names the entry of document 2 but still carries a path of document 1. The
    // entry is found and the path is not, so the backup of "b" must stay; the count of 1 below
    // proves it.
    stranger.dayKey = testId(2) + "20221219";
    catalogue->removeBackupFile(stranger);

    QVector<KBakcupFileInfoStorage> all = allOf(*catalogue);
    QCOMPARE(all.size(), 2);
    const auto emptied = std::find_if(all.cbegin(), all.cend(), [&](const auto& s) { return s.key == entry.key; });
    QVERIFY(emptied != all.cend());
    // An entry without files keeps its key, its name and even its latest record, so code that
    // takes the latest from an entry must not conclude that the file is still held.
    QVERIFY(emptied->files.isEmpty());
    QCOMPARE(emptied->name, entry.name);
    QCOMPARE(emptied->latest.timeKey, entry.latest.timeKey);
    QCOMPARE(catalogue->backupFileCount(QDate()), 1);

    catalogue->removeBackupStorage(entry.key);
    // The same key a second time, and then a key that does not exist, must change nothing and must
    // not hit the remaining entry.
    catalogue->removeBackupStorage(entry.key);
    catalogue->removeBackupStorage(entry.key.toLower());
    QCOMPARE(keysOf(allOf(*catalogue)), QStringList{testId(2) + "20221219"});
}

void tst_KBackupFileInfoManager::forgettingManyEntriesKeepsTheRest()
{
    // Entries leave by moving others into their place: each must still be found by key.
    TestDir dir;
    QStringList keys;
    // Document n has its newest backup at 11:00 and n seconds, for example 20221219110007 for n =
    // 7, so the order by time is the order of n.
    for (int n = 0; n < 40; ++n) {
        dir.touch(backupName(QStringLiteral("doc%1").arg(n), "docx", testId(n), "20221219100000", "ovix"));
        // Each entry's newest backup a minute later than the one before: an entry that
        // moves must take its own time along.
        dir.touch(backupName(QStringLiteral("doc%1").arg(n), "docx", testId(n),
                             QStringLiteral("202212191100%1").arg(n, 2, 10, QLatin1Char('0')), "ovix"));
        keys.append(testId(n) + "20221219");
    }
    const auto catalogue = catalogueOf({dir.path()});
    QStringList kept = keys;
    // Takes the first and the last entry, one from the middle, and neighbours of those already
    // gone, so that an entry that has been moved may have to move again.
    for (int n : {0, 39, 17, 1, 38, 20, 21, 5}) {
        catalogue->removeBackupStorage(keys.at(n));
        kept.removeOne(keys.at(n));
    }
    // Forgetting a file still finds the entry that moved.
    const auto entries = allOf(*catalogue);
    // Entry 30 was not among those removed. It loses its 10:00 file and keeps the newer one, so
    // its place in the order by time does not change.
    for (const KBakcupFileInfoStorage& s : entries) {
        if (s.key == keys.at(30))
            catalogue->removeBackupFile(s.files.first());
    }
    // Newest first: the reverse of the order they were written in.
    std::reverse(kept.begin(), kept.end());
    QCOMPARE(keysOf(allOf(*catalogue)), kept);
    // Eight of the 40 entries are gone; 32 entries with two files each, less the one just
    // forgotten, make 63.
    QCOMPARE(catalogue->backupFileCount(QDate()), kept.size() * 2 - 1);
}

void tst_KBackupFileInfoManager::forgettingDoesNotTouchEarlierResults()
{
    TestDir dir;
    dir.touch(backupName("a", "docx", kId, "20221219100000", "ovix"));
    dir.touch(backupName("a", "docx", kId, "20221219110000", "ovix"));
    const auto catalogue = catalogueOf({dir.path()});
    // An answer is a snapshot: it shares memory with the catalogue at most until one of them
    // changes. A page can go on reading its list while files are being forgotten.
    const QVector<KBakcupFileInfoStorage> before = allOf(*catalogue);
    catalogue->removeBackupFile(before.at(0).files.at(0));
    QCOMPARE(before.at(0).files.size(), 2);
    QCOMPARE(allOf(*catalogue).at(0).files.size(), 1);
}

void tst_KBackupFileInfoManager::changeAfterAnAnswerLetGoOnAnotherThread_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a file") << "file";
    QTest::newRow("files") << "files";
    QTest::newRow("an entry") << "entry";
    QTest::newRow("entries") << "entries";
}

// A page reads its answer on one thread while the removal worker changes the catalogue on
// another; the hand-over between them (a queued signal) is nothing ThreadSanitizer can see,
// which a relaxed flag stands in for here. A change that wrote into the blocks the answer
// shared, once it was let go, is a data race the sanitizer run reports.
void tst_KBackupFileInfoManager::changeAfterAnAnswerLetGoOnAnotherThread()
{
    QFETCH(QString, change);
    TestDir dir;
    for (int d = 1; d <= 3; ++d) {
        dir.touch(backupName(QStringLiteral("doc%1").arg(d), "docx", testId(d), "20221219100000", "ovix"));
        dir.touch(backupName(QStringLiteral("doc%1").arg(d), "docx", testId(d), "20221219110000", "ovix"));
    }
    const auto catalogue = catalogueOf({dir.path()});
    // What the change names, held apart from any answer's blocks.
    QList<KBackupFileRecord> records;
    QStringList keys;
    {
        // The inner block makes this answer go away before the reader starts, so that the reader's
        // answer is the one whose blocks matter.
        const QVector<KBakcupFileInfoStorage> all = allOf(*catalogue);
        QCOMPARE(all.size(), 3);
        for (const KBakcupFileInfoStorage& s : all) {
            keys.append(s.key);
            records.append(s.files.at(0));
        }
    }

    std::atomic<bool> letGo{false};
    QStringList read;
    // Between here and the join there is no QCOMPARE, and there must not be: a failed one returns
    // from the test, and destroying a thread that was not joined ends the process.
    std::thread reader([&] {
        const QVector<KBakcupFileInfoStorage> answer = allOf(*catalogue);
        // Another question after it, so that the catalogue's last answer is no longer this one.
        catalogue->getBackupFiles(CategoryAll, QDate(), KBackupFileInfoManager::SortByName);
        QStringList names;
        for (const KBakcupFileInfoStorage& s : answer)
            names += pathsOf(s.files);
        read = names;
        // Relaxed on purpose: the flag tells that the reading is over but sets up no ordering
        // between the threads. A stronger order would hide the race that this test looks for.
        letGo.store(true, std::memory_order_relaxed);
    });
    while (!letGo.load(std::memory_order_relaxed))
        std::this_thread::yield();

    // Three entries with two files each. The two records of the "files" case belong to different
    // entries, and each entry removed takes two files along.
    int left = 6;
    if (change == QLatin1String("file")) {
        catalogue->removeBackupFile(records.at(0));
        left = 5;
    } else if (change == QLatin1String("files")) {
        catalogue->removeBackupFiles({records.at(0), records.at(1)});
        left = 4;
    } else if (change == QLatin1String("entry")) {
        catalogue->removeBackupStorage(keys.at(1));
        left = 4;
    } else {
        catalogue->removeBackupStorages({keys.at(0), keys.at(2)});
        left = 2;
    }
    // The join orders the threads for good; only after it may this thread look at the list that
    // the reader filled.
    reader.join();

    QCOMPARE(read.size(), 6);
    QCOMPARE(catalogue->backupFileCount(QDate()), left);
}

// The reverse: the removal worker changes the catalogue, which lets go of the block the
// page's answer shares, and the page then sorts its answer. The sort writes into no block
// the worker read.
void tst_KBackupFileInfoManager::sortAfterAChangeOnAnotherThread()
{
    TestDir dir;
    for (int d = 1; d <= 3; ++d)
        dir.touch(backupName(QStringLiteral("doc%1").arg(d), "docx", testId(d), "20221219100000", "ovix"));
    const auto catalogue = catalogueOf({dir.path()});
    QVector<KBakcupFileInfoStorage> mine = allOf(*catalogue);
    QCOMPARE(mine.size(), 3);
    // Copied before the worker starts, so that the worker does not have to read the list that this
    // thread sorts at the same time.
    const QString gone = mine.at(1).key;

    std::atomic<bool> changed{false};
    std::thread worker([&] {
        catalogue->removeBackupStorage(gone);
        changed.store(true, std::memory_order_relaxed);
    });
    while (!changed.load(std::memory_order_relaxed))
        std::this_thread::yield();
    ::sortBackupStorages(mine, KBackupFileInfoManager::SortByName, true);
    worker.join();

    // The list still has all three entries, although the catalogue by now has two: the change did
    // not reach the answer given before it.
    QCOMPARE(mine.size(), 3);
    QCOMPARE(mine.at(0).name, QStringLiteral("doc1"));
    QCOMPARE(mine.at(2).name, QStringLiteral("doc3"));
    QCOMPARE(allOf(*catalogue).size(), 2);
}

void tst_KBackupFileInfoManager::forgettingKeepsEachEntrysDateAndCount_data()
{
    QTest::addColumn<QStringList>("forget"); // document names
    QTest::addColumn<bool>("together");
    QTest::addColumn<QStringList>("sinceDec15");
    QTest::addColumn<int>("countSinceDec15");
    QTest::addColumn<QStringList>("all");
    QTest::addColumn<int>("count");

    // "new" has 1 file on 19 December, "mid" 2 on the 18th and "old" 3 on the 10th. The counts all
    // differ, so an entry that took over the wrong date or count shows up: without "new" there are
    // 2 since the 15th and 5 in all.
    QTest::newRow("the newest") << QStringList{"new"} << false << QStringList{"mid"} << 2
                                << QStringList{"mid", "old"} << 5;
    QTest::newRow("the middle one") << QStringList{"mid"} << false << QStringList{"new"} << 1
                                    << QStringList{"new", "old"} << 4;
    QTest::newRow("the two newest at once") << QStringList{"new", "mid"} << true << QStringList{}
                                            << 0 << QStringList{"old"} << 3;
    QTest::newRow("the newest, in a batch") << QStringList{"new"} << true << QStringList{"mid"} << 2
                                            << QStringList{"mid", "old"} << 5;
}

void tst_KBackupFileInfoManager::forgettingKeepsEachEntrysDateAndCount()
{
    QFETCH(QStringList, forget);
    QFETCH(bool, together);
    QFETCH(QStringList, sinceDec15);
    QFETCH(int, countSinceDec15);
    QFETCH(QStringList, all);
    QFETCH(int, count);

    // Each entry another day and another number of files: an entry moved into a
    // forgotten one's place must take its own along.
    TestDir dir;
    dir.touch(backupName("new", "docx", testId(1), "20221219100000", "ovix"));
    dir.touch(backupName("mid", "docx", testId(2), "20221218100000", "ovix"));
    dir.touch(backupName("mid", "docx", testId(2), "20221218110000", "ovix"));
    for (int n = 0; n < 3; ++n)
        dir.touch(backupName("old", "docx", testId(3), QStringLiteral("2022121010000%1").arg(n), "ovix"));
    const auto catalogue = catalogueOf({dir.path()});
    const QMap<QString, QString> keyOf{{"new", testId(1) + "20221219"},
                                       {"mid", testId(2) + "20221218"},
                                       {"old", testId(3) + "20221210"}};
    QStringList keys;
    for (const QString& name : qAsConst(forget))
        keys.append(keyOf.value(name));
    // The same result is expected from one call with several keys and from single calls; the last
    // row sends one key through the call for several.
    if (together) {
        catalogue->removeBackupStorages(keys);
    } else {
        for (const QString& key : qAsConst(keys))
            catalogue->removeBackupStorage(key);
    }

    const auto names = [&catalogue](QDate since, KBackupFileInfoManager::FileInfoSortType sort,
                                    FileInfoCategory category) {
        QStringList found;
        const auto listed = catalogue->getBackupFiles(category, since, sort);
        for (const KBakcupFileInfoStorage& s : listed)
            found.append(s.name);
        return found;
    };
    const QDate dec15(2022, 12, 15);
    QCOMPARE(names(dec15, KBackupFileInfoManager::SortByTime, CategoryAll), sinceDec15);
    // All backups here have the ext ovix, so the question with a category must give the same list
    // as the one without.
    QCOMPARE(names(dec15, KBackupFileInfoManager::SortByTime, CategoryOvix), sinceDec15);
    // The rows give the order by time, so for the order by name only the number of entries can be
    // compared.
    QCOMPARE(names(dec15, KBackupFileInfoManager::SortByName, CategoryAll).size(), sinceDec15.size());
    QCOMPARE(catalogue->backupFileCount(dec15), countSinceDec15);
    QCOMPARE(names(QDate(), KBackupFileInfoManager::SortByTime, CategoryAll), all);
    QCOMPARE(catalogue->backupFileCount(QDate()), count);
}

// Everything a caller can see of a catalogue, in one comparable text.
static QStringList stateOf(const KBackupFileInfoManager& catalogue)
{
    QStringList state;
    auto entries = allOf(catalogue);
    // Sorting by key takes out the order among entries of equal time, which two catalogues with
    // the same content need not share.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    for (const KBakcupFileInfoStorage& s : qAsConst(entries)) {
        // The latest record is part of the text, so a difference shows even for an entry that has
        // no files left.
        state.append(QStringLiteral("%1 %2 latest %3: %4")
                         .arg(s.key, s.name, s.latest.timeKey, pathsOf(s.files).join(QLatin1Char(' '))));
    }
    state.append(QString::number(catalogue.backupFileCount(QDate())));
    return state;
}

void tst_KBackupFileInfoManager::forgettingManyAtOnceMatchesOneByOne_data()
{
    // Which files of the scan to forget, by their position in the time-sorted list of
    // all files; and which entries to forget afterwards, by position of entry.
    QTest::addColumn<QVector<int>>("files");
    QTest::addColumn<QVector<int>>("entries");
    // Positions 0 to 11 are the big entry's files in order of time; 12 and 13 are document 2 on 19
    // and 20 December, 14 is document 3. The entries have the positions 0 to 3 in the same order.
    QTest::newRow("nothing") << QVector<int>{} << QVector<int>{};
    QTest::newRow("every other file, no entry") << QVector<int>{0, 2, 4, 6, 8, 10, 12, 14} << QVector<int>{};
    QTest::newRow("all files of the big entry and the entry")
        << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << QVector<int>{0};
    // Forgets two files of the big entry and the only one of entry 1, each repeat counting once;
    // then entries 2 and 0 go. Entry 1 stays, empty, and entry 3 keeps its single file.
    QTest::newRow("repeats, then several entries") << QVector<int>{3, 3, 12, 0, 12} << QVector<int>{2, 0, 2};
    QTest::newRow("entries only") << QVector<int>{} << QVector<int>{1, 2, 3};
}

void tst_KBackupFileInfoManager::forgettingManyAtOnceMatchesOneByOne()
{
    QFETCH(QVector<int>, files);
    QFETCH(QVector<int>, entries);
    TestDir dir;
    // One document with twelve backups on one day, three small entries beside it.
    for (int n = 0; n < 12; ++n)
        dir.touch(backupName("big", "docx", kId, QStringLiteral("2022121910%1").arg(n * 4, 2, 10, QLatin1Char('0')) + "00", "ovix"));
    dir.touch(backupName("b", "xlsx", testId(2), "20221219090000", "grix"));
    dir.touch(backupName("b", "xlsx", testId(2), "20221220090000", "grix"));
    dir.touch(backupName("c", "pptx", testId(3), "20221218090000", "pptx"));

    // Two catalogues over the same folder: one is changed by the calls for many, the other step by
    // step, and both must end up the same.
    const auto batch = catalogueOf({dir.path()});
    const auto single = catalogueOf({dir.path()});
    QVector<KBakcupFileInfoStorage> listed = allOf(*batch);
    // Puts the big entry first and the rest by key, which gives the positions in the rows a fixed
    // meaning.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
        return a.files.size() != b.files.size() ? a.files.size() > b.files.size() : a.key < b.key;
    });
    QList<KBackupFileRecord> all;
    for (const KBakcupFileInfoStorage& s : qAsConst(listed))
        all.append(s.files.toList());
    QCOMPARE(all.size(), 15);

    QList<KBackupFileRecord> records;
    for (int i : qAsConst(files))
        records.append(all.at(i));
    // A record of a document the catalogue does not hold is not there to forget.
    KBackupFileRecord stranger = all.first();
    // The record's path is known to the catalogue but its day key is not. The day key leads to the
    // entry, so nothing may be forgotten through it.
    stranger.dayKey = testId(9) + "20221219";
    records.append(stranger);
    QStringList keys;
    for (int i : qAsConst(entries))
        keys.append(listed.at(i).key);
    keys.append(testId(9) + "20221219");

    // Held across the changes, to check at the end that it still has its 15 files.
    const QVector<KBakcupFileInfoStorage> before = allOf(*batch);
    batch->removeBackupFiles(records);
    batch->removeBackupStorages(keys);
    for (const KBackupFileRecord& r : qAsConst(records))
        single->removeBackupFile(r);
    for (const QString& key : qAsConst(keys))
        single->removeBackupStorage(key);

    QCOMPARE(stateOf(*batch), stateOf(*single));
    // Something went wherever something was asked to go.
    const bool asked = !files.isEmpty() || !entries.isEmpty();
    // Compared with a fresh scan of the untouched folder, so that two calls which both did nothing
    // cannot pass as equal. In the row "nothing" only the unknown record and key are sent, and the
    // state must stay as scanned.
    QCOMPARE(stateOf(*batch) != stateOf(*catalogueOf({dir.path()})), asked);
    // Newest first still, and an answer given before is left as it was.
    const auto after = allOf(*batch);
    for (int i = 1; i < after.size(); ++i)
        QVERIFY(after.at(i - 1).latest.backupTime >= after.at(i).latest.backupTime);
    int filesBefore = 0;
    for (const KBakcupFileInfoStorage& s : before)
        filesBefore += s.files.size();
    QCOMPARE(filesBefore, 15);
}

void tst_KBackupFileInfoManager::reloadRescansAndSignals()
{
    TestDir dir;
    const QString gone = dir.touch(backupName("a", "docx", kId, "20221219100000", "ovix"));
    const auto catalogue = catalogueOf({dir.path()});
    // Connected after the catalogue was made, so that only the reload further down is counted.
    QSignalSpy reloaded(catalogue.get(), &KBackupFileInfoManager::backupFilesReloaded);
    catalogue->removeBackupStorage(kId + "20221219");
    QCOMPARE(catalogue->backupFileCount(QDate()), 0);

    // The removal succeeds only because the file is still there: forgetting an entry changes the
    // catalogue and leaves the disk alone.
    QVERIFY(QFile::remove(gone));
    dir.touch(backupName("b", "docx", testId(2), "20221219100000", "ovix"));
    dir.touch(backupName("b", "docx", testId(2), "20221219110000", "ovix"));
    catalogue->reloadBackupFiles();
    // Checked without running an event loop: the signal has been sent, and the new content is
    // ready, by the time reloadBackupFiles returns.
    QCOMPARE(reloaded.count(), 1);
    QCOMPARE(keysOf(allOf(*catalogue)), QStringList{testId(2) + "20221219"});
    QCOMPARE(catalogue->backupFileCount(QDate()), 2);
}

void tst_KBackupFileInfoManager::previousBackupOfTheSameDocument_data()
{
    // Backups as "document:stamp": document 1 is "notes", 2 is "other"; a stamp may stand
    // for a backup that is forgotten after the scan ("-" before it).
    QTest::addColumn<QStringList>("backups");
    QTest::addColumn<QString>("of");
    QTest::addColumn<QString>("expected"); // empty: none
    const QStringList week{"1:20221210090000", "1:20221210170000", "2:20221215120000",
                           "2:20221219070000", "1:20221219080000", "1:20221219120000"};
    QTest::addRow("earlier on its day") << week << "1:20221219120000" << "1:20221219080000";
    // Between the two lie backups of document 2 on the 15th and on the 19th at 07:00, which must
    // be skipped. Of the two backups on the 10th the later one, 17:00, is the previous.
    QTest::addRow("the last of its closest earlier day, days apart")
        << week << "1:20221219080000" << "1:20221210170000";
    QTest::addRow("the first backup has none") << week << "1:20221210090000" << QString();
    // Document 1 has backups on the 10th, before this one, but they belong to another id.
    QTest::addRow("no other document is taken") << week << "2:20221215120000" << QString();
    // Forgetting the files of the 10th leaves that day's entry in the catalogue, empty. The search
    // must not stop at it, nor take its latest record, but go on to the 5th.
    QTest::addRow("a day whose backups are all forgotten is passed over")
        << QStringList{"1:20221205100000", "-1:20221210090000", "-1:20221210170000", "1:20221219080000"}
        << "1:20221219080000" << "1:20221205100000";
    QTest::addRow("a forgotten backup of its day is passed over")
        << QStringList{"1:20221210090000", "-1:20221219070000", "1:20221219080000"} << "1:20221219080000"
        << "1:20221210090000";
}

void tst_KBackupFileInfoManager::previousBackupOfTheSameDocument()
{
    QFETCH(QStringList, backups);
    QFETCH(QString, of);
    QFETCH(QString, expected);
    // Takes the code by value because it strips the mark: "-1:20221210090000" becomes
    // "1:20221210090000", whose first character picks the document and whose text from position 2
    // is the stamp.
    auto nameOf = [](QString code) {
        code.remove(QLatin1Char('-'));
        const bool notes = code.startsWith(QLatin1Char('1'));
        return backupName(notes ? "notes" : "other", "docx", testId(notes ? 1 : 2), code.mid(2), "ovix");
    };
    TestDir dir;
    for (const QString& code : qAsConst(backups))
        dir.touch(nameOf(code));
    const auto catalogue = catalogueOf({dir.path()});
    // Asks the catalogue anew on each call, so it finds what is held at that moment. For a backup
    // that is not held it returns an empty record, which the check of the path below catches.
    auto recordOf = [&](const QString& code) {
        const QVector<KBakcupFileInfoStorage> all = allOf(*catalogue);
        for (const KBakcupFileInfoStorage& s : all) {
            for (const KBackupFileRecord& r : s.files) {
                if (QFileInfo(r.filePath).fileName() == nameOf(code))
                    return r;
            }
        }
        return KBackupFileRecord();
    };
    // Forgetting comes after the scan: the files were all written and listed first, so that the
    // marked ones leave the gaps a user's removal would leave.
    for (const QString& code : qAsConst(backups)) {
        if (code.startsWith(QLatin1Char('-')))
            catalogue->removeBackupFile(recordOf(code));
    }
    const KBackupFileRecord record = recordOf(of);
    QVERIFY(!record.filePath.isEmpty());
    KBackupFileRecord previous;
    // The return value alone says whether there is a previous backup; the record is looked at only
    // when it is true.
    QCOMPARE(catalogue->previousBackup(record, &previous), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(QFileInfo(previous.filePath).fileName(), nameOf(expected));
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_KBackupFileInfoManager)
#include "tst_kbackupfileinfomanager.moc"
