#pragma once

// A real WebDAV server for tests (rclone serving a temporary folder on a free loopback port)
// and a small proxy of the test's own that can stand between the service and the server:
// it slows the upload down, or answers, drops or holds chosen requests instead of the server.

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace webdavtest {

inline QString writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// What a file holds, or a text no test writes when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The percentage of an "uploading/<n>" state, -1 for any other state.
inline int uploadPercent(const QString& status)
{
    return status.startsWith(QLatin1String("uploading/")) ? status.midRef(10).toInt() : -1;
}

inline QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(QRandomGenerator::global()->bounded(256));
    return data;
}

// A port nobody listens on just now (another test may still take it: start() retries).
inline quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

inline bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Stores a file on a server the way another WebDAV client would, while the test waits.
inline int putDirectly(quint16 port, const QByteArray& encodedPath, const QByteArray& content,
                       const QString& user, const QString& password)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write("PUT " + encodedPath + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                 + "\r\nAuthorization: Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64()
                 + "\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n"
                 + content);
    QByteArray answer;
    while (!answer.contains("\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer.split(' ').value(1).toInt();
}

// The server dies with the test process, however the test ends.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    }
};

class RcloneServer
{
public:
    RcloneServer(const QString& user = QStringLiteral("tester"),
                 const QString& password = QStringLiteral("s3cret pass"))
        : m_user(user), m_password(password)
    {
    }
    ~RcloneServer() { kill(); }
    RcloneServer(const RcloneServer&) = delete;
    RcloneServer& operator=(const RcloneServer&) = delete;

    // Serves over TLS with this certificate from the next start on.
    void setTls(const QString& certificate, const QString& key)
    {
        m_tls = QStringList{QStringLiteral("--cert"), certificate, QStringLiteral("--key"), key};
    }

    // Serves root() on a free port, or again on the port of the last start.
    bool start()
    {
        for (int tries = 0; tries < 5; ++tries) {
            const quint16 port = m_port ? m_port : freePort();
            m_process.reset(new ChildProcess);
            m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_process->setStandardOutputFile(QProcess::nullDevice());
            m_process->start(QStringLiteral("rclone"),
                             QStringList{QStringLiteral("serve"), QStringLiteral("webdav"), m_root.path(),
                                         QStringLiteral("--addr"), QStringLiteral("127.0.0.1:%1").arg(port),
                                         QStringLiteral("--user"), m_user, QStringLiteral("--pass"), m_password,
                                         QStringLiteral("--config"), QStringLiteral("/dev/null"),
                                         QStringLiteral("--log-level"), QStringLiteral("ERROR")}
                                 + m_tls);
            if (!m_process->waitForStarted(5000))
                return false;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10000 && m_process->state() == QProcess::Running) {
                if (accepts(port)) {
                    m_port = port;
                    return true;
                }
                QThread::msleep(50);
            }
            kill(); // the port was taken meanwhile: another one
        }
        return false;
    }

    void kill()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }

    quint16 port() const { return m_port; }
    QUrl url() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(m_tls.isEmpty() ? "http" : "https").arg(m_port));
    }
    QString root() const { return m_root.path(); }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

private:
    QTemporaryDir m_root;
    QString m_user;
    QString m_password;
    QStringList m_tls;
    std::unique_ptr<ChildProcess> m_process;
    quint16 m_port = 0;
};

// A WebDAV server that users run, from Debian's packages, serving a folder of the test on a
// free loopback port with Basic authentication, writable or read-only; its configuration
// lives in the test's temporary folder. As root the servers that drop privileges run as
// www-data, which then owns the served folder.
class DebianServer
{
    static bool runningAsRoot()
    {
#ifdef Q_OS_LINUX
        return ::geteuid() == 0;
#else
        return false;
#endif
    }
    static bool giveToWorker(const QString& path)
    {
#ifdef Q_OS_LINUX
        const passwd* worker = ::getpwnam("www-data");
        return worker && ::chown(QFile::encodeName(path).constData(), worker->pw_uid, worker->pw_gid) == 0;
#else
        Q_UNUSED(path)
        return false;
#endif
    }

public:
    enum Kind { Apache, Nginx, Lighttpd, Php };

    explicit DebianServer(Kind kind, bool readOnly = false, const QString& user = QStringLiteral("tester"),
                          const QString& password = QStringLiteral("s3cret pass"))
        : m_kind(kind), m_readOnly(readOnly), m_user(user), m_password(password)
    {
    }
    ~DebianServer() { kill(); }
    DebianServer(const DebianServer&) = delete;
    DebianServer& operator=(const DebianServer&) = delete;

    static QString name(Kind kind)
    {
        switch (kind) {
        case Apache: return QStringLiteral("Apache 2.4 mod_dav_fs");
        case Nginx: return QStringLiteral("nginx dav and dav-ext");
        case Lighttpd: return QStringLiteral("lighttpd mod_webdav");
        case Php: return QStringLiteral("PHP WebDAV library under php -S");
        }
        return QString();
    }
    // What is missing to run it (the Debian package), empty when it can run.
    static QString missing(Kind kind)
    {
        switch (kind) {
        case Apache:
            return QFileInfo::exists(QStringLiteral("/usr/sbin/apache2"))
                    && QFileInfo::exists(QStringLiteral("/usr/lib/apache2/modules/mod_dav_fs.so"))
                ? QString() : QStringLiteral("apache2");
        case Nginx:
            if (!QFileInfo::exists(QStringLiteral("/usr/sbin/nginx")))
                return QStringLiteral("nginx-light");
            return QFileInfo::exists(QStringLiteral("/usr/lib/nginx/modules/ngx_http_dav_ext_module.so"))
                ? QString() : QStringLiteral("libnginx-mod-http-dav-ext");
        case Lighttpd:
            if (!QFileInfo::exists(QStringLiteral("/usr/sbin/lighttpd")))
                return QStringLiteral("lighttpd");
            return QFileInfo::exists(QStringLiteral("/usr/lib/lighttpd/mod_webdav.so"))
                ? QString() : QStringLiteral("lighttpd-mod-webdav");
        case Php:
            if (QStandardPaths::findExecutable(QStringLiteral("php")).isEmpty())
                return QStringLiteral("php-cli");
            return QFileInfo::exists(QStringLiteral("/usr/share/php/Sabre/autoload.php"))
                ? QString() : QStringLiteral("php-sabre-dav");
        }
        return QStringLiteral("?");
    }

    bool start()
    {
        if (!m_dir.isValid() || !missing(m_kind).isEmpty())
            return false;
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
        for (const char* sub : {"share", "lock", "tmp"})
            QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
        const bool root = runningAsRoot();
        if (root && m_kind != Php) {
            for (const char* sub : {"share", "lock", "tmp"}) {
                if (!giveToWorker(m_dir.filePath(QString::fromLatin1(sub))))
                    return false;
            }
        }
        for (int tries = 0; tries < 5; ++tries) {
            m_port = freePort();
            QString program;
            QStringList arguments;
            if (!configure(root, &program, &arguments))
                return false;
            m_process.reset(new ChildProcess);
            m_process->setProcessChannelMode(QProcess::MergedChannels);
            m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("output.log")));
            m_process->setWorkingDirectory(m_dir.path());
            m_process->start(program, arguments);
            if (!m_process->waitForStarted(5000))
                return false;
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 10000 && m_process->state() == QProcess::Running) {
                if (accepts(m_port))
                    return true;
                QThread::msleep(50);
            }
            kill();
        }
        return false;
    }

    void kill()
    {
        if (!m_process)
            return;
        // Its workers go with it: apache and nginx stop them on SIGTERM.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process.reset();
    }

    // What the server wrote about itself (for a failing test's message).
    QByteArray log() const
    {
        return readFile(m_dir.filePath(QStringLiteral("output.log"))) + readFile(m_dir.filePath(QStringLiteral("error.log")))
            + readFile(m_dir.filePath(QStringLiteral("tmp/error.log")));
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }
    quint16 port() const { return m_port; }
    QString root() const { return m_dir.filePath(QStringLiteral("share")); }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

private:
    bool configure(bool root, QString* program, QStringList* arguments)
    {
        const QString dir = m_dir.path();
        const QString share = this->root();
        const QByteArray port = QByteArray::number(m_port);
        const QByteArray sha = "{SHA}" + QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Sha1).toBase64();
        QByteArray config;
        switch (m_kind) {
        case Apache: {
            writeFile(dir + QStringLiteral("/htpasswd"), m_user.toUtf8() + ':' + sha + '\n');
            const QByteArray modules = "/usr/lib/apache2/modules/";
            for (const char* module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user",
                                       "auth_basic", "dav", "dav_fs"})
                config += "LoadModule " + QByteArray(module) + "_module " + modules + "mod_" + module + ".so\n";
            config += "ServerRoot \"" + dir.toUtf8() + "\"\nServerName 127.0.0.1\nListen 127.0.0.1:" + port
                + "\nPidFile \"" + dir.toUtf8() + "/apache.pid\"\nErrorLog \"" + dir.toUtf8()
                + "/error.log\"\nLogLevel warn\nDAVLockDB \"" + dir.toUtf8() + "/lock/DAVLock\"\n"
                + (root ? "User www-data\nGroup www-data\n" : "") + "DocumentRoot \"" + share.toUtf8()
                + "\"\n<Directory \"" + share.toUtf8()
                + "\">\n  Dav On\n  AuthType Basic\n  AuthName dav\n  AuthUserFile \"" + dir.toUtf8()
                + "/htpasswd\"\n"
                + (m_readOnly ? "  <Limit GET HEAD OPTIONS PROPFIND>\n    Require valid-user\n  </Limit>\n"
                                "  <LimitExcept GET HEAD OPTIONS PROPFIND>\n    Require all denied\n  </LimitExcept>\n"
                              : "  Require valid-user\n")
                + "</Directory>\n";
            writeFile(dir + QStringLiteral("/apache.conf"), config);
            *program = QStringLiteral("/usr/sbin/apache2");
            *arguments = QStringList{QStringLiteral("-f"), dir + QStringLiteral("/apache.conf"),
                                     QStringLiteral("-DFOREGROUND")};
            return true;
        }
        case Nginx: {
            writeFile(dir + QStringLiteral("/htpasswd"), m_user.toUtf8() + ':' + sha + '\n');
            const QByteArray tmp = dir.toUtf8() + "/tmp";
            config = "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\ndaemon off;\n"
                + QByteArray(root ? "user www-data www-data;\n" : "") + "pid " + dir.toUtf8()
                + "/nginx.pid;\nerror_log " + dir.toUtf8()
                + "/error.log warn;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
                  "  client_body_temp_path " + tmp + "/body;\n  proxy_temp_path " + tmp + "/proxy;\n"
                  "  fastcgi_temp_path " + tmp + "/fastcgi;\n  uwsgi_temp_path " + tmp + "/uwsgi;\n"
                  "  scgi_temp_path " + tmp + "/scgi;\n  server {\n    listen 127.0.0.1:" + port
                + ";\n    root " + share.toUtf8()
                + ";\n    client_max_body_size 0;\n    location / {\n      auth_basic dav;\n"
                  "      auth_basic_user_file " + dir.toUtf8() + "/htpasswd;\n"
                  "      dav_methods PUT DELETE MKCOL COPY MOVE;\n      dav_ext_methods PROPFIND OPTIONS;\n"
                  "      create_full_put_path on;\n      dav_access user:rw group:rw all:r;\n"
                + (m_readOnly ? "      limit_except GET PROPFIND OPTIONS { deny all; }\n" : "")
                + "    }\n  }\n}\n";
            writeFile(dir + QStringLiteral("/nginx.conf"), config);
            *program = QStringLiteral("/usr/sbin/nginx");
            *arguments = QStringList{QStringLiteral("-e"), dir + QStringLiteral("/error.log"), QStringLiteral("-p"), dir,
                                     QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf")};
            return true;
        }
        case Lighttpd: {
            writeFile(dir + QStringLiteral("/users"), m_user.toUtf8() + ':' + m_password.toUtf8() + '\n');
            config = "server.document-root = \"" + share.toUtf8() + "\"\nserver.bind = \"127.0.0.1\"\nserver.port = "
                + port + "\nserver.errorlog = \"" + dir.toUtf8() + "/tmp/error.log\"\nserver.upload-dirs = ( \""
                + dir.toUtf8() + "/tmp\" )\n" + (root ? "server.username = \"www-data\"\nserver.groupname = \"www-data\"\n" : "")
                + "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_webdav\" )\n"
                  "auth.backend = \"plain\"\nauth.backend.plain.userfile = \"" + dir.toUtf8() + "/users\"\n"
                  "auth.require = ( \"\" => ( \"method\" => \"basic\", \"realm\" => \"dav\", \"require\" => \"valid-user\" ) )\n"
                  "webdav.activate = \"enable\"\nwebdav.is-readonly = \""
                + (m_readOnly ? "enable" : "disable") + "\"\n";
            writeFile(dir + QStringLiteral("/lighttpd.conf"), config);
            *program = QStringLiteral("/usr/sbin/lighttpd");
            *arguments = QStringList{QStringLiteral("-D"), QStringLiteral("-f"), dir + QStringLiteral("/lighttpd.conf")};
            return true;
        }
        case Php: {
            config = "<?php\nrequire_once 'Sabre/autoload.php';\n"
                     "class TestUsers extends Sabre\\DAV\\Auth\\Backend\\AbstractBasic {\n"
                     "  protected function validateUserPass($u, $p) {\n"
                     "    return $u === base64_decode('" + m_user.toUtf8().toBase64() + "') && $p === base64_decode('"
                + m_password.toUtf8().toBase64() + "');\n  }\n}\n"
                  "$server = new Sabre\\DAV\\Server(new Sabre\\DAV\\FS\\Directory('" + share.toUtf8() + "'));\n"
                  "$server->setBaseUri('/');\n"
                  "$server->addPlugin(new Sabre\\DAV\\Locks\\Plugin(new Sabre\\DAV\\Locks\\Backend\\File('"
                + dir.toUtf8() + "/lock/locks')));\n"
                  "$server->addPlugin(new Sabre\\DAV\\Auth\\Plugin(new TestUsers(), 'dav'));\n"
                + (m_readOnly ? "$server->subscribeEvent('beforeMethod', function($method, $uri) {\n"
                                "  if (!in_array($method, array('GET', 'HEAD', 'OPTIONS', 'PROPFIND')))\n"
                                "    throw new Sabre\\DAV\\Exception\\Forbidden('read-only');\n"
                                "  return true;\n}, 200);\n"
                              : "")
                + "$server->exec();\n";
            writeFile(dir + QStringLiteral("/server.php"), config);
            *program = QStandardPaths::findExecutable(QStringLiteral("php"));
            *arguments = QStringList{QStringLiteral("-d"), QStringLiteral("display_errors=stderr"), QStringLiteral("-d"),
                                     QStringLiteral("error_reporting=E_ALL & ~E_DEPRECATED"), QStringLiteral("-S"),
                                     QStringLiteral("127.0.0.1:%1").arg(m_port), dir + QStringLiteral("/server.php")};
            return true;
        }
        }
        return false;
    }

    QTemporaryDir m_dir;
    Kind m_kind;
    bool m_readOnly;
    QString m_user;
    QString m_password;
    std::unique_ptr<ChildProcess> m_process;
    quint16 m_port = 0;
};

// What the proxy does with a request whose method (and, when set, a header line) matches:
// answers it itself, drops the connection, holds it unanswered, passes on only the first
// half of its body (the server answers for what it got), or keeps it whole until the client
// has gone and only then passes it on (a request that lands after its cancel).
struct ProxyRule
{
    enum Action { Answer, Drop, Hold, Truncate, Late, Pass };
    QByteArray method;
    QByteArray headerLine; // e.g. "Depth: 0"; empty: any
    Action action = Answer;
    int times = -1;        // how many requests it takes; -1: all
    int status = 500;
    QByteArray body;
    std::function<void()> before; // run when the rule takes a request
};

class FaultProxy : public QObject
{
public:
    explicit FaultProxy(quint16 upstream) : m_upstream(upstream)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection())
                adopt(client);
        });
        connect(&m_pace, &QTimer::timeout, this, [this] {
            m_links.removeAll(nullptr);
            const QList<QPointer<Link>> links = m_links;
            for (const QPointer<Link>& link : links) {
                if (!link)
                    continue;
                if (m_rate > 0)
                    link->tokens = qMin(link->tokens + m_rate / 50, m_rate / 5);
                link->pump();
            }
        });
        m_pace.start(20);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }
    void addRule(const ProxyRule& rule) { m_rules.append(rule); }
    void clearRules() { m_rules.clear(); }
    // Bytes per second from the service to the server (0: unlimited).
    void setRate(qint64 bytesPerSecond) { m_rate = bytesPerSecond; }
    // Requests seen per method, whether passed on or not.
    int seen(const QByteArray& method) const { return m_seen.value(method); }
    // Requests whose head holds this text (any case).
    int seenWithHeader(const QByteArray& text) const
    {
        int count = 0;
        for (const QByteArray& head : m_heads)
            count += head.toLower().contains(text.toLower()) ? 1 : 0;
        return count;
    }
    // The next count connections are closed as soon as they come (a server restarting).
    void refuseConnections(int count) { m_refuse = count; }
    int refused() const { return m_refusedCount; }
    // The body of the next PUT stops at each of these offsets until resume().
    void pauseBodyAt(const QList<qint64>& offsets) { m_pauses = offsets; }
    bool isPaused() const { return m_paused; }
    void resume()
    {
        m_paused = false;
        if (!m_pauses.isEmpty())
            m_pauses.removeFirst();
        const QList<QPointer<Link>> links = m_links;
        for (const QPointer<Link>& link : links) {
            if (link)
                link->pump();
        }
    }
    // Connections the client closed before its request's body was all there.
    int cutOff() const { return m_cutOff; }
    // Requests kept whole (Late): taken so far, and answered by the server after the client left.
    int lateTaken() const { return m_lateTaken; }
    int lateLanded() const { return m_lateLanded; }
    // Kept requests wait, after their client has gone, until this is called.
    void releaseLate()
    {
        m_lateReleased = true;
        const QList<QPointer<Link>> links = m_links;
        for (const QPointer<Link>& link : links) {
            if (link)
                link->sendLate();
        }
    }

private:
    class Link : public QObject
    {
    public:
        Link(FaultProxy* proxy, QTcpSocket* client) : QObject(proxy), proxy(proxy), client(client)
        {
            client->setParent(this);
            // Small buffers so that the service's progress follows what the server gets.
            client->setReadBufferSize(16 * 1024);
            client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 32 * 1024);
            upstream = new QTcpSocket(this);
            connect(client, &QTcpSocket::readyRead, this, &Link::pump);
            connect(client, &QTcpSocket::disconnected, this, &Link::clientGone);
            connect(client, &QTcpSocket::errorOccurred, this, &Link::clientGone);
            connect(upstream, &QTcpSocket::readyRead, this, [this] {
                const QByteArray answerBytes = upstream->readAll();
                if (mode == Late) {
                    ++this->proxy->m_lateLanded;
                    close();
                    return;
                }
                this->client->write(answerBytes);
            });
            connect(upstream, &QTcpSocket::disconnected, this, &Link::close);
            connect(upstream, &QTcpSocket::errorOccurred, this, &Link::close);
            upstream->connectToHost(QHostAddress::LocalHost, proxy->m_upstream);
        }

        void pump()
        {
            if (closed)
                return;
            const bool paced = proxy->m_rate > 0;
            for (;;) {
                if (bodyLeft > 0) {
                    qint64 want = mode == Forward && paced ? qMin(bodyLeft, tokens) : bodyLeft;
                    if (pausing && !proxy->m_pauses.isEmpty()) {
                        const qint64 room = proxy->m_pauses.first() - forwarded;
                        if (room <= 0) {
                            proxy->m_paused = true;
                            return;
                        }
                        want = qMin(want, room);
                    }
                    if (want <= 0)
                        return;
                    const QByteArray data = client->read(want);
                    if (data.isEmpty())
                        return;
                    bodyLeft -= data.size();
                    if (mode == Forward) {
                        upstream->write(data);
                        forwarded += data.size();
                        if (paced)
                            tokens -= data.size();
                    } else if (mode == Truncate || mode == Late) {
                        kept += data;
                    }
                    if (bodyLeft == 0)
                        bodyComplete();
                    continue;
                }
                if (mode == Holding || mode == Late)
                    return void(client->readAll());
                head += client->read(16 * 1024);
                const int end = head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray request = head.left(end + 4);
                head.remove(0, end + 4);
                const QList<QByteArray> lines = request.split('\n');
                const QByteArray method = lines.value(0).split(' ').value(0);
                bodyLeft = 0;
                for (const QByteArray& line : lines) {
                    if (line.toLower().startsWith("content-length:"))
                        bodyLeft = line.mid(15).trimmed().toLongLong();
                }
                ++proxy->m_seen[method];
                proxy->m_heads.append(request);
                requestHead = request;
                forwarded = 0;
                pausing = method == "PUT" && !proxy->m_pauses.isEmpty() && !proxy->m_pausing;
                if (pausing)
                    proxy->m_pausing = true;
                ProxyRule* rule = proxy->ruleFor(method, request);
                if (rule && rule->before)
                    rule->before();
                // What arrived with the head belongs to the body.
                const QByteArray early = head.left(int(qMin<qint64>(bodyLeft, head.size())));
                head.remove(0, early.size());
                if (!rule || rule->action == ProxyRule::Pass) {
                    mode = Forward;
                    upstream->write(request + early);
                    bodyLeft -= early.size();
                    forwarded += early.size();
                } else if (rule->action == ProxyRule::Drop) {
                    close();
                    return;
                } else if (rule->action == ProxyRule::Hold) {
                    mode = Holding;
                    return;
                } else if (rule->action == ProxyRule::Truncate || rule->action == ProxyRule::Late) {
                    mode = rule->action == ProxyRule::Truncate ? Truncate : Late;
                    if (mode == Late)
                        ++proxy->m_lateTaken;
                    kept = early;
                    bodyLeft -= early.size();
                    if (bodyLeft == 0)
                        bodyComplete();
                } else {
                    mode = Swallow;
                    answer = "HTTP/1.1 " + QByteArray::number(rule->status) + " Injected\r\nContent-Length: "
                        + QByteArray::number(rule->body.size())
                        + (rule->body.isEmpty() ? QByteArray() : QByteArray("\r\nContent-Type: application/xml"))
                        + "\r\n\r\n" + rule->body;
                    bodyLeft -= early.size();
                    if (bodyLeft == 0)
                        client->write(answer);
                }
                if (!head.isEmpty() && bodyLeft == 0)
                    continue;
            }
        }

        void bodyComplete()
        {
            if (mode == Swallow) {
                client->write(answer);
            } else if (mode == Truncate) {
                // The server gets half the body, announced as all of it, and answers for that.
                const QByteArray half = kept.left(kept.size() / 2);
                QList<QByteArray> lines = requestHead.split('\n');
                for (QByteArray& line : lines) {
                    if (line.toLower().startsWith("content-length:"))
                        line = "Content-Length: " + QByteArray::number(half.size()) + "\r";
                }
                upstream->write(lines.join('\n') + half);
                mode = Forward;
            }
        }

        void clientGone()
        {
            if (closed)
                return;
            if (lateSent || clientLeft)
                return; // the server's answer closes the link
            if (bodyLeft > 0)
                ++proxy->m_cutOff;
            if (mode == Late && bodyLeft == 0) {
                clientLeft = true;
                sendLate();
                return;
            }
            close();
        }

        // Only with the client gone, and once the test says so, does the request reach the server.
        void sendLate()
        {
            if (closed || lateSent || !clientLeft || !proxy->m_lateReleased)
                return;
            lateSent = true;
            upstream->write(requestHead + kept);
        }

        void close()
        {
            if (closed)
                return;
            closed = true;
            client->abort();
            upstream->abort();
            deleteLater();
        }

        enum Mode { Forward, Swallow, Holding, Truncate, Late };
        FaultProxy* proxy;
        QTcpSocket* client;
        QTcpSocket* upstream = nullptr;
        QByteArray head;
        QByteArray requestHead;
        QByteArray answer;
        QByteArray kept; // a body held back (Truncate, Late)
        qint64 bodyLeft = 0;
        qint64 forwarded = 0;
        qint64 tokens = 0; // bytes it may pass on before the next tick of a paced proxy
        Mode mode = Forward;
        bool pausing = false;
        bool lateSent = false;
        bool clientLeft = false;
        bool closed = false;
    };

    void adopt(QTcpSocket* client)
    {
        if (m_refuse > 0) {
            --m_refuse;
            ++m_refusedCount;
            client->abort();
            client->deleteLater();
            return;
        }
        m_links.append(new Link(this, client));
    }

    ProxyRule* ruleFor(const QByteArray& method, const QByteArray& request)
    {
        for (ProxyRule& rule : m_rules) {
            if (rule.method != method || rule.times == 0)
                continue;
            if (!rule.headerLine.isEmpty() && !request.contains(rule.headerLine))
                continue;
            if (rule.times > 0)
                --rule.times;
            return &rule;
        }
        return nullptr;
    }

    QTcpServer m_server;
    QList<QPointer<Link>> m_links;
    QTimer m_pace;
    quint16 m_upstream;
    QList<ProxyRule> m_rules;
    QHash<QByteArray, int> m_seen;
    QList<QByteArray> m_heads;
    QList<qint64> m_pauses;
    bool m_paused = false;
    bool m_pausing = false; // the PUT whose body pauses has begun
    int m_refuse = 0;
    int m_refusedCount = 0;
    int m_cutOff = 0;
    int m_lateTaken = 0;
    int m_lateLanded = 0;
    bool m_lateReleased = false;
    qint64 m_rate = 0;
};

}
