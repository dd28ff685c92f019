#pragma once

#include "host/standin/kbackupmigrator.h"

#include <QObject>

#include <cstdio>
#include <memory>

class QLockFile;
class QThread;

// The suite's start-up move of old backups: on a thread of its own while the window
// shows, with a progress line on standard error. One process at a time moves (a lock in
// the profile); the others leave it to their next start.
class StartupMigration : public QObject
{
    Q_OBJECT
public:
    explicit StartupMigration(QObject* parent = nullptr);
    // Stops a running move before its next file and waits for it.
    ~StartupMigration() override;

    // Starts the move when one is pending; false when there is none or another process
    // is moving.
    bool start();
    bool isRunning() const;
    // Whether the last move finished and cleared the flag.
    bool isDone() const { return m_done; }
    int movedCount() const { return m_report.moved; }

    // --migrate-only: moves here, prints what it moved and what it left, and returns the
    // exit status (0 done, 1 something left for the next start).
    static int runHere(std::FILE* out, std::FILE* err);

Q_SIGNALS:
    void finished(bool done);

private:
    void onThreadFinished();

    std::unique_ptr<QLockFile> m_lock;
    KBackupMigrator m_migrator;
    KBackupMigrator::Plan m_plan;
    KBackupMigrator::Report m_report;
    QThread* m_thread = nullptr;
    bool m_done = false;
};
