#include "preview/kpreviewservice.h"

#include "preview/kpreviewcache.h"
#include "preview/kpreviewreader.h"

#include <QThread>

#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

struct VerifyHook
{
    std::mutex mutex;
    std::function<void(const QString&)> hook;
};

VerifyHook& verifyHook()
{
    static VerifyHook h;
    return h;
}

void callVerifyHook(const QString& path)
{
    std::function<void(const QString&)> hook;
    {
        VerifyHook& h = verifyHook();
        const std::lock_guard<std::mutex> lock(h.mutex);
        hook = h.hook;
    }
    if (hook)
        hook(path);
}

} // namespace

void KPreviewService::setVerifyHook(std::function<void(const QString&)> hook)
{
    VerifyHook& h = verifyHook();
    const std::lock_guard<std::mutex> lock(h.mutex);
    h.hook = std::move(hook);
}

KPreviewService::KPreviewService(const QString& cacheFile, QObject* parent)
    : QObject(parent), cache(std::make_unique<KPreviewCache>(cacheFile))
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
        stopVerify = true;
        wake.notify_all();
        verifyWake.notify_all();
    }
    thread->wait();
    delete thread;
    if (verifier) {
        verifier->wait();
        delete verifier;
    }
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
    backgroundLeft = bool(background);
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
    urgent.append({path, true, 0});
    wake.notify_all();
}

int KPreviewService::verify(const QStringList& paths)
{
    if (!verifier) {
        // The user waits for these: a thread of normal priority, idle until then.
        verifier = QThread::create([this] { runVerify(); });
        verifier->setObjectName(QStringLiteral("savrix-verify"));
        verifier->start();
    }
    std::unique_lock<std::mutex> lock(mutex);
    const int ticket = ++lastTicket;
    awaited.insert(ticket);
    if (paths.isEmpty()) {
        doneTickets.insert(ticket);
    } else {
        for (const QString& path : paths)
            verifyJobs.append({path, false, ticket});
        ticketJobs.insert(ticket, paths.size());
        verifyWake.notify_all();
    }
    if (paths.isEmpty() && !deliverPosted) {
        deliverPosted = true;
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
    return ticket;
}

bool KPreviewService::waitForVerify(int ticket, int ms)
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!verifyDone.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return doneTickets.contains(ticket) || stopping; })
            || !doneTickets.contains(ticket))
            return false;
    }
    awaited.remove(ticket);
    deliver();
    return true;
}

void KPreviewService::cancelVerify(int ticket)
{
    awaited.remove(ticket);
    std::unique_lock<std::mutex> lock(mutex);
    verifyJobs.erase(std::remove_if(verifyJobs.begin(), verifyJobs.end(),
                                    [ticket](const Job& job) { return job.ticket == ticket; }),
                     verifyJobs.end());
    ticketJobs.remove(ticket);
    doneTickets.remove(ticket);
    if (runningTicket == ticket)
        stopVerify = true;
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
    return urgent.isEmpty() && !backgroundLeft && verifyJobs.isEmpty() && results.isEmpty() && !busy
        && !verifying && doneTickets.isEmpty();
}

KPreviewService::Result KPreviewService::checkOne(const Job& job, const std::atomic_bool* stop)
{
    Result result;
    result.path = job.path;
    result.full = job.full;
    qint64 size = -1;
    qint64 modified = 0;
    if (!job.full && KPreviewCache::stampOf(job.path, &size, &modified)
        && cache->find(KPreviewCache::keyOf(job.path, size, modified), &result.problem, &result.detail)) {
        result.cached = true;
        return result;
    }
    if (job.ticket)
        callVerifyHook(job.path);
    // Given up before it began.
    if (stop && stop->load()) {
        result.known = false;
        return result;
    }
    result.preview = KPreviewReader::read(job.path, job.full ? KPreviewReader::Whole : KPreviewReader::Check, stop);
    if (result.preview.stopped) {
        result.known = false;
        result.preview = KBackupPreview();
        return result;
    }
    result.problem = result.preview.problem;
    result.detail = result.preview.detail;
    // Kept under the size and time of the file as it was read.
    if (result.preview.size >= 0 && result.preview.modified.isValid())
        cache->store(job.path, result.preview.size, result.preview.modified.toMSecsSinceEpoch(),
                     result.problem, result.detail);
    if (!job.full)
        result.preview = KBackupPreview();
    return result;
}

void KPreviewService::post(const Result& result)
{
    // Under the mutex.
    results.append(result);
    if (!deliverPosted) {
        deliverPosted = true;
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void KPreviewService::run()
{
#ifdef Q_OS_LINUX
    // Qt cannot lower a normal thread's priority on Linux; its nice value can.
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
#endif
    cache->load();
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
                if (backgroundLeft) {
                    if (background(&job.path))
                        break;
                    // The source dies on the caller's thread, at the next check() or with
                    // the service: what it holds may share data with what the caller changes.
                    backgroundLeft = false;
                }
                wake.wait(lock);
            }
            busy = true;
        }
        const Result result = checkOne(job, &stopping);
        // A whole backup the cache knew needs no word: nothing is kept of it.
        if (!result.known || (result.cached && result.problem == KBackupPreview::NoProblem))
            continue;
        std::unique_lock<std::mutex> lock(mutex);
        post(result);
    }
}

void KPreviewService::runVerify()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            verifying = false;
            verifyWake.wait(lock, [this] { return stopping || !verifyJobs.isEmpty(); });
            if (stopping)
                return;
            job = verifyJobs.takeFirst();
            runningTicket = job.ticket;
            stopVerify = false;
            verifying = true;
        }
        const Result result = checkOne(job, &stopVerify);
        std::unique_lock<std::mutex> lock(mutex);
        runningTicket = 0;
        if (result.known)
            post(result);
        const auto left = ticketJobs.find(job.ticket);
        if (left == ticketJobs.end())
            continue; // given up
        if (--left.value() == 0) {
            ticketJobs.erase(left);
            doneTickets.insert(job.ticket);
            verifyDone.notify_all();
            if (!deliverPosted) {
                deliverPosted = true;
                QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
            }
        }
    }
}

void KPreviewService::deliver()
{
    QVector<Result> arrived;
    QSet<int> done;
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.swap(results);
        done.swap(doneTickets);
        deliverPosted = false;
    }
    QStringList paths;
    paths.reserve(arrived.size());
    for (Result& r : arrived) {
        if (r.problem != KBackupPreview::NoProblem)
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
    for (const int ticket : qAsConst(done)) {
        if (awaited.remove(ticket))
            emit verified(ticket);
    }
}
