#include "kwebdavmultistatus.h"

#include <QXmlStreamReader>

namespace orbalis {
QList<WebDavEntry> parseMultistatus(const QByteArray& xml)
{
    static const QString dav = QStringLiteral("DAV:");
    QList<WebDavEntry> entries;
    QXmlStreamReader reader(xml);
    WebDavEntry current;
    bool inResponse = false;
    // A property counts only from a propstat whose status is 2xx (or has none).
    qint64 size = -1;
    bool collection = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.namespaceUri() == dav) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("response")) {
                current = WebDavEntry();
                inResponse = true;
            } else if (!inResponse) {
                continue;
            } else if (name == QLatin1String("href") && current.href.isEmpty()) {
                current.href = reader.readElementText().trimmed();
            } else if (name == QLatin1String("propstat")) {
                size = -1;
                collection = false;
            } else if (name == QLatin1String("getcontentlength")) {
                bool ok = false;
                const qint64 value = reader.readElementText().trimmed().toLongLong(&ok);
                size = ok && value >= 0 ? value : -1;
            } else if (name == QLatin1String("collection")) {
                collection = true;
            } else if (name == QLatin1String("status")) {
                const QString status = reader.readElementText().simplified();
                const bool good = status.section(QLatin1Char(' '), 1, 1).startsWith(QLatin1Char('2'));
                if (!good) {
                    size = -1;
                    collection = false;
                }
            }
        } else if (reader.isEndElement() && reader.namespaceUri() == dav && inResponse) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("propstat")) {
                if (size >= 0)
                    current.size = size;
                current.collection = current.collection || collection;
            } else if (name == QLatin1String("response")) {
                inResponse = false;
                if (!current.href.isEmpty())
                    entries.append(current);
            }
        }
    }
    return entries;
}
}
