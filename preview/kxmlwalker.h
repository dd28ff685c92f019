#pragma once

#include <QByteArray>
#include <QStringRef>
#include <QXmlStreamReader>

// QXmlStreamReader over one member, held to what the readers accept of outside XML: no
// document type declaration (so no entity of any kind is declared or expanded, and none
// is fetched from outside), no undeclared entity, a bounded nesting depth.
class KXmlWalker
{
public:
    explicit KXmlWalker(const QByteArray& xml);

    // The next token; false at the end or on an error (then failed() tells which).
    bool next();
    bool failed() const { return bad || reader.hasError(); }
    // Reads to the end; true when the whole member is well-formed.
    bool checkToEnd();

    bool isStart() const { return reader.tokenType() == QXmlStreamReader::StartElement; }
    bool isEnd() const { return reader.tokenType() == QXmlStreamReader::EndElement; }
    bool isText() const { return reader.tokenType() == QXmlStreamReader::Characters; }
    // The element's name without its prefix: the formats fix their prefixes by convention
    // only, and namespace processing costs a third of the walk.
    QStringRef localName() const;
    QStringRef attribute(QLatin1String localName) const;

    QXmlStreamReader reader;

private:
    int depth = 0;
    bool bad = false;
};
