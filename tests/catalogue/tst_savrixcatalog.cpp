#include "docmaker/kdocumentmaker.h"
#include "localbackup/kbackupfilerecord.h"

#include "testdir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("SAVRIX_BUILD_DIR") + QStringLiteral("/savrix-catalog"), arguments);
    Run run;
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Three documents of three kinds on three days; budget has two backups.
struct ThreeDocuments {
    TestDir dir;
    QString budgetFirst, budgetSecond, notes, deck;
    ThreeDocuments()
    {
        budgetFirst = dir.touch(backupName("budget", "xlsx", testId(1), "20221219093015123", "grix"));
        budgetSecond = dir.touch(backupName("budget", "xlsx", testId(1), "20221219103015", "grix"));
        notes = dir.touch(backupName("notes", "docx", testId(2), "20221101090000", "ovix"));
        deck = dir.touch(backupName("deck", "pptx", testId(3), "20221210080000", "pptx"));
    }
};

// Two versions of a report and, when asked, a copy cut short of another document.
struct Versions {
    TestDir dir;
    QString first, second, cut;
    explicit Versions(bool withDamaged)
    {
        first = write(backupName("report", "docx", testId(1), "20221219093015123", "ovix"),
                      kdocumentmaker::docx({"Quarterly report", "Revenue grew by eleven percent"}, 2));
        second = write(backupName("report", "docx", testId(1), "20221219103015", "ovix"),
                       kdocumentmaker::docx({"Quarterly report", "Revenue grew by twelve percent"}, 3));
        if (withDamaged) {
            const QByteArray sheet = kdocumentmaker::xlsx({{{"Item", "Cost"}}});
            cut = write(backupName("budget", "xlsx", testId(2), "20221219103015", "grix"),
                        sheet.left(sheet.size() / 2));
        }
    }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.touch(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
};

} // namespace

class tst_SavrixCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void badOptionsPrintUsage_data();
    void badOptionsPrintUsage();
    void jsonListsEntriesWithRecords();
    void missingFolderWarnsAndTheRestPrints();
    void optionsChooseWhatIsListed_data();
    void optionsChooseWhatIsListed();
    void textShowsEachEntryAndItsFiles();
    void previewShowsWhatTheCardShows_data();
    void previewShowsWhatTheCardShows();
    void verifyListsDamagedBackups_data();
    void verifyListsDamagedBackups();
};

void tst_SavrixCatalog::initTestCase()
{
    if (!QFileInfo::exists(qEnvironmentVariable("SAVRIX_BUILD_DIR") + QStringLiteral("/savrix-catalog")))
        QSKIP("savrix-catalog is not built next to the tests (run through ctest)");
}

void tst_SavrixCatalog::badOptionsPrintUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no folder") << QStringList{"--json"};
    QTest::newRow("unknown option") << QStringList{"--colour", "."};
    QTest::newRow("category out of range") << QStringList{"--category", "6", "."};
    QTest::newRow("category not a number") << QStringList{"--category", "pdf", "."};
    QTest::newRow("bad date") << QStringList{"--since", "2022-13-01", "."};
    QTest::newRow("bad sort key") << QStringList{"--sort", "size", "."};
    QTest::newRow("value missing") << QStringList{".", "--since"};
    QTest::newRow("count with sort") << QStringList{"--count", "--sort", "name", "."};
    QTest::newRow("preview without a file") << QStringList{"--preview"};
    QTest::newRow("preview with two folders") << QStringList{"--preview", "a", "b", "c"};
    QTest::newRow("preview with since") << QStringList{"--preview", "a", "--since", "2022-01-01"};
    QTest::newRow("preview and verify") << QStringList{"--preview", "--verify", "."};
    QTest::newRow("verify without a folder") << QStringList{"--verify", "--json"};
    QTest::newRow("verify with count") << QStringList{"--verify", "--count", "."};
}

void tst_SavrixCatalog::badOptionsPrintUsage()
{
    QFETCH(QStringList, arguments);
    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("usage: savrix-catalog"));
    QVERIFY(run.out.isEmpty());
}

void tst_SavrixCatalog::jsonListsEntriesWithRecords()
{
    TestDir dir;
    const QString id = testId(1);
    const QString first = dir.touch(backupName("budget", "xlsx", id, "20221219093015123", "grix"));
    const QString second = dir.touch(backupName("budget", "xlsx", id, "20221219103015", "GRIX"));
    dir.touch(backupName("notes", "docx", testId(2), "20221101090000", "ovix"));

    const Run run = runTool({"--json", "--since", "2022-12-01", dir.path()});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    const QJsonArray entries = QJsonDocument::fromJson(run.out, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(entries.size(), 1);

    const QJsonObject entry = entries.at(0).toObject();
    QCOMPARE(entry.value("name").toString(), QStringLiteral("budget"));
    QCOMPARE(entry.value("suffix").toString(), QStringLiteral("grix"));
    QCOMPARE(entry.value("key").toString(), id + "20221219");
    QCOMPARE(entry.value("fileType").toInt(), int(CategoryGrix));
    const QJsonArray files = entry.value("files").toArray();
    QCOMPARE(files.size(), 2);
    const QJsonObject record = files.at(0).toObject();
    QCOMPARE(record.value("filePath").toString(), first);
    QCOMPARE(record.value("fileName").toString(), QStringLiteral("budget"));
    QCOMPARE(record.value("dayKey").toString(), id + "20221219");
    QCOMPARE(record.value("timeKey").toString(), id + "20221219093015123");
    QCOMPARE(record.value("backupTime").toString(), QStringLiteral("2022-12-19T09:30:15.123"));
    QCOMPARE(record.value("docSuffix").toString(), QStringLiteral(".xlsx"));
    QCOMPARE(record.value("fileType").toInt(), int(CategoryGrix));
    QCOMPARE(files.at(1).toObject().value("suffix").toString(), QStringLiteral("GRIX"));
    QCOMPARE(entry.value("latest").toObject().value("filePath").toString(), second);
    QCOMPARE(entry.value("latest").toObject().value("backupTime").toString(),
             QStringLiteral("2022-12-19T10:30:15.000"));

    const Run count = runTool({"--count", dir.path()});
    QCOMPARE(count.exitCode, 0);
    QCOMPARE(count.out.trimmed(), QByteArray("3"));
}

void tst_SavrixCatalog::missingFolderWarnsAndTheRestPrints()
{
    TestDir dir;
    dir.touch(backupName("budget", "xlsx", testId(1), "20221219093015", "grix"));
    const QString missing = dir.path() + QStringLiteral("/gone");

    const Run run = runTool({missing, dir.path()});
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> warnings = run.err.trimmed().split('\n');
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.at(0).contains(QFile::encodeName(missing)));
    QVERIFY(run.out.contains("budget"));
}

void tst_SavrixCatalog::optionsChooseWhatIsListed_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("all, newest first") << QStringList{} << QStringList{"budget", "deck", "notes"};
    QTest::newRow("sorted by name, descending") << QStringList{"--sort", "name"}
                                                << QStringList{"notes", "deck", "budget"};
    QTest::newRow("sorted by time") << QStringList{"--sort", "time"} << QStringList{"budget", "deck", "notes"};
    QTest::newRow("since a day") << QStringList{"--since", "2022-12-10"} << QStringList{"budget", "deck"};
    QTest::newRow("spreadsheets") << QStringList{"--category", "4"} << QStringList{"budget"};
    QTest::newRow("writer documents") << QStringList{"--category", "2"} << QStringList{"notes"};
    QTest::newRow("presentations since a day, by name")
        << QStringList{"--category", "3", "--since", "2022-12-01", "--sort", "name"} << QStringList{"deck"};
    QTest::newRow("the lowest category, other") << QStringList{"--category", "0"} << QStringList{};
    QTest::newRow("the highest category, pdf") << QStringList{"--category", "5"} << QStringList{};
}

void tst_SavrixCatalog::optionsChooseWhatIsListed()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, names);
    ThreeDocuments docs;
    const Run run = runTool(QStringList{"--json"} + options + QStringList{"--", docs.dir.path()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QStringList found;
    const QJsonArray entries = QJsonDocument::fromJson(run.out).array();
    for (const QJsonValue& entry : entries)
        found.append(entry.toObject().value("name").toString());
    QCOMPARE(found, names);

    // The count follows the same date, and only the date.
    if (!options.contains("--category") && !options.contains("--sort")) {
        const Run count = runTool(QStringList{"--count"} + options + QStringList{docs.dir.path()});
        QCOMPARE(count.exitCode, 0);
        QCOMPARE(count.out.trimmed(), QByteArray(options.isEmpty() ? "4" : "3"));
    }
}

void tst_SavrixCatalog::textShowsEachEntryAndItsFiles()
{
    ThreeDocuments docs;
    const Run run = runTool({"--since", "2022-12-10", docs.dir.path()});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected{
        "2022-12-19T10:30:15.000  budget.xlsx  [grix, type 4, 2 files]  " + testId(1) + "20221219",
        "    2022-12-19T09:30:15.123  " + docs.budgetFirst,
        "    2022-12-19T10:30:15.000  " + docs.budgetSecond,
        "2022-12-10T08:00:00.000  deck.pptx  [pptx, type 3, 1 file]  " + testId(3) + "20221210",
        "    2022-12-10T08:00:00.000  " + docs.deck,
    };
    QCOMPARE(lines, expected);
}

void tst_SavrixCatalog::previewShowsWhatTheCardShows_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("withFolder");
    QTest::addColumn<QStringList>("expected"); // lines (text) or "key=value" (JSON)
    QTest::newRow("text, against the backup before it")
        << false << true
        << QStringList{"Word document, 3 pages", "Quarterly report", "Revenue grew by twelve percent",
                       "Since the backup of 2022/12/19 09:30: 1 word added, 1 word removed",
                       "\u2026report Revenue grew by [-eleven] [+twelve] percent\u2026"};
    QTest::newRow("text, no folder: no change told")
        << false << false
        << QStringList{"Word document, 3 pages", "Quarterly report", "Revenue grew by twelve percent"};
    QTest::newRow("JSON") << true << true
                          << QStringList{"kind=docx", "count=3", "damaged=false", "previous.added=1",
                                         "previous.removed=1", "lines=Quarterly report|Revenue grew by twelve percent"};
}

void tst_SavrixCatalog::previewShowsWhatTheCardShows()
{
    QFETCH(bool, json);
    QFETCH(bool, withFolder);
    QFETCH(QStringList, expected);
    Versions versions(false);
    QStringList args{"--preview", versions.second};
    if (withFolder)
        args.append(versions.dir.path());
    if (json)
        args.append("--json");
    const Run run = runTool(args);
    QCOMPARE(run.exitCode, 0);
    if (!json) {
        QCOMPARE(QString::fromUtf8(run.out).trimmed().split(QLatin1Char('\n')), expected);
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(run.out).object();
    for (const QString& pair : expected) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString want = pair.section(QLatin1Char('='), 1);
        QJsonValue value = key.startsWith("previous.") ? object.value("previous").toObject().value(key.mid(9))
                                                       : object.value(key);
        QString got = value.isArray() ? value.toVariant().toStringList().join(QLatin1Char('|'))
                                      : value.toVariant().toString();
        QCOMPARE(got, want);
    }
}

void tst_SavrixCatalog::verifyListsDamagedBackups_data()
{
    QTest::addColumn<bool>("withDamaged");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("all whole") << false << false << 0;
    QTest::newRow("one cut short") << true << false << 1;
    QTest::newRow("one cut short, JSON") << true << true << 1;
}

void tst_SavrixCatalog::verifyListsDamagedBackups()
{
    QFETCH(bool, withDamaged);
    QFETCH(bool, json);
    QFETCH(int, exitCode);
    Versions versions(withDamaged);
    const Run run = runTool(json ? QStringList{"--verify", "--json", versions.dir.path()}
                                 : QStringList{"--verify", versions.dir.path()});
    QCOMPARE(run.exitCode, exitCode);
    if (json) {
        const QJsonArray damaged = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(damaged.size(), 1);
        QCOMPARE(damaged.at(0).toObject().value("file").toString(), versions.cut);
        QCOMPARE(damaged.at(0).toObject().value("problem").toString(), QStringLiteral("directory"));
        return;
    }
    QStringList expected;
    if (withDamaged)
        expected.append(versions.cut + ": Damaged: its table of contents is missing or broken");
    expected.append(QStringLiteral("%1 backups checked, %2 damaged").arg(withDamaged ? 3 : 2).arg(withDamaged ? 1 : 0));
    QCOMPARE(QString::fromUtf8(run.out).trimmed().split(QLatin1Char('\n')), expected);
}

QTEST_GUILESS_MAIN(tst_SavrixCatalog)
#include "tst_savrixcatalog.moc"
