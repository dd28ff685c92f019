/*
 * Answers cloud requests from a local folder and copies uploads into it piece by piece.
 * callAsync() maps a method name to an action and posts one reply, while uploads carry on
 * afterwards in uploadTick(), driven by a timer or by hand. Upload records are keyed by the source
 * path as the caller gave it; the queue holds the waiting paths and m_current the one being
 * copied, empty when idle. A copy grows in a side file and takes its final name only when
 * complete. Account data is read from and written to an ini file on each use, so it outlives the
 * object.
 */
#include "klocalcloudservice.h"

#include "kprofile.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace {
const QString kQueue = QStringLiteral("queue/");
const QString kUploading = QStringLiteral("uploading/");
const QString kOk = QStringLiteral("ok");
const QString kCancelled = QStringLiteral("cancel");
const QString kUnknown = QStringLiteral("error/unknown");

// The status text is itself the state: an upload is waiting or running exactly while its text has
// one of these prefixes.
bool isActive(const QString& status)
{
    return status.startsWith(kQueue) || status.startsWith(kUploading);
}

// Sits beside the target, so finishing is a rename within the same folder.
QString partPath(const QString& target)
{
    return target + QStringLiteral(".uploading");
}

// Folder names from the add-on are relative to the drive; nothing may leave it.
QString cleanFolder(const QString& folder)
{
    QStringList parts;
    for (const QString& part :
         QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Dot parts are dropped, not resolved: "a/../b" becomes "a/b", and "..\docs" becomes
        // "docs".
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

// A stable decimal id from a text: the same folder always gets the same ids.
QString stableId(const QString& text, int part)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // Each part reads its own 8 bytes of the 32-byte digest, so part must be 0 to 3. The shift
    // leaves 48 bits, at most 15 decimal digits.
    const quint64 value = qFromBigEndian<quint64>(digest.constData() + 8 * part) >> 16;
    return QString::number(value);
}
}

KLocalCloudService::KLocalCloudService(QObject* parent)
    : KCloudServiceInterface(parent), m_root(orbalis::profilePath(QStringLiteral("cloud")))
{
    // Also creates the parent folder that account.ini is written to.
    QDir().mkpath(driveDir());
    m_timer = new QTimer(this);
    // The timer is only prepared here; startUploads() starts it.
    m_timer->setInterval(m_tickMs);
    connect(m_timer, &QTimer::timeout, this, &KLocalCloudService::uploadTick);
}

KLocalCloudService::~KLocalCloudService()
{
    // Only the running upload can have a partial file; queued ones have not created theirs yet.
    if (!m_current.isEmpty())
        QFile::remove(partPath(m_uploads.value(m_current).target));
}

QString KLocalCloudService::driveDir() const
{
    return m_root + QStringLiteral("/drive");
}

QVariant KLocalCloudService::account(const QString& key, const QVariant& fallback) const
{
    return QSettings(m_root + QStringLiteral("/account.ini"), QSettings::IniFormat).value(key, fallback);
}

void KLocalCloudService::storeAccount(const QString& key, const QVariant& value)
{
    // The temporary is destroyed at the end of the statement, which writes the value out before
    // anything reads it back.
    QSettings(m_root + QStringLiteral("/account.ini"), QSettings::IniFormat).setValue(key, value);
}

QString KLocalCloudService::roamingMode() const
{
    // A missing or unexpected value counts as manual.
    return account(QStringLiteral("roamingmode")).toString() == QLatin1String("auto")
        ? QStringLiteral("auto")
        : QStringLiteral("manual");
}

QString KLocalCloudService::folderPath(const QString& folder) const
{
    const QString clean = cleanFolder(folder);
    // A name that cleans to nothing, such as "..", means the drive folder itself.
    return clean.isEmpty() ? driveDir() : driveDir() + QLatin1Char('/') + clean;
}

// Runs the request at once and hands the outcome to postReply(). Missing arguments read as empty
// strings through args.value(), and an unknown method gets a reply with ok false.
QString KLocalCloudService::callAsync(const QString& method, const QStringList& args,
                                      QObject* receiver, const QString& replySlot)
{
    // Recorded before the method is checked, so unknown ones appear as well.
    m_requests.append(method);
    const QString taskId = QStringLiteral("local-%1").arg(++m_taskCounter);
    KRpcResponse response;
    bool ok = true;

    if (method == QLatin1String("getRoamingMode")) {
        response.insert(QStringLiteral("roamingmode"), roamingMode());
    } else if (method == QLatin1String("changeRoamingMode")) {
        const QString mode = args.value(0).trimmed().toLower();
        ok = mode == QLatin1String("auto") || mode == QLatin1String("manual");
        if (ok) {
            storeAccount(QStringLiteral("roamingmode"), mode);
            response.insert(QStringLiteral("roamingmode"), mode);
        }
    } else if (method == QLatin1String("batchUploadFileListToPath")) {
        const QStringList files = args.value(0).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        ok = !files.isEmpty();
        // The reply only says that the files were accepted; progress is asked for with
        // getBatchUploadFileListState.
        if (ok)
            startUploads(files, args.value(1));
        response.insert(QStringLiteral("taskid"), taskId);
    } else if (method == QLatin1String("getBatchUploadFileListState")) {
        // Paths have to be spelled as they were when uploaded; others report the unknown status
        // without failing the request.
        for (const QString& file : args.value(0).split(QLatin1Char('|'), Qt::SkipEmptyParts))
            response.insert(file, uploadStatus(file));
    } else if (method == QLatin1String("cancelBatchUploadFileToPath")) {
        cancelUploads(args.value(0).split(QLatin1Char('|'), Qt::SkipEmptyParts));
    } else if (method == QLatin1String("getPrivateGroupInfoFromDrivePath")) {
        const QString folder = cleanFolder(args.value(0));
        // The drive folder itself is refused. Others are created if needed, so the ids belong to a
        // folder that exists.
        ok = !folder.isEmpty() && QDir().mkpath(folderPath(folder));
        if (ok) {
            // Ids come from the cleaned name, so "a\b" and "a/b/" get the same ones.
            response.insert(QStringLiteral("groupid"), stableId(folder, 0));
            response.insert(QStringLiteral("fileid"), stableId(folder, 1));
        }
    } else if (method == QLatin1String("openVipAutoLoginUrl")) {
        const QString address = args.value(0).trimmed();
        const QUrl url = QUrl::fromUserInput(address);
        ok = !address.isEmpty() && url.isValid();
        if (ok) {
            QDesktopServices::openUrl(url);
            // The signal carries the trimmed text as given, not the URL completed from it.
            emit urlOpened(address);
        }
    } else {
        ok = false;
    }

    postReply(receiver, replySlot, ok, taskId, response);
    return taskId;
}

void KLocalCloudService::getUserInfo(UserInfo& info)
{
    // Clears what the caller passed in, so a signed-out result carries no earlier name or id.
    info = UserInfo();
    info.isLogin = account(QStringLiteral("login"), false).toBool();
    if (!info.isLogin)
        return;
    info.nickName = account(QStringLiteral("nickName")).toString();
    info.userId = account(QStringLiteral("userId")).toString();
}

void KLocalCloudService::showLogin(int, const QString&, const QString&)
{
    emit loginRequested();
}

void KLocalCloudService::logout(const QString&)
{
    // Only the flag is reset. The name and id stay in the file, but getUserInfo() leaves them out
    // while signed out.
    storeAccount(QStringLiteral("login"), false);
    emit userInfoChange(0);
}

void KLocalCloudService::signIn(const QString& userName)
{
    const QString name = userName.trimmed().isEmpty() ? QStringLiteral("user") : userName.trimmed();
    storeAccount(QStringLiteral("login"), true);
    storeAccount(QStringLiteral("nickName"), name);
    // The same name gets the same id at every sign-in.
    storeAccount(QStringLiteral("userId"), stableId(name, 2));
    // Sent after the values are stored, so a listener calling getUserInfo() sees the new user.
    emit userInfoChange(1);
}

void KLocalCloudService::setUploadTickMs(int ms)
{
    m_tickMs = ms;
    if (ms <= 0) {
        m_timer->stop();
        return;
    }
    m_timer->setInterval(ms);
    // Restarts only if there is work; otherwise startUploads() does it later.
    if (!m_current.isEmpty() || !m_queue.isEmpty())
        m_timer->start();
}

void KLocalCloudService::setUploadChunkSize(qint64 bytes)
{
    // A chunk of 0 would never move a copy forward.
    m_chunk = qMax<qint64>(1, bytes);
}

void KLocalCloudService::setFailingUploads(const QSet<QString>& paths)
{
    // Looked up when a file leaves the queue, so an upload already copying is not affected.
    m_failing = paths;
}

void KLocalCloudService::advanceUploads()
{
    uploadTick();
}

QString KLocalCloudService::uploadStatus(const QString& path) const
{
    const auto it = m_uploads.constFind(path);
    return it == m_uploads.constEnd() ? kUnknown : it->status;
}

void KLocalCloudService::startUploads(const QStringList& files, const QString& folder)
{
    const QString target = folderPath(folder);
    for (const QString& file : files) {
        if (isActive(m_uploads.value(file).status))
            continue; // already on its way
        Upload upload;
        upload.source = file;
        upload.target = target + QLatin1Char('/') + QFileInfo(file).fileName();
        // Replaces the record of an earlier finished, failed or cancelled upload of the same path.
        m_uploads.insert(file, upload);
        m_queue.append(file);
    }
    // New records have an empty status until this gives them their place in the queue.
    renumberQueue();
    if (m_tickMs > 0 && !m_timer->isActive())
        m_timer->start();
}

void KLocalCloudService::cancelUploads(const QStringList& files)
{
    for (const QString& file : files) {
        auto it = m_uploads.find(file);
        if (it == m_uploads.end() || !isActive(it->status))
            continue;
        // The running file also has a partial copy to remove; a waiting one needs only its status
        // changed.
        if (file == m_current)
            finishCurrent(kCancelled);
        else
            it->status = kCancelled;
        // Has to happen before renumbering, which would otherwise put a queue position over the
        // cancelled status.
        m_queue.removeAll(file);
    }
    renumberQueue();
}

// Positions count from 1. With a and b waiting, b is "queue/2", and it becomes "queue/1" once a is
// taken.
void KLocalCloudService::renumberQueue()
{
    for (int i = 0; i < m_queue.size(); ++i)
        m_uploads[m_queue.at(i)].status = kQueue + QString::number(i + 1);
}

// Ends the running upload, so m_current must name a record. It is cleared last because it is the
// key used here, and clearing it lets the next tick take the next file.
void KLocalCloudService::finishCurrent(const QString& status)
{
    Upload& upload = m_uploads[m_current];
    upload.status = status;
    if (status != kOk)
        QFile::remove(partPath(upload.target)); // no partial copy stays on the drive
    m_current.clear();
}

// Does one step: takes the next file if idle, then copies one chunk of it. A file that cannot be
// started uses up the tick, and the next file waits for the following one.
void KLocalCloudService::uploadTick()
{
    if (m_current.isEmpty()) {
        if (m_queue.isEmpty()) {
            m_timer->stop();
            return;
        }
        m_current = m_queue.takeFirst();
        renumberQueue();
        Upload& upload = m_uploads[m_current];
        const QFileInfo source(upload.source);
        if (m_failing.contains(m_current)) {
            finishCurrent(QStringLiteral("error/upload_failed"));
            return;
        }
        if (!source.isFile()) {
            finishCurrent(QStringLiteral("error/not_found"));
            return;
        }
        upload.size = source.size();
        upload.copied = 0;
        // Truncating discards leftovers of an earlier attempt, since the chunks below are
        // appended. This handle closes at the end of the block, before the file is opened again.
        QFile part(partPath(upload.target));
        if (!QDir().mkpath(QFileInfo(upload.target).absolutePath())
            || !part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            finishCurrent(QStringLiteral("error/write"));
            return;
        }
        upload.status = kUploading + QLatin1Char('0');
    }

    Upload& upload = m_uploads[m_current];
    QFile source(upload.source);
    QFile part(partPath(upload.target));
    // Both files are opened anew on each tick, and the copied count is what keeps the position
    // between ticks.
    if (!source.open(QIODevice::ReadOnly) || !source.seek(upload.copied)) {
        finishCurrent(QStringLiteral("error/read"));
        return;
    }
    if (!part.open(QIODevice::WriteOnly | QIODevice::Append)) {
        finishCurrent(QStringLiteral("error/write"));
        return;
    }
    const QByteArray chunk = source.read(m_chunk);
    if (part.write(chunk) != chunk.size()) {
        // Closed first because some platforms cannot delete an open file.
        part.close();
        finishCurrent(QStringLiteral("error/write"));
        return;
    }
    // Flushes the chunk and releases the file before it may be renamed.
    part.close();
    upload.copied += chunk.size();

    // With 256 KiB chunks a 600 KiB file shows 42, then 85 percent, and ends on the third tick
    // with 88 KiB. An empty file ends on its first tick.
    if (chunk.size() < m_chunk || source.atEnd()) {
        // QFile::rename() does not overwrite, so an older file of that name has to go first.
        QFile::remove(upload.target);
        finishCurrent(QFile::rename(partPath(upload.target), upload.target) ? kOk
                                                                             : QStringLiteral("error/write"));
        return;
    }
    // Capped at 99 so that a source growing during the copy cannot show 100 or more while still
    // active.
    const qint64 percent = upload.size > 0 ? qMin<qint64>(99, upload.copied * 100 / upload.size) : 0;
    upload.status = kUploading + QString::number(percent);
}
