#pragma once

#include "preview/kbackuppreview.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class KPreviewCache;

// Reads backups on threads of its own, never on the caller's: the damage check of every
// backup it is given, at low priority; the full preview of the few the user looks at; and,
// at once, the check of backups about to be opened. Results of the check are kept in a
// cache file (by path, size and modification time), so that a backup is checked again only
// when it changed. In memory it keeps the damaged backups and a few dozen previews: nothing
// per backup that is whole.
class KPreviewService : public QObject
{
    Q_OBJECT
public:
    // cacheFile: where the check's results are kept; empty: nowhere.
    explicit KPreviewService(const QString& cacheFile, QObject* parent = nullptr);
    ~KPreviewService() override;

    // Gives the next backup to check, on the worker thread; false when there is none.
    // It must only read what it holds (a copy of implicitly shared data does).
    using Source = std::function<bool(QString* path)>;

    // Checks these backups in the background, after anything asked with request(); a
    // later call replaces what is left of an earlier one.
    void check(const QStringList& paths);
    void check(Source source);
    // Reads this backup whole soon, for its preview.
    void request(const QString& path);

    // Checks these backups now, on a thread that nothing else holds up (the cache answers
    // for those it knows): the ticket that verified() names when all are known.
    int verify(const QStringList& paths);
    // Waits up to ms for a ticket's checks; true when they are done, and then their results
    // are in (problem() tells them) and verified() does not follow.
    bool waitForVerify(int ticket, int ms);
    // Gives up a ticket's checks; the one under way stops. No verified() follows.
    void cancelVerify(int ticket);

    // The preview read for request(); null while it is not there.
    const KBackupPreview* preview(const QString& path) const;
    // The damage found in this backup (by check(), request() or verify()); NoProblem when
    // none is known.
    KBackupPreview::Problem problem(const QString& path, QString* detail = nullptr) const;
    bool isDamaged(const QString& path) const { return KBackupPreview::isDamage(problem(path)); }
    // Whether the threads have nothing left to do.
    bool isIdle() const;

    // How many previews are kept in memory.
    static constexpr int kKeptPreviews = 64;

    // Test seam: called on the verifying thread before it reads a backup the cache does
    // not know, so that a test can hold the check there. An empty function removes it.
    static void setVerifyHook(std::function<void(const QString& path)> hook);

Q_SIGNALS:
    // Results arrived for these backups.
    void updated(const QStringList& paths);
    // The checks of verify() are done: problem() knows every one of its backups.
    void verified(int ticket);

private:
    struct Job
    {
        QString path;
        bool full = false;
        int ticket = 0; // verify()'s, or 0
    };
    struct Result
    {
        QString path;
        KBackupPreview::Problem problem = KBackupPreview::NoProblem;
        QString detail;
        bool full = false;
        bool known = true;   // false: a check stopped before its end, nothing learnt
        bool cached = false; // the cache's answer
        KBackupPreview preview;
    };

    void run();
    void runVerify();
    Result checkOne(const Job& job, const std::atomic_bool* stop);
    void post(const Result& result);
    Q_INVOKABLE void deliver();

    QThread* thread = nullptr;
    QThread* verifier = nullptr;
    std::unique_ptr<KPreviewCache> cache;

    // Shared with the threads, under the mutex (a std::mutex: ThreadSanitizer sees its
    // ordering, Qt's own locks it does not).
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable verifyWake;
    std::condition_variable verifyDone;
    QVector<Job> urgent;
    Source background;
    bool backgroundLeft = false;
    QVector<Job> verifyJobs;
    // Tickets with jobs left, by how many; those done and not yet delivered.
    QHash<int, int> ticketJobs;
    QSet<int> doneTickets;
    int runningTicket = 0;
    QVector<Result> results;
    bool deliverPosted = false;
    bool busy = false;
    bool verifying = false;
    int lastTicket = 0;
    std::atomic_bool stopping{false};
    std::atomic_bool stopVerify{false};

    // The caller's thread only.
    QHash<QString, QPair<KBackupPreview::Problem, QString>> problems;
    QHash<QString, KBackupPreview> previews;
    QStringList previewOrder;
    QSet<int> awaited; // tickets whose verified() is still to come
};
