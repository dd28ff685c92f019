#pragma once

#include "localbackup/kbackupfilerecord.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QStringList>

#include <atomic>
#include <functional>

class KBackupFileInfoManager;

// Deletes a list of backup files on its own thread and keeps the catalogue in step;
// reports the documents whose files could not be removed.
class KRemoveBkFilesWorker : public QObject
{
    Q_OBJECT

public:
    explicit KRemoveBkFilesWorker(KBackupFileInfoManager* catalogue, QObject* parent = nullptr);

    // The starting side calls this before it starts the thread: it sets the records and
    // clears the stop request, so that a cancel pressed at any moment after the start
    // stops the run before its next file. Refused (false) while a run is going on.
    bool prepareRun(const QList<KBackupFileRecord>& files);
    // Stop request from the GUI thread; the worker stops before its next file.
    void cancel();
    bool isCancelled() const { return cancelled.load(); }
    // True from the start of onStart() until just before it emits finished(). Reading it
    // orders the run's writes before what the reader does next.
    bool isRunning() const { return running.load(std::memory_order_acquire); }

    // Test seam: called before each removal; returning false makes that removal fail as a
    // file held open would. An empty function restores plain removal.
    static void setRemoveHook(std::function<bool(const QString&)> hook);

    std::atomic<bool> cancelled{false};
    QList<KBackupFileRecord> records;
    QReadWriteLock lock;

Q_SIGNALS:
    void finished(const QStringList& files);

public Q_SLOTS:
    void onStart();

private:
    KBackupFileInfoManager* catalogue = nullptr;
    std::atomic<bool> running{false};
};
