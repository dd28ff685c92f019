#include "preview/kofficexmlreader.h"

#include "preview/kbackuppreview.h"
#include "preview/kpreviewparts.h"
#include "preview/kxmlcheck.h"
#include "preview/kxmlwalker.h"
#include "preview/kzipcontainer.h"

#include <QHash>
#include <QMap>
#include <QVector>

#include <cstring>

namespace {

QString contentTypesName()
{
    return QStringLiteral("[Content_Types].xml");
}

// The main part and the kind its content type names.
struct MainPart
{
    KBackupPreview::Kind kind = KBackupPreview::Unknown;
    QString name;
};

KBackupPreview::Kind kindOfContentType(const QByteArray& type)
{
    if (!type.endsWith(".main+xml"))
        return KBackupPreview::Unknown;
    if (type.contains("wordprocessingml") || type.contains("ms-word"))
        return KBackupPreview::WordDocument;
    if (type.contains("spreadsheetml") || type.contains("ms-excel"))
        return KBackupPreview::Workbook;
    if (type.contains("presentationml") || type.contains("ms-powerpoint"))
        return KBackupPreview::SlideShow;
    return KBackupPreview::Unknown;
}

// A name without its prefix, as KXmlWalker::localName.
const char* withoutPrefix(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// The first Override whose content type is a main part's.
void onContentType(void* context, const char* element, const char** attributes)
{
    auto* main = static_cast<MainPart*>(context);
    if (main->kind != KBackupPreview::Unknown || std::strcmp(withoutPrefix(element), "Override") != 0)
        return;
    const char* type = "";
    const char* part = "";
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        const char* name = withoutPrefix(attributes[i]);
        if (std::strcmp(name, "ContentType") == 0)
            type = attributes[i + 1];
        else if (std::strcmp(name, "PartName") == 0)
            part = attributes[i + 1];
    }
    const KBackupPreview::Kind kind = kindOfContentType(QByteArray::fromRawData(type, int(std::strlen(type))));
    if (kind == KBackupPreview::Unknown)
        return;
    main->kind = kind;
    main->name = QString::fromUtf8(part);
    if (main->name.startsWith(QLatin1Char('/')))
        main->name.remove(0, 1);
}

// false: the content types do not parse.
bool mainPartOf(const QByteArray& xml, MainPart* main)
{
    KXmlCheck check;
    check.setStartElement(&onContentType, main);
    return check.check(xml);
}

// Paragraphs of WordprocessingML and DrawingML alike: text runs "t", tabs, breaks.
bool readParagraphs(const QByteArray& xml, KBackupPreview* preview)
{
    KXmlWalker walker(xml);
    QString paragraph;
    bool inText = false;
    while (walker.next()) {
        if (walker.isStart()) {
            const QStringRef name = walker.localName();
            if (name == QLatin1String("t"))
                inText = true;
            else if (name == QLatin1String("tab") || name == QLatin1String("br"))
                paragraph.append(QLatin1Char(' '));
        } else if (walker.isEnd()) {
            const QStringRef name = walker.localName();
            if (name == QLatin1String("t")) {
                inText = false;
            } else if (name == QLatin1String("p")) {
                preview->addParagraph(paragraph);
                paragraph.clear();
            }
        } else if (inText && walker.isText()) {
            paragraph.append(walker.reader.text());
        }
    }
    preview->addParagraph(paragraph);
    return !walker.failed();
}

bool readSharedStrings(const QByteArray& xml, QStringList* strings)
{
    KXmlWalker walker(xml);
    QString item;
    bool inText = false;
    while (walker.next()) {
        if (walker.isStart()) {
            const QStringRef name = walker.localName();
            if (name == QLatin1String("t"))
                inText = true;
            else if (name == QLatin1String("si"))
                item.clear();
        } else if (walker.isEnd()) {
            const QStringRef name = walker.localName();
            if (name == QLatin1String("t"))
                inText = false;
            else if (name == QLatin1String("si") && strings->size() < KBackupPreview::kMaxWords)
                strings->append(item);
        } else if (inText && walker.isText()) {
            item.append(walker.reader.text());
        }
    }
    return !walker.failed();
}

// One line per row, its cells' texts joined by tabs.
bool readSheet(const QByteArray& xml, const QStringList& shared, KBackupPreview* preview)
{
    KXmlWalker walker(xml);
    QStringList row;
    QString cell;
    QString type;
    bool inValue = false;
    while (walker.next()) {
        if (walker.isStart()) {
            const QStringRef name = walker.localName();
            if (name == QLatin1String("c")) {
                type = walker.attribute(QLatin1String("t")).toString();
                cell.clear();
            } else if (name == QLatin1String("v") || name == QLatin1String("t")) {
                inValue = true;
            }
        } else if (walker.isEnd()) {
            const QStringRef name = walker.localName();
            if (name == QLatin1String("v") || name == QLatin1String("t")) {
                inValue = false;
            } else if (name == QLatin1String("c")) {
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = cell.toInt(&ok);
                    cell = ok && index >= 0 && index < shared.size() ? shared.at(index) : QString();
                }
                if (!cell.isEmpty())
                    row.append(cell);
            } else if (name == QLatin1String("row")) {
                preview->addParagraph(row.join(QLatin1Char('\t')));
                row.clear();
            }
        } else if (inValue && walker.isText()) {
            cell.append(walker.reader.text());
        }
        if (preview->wordsFull() && preview->lines.size() >= KBackupPreview::kMaxLines)
            return true;
    }
    return !walker.failed();
}

int sheetCount(const QByteArray& workbook)
{
    KXmlWalker walker(workbook);
    int sheets = 0;
    while (walker.next()) {
        if (walker.isStart() && walker.localName() == QLatin1String("sheet"))
            ++sheets;
    }
    return walker.failed() ? -1 : sheets;
}

// The number an element of docProps/app.xml gives ("Pages"), or -1.
int appCount(const QByteArray& app, QLatin1String element)
{
    KXmlWalker walker(app);
    bool inside = false;
    while (walker.next()) {
        if (walker.isStart())
            inside = walker.localName() == element;
        else if (walker.isEnd())
            inside = false;
        else if (inside && walker.isText()) {
            bool ok = false;
            const int n = walker.reader.text().toInt(&ok);
            return ok && n >= 0 ? n : -1;
        }
    }
    return -1;
}

// The main part as the content types name it (types: their bytes, null when the archive has
// none or they could not be unpacked), else by the usual names.
MainPart mainPart(const QByteArray* types, const KZipContainer& zip, KBackupPreview* preview)
{
    MainPart main;
    if (types && !mainPartOf(*types, &main))
        preview->fail(KBackupPreview::BadXml, contentTypesName());
    if (main.kind != KBackupPreview::Unknown)
        return main;
    // Content types that name no main part: the usual names.
    if (zip.contains(QStringLiteral("word/document.xml")))
        return {KBackupPreview::WordDocument, QStringLiteral("word/document.xml")};
    if (zip.contains(QStringLiteral("xl/workbook.xml")))
        return {KBackupPreview::Workbook, QStringLiteral("xl/workbook.xml")};
    if (zip.contains(QStringLiteral("ppt/presentation.xml")))
        return {KBackupPreview::SlideShow, QStringLiteral("ppt/presentation.xml")};
    return main;
}

} // namespace

bool KOfficeXmlReader::recognise(const KZipContainer& zip)
{
    return zip.contains(contentTypesName());
}

void KOfficeXmlReader::read(KZipContainer& zip, KBackupPreview* preview, bool whole, bool text)
{
    MainPart main;
    if (text) {
        QByteArray types;
        const bool read = zip.read(contentTypesName(), &types) == KZipContainer::Ok;
        main = mainPart(read ? &types : nullptr, zip, preview);
    }
    const QString folder = main.name.left(main.name.lastIndexOf(QLatin1Char('/')) + 1);

    // The members that hold the text, by kind; for the check alone, the content types.
    auto wanted = [&](const QString& name) {
        if (!text)
            return name == contentTypesName();
        switch (main.kind) {
        case KBackupPreview::WordDocument:
            return name == main.name || name == QLatin1String("docProps/app.xml");
        case KBackupPreview::Workbook:
            return name == main.name || name == folder + QLatin1String("sharedStrings.xml")
                || kpreviewparts::numberedPart(name, folder + QLatin1String("worksheets/sheet")) >= 0;
        case KBackupPreview::SlideShow:
            return kpreviewparts::numberedPart(name, QStringLiteral("ppt/slides/slide")) >= 0;
        default:
            return false;
        }
    };

    kpreviewparts::Parts parts;
    const bool collected = kpreviewparts::collect(zip, whole, wanted, &parts, preview);
    if (!text) {
        const auto types = parts.constFind(contentTypesName());
        main = mainPart(types == parts.constEnd() ? nullptr : &types.value(), zip, preview);
    }
    preview->kind = main.kind == KBackupPreview::Unknown ? KBackupPreview::ZipArchive : main.kind;
    if (!collected)
        return;
    if (main.kind == KBackupPreview::Unknown) {
        preview->fail(KBackupPreview::MissingPart, contentTypesName());
        return;
    }
    if (!text) {
        if (main.kind != KBackupPreview::SlideShow && !zip.contains(main.name))
            preview->fail(KBackupPreview::MissingPart, main.name);
        return;
    }
    if (main.kind != KBackupPreview::SlideShow && !parts.contains(main.name)) {
        // A main part left out for its size is there, only not read.
        if (!zip.contains(main.name))
            preview->fail(KBackupPreview::MissingPart, main.name);
        return;
    }

    switch (main.kind) {
    case KBackupPreview::WordDocument:
        if (!readParagraphs(parts.value(main.name), preview))
            preview->fail(KBackupPreview::BadXml, main.name);
        if (parts.contains(QStringLiteral("docProps/app.xml"))) {
            preview->countKind = KBackupPreview::Pages;
            preview->count = appCount(parts.value(QStringLiteral("docProps/app.xml")),
                                      QLatin1String("Pages"));
        }
        break;
    case KBackupPreview::Workbook: {
        preview->countKind = KBackupPreview::Sheets;
        preview->count = sheetCount(parts.value(main.name));
        if (preview->count < 0)
            preview->fail(KBackupPreview::BadXml, main.name);
        QStringList shared;
        const QString sharedName = folder + QLatin1String("sharedStrings.xml");
        if (parts.contains(sharedName) && !readSharedStrings(parts.value(sharedName), &shared))
            preview->fail(KBackupPreview::BadXml, sharedName);
        const QStringList sheets =
            kpreviewparts::numbered(parts.keys(), folder + QLatin1String("worksheets/sheet"));
        for (const QString& sheet : sheets) {
            if (!readSheet(parts.value(sheet), shared, preview))
                preview->fail(KBackupPreview::BadXml, sheet);
        }
        break;
    }
    case KBackupPreview::SlideShow: {
        const QStringList slides = kpreviewparts::numbered(
            parts.keys(), QStringLiteral("ppt/slides/slide"));
        preview->countKind = KBackupPreview::Slides;
        preview->count = slides.size();
        for (const QString& slide : slides) {
            if (!readParagraphs(parts.value(slide), preview))
                preview->fail(KBackupPreview::BadXml, slide);
        }
        break;
    }
    default:
        break;
    }
}
