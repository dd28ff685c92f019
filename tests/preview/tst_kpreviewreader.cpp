#include "preview/kpreviewlimits.h"
#include "preview/kpreviewreader.h"

#include "previewfixtures.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace previewfixtures;
namespace dm = kdocumentmaker;

Q_DECLARE_METATYPE(KBackupPreview::Kind)
Q_DECLARE_METATYPE(KBackupPreview::Problem)

namespace {

// The columns every reader's table has.
void addColumns()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<KBackupPreview::Kind>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstLine"); // empty: no text expected
    QTest::addColumn<KBackupPreview::Problem>("problem");
}

KBackupPreview readBytes(const QByteArray& bytes, KPreviewReader::Depth depth = KPreviewReader::Whole)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return KPreviewReader::read(&buffer, depth);
}

void checkRow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(KBackupPreview::Kind, kind);
    QFETCH(int, count);
    QFETCH(QString, firstLine);
    QFETCH(KBackupPreview::Problem, problem);
    const KBackupPreview preview = readBytes(bytes);
    // As numbers, so that a failure prints them.
    QCOMPARE(int(preview.kind), int(kind));
    QCOMPARE(int(preview.problem), int(problem));
    QCOMPARE(preview.count, count);
    if (firstLine.isEmpty())
        QVERIFY2(preview.lines.isEmpty(), qPrintable(preview.lines.join(QLatin1Char('|'))));
    else
        QCOMPARE(preview.lines.value(0), firstLine);
    QVERIFY(preview.lines.size() <= KBackupPreview::kMaxLines);

    // The check alone finds the same, without the text.
    const KBackupPreview checked = readBytes(bytes, KPreviewReader::Check);
    QCOMPARE(int(checked.kind), int(kind));
    QCOMPARE(int(checked.problem), int(problem));
    QVERIFY(checked.lines.isEmpty());
    QVERIFY(checked.words.isEmpty());
}

// n elements nested in each other.
QByteArray nested(int n)
{
    return QByteArray("<a>").repeated(n) + QByteArray("</a>").repeated(n);
}

// Limits small enough that a few kilobytes exceed them; restored by the test's cleanup.
KPreviewLimits smallLimits()
{
    KPreviewLimits l;
    l.memberBytes = 4096;
    l.archiveBytes = 8000;
    return l;
}

} // namespace

class tst_KPreviewReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { KPreviewLimits::set(KPreviewLimits()); }
    void officeOpenXml_data();
    void officeOpenXml();
    void officeOpenXmlLimits_data();
    void officeOpenXmlLimits();
    void openDocument_data();
    void openDocument();
    void pdf_data();
    void pdf();
    void plainText_data();
    void plainText();
    void textDepthReadsOnlyTheText();
    void namesLeavingTheArchiveWriteNothing();
    void readingKeepsTheAccessTime();
};

void tst_KPreviewReader::officeOpenXml_data()
{
    addColumns();
    const QStringList report{"Quarterly report", "Revenue grew", "by twelve percent"};
    QTest::addRow("docx: paragraphs and pages")
        << dm::docx(report, 3) << KBackupPreview::WordDocument << 3 << "Quarterly report"
        << KBackupPreview::NoProblem;
    QTest::addRow("xlsx: shared strings and numbers, one line per row")
        << dm::xlsx({{{"Item", "Cost"}, {"Paper", "12.5"}}, {{"Other"}}}) << KBackupPreview::Workbook << 2
        << "Item Cost" << KBackupPreview::NoProblem;
    QTest::addRow("pptx: slides in their order")
        << dm::pptx({{"Launch plan"}, {"Dates"}, {"Budget"}}) << KBackupPreview::SlideShow << 3
        << "Launch plan" << KBackupPreview::NoProblem;
    QTest::addRow("inline break and tab join the words")
        << docxWith("word/document.xml", wordBody("<w:p><w:r><w:t>one</w:t><w:tab/><w:t>two</w:t></w:r></w:p>"))
        << KBackupPreview::WordDocument << 1 << "one two" << KBackupPreview::NoProblem;

    // Damage.
    const QByteArray whole = dm::docx(report);
    QTest::addRow("cut short: no directory") << whole.left(whole.size() * 2 / 3)
        << KBackupPreview::ZipArchive << -1 << QString() << KBackupPreview::BrokenDirectory;
    QTest::addRow("checksum of the body")
        << flipped(docxWith("word/document.xml", wordBody("<w:p><w:r><w:t>Quarterly report of the year</w:t></w:r></w:p>"), true),
                   "word/document.xml", 150)
        << KBackupPreview::WordDocument << -1 << QString() << KBackupPreview::BadChecksum;
    QTest::addRow("body unpacks to less than its directory says")
        << declaredLonger(dm::docx(report), "word/document.xml", 100) << KBackupPreview::WordDocument << -1
        << QString() << KBackupPreview::BrokenMember;
    QTest::addRow("body does not parse")
        << docxWith("word/document.xml", "<w:document><w:body><w:p>")
        << KBackupPreview::WordDocument << 1 << QString() << KBackupPreview::BadXml;
    QTest::addRow("another XML member does not parse")
        << docxWith("_rels/.rels", "<Relationships><Relationship") << KBackupPreview::WordDocument << -1
        << QString() << KBackupPreview::BadXml;
    QVector<dm::Member> noBody = dm::docxMembers(report);
    noBody.removeAt(2);
    QTest::addRow("main part missing") << dm::zip(noBody) << KBackupPreview::WordDocument << -1
                                       << QString() << KBackupPreview::MissingPart;

    // Hostile.
    QTest::addRow("entities declared in a DTD are refused")
        << docxWith("word/document.xml",
                    wordBody("<w:p><w:r><w:t>&b;</w:t></w:r></w:p>",
                             "<!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"))
        << KBackupPreview::WordDocument << 1 << QString() << KBackupPreview::BadXml;
    QTest::addRow("external entity is not fetched")
        << docxWith("word/document.xml",
                    wordBody("<w:p><w:r><w:t>&x;</w:t></w:r></w:p>",
                             "<!DOCTYPE w:document [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"))
        << KBackupPreview::WordDocument << 1 << QString() << KBackupPreview::BadXml;
    QTest::addRow("undeclared entity")
        << docxWith("word/document.xml", wordBody("<w:p><w:r><w:t>&x;</w:t></w:r></w:p>"))
        << KBackupPreview::WordDocument << 1 << QString() << KBackupPreview::BadXml;
    QTest::addRow("nesting without end")
        << docxWith("word/document.xml", wordBody(nested(100000))) << KBackupPreview::WordDocument
        << 1 << QString() << KBackupPreview::BadXml;
    QTest::addRow("zip bomb member is not inflated")
        << docxWith("word/media/zeros.bin", QByteArray(4 << 20, '\0')) << KBackupPreview::WordDocument
        << 1 << "Quarterly report" << KBackupPreview::Suspicious;
    QTest::addRow("shared string index out of range")
        << [] {
               QVector<dm::Member> m = dm::xlsxMembers({{{"x"}}});
               dm::replace(&m, "xl/worksheets/sheet1.xml",
                           "<worksheet><sheetData><row><c t=\"s\"><v>99999999</v></c><c t=\"s\"><v>-1</v></c>"
                           "<c><v>7</v></c></row></sheetData></worksheet>");
               return dm::zip(m);
           }()
        << KBackupPreview::Workbook << 1 << "7" << KBackupPreview::NoProblem;
}

void tst_KPreviewReader::officeOpenXml()
{
    checkRow();
}

void tst_KPreviewReader::officeOpenXmlLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<KBackupPreview::Problem>("problem");
    QTest::addColumn<QString>("detail");
    // Random bytes do not compress: the ratio stays low, the sizes decide.
    QByteArray noise(5000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + (i >> 3) * 104729) & 0xff);
    QTest::addRow("one member beyond the member limit")
        << docxWith("word/media/image.bin", noise) << KBackupPreview::TooLarge << "word/media/image.bin";
    QTest::addRow("members beyond the archive limit together")
        << [&] {
               QVector<dm::Member> m = dm::docxMembers({"a"});
               m.append({"word/media/one.bin", noise.left(3500)});
               m.append({"word/media/two.bin", noise.mid(1000, 3500)});
               return dm::zip(m);
           }()
        << KBackupPreview::TooLarge << "word/media/two.bin";
    QTest::addRow("huge XML part") << docxWith("word/document.xml", wordBody(QByteArray("<w:p/>").repeated(2000)))
                                   << KBackupPreview::TooLarge << "word/document.xml";
}

void tst_KPreviewReader::officeOpenXmlLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(KBackupPreview::Problem, problem);
    QFETCH(QString, detail);
    KPreviewLimits::set(smallLimits());
    for (const KPreviewReader::Depth depth : {KPreviewReader::Whole, KPreviewReader::Check}) {
        const KBackupPreview preview = readBytes(bytes, depth);
        QCOMPARE(int(preview.problem), int(problem));
        QCOMPARE(preview.detail, detail);
        QVERIFY(!preview.isDamaged());
    }
}

void tst_KPreviewReader::openDocument_data()
{
    addColumns();
    QTest::addRow("odt: paragraphs and pages")
        << dm::odt({"Minutes", "Present: all"}, 2) << KBackupPreview::OpenText << 2 << "Minutes"
        << KBackupPreview::NoProblem;
    QTest::addRow("ods: tables and rows")
        << dm::ods({{{"Name", "Total"}, {"Ada", "3"}}, {}, {}}) << KBackupPreview::OpenSpreadsheet << 3
        << "Name Total" << KBackupPreview::NoProblem;
    QTest::addRow("odp: pages") << dm::odp({{"Welcome"}, {"Agenda"}}) << KBackupPreview::OpenPresentation
                                << 2 << "Welcome" << KBackupPreview::NoProblem;
    QVector<dm::Member> spaced = dm::odtMembers({});
    dm::replace(&spaced, "content.xml",
                "<office:document-content><office:body><office:text><text:p>a<text:s/>b<text:tab/>c"
                "<text:span>d</text:span></text:p></office:text></office:body></office:document-content>");
    QTest::addRow("spaces, tabs and spans") << dm::zip(spaced) << KBackupPreview::OpenText << 1 << "a b cd"
                                            << KBackupPreview::NoProblem;
    QVector<dm::Member> broken = dm::odtMembers({"Minutes"});
    dm::replace(&broken, "content.xml", "<office:document-content><office:body>");
    QTest::addRow("content does not parse") << dm::zip(broken) << KBackupPreview::OpenText << 1 << QString()
                                            << KBackupPreview::BadXml;
    QVector<dm::Member> noContent = dm::odtMembers({"Minutes"});
    dm::replace(&noContent, "content.xml", QByteArray());
    QTest::addRow("content empty") << dm::zip(noContent) << KBackupPreview::OpenText << 1 << QString()
                                   << KBackupPreview::BadXml;
    QTest::addRow("checksum of the stored mimetype")
        << flipped(dm::odt({"Minutes"}), "mimetype", 5) << KBackupPreview::ZipArchive << -1 << QString()
        << KBackupPreview::BadChecksum;
    QTest::addRow("a repeated row is one row")
        << [] {
               QVector<dm::Member> m = dm::odsMembers({});
               dm::replace(&m, "content.xml",
                           "<office:document-content><office:body><office:spreadsheet><table:table>"
                           "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
                           "table:number-columns-repeated=\"16384\"><text:p>x</text:p></table:table-cell>"
                           "</table:table-row></table:table></office:spreadsheet></office:body>"
                           "</office:document-content>");
               return dm::zip(m);
           }()
        << KBackupPreview::OpenSpreadsheet << 1 << "x" << KBackupPreview::NoProblem;
}

void tst_KPreviewReader::openDocument()
{
    checkRow();
}

void tst_KPreviewReader::pdf_data()
{
    addColumns();
    const QByteArray twoPages = textPdf({{"Invoice 2041", "Total due"}, {"Terms"}});
    QTest::addRow("pages and text of the first") << twoPages << KBackupPreview::Pdf << 2 << "Invoice 2041"
                                                 << KBackupPreview::NoProblem;
    QTest::addRow("cut short") << twoPages.left(twoPages.size() * 3 / 4) << KBackupPreview::Pdf << -1
                               << QString() << KBackupPreview::CutShort;
    QByteArray noXref = twoPages;
    const int xref = noXref.lastIndexOf("\nxref");
    noXref.replace(xref + 1, 4, "junk");
    QTest::addRow("cross-reference table gone") << noXref << KBackupPreview::Pdf << 2 << "Invoice 2041"
                                                << KBackupPreview::NoCrossReference;
    QTest::addRow("nothing after its header") << QByteArray("%PDF-1.4\nnothing here\n%%EOF\n")
                                              << KBackupPreview::Pdf << -1 << QString()
                                              << KBackupPreview::NoCrossReference;
    QByteArray noObjects = pdfOf({"<< /Type /Catalog /Pages 2 0 R >>"});
    noObjects.replace("1 0 obj", "1 0 jbo");
    QTest::addRow("objects that do not parse") << noObjects << KBackupPreview::Pdf << -1 << QString()
                                               << KBackupPreview::NotReadable;
    QTest::addRow("page tree that holds itself")
        << pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 2 0 R] /Count 1000000 >>"})
        << KBackupPreview::Pdf << 0 << QString() << KBackupPreview::NoProblem;
}

void tst_KPreviewReader::pdf()
{
    // The page tree that holds itself: the read ends, with no page's text.
    checkRow();
}

void tst_KPreviewReader::plainText_data()
{
    addColumns();
    QTest::addColumn<QByteArray>("localeCodec");
    const QString chinese = QString::fromUtf8("会议纪要");
    // UTF-16 without the byte-order mark that the codecs would write.
    auto utf16 = [](const QString& s, bool bigEndian) {
        QByteArray bytes;
        for (const QChar c : s) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
            bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
        }
        return bytes;
    };
    QTest::addRow("UTF-8") << QByteArray("first line\nsecond\n") << KBackupPreview::PlainText << -1
                           << "first line" << KBackupPreview::NoProblem << QByteArray();
    QTest::addRow("csv keeps its commas")
        << QByteArray("name,total\nada,3\n") << KBackupPreview::PlainText << -1 << "name,total"
        << KBackupPreview::NoProblem << QByteArray();
    QTest::addRow("UTF-16 little-endian with BOM")
        << QByteArray("\xff\xfe", 2) + utf16(chinese + "\nb", false)
        << KBackupPreview::PlainText << -1 << chinese << KBackupPreview::NoProblem << QByteArray();
    QTest::addRow("UTF-16 big-endian with BOM, cut inside a character")
        << QByteArray("\xfe\xff", 2) + utf16(chinese, true) + QByteArray("\x4f")
        << KBackupPreview::PlainText << -1 << chinese << KBackupPreview::CutShort << QByteArray();
    QTest::addRow("locale encoding") << QTextCodec::codecForName("GBK")->fromUnicode(chinese)
                                     << KBackupPreview::PlainText << -1 << chinese
                                     << KBackupPreview::NoProblem << QByteArray("GBK");
    QTest::addRow("not UTF-8 in a UTF-8 locale") << QByteArray("\xc4\xe3\xba\xc3\xa3\xac\xca\xc0")
                                                 << KBackupPreview::Unknown << -1 << QString()
                                                 << KBackupPreview::NoProblem << QByteArray("UTF-8");
    QTest::addRow("binary with NUL bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                           << KBackupPreview::Unknown << -1 << QString()
                                           << KBackupPreview::NoProblem << QByteArray();
    QTest::addRow("UTF-8 byte-order mark before NUL bytes")
        << QByteArray("\xef\xbb\xbf" "abc\0\0def", 11) << KBackupPreview::Unknown << -1 << QString()
        << KBackupPreview::NoProblem << QByteArray();
    QTest::addRow("control characters") << QByteArray("\x01\x02\x03\x04 abc\x05\x06\x07\x08")
                                        << KBackupPreview::Unknown << -1 << QString()
                                        << KBackupPreview::NoProblem << QByteArray();
    QTest::addRow("empty file") << QByteArray() << KBackupPreview::Unknown << -1 << QString()
                                << KBackupPreview::NoProblem << QByteArray();
    QTest::addRow("zip of nothing known") << dm::zip({{"photo.jpg", "JFIF"}}) << KBackupPreview::Unknown
                                          << -1 << QString() << KBackupPreview::NoProblem << QByteArray();
}

void tst_KPreviewReader::plainText()
{
    QFETCH(QByteArray, localeCodec);
    QTextCodec* before = QTextCodec::codecForLocale();
    if (!localeCodec.isEmpty())
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(localeCodec));
    checkRow();
    QTextCodec::setCodecForLocale(before);
}

void tst_KPreviewReader::textDepthReadsOnlyTheText()
{
    // A damaged member that holds no text is found by the whole read only.
    const QByteArray bytes = docxWith("_rels/.rels", "<Relationships><Relationship");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const KBackupPreview text = KPreviewReader::read(&buffer, KPreviewReader::Text);
    QCOMPARE(text.problem, KBackupPreview::NoProblem);
    QCOMPARE(text.lines.value(0), QStringLiteral("Quarterly report"));
    QCOMPARE(readBytes(bytes).problem, KBackupPreview::BadXml);
}

void tst_KPreviewReader::namesLeavingTheArchiveWriteNothing()
{
    QTemporaryDir outer;
    QVERIFY(outer.isValid());
    QDir(outer.path()).mkpath(QStringLiteral("a/b"));
    const QString inner = outer.filePath(QStringLiteral("a/b"));
    QVector<dm::Member> members = dm::docxMembers({"Quarterly report"});
    members.append(dm::Member{"../../escaped.xml", "<x/>"});
    members.append(dm::Member{outer.filePath("absolute.xml"), "<x/>"});
    members.append(dm::Member{"word/../../../escaped2.xml", "<x/>"});
    const QString file = inner + QStringLiteral("/backup.ovix");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(dm::zip(members));
    out.close();

    const QString cwd = QDir::currentPath();
    QDir::setCurrent(inner);
    const KBackupPreview preview = KPreviewReader::read(file);
    QDir::setCurrent(cwd);
    QCOMPARE(preview.kind, KBackupPreview::WordDocument);
    QCOMPARE(preview.problem, KBackupPreview::NoProblem);
    QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a"});
    QCOMPARE(QDir(inner).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"backup.ovix"});
}

void tst_KPreviewReader::readingKeepsTheAccessTime()
{
#ifndef Q_OS_LINUX
    QSKIP("access times are checked on Linux");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two copies: one read plainly shows that this file system records reads at all.
    const QByteArray bytes = dm::docx({"Quarterly report"});
    const QStringList paths{dir.filePath("plain.ovix"), dir.filePath("preview.ovix")};
    for (const QString& path : paths) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // An access time before the modification: even "relatime" updates it on a read.
        const struct timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    auto accessTime = [](const QString& path) {
        struct stat st;
        ::stat(QFile::encodeName(path).constData(), &st);
        return qint64(st.st_atim.tv_sec);
    };
    QFile plain(paths.at(0));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    plain.readAll();
    plain.close();
    if (accessTime(paths.at(0)) == 1000000000)
        QSKIP("this file system does not record reads (mounted noatime)");
    if (::geteuid() != 0 && QFileInfo(paths.at(1)).ownerId() != ::geteuid())
        QSKIP("only the owner or root may keep the access time");

    const KBackupPreview preview = KPreviewReader::read(paths.at(1));
    QCOMPARE(preview.kind, KBackupPreview::WordDocument);
    QCOMPARE(accessTime(paths.at(1)), qint64(1000000000));
#endif
}

QTEST_GUILESS_MAIN(tst_KPreviewReader)
#include "tst_kpreviewreader.moc"
