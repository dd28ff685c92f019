/*
 * Pins down the exact text that joinArguments builds from a list of arguments, and the conditions
 * under which isTrustedTool accepts a path. Both tests are table driven: Qt Test runs the matching
 * _data slot first, then the test once per row, with QFETCH picking up the row's values by column
 * name. The trust test works on real files in a temporary folder.
 */
#include "shell/platform.h"
#include "shell/platform_win32_args.h"
#include "tests/common/savrixtestmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The pieces of the platform layer that decide what a started program receives and
// whether a downloaded tool may run with raised rights.
class tst_Platform : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowsArgumentsReadBackWhole_data();
    void windowsArgumentsReadBackWhole();
    void trustedToolOnlyWritableByItsOwner_data();
    void trustedToolOnlyWritableByItsOwner();
};

void tst_Platform::windowsArgumentsReadBackWhole_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringList{"/S", "-rf:ovixoffice"} << QStringLiteral("/S -rf:ovixoffice");
    QTest::newRow("spaces") << QStringList{"-rf:Ovix Office"} << QStringLiteral("\"-rf:Ovix Office\"");
    QTest::newRow("empty") << QStringList{"a", ""} << QStringLiteral("a \"\"");
    // The blank forces the outer quotes, and each inner quote gets one backslash.
    QTest::newRow("quote inside") << QStringList{"say \"hi\""} << QStringLiteral("\"say \\\"hi\\\"\"");
    // Backslashes before the closing quote are doubled so that they do not escape it.
    QTest::newRow("folder with trailing backslash")
        << QStringList{"C:\\Program Files\\"} << QStringLiteral("\"C:\\Program Files\\\\\"");
    // Without blanks or quotes nothing is wrapped, and backslashes that precede no quote stay
    // single.
    QTest::newRow("backslashes without quoting") << QStringList{"C:\\a\\b"} << QStringLiteral("C:\\a\\b");
    QTest::newRow("an attempt at a second argument")
        << QStringList{"x\" /evil \""} << QStringLiteral("\"x\\\" /evil \\\"\"");
}

void tst_Platform::windowsArgumentsReadBackWhole()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    std::vector<std::wstring> list;
    for (const QString& argument : qAsConst(arguments))
        list.push_back(argument.toStdWString());
    // The whole text is compared, so quoting an argument that needs no quotes, such as /S, fails
    // as well.
    QCOMPARE(QString::fromStdWString(savrix::win32::joinArguments(list)), line);
}

void tst_Platform::trustedToolOnlyWritableByItsOwner_data()
{
    QTest::addColumn<int>("extra"); // permissions added to rwx for the owner
    QTest::addColumn<bool>("trusted");
    QTest::newRow("owner only") << 0 << true;
    QTest::newRow("others may read and run")
        << int(QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
               | QFileDevice::ExeOther)
        << true;
    QTest::newRow("group may write") << int(QFileDevice::WriteGroup) << false;
    QTest::newRow("anyone may write") << int(QFileDevice::WriteOther) << false;
}

void tst_Platform::trustedToolOnlyWritableByItsOwner()
{
    QFETCH(int, extra);
    QFETCH(bool, trusted);
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("Fixwell.exe"));
    QFile file(tool);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // This replaces the whole permission set, so the umask in force when the file was created does
    // not affect the row.
    QVERIFY(QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner
                                            | QFileDevice::Permissions(extra)));
    QCOMPARE(savrix::platform::isTrustedTool(tool), trusted);
    // QTemporaryDir gives its folder to the owner alone on Unix, so write access for others cannot
    // be what refuses it here.
    QVERIFY(!savrix::platform::isTrustedTool(dir.path()));
    QVERIFY(!savrix::platform::isTrustedTool(dir.filePath(QStringLiteral("missing"))));
    // A link could be pointed elsewhere between the check and the start.
    const QString link = dir.filePath(QStringLiteral("link.exe"));
    // In rows where the tool itself is trusted, only the link can be the cause of the refusal.
    QVERIFY(QFile::link(tool, link));
    QVERIFY(!savrix::platform::isTrustedTool(link));
}

SAVRIX_TEST_MAIN(tst_Platform)
#include "tst_platform.moc"
