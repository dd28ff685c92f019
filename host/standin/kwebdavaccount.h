#pragma once

#include "orbalis_global.h"
#include <QString>
#include <QUrl>

// Where the stand-in's WebDAV drive is and who signs in to it. Stored in the cloud settings
// (group "webdav": "url", "user", "passwordfile", and "cafile" for a server whose
// certificate the system does not vouch for); the password itself is never stored there
// nor taken from the command line: it is read, at each use, from the file "passwordfile"
// names, else from the netrc file (~/.netrc) entry of the drive's host.
class ORBALIS_EXPORT KWebDavAccount
{
public:
    KWebDavAccount() = default;
    explicit KWebDavAccount(const QUrl& url, const QString& user = QString(),
                            const QString& passwordFile = QString());

    static KWebDavAccount fromSettings();
    // An http or https address with a host: the only ones the drive can stand on.
    static bool isDriveUrl(const QUrl& url);

    // The drive's folder address, always ending in "/".
    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    QString user() const { return m_user; }
    QString passwordFile() const { return m_passwordFile; }
    // A PEM file of the authorities trusted for the drive; empty: the system's.
    QString caFile() const { return m_caFile; }
    void setCaFile(const QString& path) { m_caFile = path.trimmed(); }
    bool isValid() const { return isDriveUrl(m_url); }

    struct Credentials
    {
        QString user;
        QString password;
        // Why the password could not be read (a named file missing or unreadable); empty
        // when it was read or when none was asked for.
        QString error;
    };
    // Read anew on every call, so that a corrected file counts at the next upload. Without a
    // password anywhere both fields stay empty: the request goes without credentials.
    Credentials credentials(const QString& fallbackUser = QString()) const;

private:
    QUrl m_url;
    QString m_user;
    QString m_passwordFile;
    QString m_caFile;
};

namespace orbalis {
struct NetrcEntry
{
    bool found = false;
    QString login;
    QString password;
};
// The entry of a netrc text for host (a "machine" of that name, else "default"); when login
// is not empty, only an entry of that login counts.
ORBALIS_EXPORT NetrcEntry netrcEntry(const QByteArray& netrc, const QString& host,
                                     const QString& login = QString());
}
