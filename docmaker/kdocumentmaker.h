#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// Small real documents made from given text, for the demo's sample backups, the tests'
// fixtures and the benchmarks: Office Open XML and OpenDocument files (zips written by the
// zip library) and PDF (Qt's PDF writer; needs a QGuiApplication).
namespace kdocumentmaker {
struct Member
{
    QString name;
    QByteArray data;
    bool stored = false; // no compression (OpenDocument's "mimetype" must be stored)
};

using Rows = QVector<QStringList>; // a sheet: rows of cells

QByteArray zip(const QVector<Member>& members);
// The members of each kind, for tests that change one of them before zipping.
QVector<Member> docxMembers(const QStringList& paragraphs, int pages = 1);
QVector<Member> xlsxMembers(const QVector<Rows>& sheets);
QVector<Member> pptxMembers(const QVector<QStringList>& slides);
QVector<Member> odtMembers(const QStringList& paragraphs, int pages = 1);
QVector<Member> odsMembers(const QVector<Rows>& sheets);
QVector<Member> odpMembers(const QVector<QStringList>& slides);

inline QByteArray docx(const QStringList& paragraphs, int pages = 1) { return zip(docxMembers(paragraphs, pages)); }
inline QByteArray xlsx(const QVector<Rows>& sheets) { return zip(xlsxMembers(sheets)); }
inline QByteArray pptx(const QVector<QStringList>& slides) { return zip(pptxMembers(slides)); }
inline QByteArray odt(const QStringList& paragraphs, int pages = 1) { return zip(odtMembers(paragraphs, pages)); }
inline QByteArray ods(const QVector<Rows>& sheets) { return zip(odsMembers(sheets)); }
inline QByteArray odp(const QVector<QStringList>& slides) { return zip(odpMembers(slides)); }
// One page per list of lines.
QByteArray pdf(const QVector<QStringList>& pages);

// The member's data replaced (or added when it is missing).
void replace(QVector<Member>* members, const QString& name, const QByteArray& data);
}
