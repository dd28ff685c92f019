#include "tests/localbackup/backupfixture.h"

#include "host/klitestyle.h"
#include "host/standin/klitestyleseams.h"
#include "host/standin/kcoreapplicationseams.h"
#include "host/ksettings.h"
#include "localbackup/kbackupfilerecord.h"
#include "shell/backupcenterpagetype.h"
#include "shell/savrixcommon.h"
#include "tests/common/savrixtestmain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

class tst_ShellUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryToPage_data();
    void entryToPage();
    void sizeText_data();
    void sizeText();
    void iconFolderFollowsScale_data();
    void iconFolderFollowsScale();
    void iconWithEmptyMiddleName();
    void fileTypeIgnoresCase_data();
    void fileTypeIgnoresCase();
    void signedOutWithoutCloudService();
    void randomNumberStaysInItsRange_data();
    void randomNumberStaysInItsRange();
    void cloudClientInstalledOnlyAsAFile_data();
    void cloudClientInstalledOnlyAsAFile();
    void backupsOpenOneStartPerKind();
    void cleanup() { orbalis::standin::setDpiOverride(0); }
};

void tst_ShellUtils::entryToPage_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("page");
    QTest::addRow("home") << 0 << int(PageHome);
    QTest::addRow("cloud") << 1 << int(PageCloud);
    QTest::addRow("repair") << 2 << int(PageRepair);
    QTest::addRow("crash recover") << 3 << int(PageCrashRecover);
    QTest::addRow("local") << 4 << int(PageLocal);
    QTest::addRow("on top") << 10 << int(PageOnTop);
    QTest::addRow("unknown") << 7 << int(PageHome);
    QTest::addRow("negative") << -1 << int(PageHome);
}

void tst_ShellUtils::entryToPage()
{
    QFETCH(int, entry);
    QFETCH(int, page);
    QCOMPARE(pageTypeFromEntry(entry), page);
}

void tst_ShellUtils::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The name's bytes on disk; the name asked for is what a listing reads of them.
    QTest::addColumn<QByteArray>("name");
    const QByteArray plain("doc.bin");
    QTest::addRow("empty file") << qint64(0) << "0KB" << plain;
    QTest::addRow("six bytes") << qint64(6) << "0KB" << plain;
    QTest::addRow("one kilobyte") << qint64(1024) << "1KB" << plain;
    QTest::addRow("a byte more") << qint64(1025) << "1KB" << plain;
    QTest::addRow("just under a megabyte") << qint64(1048575) << "1023KB" << plain;
    QTest::addRow("one megabyte") << qint64(1048576) << "1.00MB" << plain;
    QTest::addRow("just under a gigabyte") << qint64(1073741823) << "1024.00MB" << plain;
    QTest::addRow("one gigabyte") << qint64(1073741824) << "1.00GB" << plain;
    QTest::addRow("one and a half gigabytes") << qint64(1610612736) << "1.50GB" << plain;
    QTest::addRow("missing file") << qint64(-1) << "0kb" << plain;
#ifdef Q_OS_UNIX
    QTest::addRow("name that is no valid text") << qint64(4096) << "4KB" << QByteArray("doc\xff.bin");
    QTest::addRow("gone, name that is no valid text") << qint64(-1) << "0kb" << QByteArray("doc\xff.bin");
#endif
}

void tst_ShellUtils::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, name);
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + '/' + name;
    if (bytes >= 0) {
        QFile file;
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(file.resize(bytes)); // sparse: no real gigabytes written
    }
    QCOMPARE(fileSizeText(QFile::decodeName(raw)), text);
}

void tst_ShellUtils::iconFolderFollowsScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("path");
    QTest::addRow("1.0") << 1.0 << ":savrix/icons/minimize.png";
    QTest::addRow("1.5") << 1.5 << ":savrix/icons/minimize.png";
    QTest::addRow("2.0") << 2.0 << ":savrix/icons-highdpi/minimize.png";
    QTest::addRow("3.0") << 3.0 << ":savrix/icons-highdpi/minimize.png";
}

void tst_ShellUtils::iconFolderFollowsScale()
{
    QFETCH(double, scale);
    QFETCH(QString, path);
    orbalis::standin::setDpiOverride(scale);
    QCOMPARE(iconPath(QStringLiteral("minimize")), path);
}

void tst_ShellUtils::iconWithEmptyMiddleName()
{
    // A resource of our own, so the test does not hang on the shipped pictures.
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(dir.filePath(QStringLiteral("probe.png"))));
    QFile qrc(dir.filePath(QStringLiteral("probe.qrc")));
    QVERIFY(qrc.open(QIODevice::WriteOnly));
    qrc.write("<RCC><qresource prefix=\"/savrix/icons\"><file>probe.png</file></qresource></RCC>");
    qrc.close();
    const QString rcc = dir.filePath(QStringLiteral("probe.rcc"));
    QProcess tool;
    tool.start(QLibraryInfo::location(QLibraryInfo::BinariesPath) + QStringLiteral("/rcc"),
               {QStringLiteral("-binary"), qrc.fileName(), QStringLiteral("-o"), rcc});
    QVERIFY(tool.waitForFinished());
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QResource::registerResource(rcc));

    const QIcon icon = makeIcon(QStringLiteral("probe;;probe;probe"));
    QVERIFY(!icon.availableSizes(QIcon::Normal, QIcon::Off).isEmpty());
    QVERIFY(icon.availableSizes(QIcon::Active, QIcon::Off).isEmpty());
    QVERIFY(!icon.availableSizes(QIcon::Selected, QIcon::Off).isEmpty());
    QVERIFY(makeIcon(QStringLiteral("no-such-icon")).isNull());
    QResource::unregisterResource(rcc);
}

void tst_ShellUtils::fileTypeIgnoresCase_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("category");
    QTest::addRow("writer") << "DOCX" << int(CategoryOvix);
    QTest::addRow("presentation") << "pptx" << int(CategoryPrezl);
    QTest::addRow("spreadsheet") << "Grix" << int(CategoryGrix);
    QTest::addRow("pdf") << "PDF" << int(CategoryPdf);
    QTest::addRow("other") << "txt" << int(CategoryOther);
}

void tst_ShellUtils::fileTypeIgnoresCase()
{
    QFETCH(QString, suffix);
    QFETCH(int, category);
    QCOMPARE(fileType(suffix), category);
}

void tst_ShellUtils::signedOutWithoutCloudService()
{
    orbalis::standin::setCloudService(orbalis::standin::coreApp(), nullptr);
    QVERIFY(!isLoggedIn());
    QCOMPARE(userTypeText(), QStringLiteral("NoLogin"));
    showLogin(); // nothing to call: must simply do nothing
    logout();
}

void tst_ShellUtils::randomNumberStaysInItsRange_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::addRow("from a base") << 10 << 5 << 10 << 14;
    QTest::addRow("a range of one") << 3 << 1 << 3 << 3;
    QTest::addRow("below zero") << -3 << 4 << -3 << 0;
    QTest::addRow("a negative range counts by its size") << 7 << -4 << 7 << 10;
    QTest::addRow("the widest range") << 0 << INT_MIN << 0 << INT_MAX;
    QTest::addRow("no range gives the base") << 5 << 0 << 5 << 5;
}

void tst_ShellUtils::randomNumberStaysInItsRange()
{
    QFETCH(int, base);
    QFETCH(int, range);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    const int drawn = randomNumber(base, range);
    QVERIFY2(drawn >= lowest && drawn <= highest, qPrintable(QString::number(drawn)));
}

void tst_ShellUtils::cloudClientInstalledOnlyAsAFile_data()
{
    QTest::addColumn<QString>("libpath"); // "FILE" and "FOLDER" stand for real ones
    QTest::addColumn<bool>("installed");
    QTest::addRow("an existing file") << "FILE" << true;
    QTest::addRow("a folder") << "FOLDER" << false;
    QTest::addRow("a missing file") << "FOLDER/gone.so" << false;
    QTest::addRow("not set") << QString() << false;
}

void tst_ShellUtils::cloudClientInstalledOnlyAsAFile()
{
    QFETCH(QString, libpath);
    QFETCH(bool, installed);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("libcloud.so"));
    QFile lib(file);
    QVERIFY(lib.open(QIODevice::WriteOnly));
    lib.close();
    libpath.replace(QStringLiteral("FILE"), file).replace(QStringLiteral("FOLDER"), dir.path());
    KOvixCloudSettings settings;
    if (libpath.isEmpty())
        settings.remove(QStringLiteral("libpath"));
    else
        settings.setValue(QStringLiteral("libpath"), libpath);
    QCOMPARE(isCloudClientInstalled(), installed);
}

void tst_ShellUtils::backupsOpenOneStartPerKind()
{
    BackupFixture fixture;
    const auto record = [](const QString& path, int type) {
        KBackupFileRecord r;
        r.filePath = path;
        r.fileType = type;
        return r;
    };
    QVERIFY(!openBackupFiles({}));
    QVERIFY(openBackupFiles({record("/b/one.ovix", CategoryOvix), record("/b/sheet.grix", CategoryGrix),
                             record("/b/two.ovix", CategoryOvix), record("/b/deck.pptx", CategoryPrezl),
                             record("/b/paper.pdf", CategoryPdf), record("/b/notes.txt", CategoryOther)}));
    // Each kind goes to its own editor, in the order given; a kind without one opens nothing.
    QTRY_COMPARE(fixture.launches().size(), 4);
    QTest::qWait(200); // nothing more comes
    QList<QStringList> starts = fixture.launches();
    std::sort(starts.begin(), starts.end());
    QCOMPARE(starts, (QList<QStringList>{{"/grix", "/b/sheet.grix"},
                                         {"/ovix", "/b/one.ovix", "/b/two.ovix"},
                                         {"/pdf", "/extcmd=OpenBackup", "/b/paper.pdf"},
                                         {"/prezl", "/b/deck.pptx"}}));
}

SAVRIX_TEST_MAIN(tst_ShellUtils)
#include "tst_shellutils.moc"
