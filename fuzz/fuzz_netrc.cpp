// Feeds arbitrary netrc files to the entry lookup: an entry asked for a login is of that
// login, and a file without "machine" or "default" has no entry.

#include "fuzzcheck.h"
#include "host/standin/kwebdavaccount.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray netrc(reinterpret_cast<const char*>(data), int(size));
    const QString shown = QString::fromLatin1(netrc.left(200).toHex());
    const orbalis::NetrcEntry any = orbalis::netrcEntry(netrc, QStringLiteral("dav.example"));
    const orbalis::NetrcEntry alice = orbalis::netrcEntry(netrc, QStringLiteral("dav.example"), QStringLiteral("alice"));
    fuzzcheck::check(!alice.found || alice.login == QLatin1String("alice"), "the asked login", shown);
    if (!netrc.contains("machine") && !netrc.contains("default"))
        fuzzcheck::check(!any.found && !alice.found, "no entry without one", shown);
    fuzzcheck::check(any.found || (any.login.isEmpty() && any.password.isEmpty()), "nothing when not found", shown);
    // A quote left open makes the whole file unreadable, as it does for curl (the empty
    // line ends a macro the input may leave open).
    const orbalis::NetrcEntry open = orbalis::netrcEntry(netrc + "\n\nmachine x password \"", QStringLiteral("dav.example"));
    fuzzcheck::check(!open.found, "an open quote reads nothing", shown);
    return 0;
}
