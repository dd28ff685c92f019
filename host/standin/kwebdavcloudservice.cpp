#include "kwebdavcloudservice.h"

#include "kdriveuploadstatus.h"
#include "kprofile.h"
#include "kwebdavmultistatus.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>

namespace {
using namespace orbalis::drivestatus;

const QString kCredentials = QStringLiteral("error/credentials");
const QString kSizeDiffers = QStringLiteral("error/size");
constexpr int kRemovalAttempts = 40;
constexpr int kRemovalConfirmations = 2;
constexpr int kRemovalCheckMs = 200;
// Names tried for one file when the server keeps refusing the next free one.
constexpr int kMoveAttempts = 1000;

const QByteArray kPropfindBody = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/><d:getcontentlength/></d:prop></d:propfind>");
const QByteArray kQuotaBody = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:quota-available-bytes/></d:prop></d:propfind>");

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

QString trimmedPath(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Whether a multi-status answer about remote says that it is a file of size bytes: the entry
// of that address (or the only one), without a failing status, with its size reported.
bool confirmsFile(const QList<orbalis::WebDavEntry>& entries, const QUrl& base, const QUrl& remote, qint64 size)
{
    const orbalis::WebDavEntry* entry = nullptr;
    const QString wanted = trimmedPath(remote);
    for (const orbalis::WebDavEntry& candidate : entries) {
        if (trimmedPath(base.resolved(QUrl::fromEncoded(candidate.href.toUtf8()))) == wanted)
            entry = &candidate;
    }
    if (!entry && entries.size() == 1)
        entry = &entries.first();
    if (!entry || entry->collection || (entry->status != 0 && (entry->status < 200 || entry->status >= 300)))
        return false;
    return entry->size >= 0 && entry->size == size;
}
}

struct KWebDavCloudService::Outcome
{
    bool ok = false;
    int http = 0;
    QString status;     // the failure text of a file, empty when ok
    bool credentials = false;
    bool transient = false; // may pass when tried again
    QByteArray body;
};

struct KWebDavCloudService::Upload
{
    QString source;
    QString folder;
    QString name;      // where it is to stand
    QString temporary; // where it goes up first; empty once moved or removed
    qint64 size = 0;
    QString status;
    quint64 transfer = 0; // the PUT or its check on the way, to abort on a cancel
    int ticket = -1;      // its place in the queue
    int number = 1;       // of its name: 2 for "name (2).ext"
    bool queued = false;
    bool running = false;
    bool moving = false;
    bool cancelled = false;
};

struct KWebDavCloudService::Folder
{
    enum State { Unknown, Preparing, Ready };
    QStringList segments;
    State state = Unknown;
    QSet<QString> names; // on the server, or taken by an upload on its way
};

KWebDavCloudService::KWebDavCloudService(const KWebDavAccount& account, QObject* parent)
    : KLocalCloudService(parent), m_account(account), m_http(new KWebDavHttp(this))
{
    m_http->setMaxConnections(m_parallel);
    // The same for every start of this profile on this machine, so that its leftovers are
    // known as its own, and no one else's.
    const QByteArray owner = QSysInfo::machineHostName().toUtf8() + '\n'
        + orbalis::profileDir().toUtf8() + '\n' + m_account.url().toEncoded();
    m_temporaryPrefix = QStringLiteral(".upload-%1-")
                            .arg(QString::fromLatin1(
                                QCryptographicHash::hash(owner, QCryptographicHash::Sha1).toHex().left(10)));
}

KWebDavCloudService::~KWebDavCloudService()
{
    // Requests that end while the service goes must not start anything.
    m_closing = true;
    delete m_http;
    m_http = nullptr;
}

void KWebDavCloudService::setRetryPolicy(int retries, int firstDelayMs)
{
    m_retries = qMax(0, retries);
    m_firstRetryDelayMs = qMax(0, firstDelayMs);
}

void KWebDavCloudService::setTransferTimeout(int ms)
{
    m_http->setTimeout(ms);
}

void KWebDavCloudService::setParallelUploads(int count)
{
    m_parallel = qMax(1, count);
    m_http->setMaxConnections(m_parallel);
}

QString KWebDavCloudService::fileStatus(const QString& path) const
{
    const auto upload = m_uploads.value(path);
    if (!upload)
        return kUnknown;
    return upload->queued ? kQueue + QString::number(queuePosition(*upload)) : upload->status;
}

bool KWebDavCloudService::isBusy() const
{
    return m_active > 0 || m_requestsInFlight > 0 || (m_http && m_http->running() > 0);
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

void KWebDavCloudService::useCredentials()
{
    UserInfo user;
    getUserInfo(user);
    m_credentials = m_account.credentials(user.nickName);
    m_http->setCredentials(m_credentials.user, m_credentials.password);
    m_http->setCaFile(m_account.caFile());
}

KWebDavCloudService::Outcome KWebDavCloudService::outcomeOf(const QByteArray& verb, const KWebDavAnswer& answer) const
{
    Outcome outcome;
    outcome.http = answer.http;
    outcome.body = answer.body;
    switch (answer.fault) {
    case KWebDavAnswer::Timeout:
        // Sending it again would wait as long once more: the file fails.
        outcome.status = QStringLiteral("error/timeout");
        return outcome;
    case KWebDavAnswer::Tls:
        outcome.status = QStringLiteral("error/tls"); // a certificate is never waved through
        return outcome;
    case KWebDavAnswer::Read:
        outcome.status = QStringLiteral("error/read");
        return outcome;
    case KWebDavAnswer::Connection:
        outcome.status = QStringLiteral("error/connection");
        outcome.transient = true;
        return outcome;
    case KWebDavAnswer::None:
        break;
    }
    const int http = answer.http;
    if (http >= 200 && http < 300) {
        outcome.ok = true;
    } else if (http == 401) {
        outcome.status = kCredentials;
        outcome.credentials = true;
    } else if (http == 403 || (http == 405 && verb != "MKCOL")) {
        // The credentials are good; the share is read-only or the folder is not ours.
        outcome.status = QStringLiteral("error/forbidden");
    } else if (http == 404 || http == 409) {
        outcome.status = QStringLiteral("error/folder");
    } else if (http == 413) {
        outcome.status = QStringLiteral("error/too_large");
    } else if (http == 507) {
        outcome.status = QStringLiteral("error/quota");
    } else if (http == 502 || http == 503 || http == 504 || http == 408 || http == 429) {
        outcome.status = QStringLiteral("error/server");
        outcome.transient = true;
    } else if (http >= 500) {
        // A server that failed to store (often a full disk) fails the same way again.
        outcome.status = QStringLiteral("error/server");
    } else {
        outcome.status = QStringLiteral("error/http_%1").arg(http);
    }
    return outcome;
}

quint64 KWebDavCloudService::send(const Make& make, const KWebDavHttp::Progress& progress, const Done& done,
                                  int attempt, const std::shared_ptr<Upload>& owner)
{
    const KWebDavRequest request = make();
    const QByteArray verb = request.verb;
    return m_http->start(request, progress, [=](const KWebDavAnswer& answer) {
        if (m_closing)
            return;
        const Outcome outcome = outcomeOf(verb, answer);
        if (outcome.transient && attempt < m_retries) {
            ++m_requestsInFlight; // the pause counts as work still on its way
            const int delay = m_firstRetryDelayMs << qMin(attempt, 10);
            QTimer::singleShot(delay, this, [=] {
                --m_requestsInFlight;
                if (owner && owner->cancelled)
                    return;
                const quint64 next = send(make, progress, done, attempt + 1, owner);
                if (owner)
                    owner->transfer = next;
            });
            return;
        }
        done(outcome);
    });
}

void KWebDavCloudService::enqueue(const QStringList& files, const QString& folder)
{
    useCredentials();
    m_refusedAnnounced = false;
    const QString key = folderSegments(folder).join(QLatin1Char('/'));
    auto& known = m_folders[key];
    if (!known) {
        known = std::make_shared<Folder>();
        known->segments = folderSegments(folder);
    }
    for (const QString& file : files) {
        const auto previous = m_uploads.value(file);
        if (previous && (previous->queued || isActive(previous->status)))
            continue; // already on its way
        auto upload = std::make_shared<Upload>();
        upload->source = file;
        upload->folder = key;
        m_uploads.insert(file, upload);
        ++m_active;
        queueAdd(*upload);
        m_queue.append(upload);
    }
    if (!m_credentials.error.isEmpty()) {
        refuseCredentials();
        return;
    }
    prepareFolder(key);
}

void KWebDavCloudService::queueAdd(Upload& upload)
{
    upload.ticket = m_queue.size();
    upload.queued = true;
    ++m_queued;
    const int needed = upload.ticket + 1;
    if (int(m_queueTree.size()) < needed) {
        // Grown by doubling and rebuilt from the flags: linear over all additions.
        m_queueTree.assign(size_t(qMax(64, needed * 2)), 0);
        for (int i = m_queueHead; i < m_queue.size(); ++i) {
            if (m_queue.at(i)->queued) {
                for (int at = i + 1; at <= int(m_queueTree.size()); at += at & -at)
                    ++m_queueTree[size_t(at - 1)];
            }
        }
    }
    for (int at = needed; at <= int(m_queueTree.size()); at += at & -at)
        ++m_queueTree[size_t(at - 1)];
}

void KWebDavCloudService::queueRemove(Upload& upload)
{
    if (!upload.queued)
        return;
    upload.queued = false;
    --m_queued;
    for (int at = upload.ticket + 1; at <= int(m_queueTree.size()); at += at & -at)
        --m_queueTree[size_t(at - 1)];
}

int KWebDavCloudService::queuePosition(const Upload& upload) const
{
    int position = 0;
    for (int at = upload.ticket + 1; at > 0; at -= at & -at)
        position += m_queueTree[size_t(at - 1)];
    return position;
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
            folderReady(key, made);
            return;
        }
        const QUrl url = folderUrl(key);
        send([url] { return KWebDavRequest{"PROPFIND", url, {"Depth: 1"}, kPropfindBody, QString()}; }, nullptr,
             [this, key](const Outcome& listed) { folderReady(key, listed); });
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
    const QUrl url = folderUrl(segments.mid(0, made + 1).join(QLatin1Char('/')));
    send([url] { return KWebDavRequest{"MKCOL", url, {}, QByteArray(), QString()}; }, nullptr,
         [this, segments, made, done](const Outcome& outcome) {
             // 405: the folder is there already.
             if (outcome.ok || outcome.http == 405) {
                 makeFolder(segments, made + 1, done);
                 return;
             }
             done(outcome);
         });
}

void KWebDavCloudService::folderReady(const QString& key, const Outcome& outcome)
{
    const auto folder = m_folders.value(key);
    if (!outcome.ok) {
        folder->state = Folder::Unknown;
        for (int i = m_queueHead; i < m_queue.size(); ++i) {
            const auto upload = m_queue.at(i);
            if (upload->queued && upload->folder == key)
                finish(upload, outcome.status);
        }
        if (outcome.credentials)
            refuseCredentials();
        return;
    }
    const QString self = trimmedPath(folderUrl(key));
    QSet<QString> ours;
    for (const auto& upload : qAsConst(m_uploads)) {
        if (upload->folder == key && !upload->temporary.isEmpty())
            ours.insert(upload->temporary);
    }
    QSet<QString> names;
    const QList<orbalis::WebDavEntry> entries = orbalis::parseMultistatus(outcome.body);
    for (const orbalis::WebDavEntry& entry : entries) {
        const QString path = trimmedPath(m_account.url().resolved(QUrl::fromEncoded(entry.href.toUtf8())));
        if (path == self || path.isEmpty())
            continue;
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.startsWith(m_temporaryPrefix)) {
            // A part that an earlier start left (a crash, a PUT that landed after its cancel).
            if (!ours.contains(name))
                removeRemote(key, name);
            continue;
        }
        names.insert(name);
    }
    for (const auto& upload : qAsConst(m_uploads)) {
        if (upload->running && upload->folder == key)
            names.insert(upload->name);
    }
    folder->names = names;
    folder->state = Folder::Ready;
    pump();
}

int KWebDavCloudService::freeRemoteNumber(const Folder& folder, const QString& fileName, int from) const
{
    for (int n = from;; ++n) {
        if (!folder.names.contains(numberedName(fileName, n)))
            return n;
    }
}

QString KWebDavCloudService::newTemporaryName()
{
    const quint64 random = QRandomGenerator::global()->generate64();
    return m_temporaryPrefix + QString::number(random, 16).rightJustified(16, QLatin1Char('0'))
        + QStringLiteral(".part");
}

void KWebDavCloudService::pump()
{
    while (m_running < m_parallel) {
        std::shared_ptr<Upload> next;
        while (m_queueHead < m_queue.size() && !m_queue.at(m_queueHead)->queued)
            ++m_queueHead;
        for (int i = m_queueHead; i < m_queue.size(); ++i) {
            const auto& upload = m_queue.at(i);
            if (!upload->queued)
                continue;
            const auto folder = m_folders.value(upload->folder);
            if (folder && folder->state == Folder::Ready) {
                next = upload;
                break;
            }
        }
        if (!next)
            break;
        queueRemove(*next);
        startUpload(next);
    }
    if (m_queued == 0) {
        m_queue.clear();
        m_queueHead = 0;
        std::fill(m_queueTree.begin(), m_queueTree.end(), 0);
    }
}

void KWebDavCloudService::startUpload(const std::shared_ptr<Upload>& upload)
{
    const QFileInfo source(upload->source);
    if (!source.isFile()) {
        finish(upload, QStringLiteral("error/not_found"));
        return;
    }
    Folder& folder = *m_folders.value(upload->folder);
    upload->number = freeRemoteNumber(folder, source.fileName(), 1);
    upload->name = numberedName(source.fileName(), upload->number);
    folder.names.insert(upload->name);
    upload->size = source.size();
    upload->running = true;
    upload->status = kUploading + QLatin1Char('0');
    ++m_running;

    const auto make = [this, upload] {
        // Each try goes to a name of its own: what an earlier one left is removed.
        if (!upload->temporary.isEmpty())
            removeRemote(upload->folder, upload->temporary);
        upload->temporary = newTemporaryName();
        return KWebDavRequest{"PUT", fileUrl(upload->folder, upload->temporary), {"If-None-Match: *"}, QByteArray(),
                              upload->source};
    };
    const std::weak_ptr<Upload> weak = upload;
    const auto progress = [weak](qint64 sent, qint64 total) {
        const auto now = weak.lock();
        if (!now || now->cancelled || !now->status.startsWith(kUploading) || total <= 0)
            return;
        // The end is the server's answer, not the last byte sent.
        now->status = kUploading + QString::number(qMin<qint64>(99, sent * 100 / total));
    };
    upload->transfer = send(make, progress, [this, upload](const Outcome& outcome) { putFinished(upload, outcome); },
                            0, upload);
}

void KWebDavCloudService::putFinished(const std::shared_ptr<Upload>& upload, const Outcome& outcome)
{
    if (upload->cancelled)
        return;
    upload->transfer = 0;
    if (outcome.ok && (outcome.http == 201 || outcome.http == 204)) {
        const QUrl remote = fileUrl(upload->folder, upload->temporary);
        upload->transfer = send([remote] { return KWebDavRequest{"PROPFIND", remote, {"Depth: 0"}, kPropfindBody, QString()}; },
                                nullptr, [this, upload](const Outcome& checked) { verified(upload, checked); }, 0,
                                upload);
        return;
    }
    if (!outcome.ok && outcome.http == 500) {
        // A full disk often reads as a plain 500: the folder's free space tells.
        const QUrl folder = folderUrl(upload->folder);
        send([folder] { return KWebDavRequest{"PROPFIND", folder, {"Depth: 0"}, kQuotaBody, QString()}; }, nullptr,
             [this, upload](const Outcome& probed) {
                 if (upload->cancelled)
                     return;
                 const QList<orbalis::WebDavEntry> entries = orbalis::parseMultistatus(probed.body);
                 const bool full = probed.ok && !entries.isEmpty() && entries.first().available >= 0
                     && entries.first().available < upload->size;
                 finish(upload, full ? QStringLiteral("error/quota") : QStringLiteral("error/server"));
             });
        return;
    }
    finish(upload, outcome.ok ? QStringLiteral("error/http_%1").arg(outcome.http) : outcome.status);
    if (outcome.credentials)
        refuseCredentials();
}

void KWebDavCloudService::verified(const std::shared_ptr<Upload>& upload, const Outcome& outcome)
{
    if (upload->cancelled)
        return;
    upload->transfer = 0;
    if (!outcome.ok) {
        finish(upload, outcome.http == 404 ? kSizeDiffers : outcome.status);
        return;
    }
    const QUrl remote = fileUrl(upload->folder, upload->temporary);
    if (!confirmsFile(orbalis::parseMultistatus(outcome.body), m_account.url(), remote, upload->size)) {
        finish(upload, kSizeDiffers);
        return;
    }
    moveIntoPlace(upload);
}

void KWebDavCloudService::moveIntoPlace(const std::shared_ptr<Upload>& upload)
{
    upload->moving = true;
    const QUrl from = fileUrl(upload->folder, upload->temporary);
    const QByteArray to = "Destination: " + fileUrl(upload->folder, upload->name).toEncoded();
    // Never over a file that came meanwhile, from another machine or another program.
    send([from, to] { return KWebDavRequest{"MOVE", from, {to, "Overwrite: F"}, QByteArray(), QString()}; }, nullptr,
         [this, upload](const Outcome& outcome) { moved(upload, outcome); });
}

void KWebDavCloudService::moved(const std::shared_ptr<Upload>& upload, const Outcome& outcome)
{
    upload->moving = false;
    const auto folder = m_folders.value(upload->folder);
    if (upload->cancelled) {
        // A move is never cut off halfway: what it left is removed under the name it has.
        if (outcome.ok) {
            removeRemote(upload->folder, upload->name);
        } else {
            removeRemote(upload->folder, upload->temporary);
            if (folder)
                folder->names.remove(upload->name);
        }
        upload->temporary.clear();
        return;
    }
    if (outcome.ok) {
        upload->temporary.clear();
        finish(upload, kOk);
        return;
    }
    if (outcome.http == 412 && folder && upload->number < kMoveAttempts) {
        // The name was taken since the listing (it stays taken): the next free one.
        const QString original = QFileInfo(upload->source).fileName();
        upload->number = freeRemoteNumber(*folder, original, upload->number + 1);
        upload->name = numberedName(original, upload->number);
        folder->names.insert(upload->name);
        moveIntoPlace(upload);
        return;
    }
    finish(upload, outcome.status);
    if (outcome.credentials)
        refuseCredentials();
}

void KWebDavCloudService::finish(const std::shared_ptr<Upload>& upload, const QString& status)
{
    const bool wasActive = upload->queued || isActive(upload->status);
    queueRemove(*upload);
    upload->status = status;
    upload->transfer = 0;
    if (upload->running) {
        upload->running = false;
        --m_running;
    }
    if (wasActive)
        --m_active;
    if (status != kOk && !upload->moving) {
        // No partial or unconfirmed file stays on the drive, and its name is free again.
        if (!upload->temporary.isEmpty())
            removeRemote(upload->folder, upload->temporary);
        upload->temporary.clear();
        if (const auto folder = m_folders.value(upload->folder); folder && !upload->name.isEmpty())
            folder->names.remove(upload->name);
    }
    if (!m_closing)
        QTimer::singleShot(0, this, [this] { pump(); });
}

void KWebDavCloudService::removeRemote(const QString& folderKey, const QString& name, int round, int gone)
{
    // Bytes of an aborted PUT still in the system's buffers reach the server after the
    // abort, and the server may store the whole file after all: so the name is deleted until
    // the server confirms it gone twice. While the PUT still runs the server may refuse
    // (423 locked) or be away; that is tried again for about a minute. What lands later still
    // is a temporary name of ours, removed at the next upload into the folder.
    if (m_closing || name.isEmpty())
        return;
    const QUrl url = fileUrl(folderKey, name);
    send([url] { return KWebDavRequest{"DELETE", url, {}, QByteArray(), QString()}; }, nullptr,
         [this, folderKey, name, round, gone](const Outcome& deleted) {
             const bool absent = deleted.ok || deleted.http == 404;
             if (absent && gone + 1 >= kRemovalConfirmations)
                 return;
             if (deleted.credentials || deleted.http == 403 || round + 1 >= kRemovalAttempts)
                 return;
             ++m_requestsInFlight; // the pause counts as work still on its way
             QTimer::singleShot(qMin(kRemovalCheckMs << qMin(round, 4), 2000), this,
                                [this, folderKey, name, round, absent, gone] {
                                    --m_requestsInFlight;
                                    removeRemote(folderKey, name, round + 1, absent ? gone + 1 : 0);
                                });
         },
         m_retries); // its own rounds are the retries
}

void KWebDavCloudService::cancel(const QStringList& files)
{
    for (const QString& file : files) {
        const auto upload = m_uploads.value(file);
        if (!upload || !(upload->queued || isActive(upload->status)))
            continue;
        upload->cancelled = true;
        // The connection closes at once: nothing more of the file reaches the server.
        if (upload->transfer)
            m_http->abort(upload->transfer);
        finish(upload, kCancelled);
    }
}

void KWebDavCloudService::refuseCredentials()
{
    for (int i = m_queueHead; i < m_queue.size(); ++i) {
        const auto upload = m_queue.at(i);
        if (upload->queued)
            finish(upload, kCredentials);
    }
    if (m_refusedAnnounced)
        return;
    m_refusedAnnounced = true;
    emit credentialsRefused();
    showLogin(0, QString(), QString());
}

void KWebDavCloudService::groupInfo(const QString& folder, QObject* receiver, const QString& replySlot,
                                    const QString& taskId)
{
    const QStringList segments = folderSegments(folder);
    if (segments.isEmpty()) {
        replyPolicy()->deliver(receiver, replySlot, false, taskId, KRpcResponse());
        return;
    }
    useCredentials();
    const QString key = segments.join(QLatin1Char('/'));
    QPointer<QObject> target(receiver);
    makeFolder(segments, 0, [=](const Outcome& made) {
        if (!made.ok) {
            replyPolicy()->deliver(target, replySlot, false, taskId, KRpcResponse());
            return;
        }
        const QUrl url = folderUrl(key);
        send([url] { return KWebDavRequest{"PROPFIND", url, {"Depth: 0"}, kPropfindBody, QString()}; }, nullptr,
             [=](const Outcome& found) {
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
