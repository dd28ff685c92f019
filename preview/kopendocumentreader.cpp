#include "preview/kopendocumentreader.h"

#include "preview/kbackuppreview.h"
#include "preview/kpreviewparts.h"
#include "preview/kxmlwalker.h"
#include "preview/kzipcontainer.h"

namespace {

// The members read, by name.
QString mimetypeName()
{
    return QStringLiteral("mimetype");
}

QString contentName()
{
    return QStringLiteral("content.xml");
}

QString metaName()
{
    return QStringLiteral("meta.xml");
}

KBackupPreview::Kind kindOfMimetype(const QByteArray& type)
{
    const QByteArray t = type.trimmed();
    if (t == "application/vnd.oasis.opendocument.text"
        || t == "application/vnd.oasis.opendocument.text-template")
        return KBackupPreview::OpenText;
    if (t == "application/vnd.oasis.opendocument.spreadsheet"
        || t == "application/vnd.oasis.opendocument.spreadsheet-template")
        return KBackupPreview::OpenSpreadsheet;
    if (t == "application/vnd.oasis.opendocument.presentation"
        || t == "application/vnd.oasis.opendocument.presentation-template")
        return KBackupPreview::OpenPresentation;
    return KBackupPreview::Unknown;
}

// Paragraphs and headings of text documents and slides; rows of tables, their cells'
// paragraphs joined by tabs. Repetition attributes are not expanded: a row "repeated"
// a million times is one row here.
bool readContent(const QByteArray& xml, KBackupPreview* preview, int* tables, int* pages)
{
    KXmlWalker walker(xml);
    QString paragraph;
    QStringList row;
    int paragraphDepth = 0;
    int rowDepth = 0;
    while (walker.next()) {
        if (walker.isStart()) {
            const QStringRef name = walker.localName();
            const QStringRef qualified = walker.reader.qualifiedName();
            if (name == QLatin1String("p") || name == QLatin1String("h")) {
                ++paragraphDepth;
            } else if (qualified == QLatin1String("table:table-row")) {
                ++rowDepth;
            } else if (qualified == QLatin1String("table:table")) {
                ++*tables;
            } else if (qualified == QLatin1String("draw:page")) {
                ++*pages;
            } else if (paragraphDepth > 0) {
                if (name == QLatin1String("s") || name == QLatin1String("tab")
                    || name == QLatin1String("line-break"))
                    paragraph.append(QLatin1Char(' '));
            }
        } else if (walker.isEnd()) {
            const QStringRef name = walker.localName();
            const QStringRef qualified = walker.reader.qualifiedName();
            if ((name == QLatin1String("p") || name == QLatin1String("h")) && paragraphDepth > 0) {
                if (--paragraphDepth == 0) {
                    if (rowDepth > 0) {
                        if (!paragraph.trimmed().isEmpty())
                            row.append(paragraph);
                    } else {
                        preview->addParagraph(paragraph);
                    }
                    paragraph.clear();
                }
            } else if (qualified == QLatin1String("table:table-row") && rowDepth > 0) {
                if (--rowDepth == 0) {
                    preview->addParagraph(row.join(QLatin1Char('\t')));
                    row.clear();
                }
            }
        } else if (paragraphDepth > 0 && walker.isText()) {
            paragraph.append(walker.reader.text());
        }
    }
    return !walker.failed();
}

int pageCount(const QByteArray& meta)
{
    KXmlWalker walker(meta);
    while (walker.next()) {
        if (walker.isStart() && walker.localName() == QLatin1String("document-statistic")) {
            bool ok = false;
            const int pages = walker.attribute(QLatin1String("page-count")).toInt(&ok);
            return ok && pages >= 0 ? pages : -1;
        }
    }
    return -1;
}

} // namespace

bool KOpenDocumentReader::recognise(const KZipContainer& zip)
{
    return zip.contains(mimetypeName()) && zip.contains(contentName());
}

void KOpenDocumentReader::read(KZipContainer& zip, KBackupPreview* preview, bool whole, bool text)
{
    // For the check alone, only what tells the kind.
    auto wanted = [text](const QString& name) {
        return name == mimetypeName() || (text && (name == contentName() || name == metaName()));
    };
    kpreviewparts::Parts parts;
    const bool read = kpreviewparts::collect(zip, whole, wanted, &parts, preview);
    preview->kind = kindOfMimetype(parts.value(mimetypeName()).left(100));
    if (preview->kind == KBackupPreview::Unknown)
        preview->kind = KBackupPreview::ZipArchive;
    if (!read || !text)
        return;
    if (!parts.contains(contentName())) {
        if (!zip.contains(contentName()))
            preview->fail(KBackupPreview::MissingPart, contentName());
        return;
    }
    int tables = 0;
    int pages = 0;
    if (!readContent(parts.value(contentName()), preview, &tables, &pages))
        preview->fail(KBackupPreview::BadXml, contentName());
    if (parts.contains(metaName()) && !KXmlWalker(parts.value(metaName())).checkToEnd())
        preview->fail(KBackupPreview::BadXml, metaName());
    switch (preview->kind) {
    case KBackupPreview::OpenText:
        if (parts.contains(metaName())) {
            preview->countKind = KBackupPreview::Pages;
            preview->count = pageCount(parts.value(metaName()));
        }
        break;
    case KBackupPreview::OpenSpreadsheet:
        preview->countKind = KBackupPreview::Sheets;
        preview->count = tables;
        break;
    case KBackupPreview::OpenPresentation:
        preview->countKind = KBackupPreview::Slides;
        preview->count = pages;
        break;
    default:
        break;
    }
}
