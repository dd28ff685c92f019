/*
 * Moves backup files from the recorded earlier folders into the current backup folder without
 * replacing a file there. pendingPlan() reads folders and target from the settings, run() lists
 * the folders and passes each to a MoveRun through movePart(), and finish() clears the flag after
 * a complete run. Within one file system a file is renamed. Across two it is copied under a
 * temporary name; commit() then flushes the batch, renames it into place and removes the sources,
 * in that order. The folders of a run share the target's names, the progress count and the halt
 * through MoveShared.
 */
#include "kbackupmigrator.h"

#include "kbackupfilename.h"
#include "kdurablefile_p.h"
#include "kprofile.h"
#include "ksettings.h"
#include "savrixhelper.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>

namespace {

const char* const kGroup = "Backup";
// storedFolders() prefers this key, which holds a list; the older one below holds a single
// comma-separated text.
const char* const kHistoryKey = "AutoRecoverFilePathHis";
const char* const kOldHistoryKey = "OldAutoRecoverFilePath";
// The value -1 means a move is pending. finish() removes the key, and until then pendingPlan()
// keeps offering the plan.
const char* const kFlagKey = "MoveBackupFlag";
// temporaryName() also puts a dot in front; removeStaleTemporaries() looks for both marks.
const char* const kTemporarySuffix = ".moving";
// Copies are flushed, renamed into place and their sources removed in batches.
constexpr int kCommitBatch = 256;

// A cleaned root such as "/" or "D:/" keeps its slash, so a second one must not be added.
QString joined(const QString& dir, const QString& name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// The case is kept beside the profile's other records, so it outlives the terminal.
void logEvent(const KBackupMigrator::Event& event)
{
    // Indexed by the event's kind, so the order here must follow that enum.
    static const char* const kinds[] = {"moved", "duplicate", "renamed", "left", "kept"};
    QJsonObject line{{QStringLiteral("event"), QLatin1String(kinds[event.kind])},
                     {QStringLiteral("from"), event.from},
                     {QStringLiteral("time"),
                      QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}};
    if (!event.to.isEmpty())
        line.insert(QStringLiteral("to"), event.to);
    if (!event.reason.isEmpty())
        line.insert(QStringLiteral("reason"), event.reason);
    orbalis::appendJsonLine(QStringLiteral("migration.jsonl"),
                            QJsonDocument(line).toJson(QJsonDocument::Compact));
}

// One run of the move over every folder.
class MoveRun
{
public:
    // Ordered from best to worst, because worse() compares the values; a new outcome has to be put
    // in at its rank.
    enum Outcome { Done, Kept, Failed, DiskFull, Killed };

    // targetNames: the names in the target, as listed at the start and moved since.
    MoveRun(const std::function<int(KBackupMigrator::Step, const QString&)>& step,
            KBackupMigrator::Report* report, const QString& target, QSet<QString>* targetNames)
        : m_step(step), m_report(report), m_target(target), m_targetNames(targetNames)
    {
    }

    // Moves one backup file of dir into the target, or copies it under a temporary name
    // for the next commit() when the target lies on another file system.
    Outcome moveFile(const QString& dir, const QString& name);
    int stagedCount() const { return m_staged.size(); }
    // Flushes the staged copies to disk, renames them into place, flushes the target
    // folder and removes their sources. False when killed.
    bool commit(Outcome* outcome);
    bool copyMode = false; // the current folder lies on another file system

private:
    // How one attempt by place() ended. Renamed and Copied differ in that a copied source still
    // has to be removed; Dead means the hook asked to stop as if killed.
    enum Placed { Renamed, Copied, Exists, Vanished, Error, NoSpace, Dead };
    // A copy that lies in the target under its temporary name and waits for commit().
    struct Staged
    {
        QString dir;
        QString name;
        QString temporary;
    };

    Placed place(const QString& source, const QString& name, int* error);
    Outcome placeBesideExisting(const QString& dir, const QString& name);
    bool flushRemovals(Outcome* outcome);
    void record(KBackupMigrator::Event::Kind kind, const QString& from, const QString& to,
                const QString& reason = QString());
    Outcome failure(Placed placed, const QString& source, int error);
    // Keeps the gravest result of a batch: one DiskFull among many Done makes the whole commit
    // DiskFull.
    static Outcome worse(Outcome a, Outcome b) { return a > b ? a : b; }

    // Only a reference, so the function passed in must outlive this object; run() keeps it in a
    // local variable for that.
    const std::function<int(KBackupMigrator::Step, const QString&)>& m_step;
    KBackupMigrator::Report* m_report;
    QString m_target;
    // Belongs to the whole run: a name moved from one folder is known as taken when the next
    // folder has the same one.
    QSet<QString>* m_targetNames;
    QVector<Staged> m_staged;
    // Sources whose content is in the target, by a copy or as a duplicate. flushRemovals() deletes
    // them once the target folder is flushed.
    QStringList m_removals;
};

void MoveRun::record(KBackupMigrator::Event::Kind kind, const QString& from, const QString& to,
                     const QString& reason)
{
    KBackupMigrator::Event event;
    event.kind = kind;
    event.from = from;
    event.to = to;
    event.reason = reason;
    // Duplicates count neither as moved nor as left. The new name joins the set so that later
    // files of this run see it.
    if (kind == KBackupMigrator::Event::Moved || kind == KBackupMigrator::Event::Renamed) {
        ++m_report->moved;
        m_targetNames->insert(to.mid(to.lastIndexOf(QLatin1Char('/')) + 1));
    }
    if (kind == KBackupMigrator::Event::Left || kind == KBackupMigrator::Event::Kept)
        ++m_report->left;
    // Plain moves and duplicates go only into the report, which keeps the log to the cases a user
    // may ask about.
    if (kind == KBackupMigrator::Event::Renamed || kind == KBackupMigrator::Event::Left
        || kind == KBackupMigrator::Event::Kept)
        logEvent(event);
    m_report->events.append(event);
}

// One file at once, flushed on its own: for names that meet an existing one.
MoveRun::Placed MoveRun::place(const QString& source, const QString& name, int* error)
{
    using namespace orbalis::durable;
    const QString destination = joined(m_target, name);
    if (!copyMode) {
        // The hook is asked before each step: 0 carries on, Killed ends the run at once, and
        // another value is taken as the error of the call that is then skipped.
        const int hooked = m_step(KBackupMigrator::RenameAcross, source);
        if (hooked == KBackupMigrator::Killed)
            return Dead;
        *error = hooked ? hooked : renameNoReplace(source, destination);
        if (*error == 0)
            return Renamed;
        if (*error == EEXIST)
            return Exists;
        // ENOENT can also mean that the target folder is gone, so the source is looked for before
        // it counts as vanished.
        if (*error != EXDEV)
            return *error == ENOENT && !QFileInfo::exists(source) ? Vanished
                : isNoSpace(*error)                               ? NoSpace
                                                                  : Error;
        // The rename was refused across file systems. The other files of this folder go straight
        // to copying.
        copyMode = true;
    }
    // Spares a copy that could not be put in place. The rename below still refuses a name that
    // turns up meanwhile.
    if (QFileInfo::exists(destination))
        return Exists;
    const QString temporary = joined(m_target, KBackupMigrator::temporaryName(name));
    int hooked = m_step(KBackupMigrator::CopyToTemporary, source);
    if (hooked == KBackupMigrator::Killed)
        return Dead;
    *error = hooked ? hooked : copyFlushed(source, temporary);
    if (*error)
        return *error == ENOENT && !QFileInfo::exists(source) ? Vanished
            : isNoSpace(*error)                               ? NoSpace
                                                              : Error;
    hooked = m_step(KBackupMigrator::RenameIntoPlace, temporary);
    if (hooked == KBackupMigrator::Killed)
        return Dead;
    *error = hooked ? hooked : renameNoReplace(temporary, destination);
    if (*error) {
        // The source is untouched, so the temporary copy can go; when the name exists the caller
        // tries the next one.
        removeFile(temporary);
        return *error == EEXIST ? Exists : isNoSpace(*error) ? NoSpace : Error;
    }
    return Copied;
}

// Turns a failed attempt into an outcome and notes the file as left. A kill is passed on without a
// record, as a real one would leave none.
MoveRun::Outcome MoveRun::failure(Placed placed, const QString& source, int error)
{
    if (placed == Dead)
        return Killed;
    if (placed == NoSpace) {
        record(KBackupMigrator::Event::Left, source, QString(),
               QStringLiteral("the target disk is full"));
        return DiskFull;
    }
    record(KBackupMigrator::Event::Left, source, QString(), orbalis::durable::errorText(error));
    return Failed;
}

MoveRun::Outcome MoveRun::moveFile(const QString& dir, const QString& name)
{
    using namespace orbalis::durable;
    const QString source = joined(dir, name);
    const QString destination = joined(m_target, name);
    if (!copyMode) {
        const int hooked = m_step(KBackupMigrator::RenameAcross, source);
        if (hooked == KBackupMigrator::Killed)
            return Killed;
        // The rename refuses an existing destination, so a collision is reported instead of
        // replacing a backup.
        const int error = hooked ? hooked : renameNoReplace(source, destination);
        if (error == 0) {
            record(KBackupMigrator::Event::Moved, source, destination);
            return Done;
        }
        if (error == EEXIST)
            return placeBesideExisting(dir, name);
        if (error != EXDEV) {
            // A backup deleted since the folder was listed needs no move and is no failure.
            if (error == ENOENT && !QFileInfo::exists(source))
                return Done;
            return failure(isNoSpace(error) ? NoSpace : Error, source, error);
        }
        // The first file to meet another file system falls through to the copy below, so it is not
        // skipped.
        copyMode = true;
    }
    // A name written meanwhile shows when the copy is renamed into place.
    if (m_targetNames->contains(name))
        return placeBesideExisting(dir, name);
    // Copies are flushed to disk together before they are renamed into place: one flush
    // of the file system per batch instead of one per file.
    const QString temporary = joined(m_target, KBackupMigrator::temporaryName(name));
    const int hooked = m_step(KBackupMigrator::CopyToTemporary, source);
    if (hooked == KBackupMigrator::Killed)
        return Killed;
    const int error = hooked ? hooked : copyUnflushed(source, temporary);
    if (error) {
        // The source went between listing and copying, so nothing is left to move.
        if (error == ENOENT && !QFileInfo::exists(source))
            return Done;
        return failure(isNoSpace(error) ? NoSpace : Error, source, error);
    }
    // Not recorded as moved yet: commit() does that once the copy has its final name.
    m_staged.append({dir, name, temporary});
    return Done;
}

// A name already in the target: the same backup from an earlier, interrupted run, or
// another backup made at the same moment.
MoveRun::Outcome MoveRun::placeBesideExisting(const QString& dir, const QString& name)
{
    using namespace orbalis::durable;
    using Event = KBackupMigrator::Event;
    const QString source = joined(dir, name);
    // The source is only queued for removal, because the file it matches may not yet be durably in
    // the folder; flushRemovals() flushes that first.
    if (sameContent(source, joined(m_target, name))) {
        m_removals.append(source);
        record(Event::Duplicate, source, joined(m_target, name));
        return Done;
    }
    const int own = KBackupFileName::stampMilliseconds(name);
    // Tries the other milliseconds of the same second in a circle: from 998 it goes to 999, skips
    // 0 and continues with 1. It never comes back to 998.
    for (int step = 1; step < 1000; ++step) {
        // Within the same second, so that the backup keeps its day and near its time;
        // never 000, which reads like the 14-digit form of the same moment.
        const int msec = (own + step) % 1000;
        if (msec == 0)
            continue;
        const QString candidate = KBackupFileName::withStampMilliseconds(name, msec);
        const QString destination = joined(m_target, candidate);
        if (QFileInfo::exists(destination)) {
            // An earlier run may have placed this backup under a changed stamp before it could
            // remove the source. Recognising it keeps a repeat from making yet another copy.
            if (sameContent(source, destination)) {
                m_removals.append(source);
                record(Event::Duplicate, source, destination);
                return Done;
            }
            continue;
        }
        // That name belongs to another file of the same folder, which would then meet a taken name
        // itself.
        if (QFileInfo::exists(joined(dir, candidate)))
            continue;
        int error = 0;
        const Placed placed = place(source, candidate, &error);
        switch (placed) {
        case Copied:
            // After a copy the source still exists and must be removed later; after a rename it is
            // already gone. Both are recorded as renamed.
            m_removals.append(source);
            Q_FALLTHROUGH();
        case Renamed:
            record(Event::Renamed, source, destination,
                   QStringLiteral("a different backup named %1 is in the backup folder").arg(name));
            return Done;
        case Vanished:
            return Done;
        case Exists:
            // Somebody took the name after the check above, so the next millisecond is tried.
            continue;
        default:
            return failure(placed, source, error);
        }
    }
    // No name was free within the second. The file stays where it is, and unlike a failure this
    // does not hold up the end of the migration.
    record(Event::Kept, source, QString(),
           QStringLiteral("a different backup of that name is in the backup folder"));
    return Kept;
}

bool MoveRun::commit(Outcome* outcome)
{
    using namespace orbalis::durable;
    *outcome = Done;
    if (!m_staged.isEmpty()) {
        // The list is emptied before anything can return early, so no batch is handled twice.
        // After a kill the temporary copies stay on disk for removeStaleTemporaries() in a later
        // run.
        const QVector<Staged> staged = m_staged;
        m_staged.clear();
        const int hooked = m_step(KBackupMigrator::FlushCopies, m_target);
        if (hooked == KBackupMigrator::Killed)
            return false;
        // One flush covers the whole batch. If it fails, no copy in it can be relied on: each
        // temporary is removed and its source stays.
        const int error = hooked ? hooked : syncFileSystem(m_target);
        for (const Staged& copy : staged) {
            const QString source = joined(copy.dir, copy.name);
            if (error) {
                removeFile(copy.temporary);
                *outcome = worse(*outcome, failure(isNoSpace(error) ? NoSpace : Error, source, error));
                continue;
            }
            const int hookedRename = m_step(KBackupMigrator::RenameIntoPlace, copy.temporary);
            if (hookedRename == KBackupMigrator::Killed)
                return false;
            const QString destination = joined(m_target, copy.name);
            const int renameError = hookedRename ? hookedRename : renameNoReplace(copy.temporary, destination);
            if (renameError == 0) {
                // Queued before the record; the source itself is deleted only after the folder
                // flush in flushRemovals().
                m_removals.append(source);
                record(KBackupMigrator::Event::Moved, source, destination);
                continue;
            }
            // Removed before the name is dealt with, as placeBesideExisting() makes its own copy
            // if it needs one.
            removeFile(copy.temporary);
            // Someone wrote that name meanwhile: handled like any existing name.
            const Outcome placed = renameError == EEXIST
                ? placeBesideExisting(copy.dir, copy.name)
                : failure(isNoSpace(renameError) ? NoSpace : Error, source, renameError);
            if (placed == Killed)
                return false;
            *outcome = worse(*outcome, placed);
        }
    }
    // Runs without staged copies too, since duplicates found while renaming also wait in
    // m_removals.
    Outcome removed = Done;
    if (!flushRemovals(&removed))
        return false;
    *outcome = worse(*outcome, removed);
    return true;
}

bool MoveRun::flushRemovals(Outcome* outcome)
{
    using namespace orbalis::durable;
    *outcome = Done;
    if (m_removals.isEmpty())
        return true;
    // Each source goes only once its copy's name is on disk.
    const int hooked = m_step(KBackupMigrator::SyncFolder, m_target);
    if (hooked == KBackupMigrator::Killed)
        return false;
    const int error = hooked ? hooked : syncFolder(m_target);
    if (error) {
        // The new names may not be on disk, so the sources are kept. The next run meets them as
        // duplicates and can remove them then.
        for (const QString& source : qAsConst(m_removals))
            record(KBackupMigrator::Event::Left, source, QString(), errorText(error));
        m_removals.clear();
        *outcome = isNoSpace(error) ? DiskFull : Failed;
        return true;
    }
    for (const QString& source : qAsConst(m_removals)) {
        const int hookedRemove = m_step(KBackupMigrator::RemoveSource, source);
        if (hookedRemove == KBackupMigrator::Killed)
            return false;
        const int removeError = hookedRemove ? hookedRemove : removeFile(source);
        // A source that is already gone is the result wanted, so ENOENT is no error here.
        if (removeError && removeError != ENOENT) {
            // The copy is in place, so the backup is safe; the next start finds the
            // duplicate and tries again.
            record(KBackupMigrator::Event::Left, source, QString(),
                   QStringLiteral("moved, but the original cannot be removed: %1")
                       .arg(errorText(removeError)));
            *outcome = Failed;
        }
    }
    m_removals.clear();
    return true;
}

// Flushes the target and dir after renames. False when killed.
bool syncAfterRenames(const std::function<int(KBackupMigrator::Step, const QString&)>& step,
                      const QString& target, const QString& dir)
{
    // A rename changes two folders, the one that gains the name and the one that loses it. The
    // hook is asked once for the pair.
    if (step(KBackupMigrator::SyncFolder, target) == KBackupMigrator::Killed)
        return false;
    orbalis::durable::syncFolder(target);
    orbalis::durable::syncFolder(dir);
    return true;
}

void removeStaleTemporaries(const QString& target)
{
    // Copies cut short by a kill; their sources are still in place.
    QStringList names;
    if (orbalis::durable::listFiles(target, &names) != 0)
        return;
    const QLatin1String suffix(kTemporarySuffix);
    for (const QString& name : qAsConst(names)) {
        // Both marks of temporaryName() must be there, and the name between them must be a
        // backup's, so other hidden files are left alone.
        if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix))
            continue;
        // Cuts the leading dot and the 7 characters of ".moving": a name of 40 characters leaves
        // 32.
        const QString inner = name.mid(1, name.size() - 1 - suffix.size());
        if (KBackupFileName::isBackupFileName(inner))
            orbalis::durable::removeFile(joined(target, name));
    }
}

// What the folders of one run share.
struct MoveShared
{
    // Atomic, so another thread may ask for the stop while the move runs.
    const std::atomic<bool>* stopRequested;
    // Null when nobody listens for progress.
    const KBackupMigrator::Progress* progress;
    int total = 0;
    bool halt = false; // a full disk stops the move
    int done = 0;
    QSet<QString> targetNames;
};

// How the work on one folder ended. A false handled keeps the run from being complete, so the flag
// stays and the folder is tried again.
struct PartResult
{
    bool handled = true;
    bool stopped = false;
    bool killed = false;
    bool diskFull = false;
};

// Moves the backups names of dir.
PartResult movePart(const std::function<int(KBackupMigrator::Step, const QString&)>& step,
                    KBackupMigrator::Report* report, const QString& target, const QString& dir,
                    const QStringList& names, MoveShared* shared)
{
    // A fresh object for each folder, as each may lie on another file system: the rename is tried
    // anew every time.
    MoveRun run(step, report, target, &shared->targetNames);
    PartResult result;
    // Folds the outcome of one file or commit into the result; false to stop.
    const auto carryOn = [&result, shared](MoveRun::Outcome outcome) {
        // Kept passes like Done, so a backup that finds no free name does not bring the whole
        // migration back at each start.
        if (outcome == MoveRun::Failed)
            result.handled = false;
        if (outcome == MoveRun::DiskFull) {
            result.diskFull = true;
            shared->halt = true;
            return false;
        }
        return true;
    };
    for (int i = 0; i < names.size(); ++i) {
        // Looked at between files, so a stop does not interrupt a copy.
        if (shared->stopRequested->load()) {
            result.stopped = true;
            break;
        }
        if (shared->halt)
            break;
        const MoveRun::Outcome outcome = run.moveFile(dir, names.at(i));
        if (outcome == MoveRun::Killed) {
            result.killed = true;
            return result;
        }
        if (!carryOn(outcome))
            break;
        // Counts failed, kept and vanished files too, so the count can reach the total even if not
        // everything moved.
        const int done = ++shared->done;
        if (shared->progress)
            (*shared->progress)(done, shared->total);
        // With 600 files to copy, commits follow the 256th and the 512th, and the last 88 go with
        // the commit after the loop. Renamed files are not staged and do not count.
        if (run.stagedCount() >= kCommitBatch) {
            MoveRun::Outcome committed = MoveRun::Done;
            if (!run.commit(&committed)) {
                result.killed = true;
                return result;
            }
            if (!carryOn(committed))
                break;
        }
    }
    // What was copied before a stop or a full disk is whole: it goes into place too.
    MoveRun::Outcome committed = MoveRun::Done;
    if (!run.commit(&committed)) {
        result.killed = true;
        return result;
    }
    // The loop is over, so the answer is not needed, but the last batch's failures must still
    // reach the result.
    carryOn(committed);
    return result;
}

QStringList storedFolders(QSettings& settings)
{
    // Once the newer key exists it decides alone, even with an empty list. Blank entries from
    // either form are skipped in run().
    if (settings.contains(QLatin1String(kHistoryKey)))
        return settings.value(QLatin1String(kHistoryKey)).toStringList();
    return settings.value(QLatin1String(kOldHistoryKey)).toString().split(QLatin1Char(','));
}

}

QString KBackupMigrator::temporaryName(const QString& fileName)
{
    return QLatin1Char('.') + fileName + QLatin1String(kTemporarySuffix);
}

bool KBackupMigrator::pendingPlan(Plan* plan)
{
    KCommonSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    if (settings.value(QLatin1String(kFlagKey)).toString().trimmed() != QLatin1String("-1"))
        return false;
    // The list as stored is kept apart from the folders to walk, because finish() compares it with
    // the settings of that moment.
    plan->recorded = storedFolders(settings);
    plan->folders = plan->recorded;
    plan->target = SavrixHelper::backupPath();
    return true;
}

bool KBackupMigrator::finish(const Plan& plan, const Report& report)
{
    if (!report.complete)
        return false;
    Plan now;
    // A drive change made meanwhile records its folders and sets the flag again.
    if (!pendingPlan(&now) || now.recorded != plan.recorded)
        return false;
    KCommonSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    settings.remove(QLatin1String(kFlagKey));
    // QSettings may write later; syncing first makes the status below tell whether the removal
    // reached the file.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Without a hook the answer is 0, and each step takes its normal way.
int KBackupMigrator::step(Step step, const QString& path) const
{
    return m_hook ? m_hook(step, path) : 0;
}

KBackupMigrator::Report KBackupMigrator::run(const Plan& plan)
{
    using namespace orbalis::durable;
    Report report;
    // Used when the target cannot take anything: each folder is reported as left with the same
    // reason, and no file is touched.
    const auto leaveAll = [&report, &plan](const QString& reason) {
        for (const QString& folder : plan.folders) {
            if (folder.trimmed().isEmpty())
                continue;
            Event event{Event::Left, folder, QString(), reason};
            logEvent(event);
            report.events.append(event);
            ++report.left;
        }
        return report;
    };
    if (plan.target.isEmpty() || !QDir::isAbsolutePath(plan.target))
        return leaveAll(QStringLiteral("the backup folder \"%1\" is not a full path").arg(plan.target));
    const QString target = QDir::cleanPath(plan.target);
    if (!QDir().mkpath(target))
        return leaveAll(QStringLiteral("the backup folder %1 cannot be created").arg(target));
    // Taken after mkpath(), because canonicalFilePath() is empty for a folder that does not exist.
    const QString targetIdentity = QFileInfo(target).canonicalFilePath();

    // A named function object, since each MoveRun keeps a reference to it until its folder is
    // done.
    const std::function<int(Step, const QString&)> hook = [this](Step s, const QString& path) {
        return step(s, path);
    };
    bool handled = true;
    struct Source
    {
        QString dir;
        QStringList names;
    };
    QVector<Source> sources;
    QSet<QString> seen;
    int total = 0;
    for (const QString& folder : plan.folders) {
        // Blank entries come from splitting the old setting. System calls would end a path at a
        // NUL and so reach another folder.
        if (folder.trimmed().isEmpty() || folder.contains(QChar(0)))
            continue;
        if (!QDir::isAbsolutePath(folder)) {
            // Could only be read against some working folder: a setting gone wrong.
            Event event{Event::Kept, folder, QString(), QStringLiteral("not a full path")};
            logEvent(event);
            report.events.append(event);
            ++report.left;
            continue;
        }
        const QString dir = QDir::cleanPath(folder);
        // Resolves links, so the target is recognised under another spelling and its files are not
        // moved onto themselves.
        const QString identity = QFileInfo(dir).canonicalFilePath();
        if (seen.contains(dir) || (!identity.isEmpty() && identity == targetIdentity))
            continue;
        // Compared as cleaned text: "/a/b/" and "/a/b" are both "/a/b" and are walked once.
        seen.insert(dir);
        const int hooked = step(ListFolder, dir);
        if (hooked == Killed) {
            report.killed = true;
            return report;
        }
        QStringList names;
        int error = hooked;
        // A path that leads to a file rather than a folder is reported as missing too.
        if (!error && !QFileInfo(dir).isDir())
            error = ENOENT;
        if (!error)
            error = listFiles(dir, &names);
        if (error) {
            const QString reason = error == ENOENT
                ? QStringLiteral("the folder is missing")
                : QStringLiteral("the folder cannot be read: %1").arg(errorText(error));
            Event event{Event::Left, dir, QString(), reason};
            logEvent(event);
            report.events.append(event);
            ++report.left;
            // The folder may be back at the next start, on a drive plugged in again for example,
            // so the run must not count as complete.
            handled = false;
            continue;
        }
        QStringList backups;
        for (const QString& name : qAsConst(names)) {
            // Other files stay in the old folder and appear in neither the total nor the report.
            if (KBackupFileName::isBackupFileName(name))
                backups.append(name);
        }
        total += backups.size();
        sources.append({dir, backups});
    }

    // Done before the target is listed, so leftover temporaries do not get into the set of taken
    // names.
    removeStaleTemporaries(target);
    MoveShared shared{&m_stop, m_progress ? &m_progress : nullptr, total};
    QStringList inTarget;
    listFiles(target, &inTarget);
    shared.targetNames = QSet<QString>(inTarget.cbegin(), inTarget.cend());
    bool stop = false;
    for (const Source& source : qAsConst(sources)) {
        const PartResult result = movePart(hook, &report, target, source.dir, source.names, &shared);
        // The folders are flushed after a stop or a full disk as well, because the files moved
        // until then are in place.
        if (result.killed || !syncAfterRenames(hook, target, source.dir)) {
            report.killed = true;
            return report;
        }
        handled = handled && result.handled;
        report.stopped = report.stopped || result.stopped;
        report.diskFull = report.diskFull || result.diskFull;
        // The folders not reached keep their files, and the flag that stays set brings them up
        // again.
        stop = result.stopped || result.diskFull || shared.halt;
        if (stop)
            break;
    }
    // Only this lets finish() clear the flag. Kept files do not prevent it, while a failed file,
    // an unreadable folder, a stop or a full disk does.
    report.complete = handled && !stop && !report.diskFull && !report.stopped;
    return report;
}
