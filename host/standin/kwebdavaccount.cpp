#include "kwebdavaccount.h"

#include "ksettings.h"

#include <QDir>
#include <QFile>

#include <cctype>

namespace {
QUrl withTrailingSlash(QUrl url)
{
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    url.setQuery(QString());
    url.setFragment(QString());
    // A user or password written into the address would be sent and shown: never kept.
    url.setUserInfo(QString());
    return url;
}

// The first line of a password file, without its line end.
QString readPasswordFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the password file %1").arg(QDir::toNativeSeparators(path));
        return QString();
    }
    QByteArray line = file.readLine(64 * 1024);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// The words of a netrc file as curl reads them: split at blanks, a word opened by a double
// quote runs to the closing one on its line with \" \\ \n \r \t escapes, a line whose first word
// starts with "#" is a comment, and a macro runs to the next empty line. A quote left open
// makes the whole file unreadable (ok false), as it does for curl.
QList<QByteArray> netrcTokens(const QByteArray& text, bool* ok)
{
    QList<QByteArray> tokens;
    *ok = true;
    const QList<QByteArray> lines = text.split('\n');
    bool inMacro = false;
    for (const QByteArray& line : lines) {
        if (inMacro) {
            if (line.trimmed().isEmpty())
                inMacro = false;
            continue;
        }
        int i = 0;
        const int n = line.size();
        bool first = true;
        while (i < n) {
            while (i < n && std::isspace(static_cast<unsigned char>(line.at(i))))
                ++i;
            if (i >= n)
                break;
            if (first && line.at(i) == '#')
                break;
            first = false;
            QByteArray word;
            if (line.at(i) == '"') {
                bool closed = false;
                for (++i; i < n; ++i) {
                    char c = line.at(i);
                    if (c == '"') {
                        closed = true;
                        ++i;
                        break;
                    }
                    if (c == '\\' && i + 1 < n) {
                        c = line.at(++i);
                        c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                    }
                    word.append(c);
                }
                if (!closed) {
                    *ok = false;
                    return {};
                }
            } else {
                while (i < n && !std::isspace(static_cast<unsigned char>(line.at(i))))
                    word.append(line.at(i++));
            }
            tokens.append(word);
            if (word == "macdef") {
                inMacro = true;
                break;
            }
        }
    }
    return tokens;
}
}

namespace orbalis {
NetrcEntry netrcEntry(const QByteArray& netrc, const QString& host, const QString& login)
{
    bool readable = true;
    const QList<QByteArray> tokens = netrcTokens(netrc, &readable);
    if (!readable)
        return NetrcEntry();
    NetrcEntry machine;
    NetrcEntry fallback;
    NetrcEntry current;
    bool currentMatches = false;
    bool currentIsDefault = false;
    bool inEntry = false;
    const auto close = [&] {
        if (!inEntry)
            return;
        const bool loginFits = login.isEmpty() || current.login == login;
        if (loginFits && currentMatches && !machine.found)
            machine = current, machine.found = true;
        if (loginFits && currentIsDefault && !fallback.found)
            fallback = current, fallback.found = true;
        inEntry = false;
    };
    for (int i = 0; i < tokens.size(); ++i) {
        const QByteArray& token = tokens.at(i);
        const bool hasValue = i + 1 < tokens.size();
        if (token == "machine" && hasValue) {
            close();
            current = NetrcEntry();
            currentMatches = QString::fromUtf8(tokens.at(++i)).compare(host, Qt::CaseInsensitive) == 0;
            currentIsDefault = false;
            inEntry = true;
        } else if (token == "default") {
            close();
            current = NetrcEntry();
            currentMatches = false;
            currentIsDefault = true;
            inEntry = true;
        } else if (token == "login" && hasValue) {
            current.login = QString::fromUtf8(tokens.at(++i));
        } else if (token == "password" && hasValue) {
            current.password = QString::fromUtf8(tokens.at(++i));
        } else if (token == "account" && hasValue) {
            ++i;
        } else if (token == "macdef") {
            close();
        }
    }
    close();
    return machine.found ? machine : fallback;
}
}

KWebDavAccount::KWebDavAccount(const QUrl& url, const QString& user, const QString& passwordFile)
    : m_user(user.trimmed()), m_passwordFile(passwordFile.trimmed())
{
    setUrl(url);
}

void KWebDavAccount::setUrl(const QUrl& url)
{
    m_url = url.isEmpty() ? QUrl() : withTrailingSlash(url);
}

KWebDavAccount KWebDavAccount::fromSettings()
{
    KOvixCloudSettings settings;
    settings.beginGroup(QStringLiteral("webdav"));
    const QString address = settings.value(QStringLiteral("url")).toString().trimmed();
    KWebDavAccount account(address.isEmpty() ? QUrl() : QUrl(address, QUrl::StrictMode),
                           settings.value(QStringLiteral("user")).toString(),
                           settings.value(QStringLiteral("passwordfile")).toString());
    account.setCaFile(settings.value(QStringLiteral("cafile")).toString());
    return account;
}

bool KWebDavAccount::isDriveUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

KWebDavAccount::Credentials KWebDavAccount::credentials(const QString& fallbackUser) const
{
    Credentials result;
    if (!m_passwordFile.isEmpty()) {
        result.user = m_user.isEmpty() ? fallbackUser : m_user;
        result.password = readPasswordFile(m_passwordFile, &result.error);
        if (!result.error.isEmpty())
            result.password.clear();
        return result;
    }
    QFile netrc(QDir::homePath() + QStringLiteral("/.netrc"));
    if (netrc.open(QIODevice::ReadOnly)) {
        const orbalis::NetrcEntry entry = orbalis::netrcEntry(netrc.read(1024 * 1024), m_url.host(), m_user);
        if (entry.found && !entry.password.isEmpty()) {
            result.user = entry.login.isEmpty() ? (m_user.isEmpty() ? fallbackUser : m_user) : entry.login;
            result.password = entry.password;
            return result;
        }
    }
    return result;
}
