#include "localbackup/kremovebkfilesworker.h"

#include "localbackup/kbackupfileinfomanager.h"

#include <QFile>
#include <QSet>
#include <QThread>

#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace {

std::mutex hookMutex;
std::function<bool(const QString&)> removeHook;

enum class Removal { Removed, Gone, Failed };

Removal removeBackup(const QString& path, const std::function<bool(const QString&)>& hook)
{
    if (hook && !hook(path))
        return Removal::Failed;
#ifdef Q_OS_UNIX
    // unlink never follows a symbolic link: a link put where a backup was goes, its
    // target stays. One call also tells a vanished file from one that cannot go.
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return Removal::Removed;
    // A name that stands for no file because its bytes are no valid text is not gone:
    // the file is still there under its own bytes.
    return (errno == ENOENT || errno == ENOTDIR) && !KBackupFileInfoManager::hasUnheldName(path)
        ? Removal::Gone
        : Removal::Failed;
#else
    if (QFile::remove(path))
        return Removal::Removed;
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink() ? Removal::Failed : Removal::Gone;
#endif
}

} // namespace

KRemoveBkFilesWorker::KRemoveBkFilesWorker(KBackupFileInfoManager* catalogue, QObject* parent)
    : QObject(parent), catalogue(catalogue)
{
}

bool KRemoveBkFilesWorker::prepareRun(const QList<KBackupFileRecord>& files)
{
    if (isRunning())
        return false;
    QWriteLocker locker(&lock);
    records = files;
    cancelled = false;
    return true;
}

void KRemoveBkFilesWorker::cancel()
{
    if (lock.tryLockForWrite()) {
        cancelled = true;
        lock.unlock();
    }
}

void KRemoveBkFilesWorker::setRemoveHook(std::function<bool(const QString&)> hook)
{
    const std::lock_guard<std::mutex> locker(hookMutex);
    removeHook = std::move(hook);
}

void KRemoveBkFilesWorker::onStart()
{
    running.store(true, std::memory_order_release);
    // Lets the "please wait" strip show before files start to go. The flag is not
    // cleared here: the starting side did that, and a cancel in this pause must hold.
    QThread::msleep(200);

    std::function<bool(const QString&)> hook;
    {
        const std::lock_guard<std::mutex> locker(hookMutex);
        hook = removeHook;
    }

    QSet<QString> failedKeys;
    QStringList failedNames;
    // The catalogue forgets the removed files in one go after the loop: one by one, a
    // document of thousands of backups costs the square of their number.
    QList<KBackupFileRecord> removed;
    for (const KBackupFileRecord& record : qAsConst(records)) {
        if (cancelled)
            break;
        if (removeBackup(record.filePath, hook) == Removal::Failed) {
            const QString folded = record.dayKey.toCaseFolded();
            if (!failedKeys.contains(folded)) {
                failedKeys.insert(folded);
                failedNames.append(record.fileName);
            }
        } else {
            // A file that is already gone counts as removed: nobody has it open.
            removed.append(record);
        }
    }

    if (cancelled) {
        // What failed before the stop still stays on disk: the user must hear of it.
        if (catalogue)
            catalogue->reloadBackupFiles();
    } else if (catalogue) {
        catalogue->removeBackupFiles(removed);
        QSet<QString> done;
        QStringList emptied;
        for (const KBackupFileRecord& record : qAsConst(records)) {
            if (done.contains(record.dayKey)
                || (!failedKeys.isEmpty() && failedKeys.contains(record.dayKey.toCaseFolded())))
                continue;
            done.insert(record.dayKey);
            emptied.append(record.dayKey);
        }
        catalogue->removeBackupStorages(emptied);
    }

    records.clear();
    running.store(false, std::memory_order_release);
    Q_EMIT finished(failedNames);
}
