#include "klocalcloudservice.h"

#include "kdriveuploadstatus.h"
#include "kdurablefile_p.h"
#include "kdurablesettings.h"

#include "kprofile.h"
#include "ksettings.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <QUrl>
#include <QtEndian>

namespace {
using namespace orbalis::drivestatus;

// Both the writer of parts and the clean-up go by this suffix; parts written under a former suffix
// would no longer be recognised as stale.
const char* const kPartSuffix = ".uploading";

// A file being uploaded is hidden until it is whole.
QString partPath(const QString& target)
{
    // The part lies in the folder of its target, so the final rename stays within one folder.
    // "/d/a.txt" becomes "/d/.a.txt.uploading"; without a slash lastIndexOf gives -1 and the whole
    // text counts as the name.
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    return target.left(slash + 1) + orbalis::durable::temporaryName(target.mid(slash + 1), QLatin1String(kPartSuffix));
}

// Parts a killed upload left in folder: nobody finishes them.
void removeStaleParts(const QString& folder)
{
    QStringList names;
    if (orbalis::durable::listFiles(folder, &names) != 0)
        return;
    for (const QString& name : qAsConst(names)) {
        // The predicate accepts any original name, so the suffix and form of the name alone
        // decide; parts of every file in the folder go, whichever upload made them.
        if (orbalis::durable::isTemporaryName(name, QLatin1String(kPartSuffix), [](const QString&) { return true; }))
            orbalis::durable::removeFile(folder + QLatin1Char('/') + name);
    }
}

// The name a file takes in folder without replacing anything there: "name.ext", else
// "name (2).ext", "name (3).ext" and so on. A part of an upload is no stored file.
QString freeName(const QString& folder, const QString& fileName)
{
    // Anything under a name takes it, a link that leads nowhere too.
    const QString first = folder + QLatin1Char('/') + fileName;
    if (!orbalis::durable::exists(first))
        return first;
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    for (int n = 2;; ++n) {
        const QString number = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        const QString name = base.isEmpty() || suffix.isEmpty()
            ? fileName + number
            : base + number + QLatin1Char('.') + suffix;
        const QString candidate = folder + QLatin1Char('/') + name;
        if (!orbalis::durable::exists(candidate))
            return candidate;
    }
}

// A user name as one folder name of the drive.
QString userFolderName(const QString& name)
{
    QString folder = name.trimmed();
    // Separators would make several folders of one name: "a/b" becomes "a_b". What is left empty,
    // or would mean the root itself or its parent, falls back to "user".
    folder.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String(".."))
        return QStringLiteral("user");
    if (folder.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        folder += QLatin1Char('_'); // the account store sits next to the user folders
    return folder;
}

// Reference count of living services: the client marker stays while any of them runs.
int g_clientCount = 0;

// Folder names from the add-on are relative to the drive; nothing may leave it.
QString cleanFolder(const QString& folder)
{
    QStringList parts;
    const QStringList given =
        QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Dropping the dot parts one by one, rather than resolving them, keeps the result below the
    // drive: "../a//./b" gives "a/b". Leading slashes vanish with the empty parts, and an input of
    // nothing else gives an empty text, which callers take as the drive itself or refuse.
    for (const QString& part : given) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

// A stable decimal id from a text: the same folder always gets the same ids.
QString stableId(const QString& text, int part)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // The digest has 32 bytes, so part may run from 0 to 3, each naming its own 8 bytes. The shift
    // leaves 48 bits, a number of at most 15 decimal digits. Reading big endian gives the same id
    // on every machine.
    const quint64 value = qFromBigEndian<quint64>(digest.constData() + 8 * part) >> 16;
    return QString::number(value);
}
}

// Copies the uploads of one service on a thread of its own; the GUI thread only queues,
// cancels and reads states, each under the one mutex. Standard threads and locks, so that
// the thread sanitizer sees their ordering (Qt's own are not instrumented).
class KLocalDriveUploader
{
    using Lock = std::unique_lock<std::mutex>;

public:
    struct Upload
    {
        QString source;
        QString folder;
        QString target; // the final name, chosen when the copy starts
        qint64 copied = 0;
        qint64 size = 0;
        // kQueue alone while queued: the place in the queue is worked out when asked.
        QString status;
        // While queued: place in the queue = ticket - headTicket + 1.
        qint64 ticket = 0;
        bool cancelled = false;
    };

    ~KLocalDriveUploader()
    {
        {
            // The flag changes under the mutex, or the thread could test it, miss the notification
            // and sleep on while join() waits for it.
            Lock lock(mutex);
            stopping = true;
            wake.notify_all();
        }
        if (worker.joinable())
            worker.join();
        // The thread stops between chunks, so an upload may still be under way here. Nobody will
        // finish it, and its part goes. After the join no other thread touches these fields, hence
        // no lock.
        if (current.isEmpty())
            return;
        QFile::remove(partPath(uploads.value(current).target));
    }

    void enqueue(const QStringList& files, const QString& folder)
    {
        Lock lock(mutex);
        for (const QString& file : files) {
            auto it = uploads.constFind(file);
            if (it != uploads.constEnd() && isActive(it->status))
                continue; // already on its way
            Upload upload;
            upload.source = file;
            upload.folder = folder;
            upload.status = kQueue;
            upload.ticket = headTicket + queue.size();
            uploads.insert(file, upload);
            queue.append(file);
        }
        wake.notify_all();
        if (!manual && !worker.joinable())
            worker = std::thread([this] { run(); });
    }

    void cancel(const QStringList& files)
    {
        Lock lock(mutex);
        bool leftQueue = false;
        for (const QString& file : files) {
            auto it = uploads.find(file);
            if (it == uploads.end() || !isActive(it->status))
                continue;
            leftQueue = leftQueue || file != current;
            it->status = kCancelled;
            it->cancelled = true; // the copy in progress stops at its next chunk
            if (file == current && !it->target.isEmpty())
                QFile::remove(partPath(it->target)); // and removes it again, should it write on
        }
        if (leftQueue)
            dropCancelledFromQueue();
        wake.notify_all();
    }

    QString status(const QString& file) const
    {
        Lock lock(mutex);
        const auto it = uploads.constFind(file);
        return it == uploads.constEnd() ? kUnknown : reported(*it);
    }

    void statuses(const QStringList& files, KRpcResponse& response) const
    {
        Lock lock(mutex);
        for (const QString& file : files) {
            const auto it = uploads.constFind(file);
            response.insert(file, it == uploads.constEnd() ? kUnknown : reported(*it));
        }
    }

    bool idle() const
    {
        Lock lock(mutex);
        // Failed and cancelled uploads count as finished; only waiting and running ones keep this
        // false.
        return queue.isEmpty() && current.isEmpty();
    }

    void setManual(bool on)
    {
        Lock lock(mutex);
        manual = on;
        if (on) {
            stopping = true;
            wake.notify_all();
            // The thread needs the mutex to see the flag and leave; joining it with the mutex held
            // would block both for good.
            lock.unlock();
            if (worker.joinable())
                worker.join();
            lock.lock();
            // Without this a thread started later would leave at once.
            stopping = false;
        } else if (!queue.isEmpty() && !worker.joinable()) {
            worker = std::thread([this] { run(); });
        }
    }

    void setRate(qint64 bytesPerSecond)
    {
        Lock lock(mutex);
        // A rate of 0 means unpaced, and negative values are taken as that. A change applies from
        // the next chunk on.
        rate = qMax<qint64>(0, bytesPerSecond);
    }

    void setChunk(qint64 bytes)
    {
        Lock lock(mutex);
        // At least one byte: with a chunk of 0 each step would read nothing and a file with
        // content would never reach its end.
        chunk = qMax<qint64>(1, bytes);
    }

    // The set is consulted when an upload starts, so a file already being copied is not affected.
    void setFailing(const QSet<QString>& paths)
    {
        Lock lock(mutex);
        failing = paths;
    }

    // One chunk of the current upload (starting the next one when none runs); false when
    // there is nothing to do.
    bool step()
    {
        Lock lock(mutex);
        if (current.isEmpty()) {
            if (queue.isEmpty())
                return false;
            current = queue.takeFirst();
            ++headTicket; // every file still waiting moves up one place
            // First in the queue until its copy has started.
            uploads[current].status = kQueue + QLatin1Char('1');
            const Upload upload = uploads.value(current);
            const bool fails = failing.contains(current);
            lock.unlock();

            // The disk is touched unlocked: the GUI thread asks for states meanwhile.
            const QFileInfo source(upload.source);
            QString failure;
            QString target;
            if (fails)
                failure = QStringLiteral("error/upload_failed");
            else if (!source.isFile())
                failure = QStringLiteral("error/not_found");
            else if (upload.folder != madeFolder && !QDir().mkpath(upload.folder))
                failure = QStringLiteral("error/write");
            if (failure.isEmpty()) {
                if (upload.folder != madeFolder)
                    removeStaleParts(upload.folder); // one upload runs at a time: none is ours
                madeFolder = upload.folder;
                target = freeName(upload.folder, source.fileName());
                // Both stay open until the copy ends: one open each, however many chunks.
                sourceFile.setFileName(upload.source);
                partFile.setFileName(partPath(target));
                if (!sourceFile.open(QIODevice::ReadOnly))
                    failure = QStringLiteral("error/read");
                else if (!partFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    failure = QStringLiteral("error/write");
            }

            lock.lock();
            Upload& started = uploads[current];
            started.target = target;
            if (started.cancelled)
                return finish(lock, kCancelled);
            if (!failure.isEmpty())
                return finish(lock, failure);
            started.size = source.size();
            started.copied = 0;
            started.status = kUploading + QLatin1Char('0');
        }

        Upload& upload = uploads[current];
        if (upload.cancelled)
            return finish(lock, kCancelled);
        const QString part = partPath(upload.target);
        const qint64 size = chunk;
        lock.unlock();

        QString failure;
        QByteArray data;
        bool atEnd = false;
        if (!sourceFile.isOpen() || !partFile.isOpen()) {
            failure = QStringLiteral("error/read");
        } else {
            data = sourceFile.read(size);
            if (partFile.write(data) != data.size())
                failure = QStringLiteral("error/write");
            atEnd = data.size() < size || sourceFile.atEnd();
            // Stored means on the disk: a power cut after "ok" must not leave an empty file.
            if (atEnd && (!partFile.flush() || orbalis::durable::flushFile(partFile.handle(), part) != 0))
                failure = QStringLiteral("error/write");
        }
        if (atEnd || !failure.isEmpty()) {
            sourceFile.close();
            partFile.close();
        }

        lock.lock();
        Upload& same = uploads[current];
        if (same.cancelled)
            return finish(lock, kCancelled);
        if (!failure.isEmpty())
            return finish(lock, failure);
        same.copied += data.size();
        if (atEnd) {
            QString target = same.target;
            const QString folder = same.folder;
            const QString name = QFileInfo(same.source).fileName();
            lock.unlock();
            // A file that appeared under that name meanwhile stays; this one takes the next.
            int error = orbalis::durable::renameNoReplace(part, target);
            while (error == EEXIST) {
                const QString next = freeName(folder, name);
                if (next == target)
                    break;
                target = next;
                error = orbalis::durable::renameNoReplace(part, target);
            }
            // And the name with it, before the file counts as stored.
            if (!error) {
                error = orbalis::durable::syncFolder(folder);
                if (error)
                    orbalis::durable::removeFile(target);
            }
            const bool renamed = !error;
            lock.lock();
            Upload& done = uploads[current];
            if (done.cancelled) {
                // Cancelled while it was being renamed: it must not stay behind as stored.
                if (renamed)
                    QFile::remove(target);
                return finish(lock, kCancelled);
            }
            if (!renamed)
                return finish(lock, QStringLiteral("error/write"));
            done.target = target;
            return finish(lock, kOk);
        }
        const qint64 percent = same.size > 0 ? qMin<qint64>(99, same.copied * 100 / same.size) : 0;
        same.status = kUploading + QString::number(percent);
        if (rate > 0 && !manual) {
            // Paced like a network link; a cancel or the end of the service wakes it early.
            const unsigned long pause = ulong(qMax<qint64>(1, data.size() * 1000 / rate));
            wake.wait_for(lock, std::chrono::milliseconds(pause));
        }
        return true;
    }

private:
    void run()
    {
        for (;;) {
            {
                Lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.isEmpty() || !current.isEmpty(); });
                if (stopping)
                    return;
            }
            // Called outside the block above, since step() takes the mutex itself and a std::mutex
            // cannot be locked twice by one thread.
            step();
        }
    }

private:
    // Ends the current upload; called with the mutex held, which it gives up before it
    // removes what is left of a failed copy. Always true: work was done.
    bool finish(Lock& lock, const QString& status)
    {
        sourceFile.close();
        partFile.close();
        Upload& upload = uploads[current];
        upload.status = status;
        // Worked out while the entry is still protected; after the unlock only this local text is
        // used.
        const QString leftover = status != kOk && !upload.target.isEmpty() ? partPath(upload.target) : QString();
        current.clear();
        lock.unlock();
        if (!leftover.isEmpty())
            QFile::remove(leftover); // no partial copy stays on the drive
        return true;
    }

    // The text a state is reported as: a queued file with its place in the queue.
    QString reported(const Upload& upload) const
    {
        if (upload.status != kQueue)
            return upload.status;
        return kQueue + QString::number(upload.ticket - headTicket + 1);
    }

    // One pass over the queue, whatever the number of files cancelled at once: the files
    // left keep their order and close up.
    void dropCancelledFromQueue()
    {
        QStringList waiting;
        waiting.reserve(queue.size());
        for (const QString& file : qAsConst(queue)) {
            Upload& upload = uploads[file];
            if (upload.cancelled)
                continue;
            upload.ticket = headTicket + waiting.size();
            waiting.append(file);
        }
        queue.swap(waiting);
    }

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    QHash<QString, Upload> uploads;
    QStringList queue;
    // The ticket of the file at the head of the queue: the files waiting hold the tickets
    // headTicket, headTicket + 1 ... in the order of the queue.
    qint64 headTicket = 0;
    QString current;
    QSet<QString> failing;
    // Used by whichever thread runs step(), one at a time: the copying thread, or the
    // caller of advanceUploads with manual uploads.
    QFile sourceFile;
    QFile partFile;
    // The folder last prepared: it exists and its stale parts are gone.
    QString madeFolder;
    qint64 rate = 0;
    qint64 chunk = 256 * 1024;
    bool manual = false;
    bool stopping = false;
};

KLocalCloudService::KLocalCloudService(QObject* parent)
    : KCloudServiceInterface(parent), m_root(orbalis::profilePath(QStringLiteral("cloud")))
    , m_uploader(new KLocalDriveUploader)
{
    QDir().mkpath(m_root);
    announceClient();
}

KLocalCloudService::~KLocalCloudService()
{
    // Joins the copying thread first, so no copy runs on once the client marker is gone.
    delete m_uploader;
    if (--g_clientCount == 0)
        QFile::remove(clientMarkerPath());
}

QString KLocalCloudService::clientMarkerPath()
{
    // Where the add-on's platform layer looks for the cloud client's named mutex.
    const QByteArray digest = QCryptographicHash::hash(QByteArrayLiteral("__#_NIMBO_MUTEX_KEY_#__"),
                                                       QCryptographicHash::Sha1)
                                  .toHex();
    return QDir::tempPath() + QStringLiteral("/savrix-mutex-") + QString::fromLatin1(digest);
}

void KLocalCloudService::announceClient()
{
    // Counts every living service, while the marker is written just when it does not exist yet.
    ++g_clientCount;
    QFile marker(clientMarkerPath());
    if (!marker.exists() && marker.open(QIODevice::WriteOnly))
        marker.write(QByteArray::number(QCoreApplication::applicationPid()));
    // The stand-in's cloud client is part of the host program itself.
    KOvixCloudSettings cloudSettings;
    const QString lib = cloudSettings.value(QStringLiteral("libpath")).toString();
    // A library path that names a real file is kept; one that is empty or leads nowhere is
    // replaced by the program itself.
    if (lib.isEmpty() || !QFileInfo(lib).isFile())
        cloudSettings.setValue(QStringLiteral("libpath"), QCoreApplication::applicationFilePath());
    KPluginsSettings pluginSettings;
    pluginSettings.beginGroup(QStringLiteral("savrix"));
    // Fills in the drive's address only where none is set, so a configured one survives each
    // start.
    if (pluginSettings.value(QStringLiteral("clouddriveurl")).toString().trimmed().isEmpty())
        pluginSettings.setValue(QStringLiteral("clouddriveurl"),
                                QUrl::fromLocalFile(m_root).toString(QUrl::FullyEncoded));
}

QString KLocalCloudService::driveUrl() const
{
    KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("savrix"));
    return settings.value(QStringLiteral("clouddriveurl")).toString().trimmed();
}

QString KLocalCloudService::folderForUrl(const QString& url) const
{
    QString base = driveUrl();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString prefix = base + QStringLiteral("/group/");
    if (base.isEmpty() || !url.startsWith(prefix))
        return QString();
    const QStringList ids = url.mid(prefix.size()).split(QLatin1Char('/'));
    if (ids.size() != 2)
        return QString();
    // Decoded after the split, so an encoded slash within an id cannot pass for a separator.
    const QString key = QUrl::fromPercentEncoding(ids.at(0).toUtf8()) + QLatin1Char('/')
        + QUrl::fromPercentEncoding(ids.at(1).toUtf8());
    // The map holds folders relative to the drive, so the path follows whoever is signed in now,
    // not who was when the ids were made.
    const QString folder = m_groupFolders.value(key);
    return folder.isEmpty() ? QString() : folderPath(folder);
}

QString KLocalCloudService::driveDir() const
{
    const bool signedIn = account(QStringLiteral("login"), false).toBool();
    // When nobody is signed in the empty name turns into "user", so uploads still have a folder to
    // go to.
    return m_root + QLatin1Char('/')
        + userFolderName(signedIn ? account(QStringLiteral("nickName")).toString() : QString());
}

QVariant KLocalCloudService::account(const QString& key, const QVariant& fallback) const
{
    return QSettings(m_root + QStringLiteral("/account.ini"), QSettings::IniFormat).value(key, fallback);
}

bool KLocalCloudService::storeAccount(const QString& key, const QVariant& value)
{
    KDurableSettings store(m_root + QStringLiteral("/account.ini"));
    store.setValue(key, value);
    // Written out before the status is read, so that the result speaks for this value.
    store.sync();
    return store.status() == QSettings::NoError;
}

QString KLocalCloudService::roamingMode() const
{
    // Anything but "auto", a missing entry included, counts as "manual".
    return account(QStringLiteral("roamingmode")).toString() == QLatin1String("auto")
        ? QStringLiteral("auto")
        : QStringLiteral("manual");
}

QString KLocalCloudService::folderPath(const QString& folder) const
{
    const QString clean = cleanFolder(folder);
    return clean.isEmpty() ? driveDir() : driveDir() + QLatin1Char('/') + clean;
}

// Each branch fills response and ok, and all of them meet at the one delivery at the end. An
// unknown method is recorded in the requests and answered as failed.
QString KLocalCloudService::callAsync(const QString& method, const QStringList& args,
                                      QObject* receiver, const QString& replySlot)
{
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
        // The folder is settled now: a later sign-in or sign-out does not redirect files already
        // queued. The reply tells only that they were queued; their outcome comes from
        // getBatchUploadFileListState.
        if (ok)
            m_uploader->enqueue(files, folderPath(args.value(1)));
        response.insert(QStringLiteral("taskid"), taskId);
    } else if (method == QLatin1String("getBatchUploadFileListState")) {
        m_uploader->statuses(args.value(0).split(QLatin1Char('|'), Qt::SkipEmptyParts), response);
    } else if (method == QLatin1String("cancelBatchUploadFileToPath")) {
        m_uploader->cancel(args.value(0).split(QLatin1Char('|'), Qt::SkipEmptyParts));
    } else if (method == QLatin1String("getPrivateGroupInfoFromDrivePath")) {
        const QString folder = cleanFolder(args.value(0));
        // The drive itself has no ids: "", "/" and ".." all come out empty and are refused. Any
        // other folder is created if need be.
        ok = !folder.isEmpty() && QDir().mkpath(folderPath(folder));
        if (ok) {
            const QString groupId = stableId(folder, 0);
            const QString fileId = stableId(folder, 1);
            m_groupFolders.insert(groupId + QLatin1Char('/') + fileId, folder);
            response.insert(QStringLiteral("groupid"), groupId);
            response.insert(QStringLiteral("fileid"), fileId);
        }
    } else if (method == QLatin1String("openVipAutoLoginUrl")) {
        const QString address = args.value(0).trimmed();
        const QString folder = folderForUrl(address);
        // An address made of this drive's ids opens the folder behind it; everything else is read
        // as an address typed by a user, which may lack its scheme. The signal carries the address
        // as given in both cases.
        const QUrl url = folder.isEmpty() ? QUrl::fromUserInput(address) : QUrl::fromLocalFile(folder);
        ok = !address.isEmpty() && url.isValid();
        if (ok) {
            QDesktopServices::openUrl(url);
            emit urlOpened(address);
        }
    } else {
        ok = false;
    }

    m_policy.deliver(receiver, replySlot, ok, taskId, response);
    return m_policy.returnedId(taskId);
}

void KLocalCloudService::getUserInfo(UserInfo& info)
{
    // Cleared first, so that a caller's reused object shows no former user after a sign-out.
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
    // Name and id stay in the account file; getUserInfo() and driveDir() ignore them while the
    // login flag is off.
    storeAccount(QStringLiteral("login"), false);
    emit userInfoChange(0);
}

bool KLocalCloudService::signIn(const QString& userName)
{
    const QString name = userName.trimmed().isEmpty() ? QStringLiteral("user") : userName.trimmed();
    bool stored = storeAccount(QStringLiteral("login"), true);
    // The call stands left of "&& stored", so each value is written even when an earlier one
    // failed. The user id takes part 2 of the digest, apart from parts 0 and 1 of the folder ids.
    stored = storeAccount(QStringLiteral("nickName"), name) && stored;
    stored = storeAccount(QStringLiteral("userId"), stableId(name, 2)) && stored;
    emit userInfoChange(1);
    return stored;
}

void KLocalCloudService::setUploadRate(qint64 bytesPerSecond)
{
    m_uploader->setRate(bytesPerSecond);
}

void KLocalCloudService::setUploadChunkSize(qint64 bytes)
{
    m_uploader->setChunk(bytes);
}

void KLocalCloudService::setManualUploads(bool manual)
{
    m_uploader->setManual(manual);
}

void KLocalCloudService::setFailingUploads(const QSet<QString>& paths)
{
    m_uploader->setFailing(paths);
}

// For use after setManualUploads(true), which has ended the copying thread; both would otherwise
// work on the same open files.
void KLocalCloudService::advanceUploads()
{
    m_uploader->step();
}

QString KLocalCloudService::uploadStatus(const QString& path) const
{
    return m_uploader->status(path);
}

bool KLocalCloudService::isUploading() const
{
    return !m_uploader->idle();
}

// Polls every millisecond and blocks the calling thread without running its event loop. True means
// that nothing is waiting or running, not that the uploads succeeded. With manual uploads this
// call advances nothing itself, so pending files run it into the timeout.
bool KLocalCloudService::waitForUploads(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_uploader->idle()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}
