#pragma once

#include "preview/kbackuppreview.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>

#include <mutex>

// The damage check's verdicts (whole, or damaged and why), kept in a file of the profile
// by each backup's path, size and modification time, so that a backup is read again only
// when it changed. One line a verdict, appended in one write each and sealed with a
// checksum: a line cut short or mixed up with another process's is no verdict. The file is
// rewritten without the lines of backups gone or changed once it has doubled since its last
// rewrite, atomically and durably, by one process at a time. Safe for the threads of one
// process and for processes that share the file.
class KPreviewCache
{
public:
    // file: where the verdicts are kept; empty: in memory only.
    explicit KPreviewCache(const QString& file);
    KPreviewCache(const KPreviewCache&) = delete;
    KPreviewCache& operator=(const KPreviewCache&) = delete;

    // A backup as the cache knows it: its path, size and modification time (milliseconds
    // since the epoch) in one number.
    static quint64 keyOf(const QString& path, qint64 size, qint64 modified);
    // The size and modification time of the file at path; false when there is none.
    static bool stampOf(const QString& path, qint64* size, qint64* modified);

    // Reads the file, rewriting it first when it is due; before any find() that should
    // know what earlier runs found.
    void load();
    // The verdict for a key: false when none is known.
    bool find(quint64 key, KBackupPreview::Problem* problem, QString* detail) const;
    // Keeps a verdict (whole or damaged; other problems are no verdict).
    void store(const QString& path, qint64 size, qint64 modified, KBackupPreview::Problem problem,
               const QString& detail);

    // Lines beyond this many, and twice as many as the last rewrite left, are rewritten.
    static constexpr int kSlack = 256;

private:
    struct Line
    {
        quint64 key = 0;
        KBackupPreview::Problem problem = KBackupPreview::NoProblem;
        QString detail;
        qint64 size = -1;
        qint64 modified = 0;
        QString path;
    };
    static QByteArray lineOf(const Line& line);
    static bool parse(const QByteArray& text, Line* line);
    void remember(const Line& line);
    bool lookup(quint64 key, KBackupPreview::Problem* problem, QString* detail) const;
    void compact();
    bool appendable();

    const QString path;
    mutable std::mutex mutex;
    QSet<quint64> whole;
    QHash<quint64, QPair<KBackupPreview::Problem, QString>> damaged;
    QFile appender;
};
