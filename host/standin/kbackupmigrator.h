#pragma once

#include "orbalis_global.h"
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

// The suite's start-up move of old backups: after the backup folder changed, every
// backup file of the earlier folders goes into the current one. A move is a rename on one
// file system and a flushed copy under a temporary name elsewhere, so a kill or power loss
// at any moment leaves each backup whole in at least one place, and a later run finishes
// the job. run() touches only files and may run on any thread; pendingPlan() and finish()
// use the settings stores and belong to the GUI thread.
class ORBALIS_EXPORT KBackupMigrator
{
public:
    // The steps of a move, in the order they happen.
    enum Step {
        ListFolder,
        RenameAcross,    // the one step of a move within one file system
        CopyToTemporary, // copy, compare size
        FlushCopies,     // the copies made so far reach the disk
        RenameIntoPlace,
        SyncFolder,
        RemoveSource,
    };
    // A step hook answers 0 to run the step, an errno value to fail it with that error,
    // or Killed to stop everything at once with nothing cleaned up, as a kill would.
    static constexpr int Killed = -1;
    using StepHook = std::function<int(Step step, const QString& path)>;
    using Progress = std::function<void(int done, int total)>;

    struct Plan
    {
        QString target;
        QStringList folders;
        QStringList recorded; // the stored folder list, to notice a change made meanwhile
        // Backups an earlier move found the target's drive cannot hold: not tried again
        // while the backup folder stays.
        QSet<QString> unstorable;
        QSet<QString> tooLarge;
    };

    struct Event
    {
        // Left: retried at the next start; Kept: stays where it is for good; SameFolder:
        // an old folder that is the backup folder itself under another path, left alone;
        // CannotHold: the target's drive cannot store it (its name, or its size when
        // tooLarge), so it stays and is not tried again while the backup folder stays.
        enum Kind { Moved, Duplicate, Renamed, Left, Kept, SameFolder, CannotHold };
        Kind kind = Moved;
        QString from;
        QString to; // Moved, Duplicate, Renamed, SameFolder
        QString reason; // Renamed, Left, Kept, CannotHold
        bool tooLarge = false;
        bool later = false; // a later word on a backup told of before: it holds
    };

    struct Report
    {
        QVector<Event> events;
        // Each backup counted once, by what became of it in the end.
        int moved = 0;
        int left = 0;    // Left and Kept
        int kept = 0;    // CannotHold
        bool complete = false; // every folder handled: the flag may go
        bool diskFull = false;
        bool killed = false;
        bool stopped = false;
    };

    enum class Ending {
        Cleared,        // the flag is gone
        Incomplete,     // something is left for the next start
        FoldersChanged, // the drive was changed again meanwhile
        NotStored,      // every folder is done, but the settings could not be written
    };

    // The move the settings ask for: true when "MoveBackupFlag" is "-1".
    static bool pendingPlan(Plan* plan);
    // Records what the run left and what the target cannot hold, and clears the flag
    // when report is complete and the stored folders are still those of plan (the user
    // may have changed the drive again meanwhile). True when cleared.
    static bool finish(const Plan& plan, const Report& report, Ending* ending = nullptr);

    void setStepHook(StepHook hook) { m_hook = std::move(hook); }
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Any thread: the move stops before its next file and reports itself incomplete.
    void requestStop() { m_stop.store(true); }

    Report run(const Plan& plan);

    // Whether fileName is a hidden copy that some move wrote before renaming it into
    // place; original receives the backup's name, or its start where the name was cut.
    static bool isTemporaryName(const QString& fileName, QString* original = nullptr);

private:
    int step(Step step, const QString& path) const;
    Report moveAll(const Plan& plan);
    static void settle(Report* report);

    StepHook m_hook;
    Progress m_progress;
    std::atomic<bool> m_stop{false};
};
