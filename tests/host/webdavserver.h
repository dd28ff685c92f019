#pragma once

// A real WebDAV server for tests (rclone serving a temporary folder on a free loopback port)
// and a small proxy of the test's own that can stand between the service and the server:
// it slows the upload down, or answers, drops or holds chosen requests instead of the server.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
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

// What the proxy does with a request whose method (and, when set, a header line) matches.
struct ProxyRule
{
    enum Action { Answer, Drop, Hold };
    QByteArray method;
    QByteArray headerLine; // e.g. "Depth: 0"; empty: any
    Action action = Answer;
    int times = -1;        // how many requests it takes; -1: all
    int status = 500;
    QByteArray body;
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
    // Bytes per second from the service to the server (0: unlimited).
    void setRate(qint64 bytesPerSecond) { m_rate = bytesPerSecond; }
    // Requests seen per method, whether passed on or not.
    int seen(const QByteArray& method) const { return m_seen.value(method); }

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
            connect(client, &QTcpSocket::disconnected, this, &Link::close);
            connect(client, &QTcpSocket::errorOccurred, this, &Link::close);
            connect(upstream, &QTcpSocket::readyRead, this, [this] { this->client->write(upstream->readAll()); });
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
                    const qint64 want = mode == Forward && paced ? qMin(bodyLeft, tokens) : bodyLeft;
                    if (want <= 0)
                        return;
                    const QByteArray data = client->read(want);
                    if (data.isEmpty())
                        return;
                    bodyLeft -= data.size();
                    if (mode == Forward) {
                        upstream->write(data);
                        if (paced)
                            tokens -= data.size();
                    }
                    if (bodyLeft == 0 && mode == Swallow)
                        client->write(answer);
                    continue;
                }
                if (mode == Holding)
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
                ProxyRule* rule = proxy->ruleFor(method, request);
                // What arrived with the head belongs to the body.
                const QByteArray early = head.left(int(qMin<qint64>(bodyLeft, head.size())));
                head.remove(0, early.size());
                if (!rule) {
                    mode = Forward;
                    upstream->write(request + early);
                    bodyLeft -= early.size();
                } else if (rule->action == ProxyRule::Drop) {
                    close();
                    return;
                } else if (rule->action == ProxyRule::Hold) {
                    mode = Holding;
                    return;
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

        void close()
        {
            if (closed)
                return;
            closed = true;
            client->abort();
            upstream->abort();
            deleteLater();
        }

        enum Mode { Forward, Swallow, Holding };
        FaultProxy* proxy;
        QTcpSocket* client;
        QTcpSocket* upstream = nullptr;
        QByteArray head;
        QByteArray answer;
        qint64 bodyLeft = 0;
        qint64 tokens = 0; // bytes it may pass on before the next tick of a paced proxy
        Mode mode = Forward;
        bool closed = false;
    };

    void adopt(QTcpSocket* client) { m_links.append(new Link(this, client)); }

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
    qint64 m_rate = 0;
};

}
