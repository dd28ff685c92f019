#include "preview/kpdfreader.h"

#include "preview/kbackuppreview.h"
#include "preview/kpreviewlimits.h"

#include <poppler-qt5.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QRectF>
#include <QRegularExpression>

#include <cctype>
#include <memory>
#include <mutex>

namespace {

// The library reports what it finds through one process-wide function; each thread that
// reads a PDF collects its own reports.
thread_local QStringList* reportsOfThisThread = nullptr;

void collectReport(const QString& message, const QVariant&)
{
    if (reportsOfThisThread)
        reportsOfThisThread->append(message);
}

struct ReportScope
{
    explicit ReportScope(QStringList* reports)
    {
        static std::once_flag installed;
        std::call_once(installed, [] { Poppler::setDebugErrorFunction(collectReport, QVariant()); });
        reportsOfThisThread = reports;
    }
    ~ReportScope() { reportsOfThisThread = nullptr; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;
};

bool rebuiltCrossReference(const QStringList& reports)
{
    for (const QString& r : reports) {
        if (r.contains(QLatin1String("reconstruct"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The file's last kilobyte: a whole PDF ends there with its end-of-file marker (writers may
// add a little after it), after the offset of its cross-reference section.
QByteArray tailOf(QIODevice* device)
{
    const qint64 size = device->size();
    const qint64 tail = qMin<qint64>(size, 1024);
    if (!device->seek(size - tail))
        return QByteArray();
    const QByteArray end = device->read(tail);
    device->seek(0);
    return end;
}

// Whether "startxref" leads to a cross-reference table ("xref") or stream ("N G obj"). The
// library rebuilds a lost table by scanning the whole file, mostly without a word.
bool crossReferenceFound(QIODevice* device, const QByteArray& tail)
{
    const int at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    int i = at + 9;
    while (i < tail.size() && std::isspace(uchar(tail.at(i))))
        ++i;
    int end = i;
    while (end < tail.size() && end - i < 15 && std::isdigit(uchar(tail.at(end))))
        ++end;
    bool ok = false;
    const qint64 offset = tail.mid(i, end - i).toLongLong(&ok);
    if (!ok || offset <= 0 || offset >= device->size() || !device->seek(offset))
        return false;
    const QByteArray start = device->read(64).trimmed();
    device->seek(0);
    if (start.startsWith("xref"))
        return true;
    static const QRegularExpression object(QStringLiteral("^\\d+\\s+\\d+\\s+obj"));
    return object.match(QString::fromLatin1(start)).hasMatch();
}

} // namespace

bool KPdfReader::recognise(const char* head, int size)
{
    const QByteArray start = QByteArray::fromRawData(head, qMin(size, 1024));
    return start.contains("%PDF-");
}

void KPdfReader::read(QIODevice* device, KBackupPreview* preview)
{
    preview->kind = KBackupPreview::Pdf;
    if (device->size() > KPreviewLimits::current().pdfBytes) {
        preview->fail(KBackupPreview::TooLarge);
        return;
    }
    const QByteArray tail = tailOf(device);
    if (!tail.contains("%%EOF"))
        preview->fail(KBackupPreview::CutShort);
    else if (!crossReferenceFound(device, tail))
        preview->fail(KBackupPreview::NoCrossReference);

    QStringList reports;
    ReportScope scope(&reports);
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::load(device));
    if (!document) {
        preview->fail(KBackupPreview::NotReadable);
        return;
    }
    if (document->isLocked()) {
        preview->fail(KBackupPreview::Locked);
        return;
    }
    preview->countKind = KBackupPreview::Pages;
    preview->count = document->numPages();
    QElapsedTimer clock;
    clock.start();
    const int pages = qMin(preview->count, KPreviewLimits::current().pdfPages);
    for (int i = 0; i < pages && clock.elapsed() < KPreviewLimits::current().pdfMillis; ++i) {
        const std::unique_ptr<Poppler::Page> page(document->page(i));
        if (!page)
            continue;
        const QString text = page->text(QRectF());
        const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
        for (const QStringRef& line : lines)
            preview->addParagraph(line.toString());
    }
    if (rebuiltCrossReference(reports))
        preview->fail(KBackupPreview::NoCrossReference);
}
