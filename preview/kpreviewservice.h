#pragma once

#include "preview/kbackuppreview.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QThread;

// Reads backups on a worker thread of low priority, never on the caller's: the damage
// check of every backup it is given, and the full preview of the few the user looks at.
// Results of the check are kept in a cache file (by path, size and modification time),
// so that a backup is checked again only when it changed. In memory it keeps the damaged
// backups and a few dozen previews: nothing per backup that is whole.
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

    // The preview read for request(); null while it is not there.
    const KBackupPreview* preview(const QString& path) const;
    // The damage found in this backup (by check() or request()); NoProblem when none is
    // known.
    KBackupPreview::Problem problem(const QString& path, QString* detail = nullptr) const;
    bool isDamaged(const QString& path) const { return KBackupPreview::isDamage(problem(path)); }
    // Whether the worker has nothing left to do.
    bool isIdle() const;

    // How many previews are kept in memory.
    static constexpr int kKeptPreviews = 64;

Q_SIGNALS:
    // Results arrived for these backups.
    void updated(const QStringList& paths);

private:
    struct Job
    {
        QString path;
        bool full = false;
    };
    struct Result
    {
        QString path;
        KBackupPreview::Problem problem = KBackupPreview::NoProblem;
        QString detail;
        bool full = false;
        KBackupPreview preview;
    };

    void run();
    void loadCache();
    void storeResult(quint64 key, const Result& result);
    Q_INVOKABLE void deliver();

    QThread* thread = nullptr;
    QString cachePath;

    // Shared with the worker, under the mutex (a std::mutex: ThreadSanitizer sees its
    // ordering, Qt's own locks it does not).
    mutable std::mutex mutex;
    std::condition_variable wake;
    QVector<Job> urgent;
    Source background;
    QVector<Result> results;
    bool deliverPosted = false;
    bool busy = false;
    std::atomic_bool stopping{false};

    // The worker's own: what the cache file says (whole backups by key alone).
    QSet<quint64> wholeKeys;
    QHash<quint64, QPair<KBackupPreview::Problem, QString>> problemKeys;
    QFile cacheFile;

    // The caller's thread only.
    QHash<QString, QPair<KBackupPreview::Problem, QString>> problems;
    QHash<QString, KBackupPreview> previews;
    QStringList previewOrder;
};
