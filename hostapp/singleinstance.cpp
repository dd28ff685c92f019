#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

namespace {

// The running host may still be starting when a second start finds its lock.
constexpr int kHandOverMs = 15000;
constexpr int kRetryMs = 100;
constexpr qint64 kMaxRequestBytes = 1 << 20;

QByteArray encode(const SingleInstance::Request& request)
{
    QJsonObject object;
    object.insert(QStringLiteral("entry"), request.entry);
    object.insert(QStringLiteral("crashFiles"), QJsonArray::fromStringList(request.crashFiles));
    object.insert(QStringLiteral("user"), request.userName);
    object.insert(QStringLiteral("trigger"), request.trigger);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool decode(const QByteArray& line, SingleInstance::Request* request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    request->entry = object.value(QStringLiteral("entry")).toInt();
    request->userName = object.value(QStringLiteral("user")).toString();
    request->trigger = object.value(QStringLiteral("trigger")).toBool();
    const QJsonArray files = object.value(QStringLiteral("crashFiles")).toArray();
    for (const QJsonValue& file : files) {
        if (file.isString())
            request->crashFiles.append(file.toString());
    }
    return true;
}

}

SingleInstance::SingleInstance(const QString& profileDir, QObject* parent)
    : QObject(parent), m_profileDir(profileDir), m_name(serverName(profileDir))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& profileDir)
{
    QFileInfo info(profileDir);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // A hash: a socket's path is short on POSIX, and the folder may hold any character.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("ravovu-") + QString::fromLatin1(digest.left(32));
}

SingleInstance::Role SingleInstance::claim(const Request& request, QString* error)
{
    QDir().mkpath(m_profileDir);
    m_lock = std::make_unique<QLockFile>(QDir(m_profileDir).filePath(QStringLiteral("ravovu.lock")));
    // Held as long as this host runs: only a lock whose process is gone is stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return listen(error) ? Running : Failed;
    // A profile that cannot be written holds no lock: this start runs on its own, as it
    // would with no other start around, and says elsewhere what it cannot store.
    if (m_lock->error() != QLockFile::LockFailedError)
        return Running;
    return handOver(request, error) ? HandedOver : Failed;
}

bool SingleInstance::listen(QString* error)
{
    m_server = new QLocalServer(this);
    // Only this user's processes may hand a request (and a sign-in) to this host.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket left by a host that died is no one's.
    QLocalServer::removeServer(m_name);
    if (!m_server->listen(m_name)) {
        *error = QStringLiteral("cannot listen for later starts on the profile: %1").arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

bool SingleInstance::handOver(const Request& request, QString* error) const
{
    const QDeadlineTimer deadline(kHandOverMs);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired()) {
            *error = QStringLiteral("another ravovu holds the profile %1 but does not answer")
                         .arg(QDir::toNativeSeparators(m_profileDir));
            return false;
        }
        QThread::msleep(kRetryMs);
    }
    socket.write(encode(request));
    socket.flush();
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            *error = QStringLiteral("the running ravovu did not take the request");
            return false;
        }
    }
    return socket.readLine().trimmed() == "ok";
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            Request request;
            const bool valid = decode(socket->readLine(), &request);
            socket->write(valid ? "ok\n" : "refused\n");
            socket->disconnectFromServer();
            if (valid)
                emit requested(request);
        });
    }
}
