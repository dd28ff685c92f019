#include "startupmigration.h"

#include "host/standin/kprofile.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QThread>


namespace {

// Without the lock, why says what stands in the way, in words for the user.
std::unique_ptr<QLockFile> takeLock(QString* why)
{
    const QString path = orbalis::profilePath(QStringLiteral("migration.lock"));
    auto lock = std::make_unique<QLockFile>(path);
    // Stale only when its owner is gone (a kill), however long a move takes.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    // Held only when it names its owner: a lock that cannot be read is no other start.
    qint64 owner = 0;
    QString host;
    QString application;
    *why = lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&owner, &host, &application)
        ? QStringLiteral("another start is moving the old backups")
        : QStringLiteral("the lock file %1 cannot be written (a full disk or a folder without "
                         "write access), so the old backups are not moved")
              .arg(path);
    return nullptr;
}

// At most a few lines a second, and always the last one.
KBackupMigrator::Progress progressPrinter(std::FILE* err)
{
    auto timer = std::make_shared<QElapsedTimer>();
    return [err, timer](int done, int total) {
        if (timer->isValid() && timer->elapsed() < 250 && done < total)
            return;
        timer->start();
        std::fprintf(err, "ravovu: moving old backups: %d of %d\n", done, total);
        std::fflush(err);
    };
}

void printReport(std::FILE* out, const KBackupMigrator::Plan& plan,
                 const KBackupMigrator::Report& report, bool cleared)
{
    using Event = KBackupMigrator::Event;
    for (const Event& event : report.events) {
        switch (event.kind) {
        case Event::Moved:
            std::fprintf(out, "moved %s -> %s\n", qPrintable(event.from), qPrintable(event.to));
            break;
        case Event::Duplicate:
            std::fprintf(out, "removed %s: the same backup is in %s\n", qPrintable(event.from),
                         qPrintable(event.to));
            break;
        case Event::Renamed:
            std::fprintf(out, "moved %s -> %s (%s)\n", qPrintable(event.from),
                         qPrintable(event.to), qPrintable(event.reason));
            break;
        case Event::Left:
            std::fprintf(out, "left for the next start: %s (%s)\n", qPrintable(event.from),
                         qPrintable(event.reason));
            break;
        case Event::Kept:
            std::fprintf(out, "kept in place: %s (%s)\n", qPrintable(event.from),
                         qPrintable(event.reason));
            break;
        case Event::SameFolder:
            std::fprintf(out, "left alone: %s is the backup folder %s under another name\n",
                         qPrintable(event.from), qPrintable(event.to));
            break;
        }
    }
    std::fprintf(out, "%d backup(s) moved into %s", report.moved, qPrintable(plan.target));
    if (cleared)
        std::fprintf(out, "; every old folder is done.\n");
    else if (report.diskFull)
        std::fprintf(out, "; the disk is full: the rest stays where it is for the next start.\n");
    else if (report.complete)
        std::fprintf(out, "; the backup folder changed meanwhile: the next start moves again.\n");
    else
        std::fprintf(out, "; something is left for the next start.\n");
    std::fflush(out);
}

}

StartupMigration::StartupMigration(QObject* parent) : QObject(parent) {}

StartupMigration::~StartupMigration()
{
    if (m_thread) {
        m_migrator.requestStop();
        m_thread->wait();
        delete m_thread;
    }
}

bool StartupMigration::start()
{
    if (m_thread || !KBackupMigrator::pendingPlan(&m_plan))
        return false;
    QString why;
    m_lock = takeLock(&why);
    if (!m_lock) {
        std::fprintf(stderr, "ravovu: %s\n", qPrintable(why));
        return false;
    }
    m_migrator.setProgress(progressPrinter(stderr));
    m_thread = QThread::create([this] { m_report = m_migrator.run(m_plan); });
    m_thread->setObjectName(QStringLiteral("backup migration"));
    connect(m_thread, &QThread::finished, this, &StartupMigration::onThreadFinished);
    m_thread->start();
    return true;
}

bool StartupMigration::isRunning() const
{
    return m_thread != nullptr;
}

void StartupMigration::onThreadFinished()
{
    m_thread->deleteLater();
    m_thread = nullptr;
    m_done = KBackupMigrator::finish(m_plan, m_report);
    m_lock.reset();
    std::fprintf(stderr, "ravovu: %d old backup(s) moved into %s%s\n", m_report.moved,
                 qPrintable(m_plan.target),
                 m_done ? "" : "; the rest is left for the next start");
    emit finished(m_done);
}

int StartupMigration::runHere(std::FILE* out, std::FILE* err)
{
    KBackupMigrator::Plan plan;
    if (!KBackupMigrator::pendingPlan(&plan)) {
        std::fprintf(out, "nothing to move: the backup folder has not changed since the last move\n");
        return 0;
    }
    QString why;
    const std::unique_ptr<QLockFile> lock = takeLock(&why);
    if (!lock) {
        std::fprintf(err, "ravovu: %s; try again later\n", qPrintable(why));
        return 1;
    }
    KBackupMigrator migrator;
    migrator.setProgress(progressPrinter(err));
    const KBackupMigrator::Report report = migrator.run(plan);
    const bool cleared = KBackupMigrator::finish(plan, report);
    printReport(out, plan, report, cleared);
    return cleared ? 0 : 1;
}
