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

// Why the flag stays, or nothing when it is gone.
QString whyNotCleared(KBackupMigrator::Ending ending, const KBackupMigrator::Report& report)
{
    using Ending = KBackupMigrator::Ending;
    switch (ending) {
    case Ending::Cleared:
        return QString();
    case Ending::NotStored:
        return QStringLiteral("every old folder is done, but the move could not be marked done in %1 "
                              "(a full disk or a folder without write access): the next start finds "
                              "nothing left to move and tries again")
            .arg(orbalis::profilePath(QStringLiteral("common.ini")));
    case Ending::FoldersChanged:
        return QStringLiteral("the backup folder changed meanwhile: the next start moves again");
    case Ending::Incomplete:
        break;
    }
    return report.diskFull ? QStringLiteral("the disk is full: the rest stays where it is for the next start")
                           : QStringLiteral("something is left for the next start");
}

void printReport(std::FILE* out, const KBackupMigrator::Plan& plan,
                 const KBackupMigrator::Report& report, KBackupMigrator::Ending ending)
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
        case Event::CannotHold:
            std::fprintf(out, "kept in place for good: %s (%s; it is not tried again)\n",
                         qPrintable(event.from), qPrintable(event.reason));
            break;
        }
    }
    std::fprintf(out, "%d backup(s) moved into %s", report.moved, qPrintable(plan.target));
    if (report.kept > 0)
        std::fprintf(out, "; %d kept where they are, as the drive cannot hold them", report.kept);
    const QString why = whyNotCleared(ending, report);
    if (why.isEmpty())
        std::fprintf(out, "; every old folder is done.\n");
    else
        std::fprintf(out, "; %s.\n", qPrintable(why));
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
    KBackupMigrator::Ending ending = KBackupMigrator::Ending::Incomplete;
    m_done = KBackupMigrator::finish(m_plan, m_report, &ending);
    m_lock.reset();
    QString kept;
    if (m_report.kept > 0)
        kept = QStringLiteral("; %1 kept where they are, as the drive cannot hold them (see the Backup Center)")
                   .arg(m_report.kept);
    const QString why = whyNotCleared(ending, m_report);
    std::fprintf(stderr, "ravovu: %d old backup(s) moved into %s%s%s\n", m_report.moved,
                 qPrintable(m_plan.target), qPrintable(kept),
                 qPrintable(why.isEmpty() ? QString() : QStringLiteral("; ") + why));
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
    KBackupMigrator::Ending ending = KBackupMigrator::Ending::Incomplete;
    const bool cleared = KBackupMigrator::finish(plan, report, &ending);
    printReport(out, plan, report, ending);
    return cleared ? 0 : 1;
}
