#include "preview/kxmlwalker.h"

#include "preview/kpreviewlimits.h"

KXmlWalker::KXmlWalker(const QByteArray& xml) : reader(xml)
{
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(0);
}

bool KXmlWalker::next()
{
    if (bad || reader.atEnd())
        return false;
    switch (reader.readNext()) {
    case QXmlStreamReader::Invalid:
        return false;
    case QXmlStreamReader::DTD:
    case QXmlStreamReader::EntityReference:
        bad = true;
        return false;
    case QXmlStreamReader::StartElement:
        if (++depth > KPreviewLimits::current().xmlDepth) {
            bad = true;
            return false;
        }
        break;
    case QXmlStreamReader::EndElement:
        --depth;
        break;
    default:
        break;
    }
    return true;
}

bool KXmlWalker::checkToEnd()
{
    while (next()) {
    }
    return !failed();
}

QStringRef KXmlWalker::localName() const
{
    const QStringRef name = reader.qualifiedName();
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

QStringRef KXmlWalker::attribute(QLatin1String wanted) const
{
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringRef name = a.qualifiedName();
        const int colon = name.indexOf(QLatin1Char(':'));
        if ((colon < 0 ? name : name.mid(colon + 1)) == wanted)
            return a.value();
    }
    return QStringRef();
}
