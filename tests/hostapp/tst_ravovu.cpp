#include "tests/common/ravovuprocess.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

using ravovuprocess::environmentWithHome;
using ravovuprocess::ravovuPath;
using ravovuprocess::Run;
using ravovuprocess::runRavovu;

// Table rows name the temporary profile as {profile}.
QStringList withProfile(QStringList args, const QString& profile)
{
    // The list is taken by value, so the replacement in place leaves the caller's row as it was.
    args.replaceInStrings(QStringLiteral("{profile}"), profile);
    return args;
}

// Width and height from the PNG header; an invalid size unless the file is a whole PNG.
QSize pngSize(const QByteArray& data)
{
    // The length is given because the first byte, 0x89, and the line ends belong to the signature
    // and are compared like the letters.
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // 45 bytes is the least a PNG can have: 8 of signature, 25 for the IHDR chunk and 12 for IEND.
    // The chunk type follows a 4-byte length, hence offset 12; the IEND type stands before its
    // 4-byte checksum, hence 8 from the end. A file cut short while being written fails the last
    // test.
    if (data.size() < 45 || !data.startsWith(signature) || data.mid(12, 4) != "IHDR"
        || data.mid(data.size() - 8, 4) != "IEND")
        return QSize();
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // The IHDR data starts at 16 with the width, then the height at 20, both big-endian. The size
    // check above keeps both reads inside the buffer.
    return QSize(int(qFromBigEndian<quint32>(bytes + 16)), int(qFromBigEndian<quint32>(bytes + 20)));
}

// A file that is missing or can't be opened reads as empty, so callers fail on the content they
// expect and may poll for a file that is not there yet.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList backupNames(const QString& dir)
{
    // Sorted by name, so two listings of the same folder can be compared as lists. A folder that
    // does not exist gives an empty list.
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// Document extensions the editors of each backup format handle.
const QHash<QString, QSet<QString>>& documentKinds()
{
    static const QHash<QString, QSet<QString>> kinds = {
        {QStringLiteral("ovix"),
         // The writer backs up OpenDocument text and PDF documents it edits as well.
         {"ovix", "ovixt", "doc", "dot", "docx", "dotx", "docm", "dotm", "odt", "pdf"}},
        {QStringLiteral("pptx"),
         {"prezl", "prezs", "prezt", "ppt", "pot", "pps", "pptx", "pptm", "potx", "potm", "ppsx",
          "ppsm"}},
        {QStringLiteral("grix"), {"grix", "grixt", "xls", "xlt", "xlsx", "xlsm", "xltx", "xltm"}},
    };
    return kinds;
}

}

class tst_Ravovu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screenshotOfWindow_data();
    void screenshotOfWindow();
    void badOptionsExitWithUsage_data();
    void badOptionsExitWithUsage();
    void helpNamesEveryOption();
    void scaleOutOfRangeIsNamed();
    void signInThatCannotBeStoredIsReported();
    void closingWaitsForARunningDeletion();
    void launcherRecordsEachStart_data();
    void launcherRecordsEachStart();
    void launcherKeepsTheBytesOfAnArgument_data();
    void launcherKeepsTheBytesOfAnArgument();
    void sampleBackupsFollowScheme_data();
    void sampleBackupsFollowScheme();
    void missingModuleIsNamed();
    void crashRecoveryHandsFilesBack();
    void pressClicksNamedButtons_data();
    void pressClicksNamedButtons();
    void chosenFilesGoToTheDrive();
    void profileSaysWhetherIndependent_data();
    void profileSaysWhetherIndependent();
    void roamingIsNamedInTheUsersLanguage_data();
    void roamingIsNamedInTheUsersLanguage();
    void secondStartHandsOverToTheRunningOne_data();
    void secondStartHandsOverToTheRunningOne();
};

void tst_Ravovu::screenshotOfWindow_data()
{
    // QFETCH looks columns up by name and type, so a change here needs the same change in
    // screenshotOfWindow.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QSize>("bodySize"); // the window's body at that scale, shadow excluded

    QTest::newRow("home") << QStringList{"--scale", "1"} << QSize(812, 520);
    // Twice the size of the first row in each direction: 2 x 812 = 1624 and 2 x 520 = 1040.
    QTest::newRow("double scale") << QStringList{"--scale", "2"} << QSize(1624, 1040);
    QTest::newRow("local backups") << QStringList{"--entry", "4", "--scale", "1"} << QSize(812, 520);
    // Putting the window on top hides and shows it again: that must not end the demo.
    QTest::newRow("on top") << QStringList{"--entry", "10", "--scale", "1"} << QSize(812, 520);
    QTest::newRow("through trigger") << QStringList{"--trigger", "--scale", "1"} << QSize(812, 520);
    // The table is built before the row's temporary folder exists, so the path carries the
    // placeholder that withProfile fills in later.
    QTest::newRow("crash recovery")
        << QStringList{"--entry", "3", "--scale", "1", "--crash-file",
                       "{profile}/backup/Budget 2026.xlsx.0123456789abcdef0123456789abcdef."
                       "20260101093015123.grix"}
        << QSize(812, 520);
    QTest::newRow("signed in") << QStringList{"--user", "alice", "--scale", "1"} << QSize(812, 520);
    // Qt's own options go to the application object.
    QTest::newRow("Qt platform option")
        << QStringList{"-platform", "offscreen", "--scale", "1"} << QSize(812, 520);
    QTest::newRow("Qt style option") << QStringList{"-style", "Fusion", "--scale", "1"}
                                     << QSize(812, 520);
    // This row gives no --scale and still expects the size of scale 1, so it also holds the
    // default scale in place.
    QTest::newRow("Qt option with =") << QStringList{"--platform=offscreen", "--entry", "4"}
                                      << QSize(812, 520);
}

void tst_Ravovu::screenshotOfWindow()
{
    QFETCH(QStringList, args);
    QFETCH(QSize, bodySize);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const QString shot = profile.filePath(QStringLiteral("shot.png"));

    // The common options come first and the row's own after them, with the placeholder replaced by
    // this run's folder.
    const Run run = runRavovu(QStringList{"--profile", profile.path(), "--sample-data",
                                          "--screenshot", shot}
                                  + withProfile(args, profile.path()),
                              environmentWithHome(profile.path()));
    QVERIFY2(run.exitCode == 0, run.err.constData());

    const QSize size = pngSize(readFile(shot));
    QVERIFY2(size.isValid(), "no complete PNG written");
    // The whole window: its body plus the shadow margins, which are far smaller.
    QVERIFY2(size.width() >= bodySize.width() && size.height() >= bodySize.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    // For a body of 812 x 520 the limits are 1015 and 650, so a picture drawn at double scale, at
    // least 1624 wide, can't pass for one at scale 1.
    QVERIFY2(size.width() < bodySize.width() * 5 / 4 && size.height() < bodySize.height() * 5 / 4,
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

void tst_Ravovu::badOptionsExitWithUsage_data()
{
    // Each row is one command line that has to be refused; badOptionsExitWithUsage puts a profile
    // and a picture path in front of it.
    QTest::addColumn<QStringList>("args");

    QTest::newRow("unknown option") << QStringList{"--bogus"};
    QTest::newRow("entry not a number") << QStringList{"--entry", "four"};
    QTest::newRow("entry with trailing text") << QStringList{"--entry", "4x"};
    // This works because the row's arguments are put last: nothing follows --entry that could be
    // taken for its value.
    QTest::newRow("entry without value") << QStringList{"--entry"};
    QTest::newRow("zero scale") << QStringList{"--scale", "0"};
    QTest::newRow("negative scale") << QStringList{"--scale", "-1.5"};
    QTest::newRow("scale not a number") << QStringList{"--scale", "big"};
    // Far too large a window: it used to hang (100) or flood the log (1e308).
    QTest::newRow("scale 100") << QStringList{"--scale", "100"};
    QTest::newRow("scale 1e308") << QStringList{"--scale", "1e308"};
    QTest::newRow("scale infinite") << QStringList{"--scale", "inf"};
    QTest::newRow("scale not a number (nan)") << QStringList{"--scale", "nan"};
    QTest::newRow("scale below 0.5") << QStringList{"--scale", "0.4"};
    QTest::newRow("stray argument") << QStringList{"home"};
    QTest::newRow("zero upload rate") << QStringList{"--upload-rate", "0"};
    QTest::newRow("unknown cloud replies") << QStringList{"--cloud-replies", "sometimes"};
    QTest::newRow("cloud replies all lost") << QStringList{"--cloud-replies", "drop:1"};
    QTest::newRow("negative wait") << QStringList{"--wait", "-1"};
    // The number itself is well formed; it is refused for its size, as is the scale of 100 above.
    QTest::newRow("endless wait") << QStringList{"--wait", "600000"};
    QTest::newRow("drive that is no folder") << QStringList{"--drive", "/nonexistent/savrix-drive"};
    QTest::newRow("drive without a name") << QStringList{"--drive", ""};
}

void tst_Ravovu::badOptionsExitWithUsage()
{
    QFETCH(QStringList, args);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const QString shot = profile.filePath(QStringLiteral("shot.png"));

    // The row's arguments must stay at the end, or the option without a value would swallow the
    // next one and the row would test something else.
    const Run run = runRavovu(QStringList{"--profile", profile.path(), "--screenshot", shot} + args,
                              environmentWithHome(profile.path()));
    // Exit code 2 stands for a bad command line. Failures found later, such as a missing module or
    // a button that isn't there, end with 1 in the tests below.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("Usage:"), run.err.constData());
    QVERIFY2(!QFile::exists(shot), "a bad command line must not open the window");
}

void tst_Ravovu::scaleOutOfRangeIsNamed()
{
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const Run run = runRavovu({"--profile", profile.path(), "--scale", "100"},
                              environmentWithHome(profile.path()));
    QCOMPARE(run.exitCode, 2);
    // The message has to give the range as well as the option. The limits agree with the table
    // above, where 0.4 and 100 are both refused.
    QVERIFY2(run.err.contains("--scale needs a number from 0.5 to 4"), run.err.constData());
}

void tst_Ravovu::signInThatCannotBeStoredIsReported()
{
    // A profile below a plain file can never be made, whoever runs the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The plain file takes the place where a folder would be needed: file/profile can't be created
    // as long as "file" is not a directory. Taking away write permission instead would not stop a
    // test run as root.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString profile = dir.filePath(QStringLiteral("file/profile"));
    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    // The picture goes beside the blocking file, in a folder that can be written, so the profile
    // is the one path that fails. The message is checked here, the exit code is not.
    const Run run = runRavovu({"--profile", profile, "--user", "alice", "--screenshot", shot},
                              environmentWithHome(profile));
    QVERIFY2(run.err.contains("signing in as alice could not be stored"), run.err.constData());

    // A writable profile keeps it without a word.
    QTemporaryDir good;
    // The same command with a profile that works, to show that the message depends on the failure
    // and is not printed at each sign-in.
    const Run fine = runRavovu({"--profile", good.path(), "--user", "alice", "--screenshot",
                                good.filePath(QStringLiteral("shot.png"))},
                               environmentWithHome(good.path()));
    QCOMPARE(fine.exitCode, 0);
    QVERIFY2(!fine.err.contains("could not be stored"), fine.err.constData());
}

void tst_Ravovu::closingWaitsForARunningDeletion()
{
    QTemporaryDir profile;
    QTemporaryDir backups;
    QVERIFY(profile.isValid() && backups.isValid());
    // One document with many backups of yesterday: their deletion outlasts the window.
    const QDateTime start(QDate::currentDate().addDays(-1), QTime(7, 0));
    // The stamps are 2017 ms apart, so no two names are equal. The last one is 1499 x 2017 ms =
    // 3023.483 s after seven, at 07:50:23.483, which keeps all 1500 on one day.
    for (int i = 0; i < 1500; ++i) {
        QFile file(backups.filePath(
            QStringLiteral("Big report.docx.0123456789abcdef0123456789abcdef.%1.ovix")
                .arg(start.addMSecs(qint64(i) * 2017).toString(QStringLiteral("yyyyMMddhhmmsszzz")))));
        // Opening for writing is enough to create the file; it is closed, empty, at the end of
        // each round.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The presses are done in this order, and Close follows straight after Confirm, while files
    // are still being removed. The texts must match the program's buttons letter for letter, since
    // a button that isn't found ends the run with an error. The count in delete(1) stands for the
    // one document, not for its 1500 files.
    const Run run = runRavovu({"--profile", profile.path(), "--backup-dir", backups.path(),
                               "--entry", "4", "--press", "Selete All", "--press", "delete(1)",
                               "--press", "Confirm", "--press", "Close"},
                              environmentWithHome(profile.path()));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The demo ended after the deletion, not in the middle of it.
    QCOMPARE(QDir(backups.path()).entryList(QDir::Files).size(), 0);
}

void tst_Ravovu::helpNamesEveryOption()
{
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const Run run = runRavovu({"--help"}, environmentWithHome(profile.path()));
    QCOMPARE(run.exitCode, 0);
    // The list is kept by hand: an option added to the program is not covered until it is added
    // here. The option serves both as the text to look for and as the message on failure.
    for (const char* option : {"--entry", "--profile", "--backup-dir", "--crash-file", "--user",
                               "--sample-data", "--scale", "--screenshot", "--trigger", "--independent",
                               "--press", "--choose", "--upload-rate", "--cloud-replies", "--wait", "--drive", "--cloud-url"})
        QVERIFY2(run.out.contains(option), option);
}

void tst_Ravovu::launcherRecordsEachStart_data()
{
    QTest::addColumn<QStringList>("args");

    // The names need not be real files: "a" and "b" are never created, and the launcher still has
    // to record them and succeed.
    QTest::newRow("spreadsheets") << QStringList{"/grix", "a", "b"};
    QTest::newRow("writer, existing file")
        << QStringList{"/ovix", "{profile}/Quarterly report.docx.0123456789abcdef0123456789abcdef."
                                "20260101093015123.ovix"};
    QTest::newRow("presentation") << QStringList{"/prezl", "deck one.pptx"};
    // A switch between the mode and the file must be recorded in its place like any other
    // argument.
    QTest::newRow("pdf with switch") << QStringList{"/pdf", "/extcmd=OpenBackup", "/tmp/x.pdf"};
}

void tst_Ravovu::launcherRecordsEachStart()
{
    QFETCH(QStringList, args);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    // The result replaces args, so the comparison with the log further down uses the real paths
    // and not the placeholder.
    args = withProfile(args, profile.path());
    for (const QString& arg : qAsConst(args)) {
        // Arguments below the profile are created as empty files, for the row that speaks of an
        // existing file. The others are passed on as they are.
        if (arg.startsWith(profile.path())) {
            QFile file(arg);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    // The add-on starts the launcher with nothing but these arguments; the profile comes
    // from the environment. Two starts, two lines.
    const QProcessEnvironment env = environmentWithHome(profile.path());
    for (int i = 0; i < 2; ++i) {
        const Run run = runRavovu(args, env);
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }
    QByteArray log = readFile(profile.filePath(QStringLiteral("launch.jsonl")));
    // The last line must be complete too. Its newline is then cut off, because split would
    // otherwise return a third, empty element and the count of 2 would fail.
    QVERIFY(log.endsWith('\n'));
    log.chop(1);
    const QList<QByteArray> lines = log.split('\n');
    QCOMPARE(lines.size(), 2);
    for (const QByteArray& line : lines) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(doc.isArray());
        // A line is a JSON array of all arguments in order, the mode included: the first row gives
        // ["/grix","a","b"]. Comparing the lists as a whole also catches arguments that were
        // joined, split or dropped.
        QCOMPARE(doc.array().toVariantList(), QVariant(args).toList());
    }
    QVERIFY2(!QFile::exists(profile.filePath(QStringLiteral("usage.jsonl"))),
             "the launcher must not open the Backup Center");
}

void tst_Ravovu::launcherKeepsTheBytesOfAnArgument_data()
{
    // The name is kept as bytes because three of the rows have no faithful form as a QString.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("text"); // valid UTF-8, recorded as the string it is

    QTest::newRow("byte 0xff") << QByteArray("Inv\xff.docx") << false;
    // E2 82 are the first two bytes of a three-byte sequence; the dot comes where the third should
    // be.
    QTest::newRow("cut sequence") << QByteArray("Inv\xe2\x82.docx") << false;
    // C0 AF would be a slash spelt in two bytes, which UTF-8 forbids. The space after it ends the
    // hex escape, which would otherwise take in the b, and also shows that the argument is not
    // split at a space.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf b.pptx") << false;
    QTest::newRow("valid UTF-8") << QByteArray("Inv\xc3\xa9.docx") << true;
}

// QProcess passes arguments as text, so a shell hands the launcher the bytes themselves.
void tst_Ravovu::launcherKeepsTheBytesOfAnArgument()
{
#ifndef Q_OS_UNIX
    QSKIP("arguments are bytes only on POSIX systems");
#else
    QFETCH(QByteArray, name);
    QFETCH(bool, text);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    QString format;
    for (const char c : qAsConst(name))
        format += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    // The argument after the script becomes $0, which is how the launcher's path gets in without
    // quoting. exec puts the launcher in the shell's place, so the exit code is the launcher's
    // own, and the double quotes keep a name with a space in one piece.
    const Run run = runRavovu({QStringLiteral("-c"), QStringLiteral("exec \"$0\" /ovix \"$(printf '%1')\"").arg(format),
                               ravovuPath()},
                              environmentWithHome(profile.path()), QStringLiteral("/bin/sh"));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QByteArray line = readFile(profile.filePath(QStringLiteral("launch.jsonl"))).trimmed();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray args = doc.array();
    QCOMPARE(args.size(), 2);
    QCOMPARE(args.at(0).toString(), QStringLiteral("/ovix"));
    // Valid UTF-8 is recorded as a plain string. Anything else becomes an object whose base64
    // field must decode to the same bytes: Inv, 0xff, .docx is SW52/y5kb2N4.
    if (text) {
        QCOMPARE(args.at(1).toString(), QString::fromUtf8(name));
    } else {
        QVERIFY2(args.at(1).isObject(), line.constData());
        QCOMPARE(QByteArray::fromBase64(args.at(1).toObject().value(QStringLiteral("base64")).toString().toLatin1()),
                 name);
    }
#endif
}

void tst_Ravovu::sampleBackupsFollowScheme_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("folder"); // relative to the profile

    QTest::newRow("default folder") << QStringList{"--entry", "4"} << QStringLiteral("backup");
    // With --backup-dir the samples must land in the named folder, and the test also checks that
    // the profile's usual one stays empty.
    QTest::newRow("backup folder of the run")
        << QStringList{"--entry", "4", "--backup-dir", "{profile}/elsewhere"}
        << QStringLiteral("elsewhere");
}

void tst_Ravovu::sampleBackupsFollowScheme()
{
    QFETCH(QStringList, args);
    QFETCH(QString, folder);
    QTemporaryDir profile;
    QTemporaryDir otherHome; // --profile wins over $RAVOVU_HOME
    QVERIFY(profile.isValid() && otherHome.isValid());
    // Kept in a variable because the very same command is run a second time at the end.
    const QStringList command = QStringList{"--profile", profile.path(), "--sample-data",
                                            "--screenshot", profile.filePath("shot.png")}
        + withProfile(args, profile.path());

    // Taken on either side of the run, so that the stamps can be checked against the clock without
    // knowing the moment they were made.
    const QDateTime before = QDateTime::currentDateTime();
    const Run run = runRavovu(command, environmentWithHome(otherHome.path()));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QDateTime after = QDateTime::currentDateTime();

    const QString dir = profile.filePath(folder);
    const QStringList names = backupNames(dir);
    QVERIFY2(names.size() >= 24 && names.size() <= 100, qPrintable(QString::number(names.size())));

    // The first group is greedy, so dots in a title stay in it. "Budget 2026.xlsx.", 32 letters or
    // digits, ".20260101093015123.grix" splits into title, document extension, id, stamp and
    // format. A stamp has 14 digits down to the second or 17 with milliseconds.
    static const QRegularExpression scheme(QStringLiteral(
        R"(^(.+)\.([A-Za-z0-9]+)\.([A-Za-z0-9]{32})\.(\d{14}|\d{17})\.(ovix|grix|pptx)$)"));
    // Two maps, one for each direction: a document keeps one id, and an id belongs to one
    // document. A single map would miss two documents that share an id.
    QHash<QString, QString> idOfDocument;
    QHash<QString, QString> documentOfId;
    QHash<QString, int> backupsPerDay;
    QSet<QString> formats;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = scheme.match(name);
        QVERIFY2(m.hasMatch(), qPrintable(name));
        const QString document = m.captured(1) + QLatin1Char('.') + m.captured(2);
        const QString id = m.captured(3);
        const QString stamp = m.captured(4);
        const QString format = m.captured(5);
        QVERIFY2(documentKinds().value(format).contains(m.captured(2).toLower()), qPrintable(name));

        // The default passed to value() is the very thing compared with, so the first sight of a
        // document or an id passes and each later one must agree with it.
        QVERIFY2(idOfDocument.value(document, id) == id, qPrintable(name));
        QVERIFY2(documentOfId.value(id, document) == document, qPrintable(name));
        idOfDocument.insert(document, id);
        documentOfId.insert(id, document);

        // A stamp of 14 digits is filled up with zeros, 20260101093015 to 20260101093015000, so
        // that one pattern reads both lengths.
        const QDateTime time = QDateTime::fromString(
            stamp.leftJustified(17, QLatin1Char('0')), QStringLiteral("yyyyMMddhhmmsszzz"));
        QVERIFY2(time.isValid(), qPrintable(name));
        QVERIFY2(time <= after && time >= before.addDays(-101), qPrintable(name));
        // The first eight digits are the date, so the key counts the backups of one document on
        // one day.
        ++backupsPerDay[id + stamp.left(8)];
        formats.insert(format);
    }
    // The extra parentheses keep the commas in the braces from being read as further macro
    // arguments.
    QCOMPARE(formats, (QSet<QString>{"ovix", "grix", "pptx"}));
    int busyDays = 0;
    // Adds one for each document and day with more than one backup; two such pairs are enough, and
    // they may belong to the same document.
    for (int count : qAsConst(backupsPerDay))
        busyDays += count > 1;
    QVERIFY2(busyDays >= 2, "some documents need several backups on one day");

    QVERIFY2(backupNames(otherHome.filePath(QStringLiteral("backup"))).isEmpty(),
             "the backups went to $RAVOVU_HOME instead of --profile");
    if (folder != QLatin1String("backup"))
        QVERIFY(backupNames(profile.filePath(QStringLiteral("backup"))).isEmpty());

    // A folder that has backups gets no more.
    const Run again = runRavovu(command, environmentWithHome(otherHome.path()));
    QVERIFY2(again.exitCode == 0, again.err.constData());
    // Equal names mean equal stamps as well, so the second run neither added files nor replaced
    // them with fresh ones.
    QCOMPARE(backupNames(dir), names);
}

void tst_Ravovu::missingModuleIsNamed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A copy of the host alone: the module it looks for beside itself is not there.
    const QString copy = dir.filePath(QStringLiteral("ravovu"));
    QVERIFY(QFile::copy(ravovuPath(), copy));
    // The copy has to be executable, or the run would fail for another reason than the missing
    // module.
    QVERIFY(QFile::setPermissions(copy, QFile::permissions(ravovuPath())));

    const QString shot = dir.filePath(QStringLiteral("shot.png"));
    // The last argument makes runRavovu start the copy instead of the usual program.
    const Run run = runRavovu({"--profile", dir.filePath(QStringLiteral("profile")), "--screenshot", shot},
                              environmentWithHome(dir.path()), copy);
    QCOMPARE(run.exitCode, 1);
    // The full path is expected, in the folder of the copy, so a message with the bare module name
    // would not pass. SAVRIX_MODULE_FILE has to be defined as a string literal for this to
    // compile.
    const QString expectedPath = dir.filePath(QStringLiteral(SAVRIX_MODULE_FILE));
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(expectedPath), run.err.constData());
    QVERIFY(!QFile::exists(shot));
}


void tst_Ravovu::pressClicksNamedButtons_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("events"); // usage event names the presses must cause
    QTest::addRow("Setup by its text") << QStringList{"--press", "Setup"} << 0
                                       << QStringList{"vas_backupcenter_page"};
    // Unticking the backup switch asks first; the dialog's own button is pressed next.
    QTest::addRow("into a dialog") << QStringList{"--press", "Setup", "--press", "Backup to local",
                                                  "--press", "keep open"}
                                   << 0 << QStringList{"vas_backupcenter_page", "vas_backupcenter_pop"};
    // A press that finds no button is an error of the run, not of the command line, hence 1 and
    // not 2.
    QTest::addRow("no such button") << QStringList{"--press", "No such button"} << 1 << QStringList();
}

void tst_Ravovu::pressClicksNamedButtons()
{
    QFETCH(QStringList, presses);
    QFETCH(int, exitCode);
    QFETCH(QStringList, events);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const QString png = profile.filePath(QStringLiteral("shot.png"));
    const Run run = runRavovu(presses + QStringList{"--screenshot", png},
                              environmentWithHome(profile.path()));
    QCOMPARE(run.exitCode, exitCode);
    // A failed press must be named in the output; no picture and no usage events are asked of such
    // a row, so the test ends here.
    if (exitCode != 0) {
        QVERIFY2(run.err.contains("No such button"), run.err.constData());
        return;
    }
    QVERIFY(pngSize(readFile(png)).isValid());
    const QByteArray usage = readFile(profile.filePath(QStringLiteral("usage.jsonl")));
    // The names are searched for in the whole log as text, so neither their order nor their number
    // matters.
    for (const QString& name : qAsConst(events))
        QVERIFY2(usage.contains(name.toUtf8()), qPrintable(name));
    // Pressing "keep open" in the dialog must be logged as a cancel, which tells it from the
    // button that goes through with the change.
    if (events.contains(QStringLiteral("vas_backupcenter_pop")))
        QVERIFY(usage.contains("\"action\":\"cancel\""));
}

void tst_Ravovu::chosenFilesGoToTheDrive()
{
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    // Both files have the same name in different folders, so they must collide once they are put
    // into one.
    const QString first = profile.filePath(QStringLiteral("docs/a/report.docx"));
    const QString second = profile.filePath(QStringLiteral("docs/b/report.docx"));
    for (const QString& file : {first, second}) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Each file holds its own path, which lets the checks below tell which source ended up
        // under which name.
        out.write(file.toUtf8());
    }
    const QString png = profile.filePath(QStringLiteral("shot.png"));
    // The order of the two --choose options counts: the first file keeps report.docx and the
    // second becomes report (2).docx.
    const Run run = runRavovu({"--user", "alice", "--entry", "1", "--press", "chose files", "--choose", first,
                               "--choose", second, "--wait", "1800", "--screenshot", png},
                              environmentWithHome(profile.path()));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(pngSize(readFile(png)).isValid());
    // One dated folder, both files in it: the second of the same name under a name of its own.
    const QDir centre(profile.filePath(QStringLiteral("cloud/alice/Backup Center")));
    const QStringList days = centre.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Also guards days.first() below: on a mismatch QCOMPARE leaves the test, so an empty list is
    // never asked for its first entry.
    QCOMPARE(days.size(), 1);
    const QString day = centre.filePath(days.first());
    QCOMPARE(readFile(day + QStringLiteral("/report.docx")), first.toUtf8());
    QCOMPARE(readFile(day + QStringLiteral("/report (2).docx")), second.toUtf8());
    QSettings plugins(profile.filePath(QStringLiteral("plugins.ini")), QSettings::IniFormat);
    QCOMPARE(plugins.value(QStringLiteral("savrix/cloudbackupfilecount")).toInt(), 2);
    const QByteArray usage = readFile(profile.filePath(QStringLiteral("usage.jsonl")));
    QVERIFY(usage.contains("\"status\":\"finished\""));
}

void tst_Ravovu::profileSaysWhetherIndependent_data()
{
    QTest::addColumn<QStringList>("args");
    // Held as text so that a missing key, which reads as an empty string, differs from a stored
    // false. As a bool the two would look alike.
    QTest::addColumn<QString>("stored");
    QTest::addRow("plain start") << QStringList() << "false";
    QTest::addRow("--independent") << QStringList{"--independent"} << "true";
}

void tst_Ravovu::profileSaysWhetherIndependent()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stored);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const Run run = runRavovu(args + QStringList{"--screenshot", profile.filePath("shot.png")},
                              environmentWithHome(profile.path()));
    QCOMPARE(run.exitCode, 0);
    QSettings common(profile.filePath(QStringLiteral("common.ini")), QSettings::IniFormat);
    QCOMPARE(common.value(QStringLiteral("Product/IndependentMode")).toString(), stored);
}

void tst_Ravovu::roamingIsNamedInTheUsersLanguage_data()
{
    // The store keeps the name as base64, so the table is built from encoded values and the test
    // compares them without decoding.
    const QString english = QString::fromLatin1(QByteArrayLiteral("Document cloud sync").toBase64());
    const QString own = QString::fromLatin1(QByteArrayLiteral("My sync").toBase64());
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // An empty "before" means that the key is not written at all, as in a new profile.
    QTest::newRow("English") << "en_US" << QString() << english;
    // The add-on's own default is the Chinese name.
    QTest::newRow("Chinese after English") << "zh_CN" << english << QString();
    // The name is neither the English one nor empty, so the start must leave it alone although the
    // language is English.
    QTest::newRow("a name of the user's own stays") << "en_US" << own << own;
}

void tst_Ravovu::roamingIsNamedInTheUsersLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const QString store = profile.filePath(QStringLiteral("cloud.ini"));
    const QString key = QStringLiteral("NimboRoamingName");
    // The temporary QSettings is destroyed at the end of the statement, which writes the ini file
    // before the program starts.
    if (!before.isEmpty())
        QSettings(store, QSettings::IniFormat).setValue(key, before);
    QProcessEnvironment env = environmentWithHome(profile.path());
    // Set for the child process alone, so the result does not hang on the language of the machine
    // that runs the test.
    env.insert(QStringLiteral("RAVOVU_LANG"), language);
    const Run run = runRavovu({"--screenshot", profile.filePath("shot.png")}, env);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // A missing key and an empty value both read as an empty string, so either one satisfies the
    // row for Chinese.
    QCOMPARE(QSettings(store, QSettings::IniFormat).value(key).toString(), after);
}

void tst_Ravovu::crashRecoveryHandsFilesBack()
{
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    const QString backups = profile.filePath(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(backups));
    // The last extension decides the editor: grix is expected to come back with /grix and ovix
    // with /ovix.
    const QString sheet = QStringLiteral("Budget 2026.xlsx.0123456789abcdef0123456789abcdef.20260101093015123.grix");
    const QString doc = QStringLiteral("Meeting notes.docx.fedcba9876543210fedcba9876543210.20260102101500000.ovix");
    for (const QString& name : {sheet, doc}) {
        QFile file(backups + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Relative names, as a user types them where the backups are.
    QProcess process;
    // QProcess is used directly because the working directory has to be set for the relative names
    // to be found.
    process.setProcessEnvironment(environmentWithHome(profile.path()));
    process.setWorkingDirectory(backups);
    process.start(ravovuPath(), {"--profile", profile.path(), "--entry", "3", "--crash-file", sheet,
                                 "--crash-file", doc, "--press", "Recover", "--screenshot",
                                 profile.filePath(QStringLiteral("shot.png"))});
    QVERIFY(process.waitForFinished(120 * 1000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());

    // The editors are started by the launcher, one process each.
    const QString log = profile.filePath(QStringLiteral("launch.jsonl"));
    // The launchers are processes of their own and may still be writing after the host has ended,
    // so the log is polled until it has two full lines, for 20 seconds at most.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(log).count('\n'), 2, 20000);
    QList<QByteArray> lines = readFile(log).trimmed().split('\n');
    // The two launchers may finish in either order. Sorted as bytes, the /grix line comes before
    // the /ovix one, so the checks can go by position.
    std::sort(lines.begin(), lines.end());
    // The host was given bare names but must hand on full paths, since the backup folder is the
    // host's working directory and need not be the editor's.
    QCOMPARE(QJsonDocument::fromJson(lines.at(0)).array().toVariantList(),
             QVariant(QStringList{"/grix", backups + QLatin1Char('/') + sheet}).toList());
    QCOMPARE(QJsonDocument::fromJson(lines.at(1)).array().toVariantList(),
             QVariant(QStringList{"/ovix", backups + QLatin1Char('/') + doc}).toList());
}

void tst_Ravovu::secondStartHandsOverToTheRunningOne_data()
{
    // How each start names the profile: {profile}, or {link}, a symbolic link to it.
    QTest::addColumn<QString>("firstProfile");
    QTest::addColumn<QString>("secondProfile");
    QTest::addColumn<bool>("lockTakenLongAgo");
    QTest::addColumn<bool>("longProfile"); // too long a path for a socket in the profile
    QTest::addRow("the profile spelt another way") << "{profile}" << "{profile}/./" << false << false;
    QTest::addRow("the second reaches it through a link") << "{profile}" << "{link}" << false << false;
    QTest::addRow("the first reached it through a link") << "{link}" << "{profile}" << false << false;
    QTest::addRow("a long profile path, the second through a link") << "{profile}" << "{link}" << false << true;
    // A lock is no older for being held long: it is held while its process runs.
    QTest::addRow("a day after the first took the lock") << "{profile}" << "{profile}" << true << false;
}

void tst_Ravovu::secondStartHandsOverToTheRunningOne()
{
    QFETCH(QString, firstProfile);
    QFETCH(QString, secondProfile);
    QFETCH(bool, lockTakenLongAgo);
    QFETCH(bool, longProfile);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString profile = root.filePath(longProfile ? QString(110, QLatin1Char('p')) : QStringLiteral("profile"));
    const QString link = root.filePath(QStringLiteral("link"));
    QVERIFY(QDir().mkpath(profile));
    QVERIFY(QFile::link(profile, link));
    const auto spelt = [&](QString name) {
        return name.replace(QStringLiteral("{profile}"), profile).replace(QStringLiteral("{link}"), link);
    };
    QStringList crashFiles;
    for (const char* name : {"Budget 2026.xlsx", "Minutes.docx"}) {
        crashFiles.append(root.filePath(QLatin1String(name)));
        QFile file(crashFiles.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QProcessEnvironment env = environmentWithHome(spelt(firstProfile));
    // Runs until its window goes: the second start has to find it running.
    QProcess running;
    running.setProcessEnvironment(env);
    running.start(ravovuPath(), {"--profile", spelt(firstProfile), "--sample-data", "--entry", "0"});
    QVERIFY(running.waitForStarted());
    const QString usageFile = profile + QStringLiteral("/usage.jsonl");
    // A field of every event of that name, in order.
    auto events = [&usageFile](const QString& name, const QString& field) {
        QStringList values;
        const QList<QByteArray> lines = readFile(usageFile).split('\n');
        for (const QByteArray& line : lines) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value(QStringLiteral("name")).toString() == name)
                values.append(event.value(QStringLiteral("fields")).toObject().value(field).toString());
        }
        return values;
    };
    QTRY_COMPARE_WITH_TIMEOUT(events("vas_backupcenter_start", "page").size(), 1, 30000);
    if (lockTakenLongAgo) {
        QFile lock(profile + QStringLiteral("/ravovu.lock"));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    }

    // Another page, the crash files and a user: every one of them reaches the running host.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(ravovuPath(), QStringList{"--profile", spelt(secondProfile), "--entry", "3", "--user", "bob",
                                           "--crash-file", crashFiles.at(0), "--crash-file", crashFiles.at(1)});
    const bool ended = second.waitForFinished(20000);
    if (!ended)
        second.kill();
    QVERIFY2(ended, "the second start opened a window of its own");
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(second.readAllStandardError().contains("handed over"), "no word of the hand-over");
    // The running host was handed both files, opened the crash recovery entry and signed bob in.
    const QByteArray handed = QStringLiteral("a later start asks for entry 3 as bob with the crash files %1, %2\n")
                                  .arg(crashFiles.at(0), crashFiles.at(1))
                                  .toLocal8Bit();
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += running.readAllStandardError()).contains(handed), said.constData(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(events("vas_backupcenter_start", "page"), (QStringList{"home", "crashRecover"}), 20000);
    running.kill();
    running.waitForFinished();
    const QByteArray account = readFile(profile + QStringLiteral("/cloud/account.ini"));
    QVERIFY2(account.contains("bob"), account.constData());
}

// Without a GUI application the test needs no display of its own; the windows belong to the
// processes it starts.
QTEST_GUILESS_MAIN(tst_Ravovu)

#include "tst_ravovu.moc"
