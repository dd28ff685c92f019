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

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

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

// A folder that only this user can enter: one that another user made, or a link, is no
// such folder. mayMake: the folder is ours to make, and to close to others.
bool isPrivateFolder(const QString& folder, bool mayMake)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    if (mayMake)
        ::mkdir(path.constData(), 0700);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return mayMake && ::chmod(path.constData(), 0700) == 0;
#else
    Q_UNUSED(folder)
    Q_UNUSED(mayMake)
    return true;
#endif
}

// Whether the process at the other end of a connected local socket runs as this user.
bool isOwnUser(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && size == sizeof peer && peer.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(descriptor), &uid, &gid) == 0 && uid == ::geteuid();
#else
    // A named pipe made for the user's access only.
    Q_UNUSED(descriptor)
    return true;
#endif
}

// The socket paths whose folder is private; mayMake: make the folders that are ours to make.
// A path too long for a socket's address fails to listen or connect, and the next is tried.
QStringList usablePaths(const QString& profileDir, bool mayMake)
{
    const QStringList paths = SingleInstance::socketPaths(profileDir);
#ifdef Q_OS_UNIX
    QStringList usable;
    for (const QString& path : paths) {
        // The runtime folder is the session's: used as it is, never made or changed here.
        const QString folder = QFileInfo(path).path();
        if (isPrivateFolder(folder, mayMake && folder != QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"))))
            usable.append(path);
    }
    return usable;
#else
    Q_UNUSED(mayMake)
    return paths;
#endif
}

}

SingleInstance::SingleInstance(const QString& profileDir, QObject* parent)
    : QObject(parent), m_profileDir(profileDir)
{
}

SingleInstance::~SingleInstance() = default;

QStringList SingleInstance::socketPaths(const QString& profileDir)
{
    QFileInfo info(profileDir);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // A hash: the folder may hold any character and a socket's path is short.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
#ifdef Q_OS_UNIX
    // The profile's own folder first: every start on the profile finds it, whatever its
    // session. Where the profile's path is too long for a socket, the session's runtime
    // folder, else a folder of this user's own in the temporary folder.
    QStringList paths{path + QStringLiteral("/run/ravovu")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        paths.append(QDir::cleanPath(runtime) + QStringLiteral("/ravovu-") + hash);
    paths.append(QStringLiteral("%1/ravovu-%2/%3").arg(QDir::tempPath()).arg(::geteuid()).arg(hash));
    return paths;
#else
    return {QStringLiteral("ravovu-") + hash};
#endif
}

QString SingleInstance::listeningPath() const
{
    return m_server && m_server->isListening() ? m_server->fullServerName() : QString();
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
    const QStringList paths = usablePaths(m_profileDir, true);
    if (paths.isEmpty()) {
        *error = QStringLiteral("cannot listen for later starts on the profile: no folder for its socket "
                                "that only you can enter (%1)")
                     .arg(QDir::toNativeSeparators(socketPaths(m_profileDir).join(QStringLiteral(", "))));
        return false;
    }
    m_server = new QLocalServer(this);
    // Only this user's processes may hand a request (and a sign-in) to this host.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    for (const QString& path : paths) {
        // We hold the lock: a socket left by a host that died is no one's.
        QLocalServer::removeServer(path);
        if (m_server->listen(path)) {
            connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
            return true;
        }
    }
    *error = QStringLiteral("cannot listen for later starts on the profile: %1").arg(m_server->errorString());
    return false;
}

bool SingleInstance::handOver(const Request& request, QString* error) const
{
    const QDeadlineTimer deadline(kHandOverMs);
    QLocalSocket socket;
    bool connected = false;
    while (!connected) {
        // Looked up anew each round: the running host may be making its folder right now.
        const QStringList paths = usablePaths(m_profileDir, false);
        for (const QString& path : paths) {
            socket.connectToServer(path);
            connected = socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0)));
            if (connected)
                break;
        }
        if (connected)
            break;
        if (deadline.hasExpired()) {
            *error = QStringLiteral("another ravovu holds the profile %1 but does not answer")
                         .arg(QDir::toNativeSeparators(m_profileDir));
            return false;
        }
        QThread::msleep(kRetryMs);
    }
    // A socket of another user's process takes nothing of this start: not its files, not its user.
    if (!isOwnUser(socket.socketDescriptor())) {
        socket.abort();
        *error = QStringLiteral("the socket %1 for later starts on the profile belongs to another user: "
                                "nothing was handed over")
                     .arg(QDir::toNativeSeparators(socket.fullServerName()));
        return false;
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
        // Another user's process is sent nothing and heard no further.
        if (!isOwnUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
