#pragma once

// Small documents for the reader tests, and the ways they are damaged or made hostile.

#include "docmaker/kdocumentmaker.h"

#include <QByteArray>
#include <QString>

namespace previewfixtures {

// The offset of a member's data in a zip written by the document maker (its local header
// comes first, so the first occurrence of the name is there).
inline int memberDataOffset(const QByteArray& zip, const QString& name)
{
    const QByteArray encoded = name.toUtf8();
    const int at = zip.indexOf(encoded);
    if (at < 30)
        return -1;
    const int header = at - 30;
    const int extra = quint8(zip.at(header + 28)) | (quint8(zip.at(header + 29)) << 8);
    return at + encoded.size() + extra;
}

// A byte of the member's data changed: the checksum no longer matches.
inline QByteArray flipped(QByteArray zip, const QString& name, int into = 40)
{
    const int at = memberDataOffset(zip, name);
    if (at >= 0)
        zip[at + into] = char(zip.at(at + into) ^ 0x20);
    return zip;
}

// The member's unpacked size made larger in its headers than its data unpacks to: its data
// ends early, and its checksum is never reached.
inline QByteArray declaredLonger(QByteArray zip, const QString& name, quint32 extra)
{
    auto number = [&zip](int at) {
        return quint32(quint8(zip.at(at))) | quint32(quint8(zip.at(at + 1))) << 8
            | quint32(quint8(zip.at(at + 2))) << 16 | quint32(quint8(zip.at(at + 3))) << 24;
    };
    auto setNumber = [&zip](int at, quint32 n) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((n >> (8 * i)) & 0xff);
    };
    const QByteArray encoded = name.toUtf8();
    const int local = zip.indexOf(encoded) - 30;
    const int central = zip.indexOf(encoded, local + 30 + encoded.size()) - 46;
    if (local < 0 || central < 0)
        return zip;
    const quint32 size = number(central + 24);
    setNumber(central + 24, size + extra);
    // A local header that tells the size (no data descriptor) must say the same.
    if (number(local + 22) == size)
        setNumber(local + 22, size + extra);
    return zip;
}

inline QByteArray docxWith(const QString& member, const QByteArray& data, bool stored = false)
{
    QVector<kdocumentmaker::Member> members =
        kdocumentmaker::docxMembers({QStringLiteral("Quarterly report"), QStringLiteral("Revenue grew")});
    kdocumentmaker::replace(&members, member, data);
    for (auto& m : members) {
        if (m.name == member)
            m.stored = stored;
    }
    return kdocumentmaker::zip(members);
}

inline QByteArray wordBody(const QByteArray& inner, const QByteArray& prolog = QByteArray())
{
    return "<?xml version=\"1.0\"?>" + prolog
        + "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        + inner + "</w:body></w:document>";
}

// A PDF of the given objects (numbered from 1), with a correct cross-reference table.
inline QByteArray pdfOf(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A PDF of pages of text lines in a standard font (no font file inside, no GUI needed).
inline QByteArray textPdf(const QList<QStringList>& pages)
{
    const int count = pages.size();
    QByteArray kids;
    for (int p = 0; p < count; ++p)
        kids += QByteArray::number(4 + 2 * p) + " 0 R ";
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>",
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (int p = 0; p < count; ++p) {
        QByteArray text = "BT /F1 12 Tf 72 720 Td 14 TL";
        for (const QString& line : pages.at(p))
            text += " (" + line.toLatin1() + ") Tj T*";
        text += " ET";
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       "/Contents " + QByteArray::number(5 + 2 * p) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream");
    }
    return pdfOf(objects);
}

}
