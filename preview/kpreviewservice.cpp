#include "preview/kpreviewservice.h"

#include "preview/kpreviewreader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// A backup as the cache knows it: path, size and modification time in one number.
quint64 cacheKey(const QString& path, qint64 size, qint64 modified)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(path.toUtf8());
    hash.addData(reinterpret_cast<const char*>(&size), sizeof size);
    hash.addData(reinterpret_cast<const char*>(&modified), sizeof modified);
    const QByteArray digest = hash.result();
    quint64 key = 0;
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | quint8(digest.at(i));
    return key;
}

// One line of the cache file: key, problem, detail (tabs and line ends taken out).
QByteArray cacheLine(quint64 key, KBackupPreview::Problem problem, const QString& detail)
{
    QString clean = detail;
    clean.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QByteArray::number(key, 16) + '\t' + KBackupPreview::problemKey(problem).toUtf8() + '\t'
        + clean.toUtf8() + '\n';
}

} // namespace

KPreviewService::KPreviewService(const QString& cacheFile, QObject* parent)
    : QObject(parent), cachePath(cacheFile)
{
    thread = QThread::create([this] { run(); });
    thread->setObjectName(QStringLiteral("savrix-preview"));
    thread->start(QThread::LowPriority);
}

KPreviewService::~KPreviewService()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        stopping = true;
        wake.notify_all();
    }
    thread->wait();
    delete thread;
}

void KPreviewService::check(const QStringList& paths)
{
    int next = 0;
    check([paths, next](QString* path) mutable {
        if (next >= paths.size())
            return false;
        *path = paths.at(next++);
        return true;
    });
}

void KPreviewService::check(Source source)
{
    std::unique_lock<std::mutex> lock(mutex);
    background = std::move(source);
    wake.notify_all();
}

void KPreviewService::request(const QString& path)
{
    if (previews.contains(path))
        return;
    std::unique_lock<std::mutex> lock(mutex);
    for (const Job& job : qAsConst(urgent)) {
        if (job.path == path)
            return;
    }
    urgent.append({path, true});
    wake.notify_all();
}

const KBackupPreview* KPreviewService::preview(const QString& path) const
{
    const auto it = previews.constFind(path);
    return it == previews.constEnd() ? nullptr : &it.value();
}

KBackupPreview::Problem KPreviewService::problem(const QString& path, QString* detail) const
{
    const auto it = problems.constFind(path);
    if (it == problems.constEnd())
        return KBackupPreview::NoProblem;
    if (detail)
        *detail = it.value().second;
    return it.value().first;
}

bool KPreviewService::isIdle() const
{
    std::unique_lock<std::mutex> lock(mutex);
    return urgent.isEmpty() && !background && results.isEmpty() && !busy;
}

void KPreviewService::run()
{
#ifdef Q_OS_LINUX
    // Qt cannot lower a normal thread's priority on Linux; its nice value can.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
#endif
    loadCache();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            busy = false;
            for (;;) {
                if (stopping)
                    return;
                if (!urgent.isEmpty()) {
                    job = urgent.takeFirst();
                    break;
                }
                if (background) {
                    if (background(&job.path))
                        break;
                    background = nullptr;
                }
                wake.wait(lock);
            }
            busy = true;
        }
        const QFileInfo info(job.path);
        const quint64 key = cacheKey(job.path, info.size(), info.lastModified().toMSecsSinceEpoch());
        Result result;
        result.path = job.path;
        result.full = job.full;
        if (!job.full && wholeKeys.contains(key))
            continue;
        const auto known = problemKeys.constFind(key);
        if (!job.full && known != problemKeys.constEnd()) {
            result.problem = known.value().first;
            result.detail = known.value().second;
        } else {
            result.preview = KPreviewReader::read(job.path, job.full ? KPreviewReader::Whole : KPreviewReader::Check);
            result.problem = result.preview.problem;
            result.detail = result.preview.detail;
            storeResult(key, result);
            if (!job.full)
                result.preview = KBackupPreview();
        }
        std::unique_lock<std::mutex> lock(mutex);
        results.append(result);
        if (!deliverPosted) {
            deliverPosted = true;
            QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
        }
    }
}

void KPreviewService::loadCache()
{
    QFile file(cachePath);
    if (cachePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split('\t');
        bool ok = false;
        const quint64 key = fields.value(0).toULongLong(&ok, 16);
        if (!ok)
            continue;
        const KBackupPreview::Problem problem =
            KBackupPreview::problemFromKey(QString::fromUtf8(fields.value(1)));
        if (problem == KBackupPreview::NoProblem) {
            wholeKeys.insert(key);
            problemKeys.remove(key);
        } else {
            problemKeys.insert(key, {problem, QString::fromUtf8(fields.value(2))});
            wholeKeys.remove(key);
        }
    }
}

void KPreviewService::storeResult(quint64 key, const Result& result)
{
    // Only what the check proves is cached: a backup left unread for its size is read
    // again next time, in case the limits changed.
    if (result.problem != KBackupPreview::NoProblem && !KBackupPreview::isDamage(result.problem))
        return;
    if (result.problem == KBackupPreview::NoProblem)
        wholeKeys.insert(key);
    else
        problemKeys.insert(key, {result.problem, result.detail});
    if (cachePath.isEmpty())
        return;
    if (!cacheFile.isOpen()) {
        QDir().mkpath(QFileInfo(cachePath).absolutePath());
        cacheFile.setFileName(cachePath);
        if (!cacheFile.open(QIODevice::Append))
            return;
    }
    cacheFile.write(cacheLine(key, result.problem, result.detail));
    cacheFile.flush();
}

void KPreviewService::deliver()
{
    QVector<Result> arrived;
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.swap(results);
        deliverPosted = false;
    }
    QStringList paths;
    paths.reserve(arrived.size());
    for (Result& r : arrived) {
        if (KBackupPreview::isDamage(r.problem) || r.problem != KBackupPreview::NoProblem)
            problems.insert(r.path, {r.problem, r.detail});
        else
            problems.remove(r.path);
        if (r.full) {
            if (!previews.contains(r.path))
                previewOrder.append(r.path);
            previews.insert(r.path, r.preview);
            while (previewOrder.size() > kKeptPreviews)
                previews.remove(previewOrder.takeFirst());
        }
        paths.append(r.path);
    }
    if (!paths.isEmpty())
        emit updated(paths);
}
