#include "docmaker/kdocumentmaker.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>

namespace {

QByteArray xmlText(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray xmlHead()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

QByteArray contentTypes(const QByteArray& overrides)
{
    return xmlHead()
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        + overrides + "</Types>";
}

QByteArray packageRels(const QByteArray& mainPart)
{
    return xmlHead()
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\""
        + mainPart
        + "\"/><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
          "</Relationships>";
}

QByteArray appProperties(const QByteArray& element, int count)
{
    return xmlHead()
        + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
          "<Application>Savrix sample maker</Application><"
        + element + ">" + QByteArray::number(count) + "</" + element + "></Properties>";
}

QByteArray drawingParagraphs(const QStringList& paragraphs)
{
    QByteArray body;
    for (const QString& p : paragraphs)
        body += "<a:p><a:r><a:t>" + xmlText(p) + "</a:t></a:r></a:p>";
    return body;
}

QByteArray odfNamespaces()
{
    return " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " office:version=\"1.2\"";
}

QVector<kdocumentmaker::Member> odfMembers(const QByteArray& mimetype, const QByteArray& body,
                                           const QByteArray& statistic)
{
    const QByteArray manifest = xmlHead()
        + "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
          "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\""
        + mimetype
        + "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
          "<manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>"
          "</manifest:manifest>";
    return {
        {QStringLiteral("mimetype"), mimetype, true},
        {QStringLiteral("content.xml"),
         xmlHead() + "<office:document-content" + odfNamespaces() + "><office:body>" + body
             + "</office:body></office:document-content>"},
        {QStringLiteral("meta.xml"),
         xmlHead() + "<office:document-meta" + odfNamespaces() + "><office:meta><meta:generator>Savrix sample maker</meta:generator>"
             + statistic + "</office:meta></office:document-meta>"},
        {QStringLiteral("META-INF/manifest.xml"), manifest},
    };
}

QByteArray odfRows(const kdocumentmaker::Rows& rows)
{
    QByteArray body;
    for (const QStringList& row : rows) {
        body += "<table:table-row>";
        for (const QString& cell : row)
            body += "<table:table-cell office:value-type=\"string\"><text:p>" + xmlText(cell)
                + "</text:p></table:table-cell>";
        body += "</table:table-row>";
    }
    return body;
}

} // namespace

QByteArray kdocumentmaker::zip(const QVector<Member>& members)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip archive(&buffer);
    if (!archive.open(QuaZip::mdCreate))
        return QByteArray();
    for (const Member& m : members) {
        QuaZipFile file(&archive);
        QuaZipNewInfo info(m.name);
        info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, m.stored ? 0 : Z_DEFLATED,
                       m.stored ? 0 : Z_DEFAULT_COMPRESSION))
            return QByteArray();
        file.write(m.data);
        file.close();
    }
    archive.close();
    return bytes;
}

void kdocumentmaker::replace(QVector<Member>* members, const QString& name, const QByteArray& data)
{
    for (Member& m : *members) {
        if (m.name == name) {
            m.data = data;
            return;
        }
    }
    members->append({name, data});
}

QVector<kdocumentmaker::Member> kdocumentmaker::docxMembers(const QStringList& paragraphs, int pages)
{
    QByteArray body;
    for (const QString& p : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + xmlText(p) + "</w:t></w:r></w:p>";
    return {
        {QStringLiteral("[Content_Types].xml"),
         contentTypes("<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>")},
        {QStringLiteral("_rels/.rels"), packageRels("word/document.xml")},
        {QStringLiteral("word/document.xml"),
         xmlHead() + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
             + body + "</w:body></w:document>"},
        {QStringLiteral("docProps/app.xml"), appProperties("Pages", pages)},
    };
}

QVector<kdocumentmaker::Member> kdocumentmaker::xlsxMembers(const QVector<Rows>& sheets)
{
    QStringList shared;
    QByteArray workbookSheets, workbookRels, overrides;
    QVector<Member> members;
    for (int s = 0; s < sheets.size(); ++s) {
        const QByteArray n = QByteArray::number(s + 1);
        workbookSheets += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        workbookRels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet"
            + n + ".xml\"/>";
        overrides += "<Override PartName=\"/xl/worksheets/sheet" + n
            + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        QByteArray rows;
        for (int r = 0; r < sheets.at(s).size(); ++r) {
            rows += "<row r=\"" + QByteArray::number(r + 1) + "\">";
            for (const QString& cell : sheets.at(s).at(r)) {
                bool number = false;
                cell.toDouble(&number);
                if (number) {
                    rows += "<c><v>" + xmlText(cell) + "</v></c>";
                } else {
                    int index = shared.indexOf(cell);
                    if (index < 0) {
                        index = shared.size();
                        shared.append(cell);
                    }
                    rows += "<c t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
                }
            }
            rows += "</row>";
        }
        members.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1),
                        xmlHead() + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                            + rows + "</sheetData></worksheet>"});
    }
    QByteArray strings;
    for (const QString& s : qAsConst(shared))
        strings += "<si><t>" + xmlText(s) + "</t></si>";
    const QByteArray stringsRel = "<Relationship Id=\"rIdS\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    members.prepend({QStringLiteral("xl/sharedStrings.xml"),
                     xmlHead() + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
                         + QByteArray::number(shared.size()) + "\">" + strings + "</sst>"});
    members.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"),
                     xmlHead() + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         + workbookRels + stringsRel + "</Relationships>"});
    members.prepend({QStringLiteral("xl/workbook.xml"),
                     xmlHead() + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                         + workbookSheets + "</sheets></workbook>"});
    members.prepend({QStringLiteral("docProps/app.xml"), appProperties("TotalTime", 0)});
    members.prepend({QStringLiteral("_rels/.rels"), packageRels("xl/workbook.xml")});
    members.prepend({QStringLiteral("[Content_Types].xml"),
                     contentTypes("<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                                  "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                                  + overrides)});
    return members;
}

QVector<kdocumentmaker::Member> kdocumentmaker::pptxMembers(const QVector<QStringList>& slides)
{
    QVector<Member> members;
    QByteArray overrides, list, rels;
    for (int s = 0; s < slides.size(); ++s) {
        const QByteArray n = QByteArray::number(s + 1);
        overrides += "<Override PartName=\"/ppt/slides/slide" + n
            + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
        list += "<p:sldId id=\"" + QByteArray::number(256 + s) + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" Target=\"slides/slide"
            + n + ".xml\"/>";
        members.append({QStringLiteral("ppt/slides/slide%1.xml").arg(s + 1),
                        xmlHead() + "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:sp><p:txBody>"
                            + drawingParagraphs(slides.at(s)) + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>"});
    }
    members.prepend({QStringLiteral("ppt/_rels/presentation.xml.rels"),
                     xmlHead() + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels
                         + "</Relationships>"});
    members.prepend({QStringLiteral("ppt/presentation.xml"),
                     xmlHead() + "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:sldIdLst>"
                         + list + "</p:sldIdLst></p:presentation>"});
    members.prepend({QStringLiteral("docProps/app.xml"), appProperties("Slides", slides.size())});
    members.prepend({QStringLiteral("_rels/.rels"), packageRels("ppt/presentation.xml")});
    members.prepend({QStringLiteral("[Content_Types].xml"),
                     contentTypes("<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
                                  + overrides)});
    return members;
}

QVector<kdocumentmaker::Member> kdocumentmaker::odtMembers(const QStringList& paragraphs, int pages)
{
    QByteArray body = "<office:text>";
    for (const QString& p : paragraphs)
        body += "<text:p>" + xmlText(p) + "</text:p>";
    body += "</office:text>";
    return odfMembers("application/vnd.oasis.opendocument.text", body,
                      "<meta:document-statistic meta:page-count=\"" + QByteArray::number(pages) + "\"/>");
}

QVector<kdocumentmaker::Member> kdocumentmaker::odsMembers(const QVector<Rows>& sheets)
{
    QByteArray body = "<office:spreadsheet>";
    for (int s = 0; s < sheets.size(); ++s)
        body += "<table:table table:name=\"Sheet" + QByteArray::number(s + 1) + "\">"
            + odfRows(sheets.at(s)) + "</table:table>";
    body += "</office:spreadsheet>";
    return odfMembers("application/vnd.oasis.opendocument.spreadsheet", body,
                      "<meta:document-statistic meta:table-count=\"" + QByteArray::number(sheets.size()) + "\"/>");
}

QVector<kdocumentmaker::Member> kdocumentmaker::odpMembers(const QVector<QStringList>& slides)
{
    QByteArray body = "<office:presentation>";
    for (int s = 0; s < slides.size(); ++s) {
        body += "<draw:page draw:name=\"page" + QByteArray::number(s + 1) + "\"><draw:frame><draw:text-box>";
        for (const QString& p : slides.at(s))
            body += "<text:p>" + xmlText(p) + "</text:p>";
        body += "</draw:text-box></draw:frame></draw:page>";
    }
    body += "</office:presentation>";
    return odfMembers("application/vnd.oasis.opendocument.presentation", body, QByteArray());
}

QByteArray kdocumentmaker::pdf(const QVector<QStringList>& pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Savrix sample maker"));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    const int lineHeight = QFontMetrics(font).lineSpacing();
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        int y = 60;
        for (const QString& line : pages.at(p)) {
            painter.drawText(60, y, line);
            y += lineHeight;
        }
    }
    painter.end();
    return bytes;
}
