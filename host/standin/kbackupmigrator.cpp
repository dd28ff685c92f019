#include "kbackupmigrator.h"

#include "kbackupfilename.h"
#include "kdurablefile_p.h"
#include "kprofile.h"
#include "ksettings.h"
#include "savrixhelper.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const char* const kGroup = "Backup";
const char* const kHistoryKey = "AutoRecoverFilePathHis";
const char* const kOldHistoryKey = "OldAutoRecoverFilePath";
const char* const kFlagKey = "MoveBackupFlag";
// What the last move left, and what the backup folder's drive cannot hold (read by the
// Backup Center's local page too).
const char* const kLeftKey = "MoveBackupLeft";
const char* const kKeptTargetKey = "MoveBackupKeptTarget";
const char* const kUnstorableKey = "MoveBackupUnstorable";
const char* const kTooLargeKey = "MoveBackupTooLarge";
const char* const kKeptRunKey = "MoveBackupKeptRun";
const char* const kTemporarySuffix = ".moving";
// Hex digits that make a temporary's name unique: the run's, then the copy's number.
constexpr int kRunDigits = 10;
constexpr int kCopyDigits = 6;
const char* const kProbePrefix = ".ravovu-probe-";
// Copies are flushed, renamed into place and their sources removed in batches.
constexpr int kCommitBatch = 256;
// Folders with more backups than this are copied by several threads.
constexpr int kParallelFrom = 2 * kCommitBatch;
constexpr int kCopyHelpers = 1;

QString reasonFor(int error)
{
    return error == orbalis::durable::kChanged ? QStringLiteral("changed during the move")
                                               : orbalis::durable::errorText(error);
}

QString joined(const QString& dir, const QString& name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

bool isHex(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// Names of the hidden copies of one run: no two alike, even where case does not count,
// and none that another run could be writing.
class Temporaries
{
public:
    Temporaries()
        : m_run(QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffULL, 16)
                    .rightJustified(kRunDigits, QLatin1Char('0')))
    {
    }
    QString nameFor(const QString& name)
    {
        const quint32 number = m_next++ & 0xffffff;
        return orbalis::durable::temporaryName(
            name, QLatin1Char('.') + m_run + QString::number(number, 16).rightJustified(kCopyDigits, QLatin1Char('0'))
                + QLatin1String(kTemporarySuffix));
    }
    // A file this run makes to see where else it shows.
    QString probeName() const { return QLatin1String(kProbePrefix) + m_run; }

private:
    QString m_run;
    std::atomic<quint32> m_next{0};
};

bool isProbeName(QStringView name)
{
    const int prefix = int(qstrlen(kProbePrefix));
    if (name.endsWith(QLatin1String("-name")))
        name.chop(5);
    return name.startsWith(QLatin1String(kProbePrefix)) && name.size() == prefix + kRunDigits
        && isHex(name.mid(prefix));
}

// Whether a file made in one folder shows in the other: two mounts of one share have
// different devices and inodes, so only that tells that they are one folder.
bool showsIn(const QString& maker, const QString& viewer, const QString& probe)
{
    using namespace orbalis::durable;
    const QString made = joined(maker, probe);
    if (createEmpty(made) != 0)
        return false;
    const bool seen = exists(joined(viewer, probe));
    removeFile(made);
    return seen;
}

bool sameFolderByProbe(const QString& target, const QString& dir, const QString& probe)
{
    return showsIn(target, dir, probe) || showsIn(dir, target, probe);
}

// Errors a file system gives for a name it cannot store: characters it refuses (FAT's
// :?*"<>|\), bytes that are no text to it, a name too long for it.
bool isNameError(int error)
{
    return error == EINVAL || error == EILSEQ || error == ENAMETOOLONG || error == EPERM;
}

// Whether the name is at fault and not the folder: a plain name can be made there.
bool folderTakesPlainNames(const QString& dir, const QString& probe)
{
    const QString path = joined(dir, probe + QStringLiteral("-name"));
    if (orbalis::durable::createEmpty(path) != 0)
        return false;
    orbalis::durable::removeFile(path);
    return true;
}

// The case is kept beside the profile's other records, so it outlives the terminal.
void logEvent(const KBackupMigrator::Event& event)
{
    static const char* const kinds[] = {"moved", "duplicate", "renamed", "left", "kept", "same folder", "cannot hold"};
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

// The move of one folder. Within one file system each backup is renamed. Across file
// systems the backups are copied under temporary names on the calling thread while a
// committer thread flushes the copies made so far, renames them into place, flushes the
// target folder and only then removes their sources, so copying and the slow flushes and
// removals overlap and every source still goes only after its copy is on disk.
class MoveRun
{
public:
    enum Outcome { Done, Kept, Failed, DiskFull, Killed };

    // targetNames: the names in the target, as listed at the start and moved since.
    MoveRun(const std::function<int(KBackupMigrator::Step, const QString&)>& step,
            KBackupMigrator::Report* report, const QString& target, QSet<QString>* targetNames,
            Temporaries* temporaries)
        : m_hook(step), m_report(report), m_target(target), m_targetNames(targetNames),
          m_temporaries(temporaries)
    {
    }
    ~MoveRun();
    MoveRun(const MoveRun&) = delete;
    MoveRun& operator=(const MoveRun&) = delete;

    // Moves one backup file of dir into the target, or copies it under a temporary name
    // for a later commit when the target lies on another file system. Once copyMode is
    // set, helper threads may copy beside the calling thread (helper true).
    Outcome moveFile(const QString& dir, const QString& name, bool helper = false);
    // Hands what is staged to the committer once enough has gathered (waiting while too
    // much is staged) and takes in what the committer finished. final: commits everything
    // and returns when all is done. False when killed.
    bool handOver(bool final, Outcome* outcome);
    bool copyMode = false; // the current folder lies on another file system
    bool dead() const { return m_dead.load(); }

private:
    enum Placed { Renamed, Copied, Exists, Vanished, Error, NoSpace, Dead };
    using Identity = orbalis::durable::Identity;
    struct Staged
    {
        QString dir;
        QString name;
        QString temporary;
        Identity version; // of the source, as it was copied
        Identity copy;
    };
    // A source whose backup is safe in the target, as long as the source is still the
    // version that was copied or compared.
    struct Removal
    {
        QString source;
        Identity version;
        QString copy; // the copy this run placed, discarded when the source changed
        Identity copyIdentity;
        QString existing; // or the backup of the same content found in the target
        Identity existingIdentity;
    };
    struct Batch
    {
        QVector<Staged> staged;
        QVector<Removal> removals;
    };
    struct Committed
    {
        Outcome outcome = Done;
        QVector<Staged> conflicts; // names that turned up in the target meanwhile
    };

    int step(KBackupMigrator::Step step, const QString& path);
    Placed place(const QString& source, const QString& name, int* error, Removal* removal);
    Outcome placeBesideExisting(const QString& dir, const QString& name);
    // Any thread; defer: the sources are removed by the remover thread. False when killed.
    bool commit(Batch* batch, Committed* committed, bool defer);
    bool flushRemovals(const QVector<Removal>& removals, Outcome* outcome, bool defer);
    bool removeSources(const QVector<Removal>& sources, Outcome* outcome);
    void discardMoved(const Removal& removal);
    bool startCommitter();
    void committerLoop();
    void removerLoop();
    bool resolveConflicts(const QVector<Staged>& conflicts, Outcome* outcome);
    void record(KBackupMigrator::Event::Kind kind, const QString& from, const QString& to,
                const QString& reason = QString(), bool tooLarge = false, bool later = false);
    // A backup told of as moved or found in the target stays after all.
    void recordLater(const QString& from, const QString& reason)
    {
        record(KBackupMigrator::Event::Left, from, QString(), reason, false, true);
    }
    // placing: the error came from making or naming the copy in the target.
    Outcome failure(int error, const QString& source, bool placing);
    bool stillInPlace(const Removal& removal);
    static Outcome worse(Outcome a, Outcome b) { return a > b ? a : b; }
    bool targetHas(const QString& name);

    const std::function<int(KBackupMigrator::Step, const QString&)>& m_hook;
    KBackupMigrator::Report* m_report;
    QString m_target;
    QSet<QString>* m_targetNames;
    Temporaries* m_temporaries;
    // The calling thread's own.
    QVector<Staged> m_staged;
    QVector<Removal> m_removals;

    std::mutex m_recordLock; // the report and the target names
    std::mutex m_hookLock;   // a step hook is called by one thread at a time
    std::atomic<bool> m_dead{false};
    // Between the calling thread, the helpers and the committer.
    std::mutex m_lock;
    QVector<Staged> m_helperConflicts; // names a helper met in the target
    std::condition_variable m_changed;
    std::thread m_committer;
    // Removing the sources takes as long as copying them: a thread of its own.
    std::thread m_remover;
    bool m_busy = false; // m_pending handed over and not yet committed
    bool m_quit = false;
    QVector<Removal> m_toRemove; // sources whose copies are on disk under their names
    bool m_removing = false;
    Batch m_pending;
    Committed m_finished;
};

MoveRun::~MoveRun()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_committer.joinable())
        m_committer.join();
    if (m_remover.joinable())
        m_remover.join();
}

int MoveRun::step(KBackupMigrator::Step step, const QString& path)
{
    if (m_dead.load())
        return KBackupMigrator::Killed;
    std::lock_guard<std::mutex> hold(m_hookLock);
    if (m_dead.load())
        return KBackupMigrator::Killed;
    const int answer = m_hook(step, path);
    // A kill on either thread stops the other one at its next step.
    if (answer == KBackupMigrator::Killed)
        m_dead.store(true);
    return answer;
}

bool MoveRun::targetHas(const QString& name)
{
    std::lock_guard<std::mutex> hold(m_recordLock);
    return m_targetNames->contains(name);
}

void MoveRun::record(KBackupMigrator::Event::Kind kind, const QString& from, const QString& to,
                     const QString& reason, bool tooLarge, bool later)
{
    using Event = KBackupMigrator::Event;
    std::lock_guard<std::mutex> hold(m_recordLock);
    Event event;
    event.kind = kind;
    event.from = from;
    event.to = to;
    event.reason = reason;
    event.tooLarge = tooLarge;
    event.later = later;
    if (kind == Event::Moved || kind == Event::Renamed)
        m_targetNames->insert(to.mid(to.lastIndexOf(QLatin1Char('/')) + 1));
    if (kind != Event::Moved && kind != Event::Duplicate)
        logEvent(event);
    // The totals are taken from the events once the run is over.
    m_report->events.append(event);
}

// One file at once, flushed on its own: for names that meet an existing one.
MoveRun::Placed MoveRun::place(const QString& source, const QString& name, int* error,
                               Removal* removal)
{
    using namespace orbalis::durable;
    const QString destination = joined(m_target, name);
    if (!copyMode) {
        const int hooked = step(KBackupMigrator::RenameAcross, source);
        if (hooked == KBackupMigrator::Killed)
            return Dead;
        *error = hooked ? hooked : renameNoReplace(source, destination);
        if (*error == 0)
            return Renamed;
        if (*error == EEXIST)
            return Exists;
        if (*error != EXDEV)
            return *error == ENOENT && !exists(source) ? Vanished
                : isNoSpace(*error)                               ? NoSpace
                                                                  : Error;
        copyMode = true;
    }
    if (exists(destination))
        return Exists;
    const QString temporary = joined(m_target, m_temporaries->nameFor(name));
    int hooked = step(KBackupMigrator::CopyToTemporary, source);
    if (hooked == KBackupMigrator::Killed)
        return Dead;
    *error = hooked ? hooked : copyFlushed(source, temporary, &removal->version, &removal->copyIdentity);
    if (*error)
        return *error == ENOENT && !exists(source) ? Vanished
            : isNoSpace(*error)                               ? NoSpace
                                                              : Error;
    hooked = step(KBackupMigrator::RenameIntoPlace, temporary);
    if (hooked == KBackupMigrator::Killed)
        return Dead;
    *error = hooked ? hooked : renameNoReplace(temporary, destination);
    if (*error) {
        removeFile(temporary);
        return *error == EEXIST ? Exists : isNoSpace(*error) ? NoSpace : Error;
    }
    removal->source = source;
    removal->copy = destination;
    return Copied;
}

MoveRun::Outcome MoveRun::failure(int error, const QString& source, bool placing)
{
    using namespace orbalis::durable;
    using Event = KBackupMigrator::Event;
    // Another move took it meanwhile: nothing is left here to retry.
    Identity now;
    if (identityOf(source, &now) == ENOENT)
        return isNoSpace(error) ? DiskFull : Done;
    if (isNoSpace(error)) {
        record(Event::Left, source, QString(), QStringLiteral("the target disk is full"));
        return DiskFull;
    }
    // Neither is any use trying again on this drive, and the other backups still fit.
    if (error == EFBIG) {
        record(Event::CannotHold, source, QString(),
               QStringLiteral("it is too large for the drive of the backup folder"), true);
        return Kept;
    }
    if (placing && isNameError(error) && folderTakesPlainNames(m_target, m_temporaries->probeName())) {
        record(Event::CannotHold, source, QString(),
               QStringLiteral("the drive of the backup folder cannot store its name"));
        return Kept;
    }
    record(Event::Left, source, QString(), reasonFor(error));
    return Failed;
}

MoveRun::Outcome MoveRun::moveFile(const QString& dir, const QString& name, bool helper)
{
    using namespace orbalis::durable;
    const QString source = joined(dir, name);
    const QString destination = joined(m_target, name);
    if (!copyMode) {
        const int hooked = step(KBackupMigrator::RenameAcross, source);
        if (hooked == KBackupMigrator::Killed)
            return Killed;
        const int error = hooked ? hooked : renameNoReplace(source, destination);
        if (error == 0) {
            record(KBackupMigrator::Event::Moved, source, destination);
            return Done;
        }
        if (error == EEXIST)
            return placeBesideExisting(dir, name);
        if (error != EXDEV) {
            if (error == ENOENT && !exists(source))
                return Done;
            return failure(error, source, false);
        }
        copyMode = true;
    }
    // A name written meanwhile shows when the copy is renamed into place.
    if (targetHas(name)) {
        if (!helper)
            return placeBesideExisting(dir, name);
        std::lock_guard<std::mutex> hold(m_lock);
        m_helperConflicts.append({dir, name, QString()});
        return Done;
    }
    // Copies are flushed to disk together before they are renamed into place: one flush
    // of the file system per batch instead of one per file.
    Staged staged{dir, name, joined(m_target, m_temporaries->nameFor(name)), {}, {}};
    const int hooked = step(KBackupMigrator::CopyToTemporary, source);
    if (hooked == KBackupMigrator::Killed)
        return Killed;
    const int error = hooked ? hooked : copyUnflushed(source, staged.temporary, &staged.version, &staged.copy);
    if (error) {
        if (error == ENOENT && !exists(source))
            return Done;
        return failure(error, source, true);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_staged.append(staged);
    return Done;
}

// A name already in the target: the same backup from an earlier, interrupted run, or
// another backup made at the same moment.
MoveRun::Outcome MoveRun::placeBesideExisting(const QString& dir, const QString& name)
{
    using namespace orbalis::durable;
    using Event = KBackupMigrator::Event;
    const QString source = joined(dir, name);
    Removal removal{source, {}, QString(), {}, joined(m_target, name), {}};
    if (sameContent(source, removal.existing, &removal.version, &removal.existingIdentity)) {
        m_removals.append(removal);
        record(Event::Duplicate, source, joined(m_target, name));
        return Done;
    }
    const int own = KBackupFileName::stampMilliseconds(name);
    for (int step = 1; step < 1000; ++step) {
        // Within the same second, so that the backup keeps its day and near its time;
        // never 000, which reads like the 14-digit form of the same moment.
        const int msec = (own + step) % 1000;
        if (msec == 0)
            continue;
        const QString candidate = KBackupFileName::withStampMilliseconds(name, msec);
        const QString destination = joined(m_target, candidate);
        if (exists(destination)) {
            removal.existing = destination;
            if (sameContent(source, destination, &removal.version, &removal.existingIdentity)) {
                m_removals.append(removal);
                record(Event::Duplicate, source, destination);
                return Done;
            }
            continue;
        }
        if (exists(joined(dir, candidate)))
            continue;
        int error = 0;
        removal.existing.clear();
        const Placed placed = place(source, candidate, &error, &removal);
        switch (placed) {
        case Copied:
            m_removals.append(removal);
            Q_FALLTHROUGH();
        case Renamed:
            record(Event::Renamed, source, destination,
                   QStringLiteral("a different backup named %1 is in the backup folder").arg(name));
            return Done;
        case Vanished:
            return Done;
        case Exists:
            continue;
        case Dead:
            return Killed;
        default:
            return failure(error, source, true);
        }
    }
    record(Event::Kept, source, QString(),
           QStringLiteral("a different backup of that name is in the backup folder"));
    return Kept;
}

bool MoveRun::commit(Batch* batch, Committed* committed, bool defer)
{
    using namespace orbalis::durable;
    committed->outcome = Done;
    if (!batch->staged.isEmpty()) {
        const int hooked = step(KBackupMigrator::FlushCopies, m_target);
        if (hooked == KBackupMigrator::Killed)
            return false;
        const int error = hooked ? hooked : syncFileSystem(m_target);
        for (const Staged& copy : qAsConst(batch->staged)) {
            const QString source = joined(copy.dir, copy.name);
            if (error) {
                removeFile(copy.temporary);
                committed->outcome = worse(committed->outcome, failure(error, source, false));
                continue;
            }
            const int hookedRename = step(KBackupMigrator::RenameIntoPlace, copy.temporary);
            if (hookedRename == KBackupMigrator::Killed)
                return false;
            const QString destination = joined(m_target, copy.name);
            const int renameError = hookedRename ? hookedRename : renameNoReplace(copy.temporary, destination);
            if (renameError == 0) {
                batch->removals.append({source, copy.version, destination, copy.copy});
                record(KBackupMigrator::Event::Moved, source, destination);
                continue;
            }
            removeFile(copy.temporary);
            // Someone wrote that name meanwhile: handled like any existing name, by the
            // calling thread.
            if (renameError == EEXIST)
                committed->conflicts.append(copy);
            else
                committed->outcome = worse(committed->outcome, failure(renameError, source, true));
        }
    }
    Outcome removed = Done;
    if (!flushRemovals(batch->removals, &removed, defer))
        return false;
    committed->outcome = worse(committed->outcome, removed);
    return true;
}

bool MoveRun::flushRemovals(const QVector<Removal>& removals, Outcome* outcome, bool defer)
{
    using namespace orbalis::durable;
    *outcome = Done;
    if (removals.isEmpty())
        return true;
    // Each source goes only once its copy's name is on disk.
    const int hooked = step(KBackupMigrator::SyncFolder, m_target);
    if (hooked == KBackupMigrator::Killed)
        return false;
    const int error = hooked ? hooked : syncFolder(m_target);
    if (error) {
        for (const Removal& removal : removals)
            recordLater(removal.source, errorText(error));
        *outcome = isNoSpace(error) ? DiskFull : Failed;
        return true;
    }
    if (defer) {
        std::lock_guard<std::mutex> hold(m_lock);
        bool started = m_remover.joinable();
        if (!started) {
            try {
                m_remover = std::thread([this] { removerLoop(); });
                started = true;
            } catch (const std::system_error&) {
            }
        }
        if (started) {
            m_toRemove += removals;
            m_changed.notify_all();
            return true;
        }
    }
    return removeSources(removals, outcome);
}

bool MoveRun::removeSources(const QVector<Removal>& sources, Outcome* outcome)
{
    using namespace orbalis::durable;
    for (const Removal& removal : sources) {
        const QString& source = removal.source;
        const int hookedRemove = step(KBackupMigrator::RemoveSource, source);
        if (hookedRemove == KBackupMigrator::Killed)
            return false;
        // The path must still name the very version that was copied: a backup replaced
        // or rewritten since then would go with it.
        Identity now;
        const int looked = hookedRemove ? 0 : identityOf(source, &now);
        if (looked == ENOENT)
            continue;
        if (!hookedRemove && !looked && !now.sameVersion(removal.version)) {
            discardMoved(removal);
            *outcome = worse(*outcome, Failed);
            continue;
        }
        // And the backup in the target must still be the one placed or compared there,
        // by its name: a folder that ignores case, or a target swapped meanwhile, may
        // show another file under it.
        if (!hookedRemove && !looked && !stillInPlace(removal)) {
            recordLater(source,
                   QStringLiteral("its copy is no longer in the backup folder"));
            *outcome = worse(*outcome, Failed);
            continue;
        }
        const int removeError = hookedRemove ? hookedRemove : looked ? looked : removeFile(source);
        if (removeError && removeError != ENOENT) {
            // The copy is in place, so the backup is safe; the next start finds the
            // duplicate and tries again.
            recordLater(source,
                   QStringLiteral("moved, but the original cannot be removed: %1")
                       .arg(errorText(removeError)));
            *outcome = worse(*outcome, Failed);
        }
    }
    return true;
}

bool MoveRun::stillInPlace(const Removal& removal)
{
    using namespace orbalis::durable;
    Identity there;
    if (!removal.copy.isEmpty())
        return identityOf(removal.copy, &there) == 0 && there.sameFile(removal.copyIdentity)
            && there.size == removal.version.size;
    if (!removal.existing.isEmpty())
        return identityOf(removal.existing, &there) == 0 && there.sameVersion(removal.existingIdentity);
    return false;
}

// The source changed after it was copied: its copy holds an older version, so it goes
// and the source waits for the next start.
void MoveRun::discardMoved(const Removal& removal)
{
    using namespace orbalis::durable;
    Identity placed;
    bool removed = false;
    if (!removal.copy.isEmpty() && identityOf(removal.copy, &placed) == 0
        && placed.sameFile(removal.copyIdentity))
        removed = removeFile(removal.copy) == 0;
    if (removed) {
        std::lock_guard<std::mutex> hold(m_recordLock);
        m_targetNames->remove(removal.copy.mid(removal.copy.lastIndexOf(QLatin1Char('/')) + 1));
    }
    recordLater(removal.source, reasonFor(kChanged));
}

bool MoveRun::startCommitter()
{
    try {
        m_committer = std::thread([this] { committerLoop(); });
    } catch (const std::system_error&) {
        return false; // no thread to be had: everything is committed at the end
    }
    return true;
}

void MoveRun::committerLoop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_busy || m_quit; });
        if (!m_busy)
            return;
        Batch batch = std::move(m_pending);
        m_pending = Batch();
        hold.unlock();
        Committed committed;
        // A kill has already marked the run dead through step().
        commit(&batch, &committed, true);
        hold.lock();
        m_finished.outcome = worse(m_finished.outcome, committed.outcome);
        m_finished.conflicts += committed.conflicts;
        m_busy = false;
        m_changed.notify_all();
    }
}

void MoveRun::removerLoop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return !m_toRemove.isEmpty() || m_quit; });
        if (m_toRemove.isEmpty())
            return;
        const QVector<Removal> sources = std::move(m_toRemove);
        m_toRemove.clear();
        m_removing = true;
        hold.unlock();
        Outcome outcome = Done;
        removeSources(sources, &outcome);
        hold.lock();
        m_finished.outcome = worse(m_finished.outcome, outcome);
        m_removing = false;
        m_changed.notify_all();
    }
}

bool MoveRun::resolveConflicts(const QVector<Staged>& conflicts, Outcome* outcome)
{
    for (const Staged& copy : conflicts) {
        const Outcome placed = placeBesideExisting(copy.dir, copy.name);
        if (placed == Killed)
            return false;
        *outcome = worse(*outcome, placed);
    }
    return true;
}

bool MoveRun::handOver(bool final, Outcome* outcome)
{
    *outcome = Done;
    // Enough for one flush of the file system to pay off; the most copies that wait for
    // the committer, so that a kill leaves little to do again.
    constexpr int kMinimum = kCommitBatch;
    constexpr int kMaximum = 16 * kCommitBatch;
    Committed finished;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        const int staged = m_staged.size() + m_removals.size();
        if (!final && staged < kMinimum && m_helperConflicts.isEmpty())
            return !m_dead.load();
        if (final)
            m_changed.wait(hold, [this] { return !m_busy && !m_removing && m_toRemove.isEmpty(); });
        else if (m_busy && staged >= kMaximum)
            m_changed.wait(hold, [this] { return !m_busy; });
        finished = std::move(m_finished);
        m_finished = Committed();
        finished.conflicts += m_helperConflicts;
        m_helperConflicts.clear();
        if (!m_busy && !final && staged >= kMinimum
            && (m_committer.joinable() || startCommitter())) {
            m_pending.staged = std::move(m_staged);
            m_pending.removals = std::move(m_removals);
            m_staged.clear();
            m_removals.clear();
            m_busy = true;
            m_changed.notify_all();
        }
    }
    if (m_dead.load())
        return false;
    *outcome = finished.outcome;
    if (!resolveConflicts(finished.conflicts, outcome))
        return false;
    if (!final)
        return !m_dead.load();
    // The rest, on this thread: the committer is idle and the helpers are done. Settling
    // a conflict can leave a source to remove, or meet yet another new name.
    while (!m_staged.isEmpty() || !m_removals.isEmpty()) {
        Batch batch;
        batch.staged = std::move(m_staged);
        batch.removals = std::move(m_removals);
        m_staged.clear();
        m_removals.clear();
        Committed committed;
        if (!commit(&batch, &committed, false))
            return false;
        *outcome = worse(*outcome, committed.outcome);
        if (!resolveConflicts(committed.conflicts, outcome))
            return false;
    }
    return !m_dead.load();
}

// Flushes the target and dir after renames. False when killed.
bool syncAfterRenames(const std::function<int(KBackupMigrator::Step, const QString&)>& step,
                      const QString& target, const QString& dir)
{
    if (step(KBackupMigrator::SyncFolder, target) == KBackupMigrator::Killed)
        return false;
    orbalis::durable::syncFolder(target);
    orbalis::durable::syncFolder(dir);
    return true;
}

void removeStaleTemporaries(const QString& target)
{
    // Copies cut short by a kill, and probes; their sources are still in place.
    QStringList names;
    if (orbalis::durable::listFiles(target, &names) != 0)
        return;
    for (const QString& name : qAsConst(names)) {
        if (KBackupMigrator::isTemporaryName(name) || isProbeName(name))
            orbalis::durable::removeFile(joined(target, name));
    }
}

// What the folders of one run share.
struct MoveShared
{
    const std::atomic<bool>* stopRequested;
    const KBackupMigrator::Progress* progress;
    int total = 0;
    std::atomic<bool> halt{false}; // a full disk stops the move
    std::atomic<int> done{0};
    QSet<QString> targetNames;
    Temporaries temporaries;
};

struct PartResult
{
    bool handled = true;
    bool stopped = false;
    bool killed = false;
    bool diskFull = false;
};

// Moves the backups names of dir. Across file systems, a large folder is copied by
// helper threads beside this one; the progress is told from this thread only.
PartResult movePart(const std::function<int(KBackupMigrator::Step, const QString&)>& step,
                    KBackupMigrator::Report* report, const QString& target, const QString& dir,
                    const QStringList& names, MoveShared* shared)
{
    MoveRun run(step, report, target, &shared->targetNames, &shared->temporaries);
    PartResult result;
    std::mutex resultLock; // result, once helpers run
    // Folds the outcome of one file or commit into the result; false to stop.
    const auto carryOn = [&result, &resultLock, shared](MoveRun::Outcome outcome) {
        if (outcome == MoveRun::Done || outcome == MoveRun::Kept)
            return true;
        std::lock_guard<std::mutex> hold(resultLock);
        if (outcome == MoveRun::Killed) {
            result.killed = true;
            return false;
        }
        if (outcome == MoveRun::Failed)
            result.handled = false;
        if (outcome == MoveRun::DiskFull) {
            result.diskFull = true;
            shared->halt = true;
            return false;
        }
        return true;
    };
    const auto stopNow = [&result, &resultLock, &run, shared] {
        if (shared->stopRequested->load()) {
            std::lock_guard<std::mutex> hold(resultLock);
            result.stopped = true;
            return true;
        }
        return shared->halt.load() || run.dead();
    };
    std::atomic<int> next{0};
    std::vector<std::thread> helpers;
    int told = shared->done;
    for (;;) {
        if (stopNow())
            break;
        const int i = next++;
        if (i >= names.size())
            break;
        if (!carryOn(run.moveFile(dir, names.at(i))))
            break;
        told = ++shared->done;
        if (shared->progress)
            (*shared->progress)(told, shared->total);
        MoveRun::Outcome committed = MoveRun::Done;
        if (!carryOn(run.handOver(false, &committed) ? committed : MoveRun::Killed))
            break;
        // The copies themselves are the long part of a move across file systems.
        if (helpers.empty() && run.copyMode && names.size() - i > kParallelFrom) {
            const auto help = [&] {
                while (!stopNow()) {
                    const int j = next++;
                    if (j >= names.size() || !carryOn(run.moveFile(dir, names.at(j), true)))
                        break;
                    ++shared->done;
                }
            };
            try {
                for (int h = 0; h < kCopyHelpers; ++h)
                    helpers.emplace_back(help);
            } catch (const std::system_error&) {
                // Fewer helpers, or this thread alone.
            }
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
    // The helpers' last files.
    if (shared->progress && shared->done != told)
        (*shared->progress)(shared->done, shared->total);
    if (result.killed || run.dead()) {
        result.killed = true;
        return result;
    }
    // What was copied before a stop or a full disk is whole: it goes into place too.
    MoveRun::Outcome committed = MoveRun::Done;
    if (!run.handOver(true, &committed)) {
        result.killed = true;
        return result;
    }
    carryOn(committed);
    return result;
}

QStringList storedFolders(QSettings& settings)
{
    if (settings.contains(QLatin1String(kHistoryKey)))
        return settings.value(QLatin1String(kHistoryKey)).toStringList();
    return settings.value(QLatin1String(kOldHistoryKey)).toString().split(QLatin1Char(','));
}

}

bool KBackupMigrator::isTemporaryName(const QString& fileName, QString* original)
{
    using orbalis::durable::isTemporaryName;
    const QString suffix = QLatin1String(kTemporarySuffix);
    if (!fileName.endsWith(suffix))
        return false;
    // ".<name>.<run and copy digits>.moving", or the older ".<name>.moving".
    constexpr int digits = kRunDigits + kCopyDigits;
    const int dot = fileName.size() - suffix.size() - digits - 1;
    if (dot > 0 && fileName.at(dot) == QLatin1Char('.')
        && isHex(QStringView(fileName).mid(dot + 1, digits))
        && isTemporaryName(fileName, fileName.mid(dot), KBackupFileName::isBackupFileName, original))
        return true;
    return isTemporaryName(fileName, suffix, KBackupFileName::isBackupFileName, original);
}

bool KBackupMigrator::pendingPlan(Plan* plan)
{
    KCommonSettings settings;
    settings.beginGroup(QLatin1String(kGroup));
    if (settings.value(QLatin1String(kFlagKey)).toString().trimmed() != QLatin1String("-1"))
        return false;
    plan->recorded = storedFolders(settings);
    plan->folders = plan->recorded;
    plan->target = SavrixHelper::backupPath();
    // Said of another backup folder, it says nothing of this one.
    if (QDir::cleanPath(settings.value(QLatin1String(kKeptTargetKey)).toString()) == QDir::cleanPath(plan->target)) {
        const QStringList unstorable = settings.value(QLatin1String(kUnstorableKey)).toStringList();
        const QStringList tooLarge = settings.value(QLatin1String(kTooLargeKey)).toStringList();
        plan->unstorable = QSet<QString>(unstorable.cbegin(), unstorable.cend());
        plan->tooLarge = QSet<QString>(tooLarge.cbegin(), tooLarge.cend());
    }
    return true;
}

bool KBackupMigrator::finish(const Plan& plan, const Report& report, Ending* ending)
{
    Ending result = Ending::Incomplete;
    KCommonSettings settings;
    settings.beginGroup(QLatin1String(kGroup));

    // What the drive cannot hold stays on record while it is there, so that no later
    // start tries it again or says it again.
    QSet<QString> unstorable;
    QSet<QString> tooLarge;
    for (const QString& path : plan.unstorable) {
        if (orbalis::durable::exists(path))
            unstorable.insert(path);
    }
    for (const QString& path : plan.tooLarge) {
        if (orbalis::durable::exists(path))
            tooLarge.insert(path);
    }
    bool found = false;
    QStringList left;
    const QSet<QString> folders(plan.folders.cbegin(), plan.folders.cend());
    for (const Event& event : report.events) {
        if (event.kind == Event::CannotHold) {
            (event.tooLarge ? tooLarge : unstorable).insert(event.from);
            found = true;
        } else if (event.kind == Event::Left || event.kind == Event::Kept) {
            const QString folder = folders.contains(event.from) ? event.from : QFileInfo(event.from).path();
            if (!left.contains(folder))
                left.append(folder);
        }
    }
    const auto sorted = [](const QSet<QString>& set) {
        QStringList list(set.cbegin(), set.cend());
        list.sort();
        return list;
    };
    if (unstorable.isEmpty() && tooLarge.isEmpty()) {
        for (const char* key : {kKeptTargetKey, kUnstorableKey, kTooLargeKey, kKeptRunKey})
            settings.remove(QLatin1String(key));
    } else {
        settings.setValue(QLatin1String(kKeptTargetKey), QDir::cleanPath(plan.target));
        settings.setValue(QLatin1String(kUnstorableKey), sorted(unstorable));
        settings.setValue(QLatin1String(kTooLargeKey), sorted(tooLarge));
        // Names this run's finding, so that the window tells it once.
        if (found || !settings.contains(QLatin1String(kKeptRunKey)))
            settings.setValue(QLatin1String(kKeptRunKey),
                              QString::number(QRandomGenerator::system()->generate64(), 16));
    }
    if (left.isEmpty())
        settings.remove(QLatin1String(kLeftKey));
    else
        settings.setValue(QLatin1String(kLeftKey), left);

    if (report.complete) {
        Plan now;
        // A drive change made meanwhile records its folders and sets the flag again.
        if (!pendingPlan(&now) || now.recorded != plan.recorded) {
            result = Ending::FoldersChanged;
        } else {
            settings.remove(QLatin1String(kFlagKey));
            result = Ending::Cleared;
        }
    }
    settings.sync();
    if (settings.status() != QSettings::NoError && result == Ending::Cleared) {
        // The disk keeps the flag: so does this process, or it would take the move for done.
        settings.setValue(QLatin1String(kFlagKey), QStringLiteral("-1"));
        result = Ending::NotStored;
    }
    if (ending)
        *ending = result;
    return result == Ending::Cleared;
}

int KBackupMigrator::step(Step step, const QString& path) const
{
    return m_hook ? m_hook(step, path) : 0;
}

KBackupMigrator::Report KBackupMigrator::run(const Plan& plan)
{
    Report report = moveAll(plan);
    settle(&report);
    return report;
}

KBackupMigrator::Report KBackupMigrator::moveAll(const Plan& plan)
{
    using namespace orbalis::durable;
    Report report;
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
    // A folder is known by its device and inode: a bind mount, a second mount of one
    // device or a link names the same folder under another path.
    Identity targetIdentity;
    identityOf(target, &targetIdentity, true);

    const std::function<int(Step, const QString&)> hook = [this](Step s, const QString& path) {
        return step(s, path);
    };
    MoveShared shared{&m_stop, m_progress ? &m_progress : nullptr};
    removeStaleTemporaries(target);
    bool handled = true;
    struct Source
    {
        QString dir;
        QStringList names;
    };
    QVector<Source> sources;
    QSet<QString> seen;
    QVector<Identity> seenFolders;
    int total = 0;
    for (const QString& folder : plan.folders) {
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
        if (seen.contains(dir))
            continue;
        seen.insert(dir);
        Identity identity;
        identityOf(dir, &identity, true);
        if (identity.sameFile(targetIdentity)) {
            if (dir != target) {
                Event event{Event::SameFolder, dir, target,
                            QStringLiteral("the backup folder under another name")};
                logEvent(event);
                report.events.append(event);
            }
            continue;
        }
        if (std::any_of(seenFolders.cbegin(), seenFolders.cend(),
                        [&identity](const Identity& other) { return other.sameFile(identity); }))
            continue;
        if (identity.isValid())
            seenFolders.append(identity);
        if (identity.isValid() && sameFolderByProbe(target, dir, shared.temporaries.probeName())) {
            Event event{Event::SameFolder, dir, target,
                        QStringLiteral("the backup folder under another name")};
            logEvent(event);
            report.events.append(event);
            continue;
        }
        const int hooked = step(ListFolder, dir);
        if (hooked == Killed) {
            report.killed = true;
            return report;
        }
        QStringList names;
        int error = hooked;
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
            handled = false;
            continue;
        }
        QStringList backups;
        for (const QString& name : qAsConst(names)) {
            // What the target's drive cannot hold was said once; it is not tried again.
            if (KBackupFileName::isBackupFileName(name) && !plan.unstorable.contains(joined(dir, name))
                && !plan.tooLarge.contains(joined(dir, name)))
                backups.append(name);
            else if (isProbeName(name))
                removeFile(joined(dir, name));
        }
        total += backups.size();
        sources.append({dir, backups});
    }

    shared.total = total;
    QStringList inTarget;
    listFiles(target, &inTarget);
    shared.targetNames = QSet<QString>(inTarget.cbegin(), inTarget.cend());
    bool stop = false;
    // False when killed.
    const auto movePartOf = [&](const Source& source, const QStringList& names) {
        const PartResult result = movePart(hook, &report, target, source.dir, names, &shared);
        if (result.killed || !syncAfterRenames(hook, target, source.dir)) {
            report.killed = true;
            return false;
        }
        handled = handled && result.handled;
        report.stopped = report.stopped || result.stopped;
        report.diskFull = report.diskFull || result.diskFull;
        stop = result.stopped || result.diskFull || shared.halt;
        return true;
    };
    for (const Source& source : qAsConst(sources)) {
        if (!movePartOf(source, source.names))
            return report;
        if (stop)
            break;
    }
    // A backup written into an old folder while the move ran would stay there once the
    // flag is gone: the folders are listed again until a listing finds nothing new.
    QVector<QSet<QString>> tried;
    for (const Source& source : qAsConst(sources))
        tried.append(QSet<QString>(source.names.cbegin(), source.names.cend()));
    constexpr int kListings = 4;
    for (int listing = 1; !stop && listing <= kListings; ++listing) {
        bool found = false;
        for (int i = 0; !stop && i < sources.size(); ++i) {
            const int hooked = step(ListFolder, sources.at(i).dir);
            if (hooked == Killed) {
                report.killed = true;
                return report;
            }
            QStringList names;
            if (hooked || listFiles(sources.at(i).dir, &names) != 0)
                continue; // gone since: what it held has been handled
            QStringList fresh;
            for (const QString& name : qAsConst(names)) {
                if (KBackupFileName::isBackupFileName(name) && !tried[i].contains(name)
                    && !plan.unstorable.contains(joined(sources.at(i).dir, name))
                    && !plan.tooLarge.contains(joined(sources.at(i).dir, name)))
                    fresh.append(name);
            }
            if (fresh.isEmpty())
                continue;
            found = true;
            if (listing == kListings) {
                // Still growing: the next start goes on.
                handled = false;
                break;
            }
            tried[i].unite(QSet<QString>(fresh.cbegin(), fresh.cend()));
            shared.total += fresh.size();
            if (!movePartOf(sources.at(i), fresh))
                return report;
        }
        if (!found)
            break;
    }
    report.complete = handled && !stop && !report.diskFull && !report.stopped;
    return report;
}

// A backup can meet several steps that each say something (moved, then its original
// could not be removed): it is told and counted once, as what became of it in the end.
void KBackupMigrator::settle(Report* report)
{
    // Only a later word can tell of a backup a second time: most runs have none.
    QHash<QString, int> last;
    for (int i = 0; i < report->events.size(); ++i) {
        if (report->events.at(i).later)
            last.insert(report->events.at(i).from, -1);
    }
    if (!last.isEmpty()) {
        for (int i = 0; i < report->events.size(); ++i) {
            const auto it = last.find(report->events.at(i).from);
            if (it != last.end())
                it.value() = i;
        }
        QVector<Event> events;
        events.reserve(report->events.size());
        for (int i = 0; i < report->events.size(); ++i) {
            const auto it = last.constFind(report->events.at(i).from);
            if (it == last.cend() || it.value() == i)
                events.append(report->events.at(i));
        }
        report->events = events;
    }
    report->moved = report->left = report->kept = 0;
    for (const Event& event : qAsConst(report->events)) {
        switch (event.kind) {
        case Event::Moved:
        case Event::Renamed:
            ++report->moved;
            break;
        case Event::Left:
        case Event::Kept:
            ++report->left;
            break;
        case Event::CannotHold:
            ++report->kept;
            break;
        case Event::Duplicate:
        case Event::SameFolder:
            break;
        }
    }
}
