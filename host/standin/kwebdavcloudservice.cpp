#include "kwebdavcloudservice.h"

#include "kdriveuploadstatus.h"
#include "kwebdavmultistatus.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {
using namespace orbalis::drivestatus;

const QString kCredentials = QStringLiteral("error/credentials");
constexpr int kRemovalAttempts = 40;
constexpr int kRemovalConfirmations = 2;
constexpr int kRemovalCheckMs = 200;

const QByteArray kPropfindBody = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getcontentlength/></d:prop></d:propfind>");

// A folder name of the add-on as path segments below the drive; "." and ".." are dropped,
// so nothing leaves the drive.
QStringList folderSegments(const QString& folder)
{
    QStringList segments;
    const QStringList parts = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            segments.append(part);
    }
    return segments;
}

// "name (2).ext", "name (3).ext" ... for the n-th try of fileName.
QString numberedName(const QString& fileName, int n)
{
    if (n < 2)
        return fileName;
    const QFileInfo info(fileName);
    const QString number = QStringLiteral(" (%1)").arg(n);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    return base.isEmpty() || suffix.isEmpty() ? fileName + number
                                              : base + number + QLatin1Char('.') + suffix;
}

// Two stable decimal ids for a folder of the drive.
QPair<QString, QString> folderIds(const QUrl& drive, const QString& folder)
{
    const QByteArray digest = QCryptographicHash::hash(
        drive.toString(QUrl::FullyEncoded).toUtf8() + '\n' + folder.toUtf8(), QCryptographicHash::Sha1);
    const auto part = [&digest](int index) {
        quint64 value = 0;
        for (int i = 0; i < 7; ++i)
            value = (value << 8) | quint8(digest.at(index * 7 + i));
        return QString::number(value);
    };
    return {part(0), part(1)};
}
}

struct KWebDavCloudService::Outcome
{
    bool ok = false;
    int http = 0;
    QString status;     // the failure text of a file, empty when ok
    bool credentials = false;
    QByteArray body;
};

struct KWebDavCloudService::Upload
{
    QString source;
    QString folder;
    QString name;
    QUrl remote;
    qint64 size = 0;
    QString status;
    QNetworkReply* reply = nullptr;
    bool running = false;
    bool remoteTouched = false;
    bool cancelled = false;
};

struct KWebDavCloudService::Folder
{
    enum State { Unknown, Preparing, Ready };
    QStringList segments;
    State state = Unknown;
    QSet<QString> names;
    // Partial files of our own that could not be removed: their upload may take the name again.
    QHash<QString, QString> leftovers; // name -> local path
    QSet<QString> deleting;            // names with a DELETE on its way
};

KWebDavCloudService::KWebDavCloudService(const KWebDavAccount& account, QObject* parent)
    : KLocalCloudService(parent), m_account(account), m_network(new QNetworkAccessManager(this))
{
}

KWebDavCloudService::~KWebDavCloudService()
{
    // Replies that end while the manager goes must not start anything.
    m_closing = true;
    delete m_network;
    m_network = nullptr;
}

void KWebDavCloudService::setRetryPolicy(int retries, int firstDelayMs)
{
    m_retries = qMax(0, retries);
    m_firstRetryDelayMs = qMax(0, firstDelayMs);
}

void KWebDavCloudService::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = qMax(1, ms);
}

void KWebDavCloudService::setParallelUploads(int count)
{
    m_parallel = qMax(1, count);
}

QString KWebDavCloudService::fileStatus(const QString& path) const
{
    const auto upload = m_uploads.value(path);
    return upload ? upload->status : kUnknown;
}

bool KWebDavCloudService::isBusy() const
{
    if (m_requestsInFlight > 0)
        return true;
    for (const auto& upload : qAsConst(m_uploads)) {
        if (isActive(upload->status))
            return true;
    }
    return false;
}

QString KWebDavCloudService::callAsync(const QString& method, const QStringList& args,
                                       QObject* receiver, const QString& replySlot)
{
    const QString taskId = QStringLiteral("webdav-%1").arg(++m_taskCounter);
    const QStringList files = args.value(0).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    KRpcResponse response;
    if (method == QLatin1String("batchUploadFileListToPath")) {
        if (!files.isEmpty())
            enqueue(files, args.value(1));
        response.insert(QStringLiteral("taskid"), taskId);
        replyPolicy()->deliver(receiver, replySlot, !files.isEmpty(), taskId, response);
    } else if (method == QLatin1String("getBatchUploadFileListState")) {
        for (const QString& file : files)
            response.insert(file, fileStatus(file));
        replyPolicy()->deliver(receiver, replySlot, true, taskId, response);
    } else if (method == QLatin1String("cancelBatchUploadFileToPath")) {
        cancel(files);
        replyPolicy()->deliver(receiver, replySlot, true, taskId, response);
    } else if (method == QLatin1String("getPrivateGroupInfoFromDrivePath")) {
        groupInfo(args.value(0), receiver, replySlot, taskId);
    } else if (method == QLatin1String("openVipAutoLoginUrl") && openFolderAddress(args.value(0).trimmed())) {
        replyPolicy()->deliver(receiver, replySlot, true, taskId, response);
    } else {
        return KLocalCloudService::callAsync(method, args, receiver, replySlot);
    }
    return replyPolicy()->returnedId(taskId);
}

QUrl KWebDavCloudService::folderUrl(const QString& folder) const
{
    QByteArray encoded = m_account.url().toString(QUrl::FullyEncoded).toUtf8();
    const QStringList segments = folderSegments(folder);
    for (const QString& segment : segments)
        encoded += QUrl::toPercentEncoding(segment) + '/';
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QUrl KWebDavCloudService::fileUrl(const QString& folder, const QString& name) const
{
    return QUrl::fromEncoded(folderUrl(folder).toString(QUrl::FullyEncoded).toUtf8()
                                 + QUrl::toPercentEncoding(name),
                             QUrl::StrictMode);
}

QNetworkRequest KWebDavCloudService::request(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!m_credentials.password.isEmpty()) {
        const QByteArray pair = (m_credentials.user + QLatin1Char(':') + m_credentials.password).toUtf8();
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    return request;
}

void KWebDavCloudService::send(const QByteArray& verb, const QUrl& url, const QByteArray& depth,
                               const QByteArray& body, const std::function<QIODevice*()>& bodyDevice,
                               const std::function<void(QNetworkReply*)>& started, const Done& done,
                               int attempt)
{
    QNetworkRequest req = request(url);
    if (!depth.isEmpty())
        req.setRawHeader("Depth", depth);
    QNetworkReply* reply = nullptr;
    if (bodyDevice) {
        QIODevice* device = bodyDevice();
        if (!device) {
            Outcome failed;
            failed.status = QStringLiteral("error/read");
            done(failed);
            return;
        }
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        req.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        reply = m_network->sendCustomRequest(req, verb, device);
        device->setParent(reply); // closed and freed with the reply
    } else if (!body.isEmpty()) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/xml; charset=utf-8"));
        reply = m_network->sendCustomRequest(req, verb, body);
    } else {
        reply = m_network->sendCustomRequest(req, verb);
    }
    ++m_requestsInFlight;
    connect(reply, &QNetworkReply::finished, this, [=] {
        --m_requestsInFlight;
        reply->deleteLater();
        if (m_closing)
            return;
        Outcome outcome;
        outcome.http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->isOpen())
            outcome.body = reply->readAll();
        bool mayPass = false;
        const QNetworkReply::NetworkError error = reply->error();
        if (outcome.http >= 200 && outcome.http < 300) {
            outcome.ok = true;
        } else if (outcome.http == 401 || outcome.http == 403) {
            outcome.status = kCredentials;
            outcome.credentials = true;
        } else if (outcome.http == 404 || outcome.http == 409) {
            outcome.status = QStringLiteral("error/folder");
        } else if (outcome.http == 507) {
            outcome.status = QStringLiteral("error/quota");
        } else if (outcome.http >= 500) {
            outcome.status = QStringLiteral("error/server");
            mayPass = true;
        } else if (outcome.http > 0) {
            outcome.status = QStringLiteral("error/http_%1").arg(outcome.http);
        } else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            // Our own cancels never get here: only the transfer timeout aborts a request.
            outcome.status = QStringLiteral("error/timeout");
        } else if (error == QNetworkReply::SslHandshakeFailedError) {
            outcome.status = QStringLiteral("error/tls"); // a certificate is never waved through
        } else {
            outcome.status = QStringLiteral("error/connection");
            mayPass = true;
        }
        if (mayPass && attempt < m_retries) {
            ++m_requestsInFlight; // the pause counts as work still on its way
            const int delay = m_firstRetryDelayMs << qMin(attempt, 10);
            QTimer::singleShot(delay, this, [=] {
                --m_requestsInFlight;
                send(verb, url, depth, body, bodyDevice, started, done, attempt + 1);
            });
            return;
        }
        done(outcome);
    });
    // After the connection: a request that is no longer wanted is aborted in there.
    if (started)
        started(reply);
}

void KWebDavCloudService::enqueue(const QStringList& files, const QString& folder)
{
    UserInfo user;
    getUserInfo(user);
    m_credentials = m_account.credentials(user.nickName);
    m_refusedAnnounced = false;
    const QString key = folderSegments(folder).join(QLatin1Char('/'));
    auto& known = m_folders[key];
    if (!known) {
        known = std::make_shared<Folder>();
        known->segments = folderSegments(folder);
    }
    for (const QString& file : files) {
        const auto previous = m_uploads.value(file);
        if (previous && isActive(previous->status))
            continue; // already on its way
        auto upload = std::make_shared<Upload>();
        upload->source = file;
        upload->folder = key;
        m_uploads.insert(file, upload);
        m_queue.append(upload);
    }
    renumberQueue();
    if (!m_credentials.error.isEmpty()) {
        refuseCredentials();
        return;
    }
    prepareFolder(key);
}

void KWebDavCloudService::prepareFolder(const QString& key)
{
    const auto folder = m_folders.value(key);
    if (folder->state == Folder::Preparing)
        return;
    bool running = false;
    for (const auto& upload : qAsConst(m_uploads))
        running = running || (upload->running && upload->folder == key);
    if (folder->state == Folder::Ready && running) {
        pump(); // its names are being kept up to date by the uploads themselves
        return;
    }
    // Listed anew for each batch: the server may have changed since.
    folder->state = Folder::Preparing;
    makeFolder(folder->segments, 0, [this, key](const Outcome& made) {
        if (!made.ok) {
            folderReady(key, made, QByteArray());
            return;
        }
        send("PROPFIND", folderUrl(key), "1", kPropfindBody, nullptr, nullptr,
             [this, key](const Outcome& listed) { folderReady(key, listed, listed.body); });
    });
}

void KWebDavCloudService::makeFolder(const QStringList& segments, int made, const Done& done)
{
    if (made >= segments.size()) {
        Outcome ok;
        ok.ok = true;
        done(ok);
        return;
    }
    const QString path = segments.mid(0, made + 1).join(QLatin1Char('/'));
    send("MKCOL", folderUrl(path), QByteArray(), QByteArray(), nullptr, nullptr,
         [this, segments, made, done](const Outcome& outcome) {
             // 405: the folder is there already.
             if (outcome.ok || outcome.http == 405) {
                 makeFolder(segments, made + 1, done);
                 return;
             }
             done(outcome);
         });
}

void KWebDavCloudService::folderReady(const QString& key, const Outcome& outcome, const QByteArray& listing)
{
    const auto folder = m_folders.value(key);
    if (!outcome.ok) {
        folder->state = Folder::Unknown;
        const QList<std::shared_ptr<Upload>> queued = m_queue; // finish() takes them out
        for (const auto& upload : queued) {
            if (upload->folder == key)
                finish(upload, outcome.status);
        }
        if (outcome.credentials)
            refuseCredentials();
        return;
    }
    const QString folderPath = folderUrl(key).path(QUrl::FullyDecoded);
    QSet<QString> names;
    const QList<orbalis::WebDavEntry> entries = orbalis::parseMultistatus(listing);
    for (const orbalis::WebDavEntry& entry : entries) {
        const QString path = m_account.url().resolved(QUrl::fromEncoded(entry.href.toUtf8())).path(QUrl::FullyDecoded);
        QString trimmed = path;
        while (trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        QString self = folderPath;
        while (self.endsWith(QLatin1Char('/')))
            self.chop(1);
        if (trimmed == self || trimmed.isEmpty())
            continue;
        names.insert(trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1));
    }
    for (const auto& upload : qAsConst(m_uploads)) {
        if (upload->running && upload->folder == key)
            names.insert(upload->name);
    }
    folder->names = names;
    folder->state = Folder::Ready;
    pump();
}

QString KWebDavCloudService::freeRemoteName(Folder& folder, const QString& fileName, const QString& source) const
{
    for (int n = 1;; ++n) {
        const QString name = numberedName(fileName, n);
        // A partial file of the same upload is taken over.
        if (!folder.names.contains(name) || folder.leftovers.value(name) == source)
            return name;
    }
}

bool KWebDavCloudService::awaitsRemoval(const Folder& folder, const QString& source) const
{
    // Its own partial file is being deleted: the upload takes the name once that is over.
    for (const QString& name : folder.deleting) {
        if (folder.leftovers.value(name) == source)
            return true;
    }
    return false;
}

void KWebDavCloudService::pump()
{
    while (m_running < m_parallel) {
        std::shared_ptr<Upload> next;
        for (const auto& upload : qAsConst(m_queue)) {
            const auto folder = m_folders.value(upload->folder);
            if (folder && folder->state == Folder::Ready && !awaitsRemoval(*folder, upload->source)) {
                next = upload;
                break;
            }
        }
        if (!next)
            break;
        m_queue.removeOne(next);
        startUpload(next);
    }
    renumberQueue();
}

void KWebDavCloudService::startUpload(const std::shared_ptr<Upload>& upload)
{
    const QFileInfo source(upload->source);
    if (!source.isFile()) {
        finish(upload, QStringLiteral("error/not_found"));
        return;
    }
    Folder& folder = *m_folders.value(upload->folder);
    upload->name = freeRemoteName(folder, source.fileName(), upload->source);
    folder.names.insert(upload->name);
    folder.leftovers.remove(upload->name);
    upload->remote = fileUrl(upload->folder, upload->name);
    upload->size = source.size();
    upload->running = true;
    upload->status = kUploading + QLatin1Char('0');
    ++m_running;

    const QString path = upload->source;
    const auto open = [path]() -> QIODevice* {
        auto* file = new QFile(path);
        if (file->open(QIODevice::ReadOnly))
            return file;
        delete file;
        return nullptr;
    };
    const std::weak_ptr<Upload> weak = upload;
    const auto started = [this, weak](QNetworkReply* reply) {
        const auto up = weak.lock();
        if (!up || up->cancelled) {
            reply->abort();
            return;
        }
        up->reply = reply;
        up->remoteTouched = true;
        connect(reply, &QNetworkReply::uploadProgress, this, [weak, reply](qint64 sent, qint64 total) {
            const auto now = weak.lock();
            if (!now || now->reply != reply || !now->status.startsWith(kUploading) || total <= 0)
                return;
            // The end is the server's answer, not the last byte sent.
            now->status = kUploading + QString::number(qMin<qint64>(99, sent * 100 / total));
        });
    };
    send("PUT", upload->remote, QByteArray(), QByteArray(), open, started,
         [this, upload](const Outcome& outcome) { putFinished(upload, outcome); });
}

void KWebDavCloudService::putFinished(const std::shared_ptr<Upload>& upload, const Outcome& outcome)
{
    if (upload->cancelled)
        return;
    upload->reply = nullptr;
    if (!outcome.ok || (outcome.http != 201 && outcome.http != 204)) {
        finish(upload, outcome.ok ? QStringLiteral("error/http_%1").arg(outcome.http) : outcome.status);
        if (outcome.credentials)
            refuseCredentials();
        return;
    }
    send("PROPFIND", upload->remote, "0", kPropfindBody, nullptr, nullptr,
         [this, upload](const Outcome& checked) { verified(upload, checked, checked.body); });
}

void KWebDavCloudService::verified(const std::shared_ptr<Upload>& upload, const Outcome& outcome,
                                   const QByteArray& body)
{
    if (upload->cancelled)
        return;
    if (!outcome.ok) {
        finish(upload, outcome.status);
        return;
    }
    const QList<orbalis::WebDavEntry> entries = orbalis::parseMultistatus(body);
    if (entries.isEmpty() || entries.first().collection) {
        finish(upload, QStringLiteral("error/size"));
        return;
    }
    const qint64 remoteSize = entries.first().size;
    finish(upload, remoteSize < 0 || remoteSize == upload->size ? kOk : QStringLiteral("error/size"));
}

void KWebDavCloudService::finish(const std::shared_ptr<Upload>& upload, const QString& status)
{
    upload->status = status;
    upload->reply = nullptr;
    m_queue.removeOne(upload);
    if (upload->running) {
        upload->running = false;
        --m_running;
    }
    if (status != kOk && upload->remoteTouched) {
        // No partial or unconfirmed file stays on the drive as if stored.
        if (const auto folder = m_folders.value(upload->folder))
            folder->leftovers.insert(upload->name, upload->source);
        removeRemote(upload->folder, upload->name);
        upload->remoteTouched = false;
    }
    if (!m_closing)
        QTimer::singleShot(0, this, [this] { pump(); });
}

void KWebDavCloudService::removeRemote(const QString& folderKey, const QString& name, int round, int gone)
{
    // Bytes of an aborted PUT still in the system's buffers reach the server after the
    // abort, and the server may store the whole file after all: so the name is deleted until
    // the server confirms it gone twice. While the PUT still runs the server may refuse
    // (423 locked) or be away; that is tried again for about a minute. An upload that takes
    // the name back ends this.
    const auto folder = m_folders.value(folderKey);
    if (!folder || !folder->leftovers.contains(name) || m_closing)
        return;
    const QString source = folder->leftovers.value(name);
    folder->deleting.insert(name);
    send("DELETE", fileUrl(folderKey, name), QByteArray(), QByteArray(), nullptr, nullptr,
         [this, folderKey, name, source, round, gone](const Outcome& deleted) {
             const auto owner = m_folders.value(folderKey);
             if (owner && owner->deleting.remove(name))
                 QTimer::singleShot(0, this, [this] { pump(); }); // an upload may wait for it
             if (!owner || owner->leftovers.value(name) != source)
                 return;
             const bool absent = deleted.ok || deleted.http == 404;
             if (absent && gone + 1 >= kRemovalConfirmations) {
                 owner->leftovers.remove(name);
                 owner->names.remove(name);
                 return;
             }
             if (deleted.credentials || round + 1 >= kRemovalAttempts)
                 return; // a leftover: the next upload of that file takes its name
             ++m_requestsInFlight; // the pause counts as work still on its way
             QTimer::singleShot(qMin(kRemovalCheckMs << qMin(round, 4), 2000), this,
                                [this, folderKey, name, round, absent, gone] {
                                    --m_requestsInFlight;
                                    removeRemote(folderKey, name, round + 1, absent ? gone + 1 : 0);
                                });
         },
         m_retries);
}

void KWebDavCloudService::cancel(const QStringList& files)
{
    for (const QString& file : files) {
        const auto upload = m_uploads.value(file);
        if (!upload || !isActive(upload->status))
            continue;
        upload->cancelled = true;
        if (QNetworkReply* reply = upload->reply) {
            upload->reply = nullptr;
            reply->abort();
        }
        finish(upload, kCancelled);
    }
    renumberQueue();
}

void KWebDavCloudService::refuseCredentials()
{
    const QList<std::shared_ptr<Upload>> queued = m_queue; // finish() takes them out
    for (const auto& upload : queued)
        finish(upload, kCredentials);
    if (m_refusedAnnounced)
        return;
    m_refusedAnnounced = true;
    emit credentialsRefused();
    showLogin(0, QString(), QString());
}

void KWebDavCloudService::renumberQueue()
{
    for (int i = 0; i < m_queue.size(); ++i)
        m_queue.at(i)->status = kQueue + QString::number(i + 1);
}

void KWebDavCloudService::groupInfo(const QString& folder, QObject* receiver, const QString& replySlot,
                                    const QString& taskId)
{
    const QStringList segments = folderSegments(folder);
    if (segments.isEmpty()) {
        replyPolicy()->deliver(receiver, replySlot, false, taskId, KRpcResponse());
        return;
    }
    UserInfo user;
    getUserInfo(user);
    m_credentials = m_account.credentials(user.nickName);
    const QString key = segments.join(QLatin1Char('/'));
    QPointer<QObject> target(receiver);
    makeFolder(segments, 0, [=](const Outcome& made) {
        if (!made.ok) {
            replyPolicy()->deliver(target, replySlot, false, taskId, KRpcResponse());
            return;
        }
        send("PROPFIND", folderUrl(key), "0", kPropfindBody, nullptr, nullptr, [=](const Outcome& found) {
            const QList<orbalis::WebDavEntry> entries = orbalis::parseMultistatus(found.body);
            if (!found.ok || entries.isEmpty()) {
                replyPolicy()->deliver(target, replySlot, false, taskId, KRpcResponse());
                return;
            }
            // The server's own address of the folder, as it spells it.
            const QUrl address = m_account.url().resolved(QUrl::fromEncoded(entries.first().href.toUtf8()));
            const auto ids = folderIds(m_account.url(), key);
            m_groupFolders.insert(ids.first + QLatin1Char('/') + ids.second, address);
            KRpcResponse response;
            response.insert(QStringLiteral("groupid"), ids.first);
            response.insert(QStringLiteral("fileid"), ids.second);
            replyPolicy()->deliver(target, replySlot, true, taskId, response);
        });
    });
}

bool KWebDavCloudService::openFolderAddress(const QString& address)
{
    static const QRegularExpression group(QStringLiteral("/group/([^/?#]+)/([^/?#]+)/?$"));
    const QRegularExpressionMatch match = group.match(address);
    if (!match.hasMatch())
        return false;
    const QUrl folder = m_groupFolders.value(match.captured(1) + QLatin1Char('/') + match.captured(2));
    if (folder.isEmpty())
        return false;
    QDesktopServices::openUrl(folder);
    emit urlOpened(address);
    return true;
}
