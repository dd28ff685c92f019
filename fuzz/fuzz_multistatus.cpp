// Feeds arbitrary answers of a WebDAV server to the multi-status reader: it never fails,
// and every resource it gives has an address, a size and a free space that are sizes or
// "not reported", and a status or none.

#include "fuzzcheck.h"
#include "host/standin/kwebdavmultistatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), int(size));
    const QList<orbalis::WebDavEntry> entries = orbalis::parseMultistatus(xml);
    const QString shown = QString::fromLatin1(xml.left(200).toHex());
    for (const orbalis::WebDavEntry& entry : entries) {
        fuzzcheck::check(!entry.href.isEmpty(), "an address for every resource", shown);
        fuzzcheck::check(entry.href == entry.href.trimmed(), "address without surrounding space", shown);
        fuzzcheck::check(entry.size >= -1, "size or not reported", shown);
        fuzzcheck::check(entry.available >= -1, "free space or not reported", shown);
        fuzzcheck::check(entry.status >= 0, "a status or none", shown);
    }
    return 0;
}
