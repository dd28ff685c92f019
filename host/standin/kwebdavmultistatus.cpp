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
    qint64 available = -1;
    bool collection = false;
    bool inPropstat = false;
    const auto number = [&reader] {
        bool ok = false;
        const qint64 value = reader.readElementText().trimmed().toLongLong(&ok);
        return ok && value >= 0 ? value : qint64(-1);
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.namespaceUri() == dav) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("response")) {
                current = WebDavEntry();
                inResponse = true;
                inPropstat = false;
            } else if (!inResponse) {
                continue;
            } else if (name == QLatin1String("href") && current.href.isEmpty()) {
                current.href = reader.readElementText().trimmed();
            } else if (name == QLatin1String("propstat")) {
                size = -1;
                available = -1;
                collection = false;
                inPropstat = true;
            } else if (name == QLatin1String("getcontentlength")) {
                size = number();
            } else if (name == QLatin1String("quota-available-bytes")) {
                available = number();
            } else if (name == QLatin1String("collection")) {
                collection = true;
            } else if (name == QLatin1String("status")) {
                const QString status = reader.readElementText().simplified();
                bool known = false;
                const int code = status.section(QLatin1Char(' '), 1, 1).toInt(&known);
                const bool good = known && code >= 200 && code < 300;
                if (!inPropstat) {
                    // The resource itself has this status; no code read counts as a failure.
                    current.status = known && code > 0 ? code : 500;
                } else if (!good) {
                    size = -1;
                    available = -1;
                    collection = false;
                }
            }
        } else if (reader.isEndElement() && reader.namespaceUri() == dav && inResponse) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("propstat")) {
                inPropstat = false;
                if (size >= 0)
                    current.size = size;
                if (available >= 0)
                    current.available = available;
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
