#pragma once

#include "orbalis_global.h"
#include <QByteArray>
#include <QList>
#include <QString>

namespace orbalis {
// One resource of a WebDAV multi-status answer (PROPFIND).
struct WebDavEntry
{
    QString href;      // as the server wrote it, percent-encoded
    qint64 size = -1;  // getcontentlength, -1 when not reported
    bool collection = false;
    // The response's own status ("HTTP/1.1 404 Not Found" in place of properties), 0 when
    // it has none.
    int status = 0;
    qint64 available = -1; // quota-available-bytes, -1 when not reported
};
// The resources of a multi-status document in the order given; malformed input gives what
// was read before the fault.
ORBALIS_EXPORT QList<WebDavEntry> parseMultistatus(const QByteArray& xml);
}
