#pragma once

#include "localbackup/kbackupfilerecord.h"
#include "localbackup/kpositiontable_p.h"

#include <QObject>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>
#include <mutex>
#include <vector>

// The catalogue of backup copies in the backup folders: one entry per document and day.
// Every operation, a whole scan included, runs under one mutex, so the removal worker may
// patch it from its thread while the GUI thread queries it.
class KBackupFileInfoManager : public QObject
{
    Q_OBJECT

public:
    enum FileInfoSortType : int { // fixed type: any int, even an unknown sort, is a valid value
        SortByTime = 1,
        SortByName = 2,
    };
    Q_ENUM(FileInfoSortType)

    // folderSource gives the folders of each scan, current backup folder first. It is
    // called on the thread that scans (the worker's, after a cancelled deletion).
    explicit KBackupFileInfoManager(std::function<QStringList()> folderSource,
                                    QObject* parent = nullptr);
    ~KBackupFileInfoManager() override;

    static bool isBackupFileName(const QString& path);
    static QString parseBackupFileName(const QString& path, QPair<QString, QString>* parts);
    static bool fillBackupFileRecord(const QPair<QString, QString>& parts, const QString& id,
                                     KBackupFileRecord* record);
    static QDateTime backupTimeFromString(const QPair<QString, QString>& parts);
    // Whether a backup that could not be deleted is still there in a folder that cannot be
    // written (a read-only drive, no write access): then no closing of a file helps.
    static bool isInUnwritableFolder(const QString& path);
    // Whether a backup's name came with bytes that are no valid text here: the name
    // listed stands for no file, so the file can be neither opened nor deleted by it.
    static bool hasUnheldName(const QString& path);

    void reloadBackupFiles();
    QVector<KBakcupFileInfoStorage> getBackupFiles(FileInfoCategory category, QDate since,
                                                   FileInfoSortType sortType) const;
    int backupFileCount(QDate since) const;
    // The backup made just before this one of the same document, on its day or an earlier
    // one; false when there is none. It costs a look at the record's day, once the first
    // call since a change has noted each entry's day before (one pass over the entries).
    bool previousBackup(const KBackupFileRecord& record, KBackupFileRecord* previous) const;
    // The backup folders of the last scan that are there but could not be read (a file in
    // a folder's place, a loop of links, no access): their backups are not listed.
    QStringList unreadableFolders() const;
    void removeBackupFile(const KBackupFileRecord& record);
    void removeBackupStorage(const QString& key);
    // The same for many at once, in time linear in their number and the catalogue's size.
    void removeBackupFiles(const QList<KBackupFileRecord>& records);
    void removeBackupStorages(const QStringList& keys);

Q_SIGNALS:
    void backupFilesReloaded();

private:
    void loadBackupFiles();
    void forgetStorages(const QSet<QString>& keys);
    // Makes storages a block of this catalogue's own if a query handed it out.
    void ownStorages();
    bool keepsSince(int index, QDate since) const;
    // The position of the entry with that key in storages, or -1.
    int findEntry(const QString& key) const;
    // keyHashes: the hash of each entry's key, in the order of storages.
    void rebuildEntryTable(const std::vector<uint>& keyHashes);

    std::function<QStringList()> folderSource;
    // A std::mutex rather than a QMutex: ThreadSanitizer sees its ordering even with an
    // uninstrumented Qt.
    mutable std::mutex mutex;
    QVector<KBakcupFileInfoStorage> storages;
    // Whether a query's answer shares storages' block. Qt tells a shared block by a relaxed
    // read of its count, which does not order the reads another thread made of its copy
    // before letting it go; a change therefore writes only into blocks never handed out.
    mutable bool storagesHandedOut = false;
    // Parallel to storages: the wall-clock key of each entry's newest backup, so neither
    // the date test nor a sort by time converts local times.
    QVector<qint64> latestKeys;
    // Parallel to storages as well: each entry's number of files, so that a count reads
    // no entry.
    QVector<int> fileCounts;
    // The files of the entries before each position, made on the first count after a
    // change (empty until then): the home page counts on every refresh.
    mutable QVector<qint64> filesBefore;
    // The position of each entry's document's entry of the day before (its closest earlier
    // day), or -1; made on the first previousBackup() after a change (empty until then).
    mutable QVector<int> documentDayBefore;
    // Positions in storages by the hash of the entry's key, so that forgetting does not
    // walk every entry.
    PositionTable entryOfKey;
    // The last query's answer: opening the page asks the same question twice (for the
    // suggestions and for the list), and a shared copy costs nothing. Dropped before any
    // change, so that it never makes a change copy what only it still shares.
    // Plain ints: a caller may hand any value, not only the enumerators.
    struct LastQuery {
        bool valid = false;
        int category = CategoryAll;
        QDate since;
        int sortType = SortByTime;
        QVector<KBakcupFileInfoStorage> result;
    };
    mutable LastQuery lastQuery;
    QStringList unreadable;
    bool loaded = false;
};

void sortBackupStorages(QVector<KBakcupFileInfoStorage>& storages,
                        KBackupFileInfoManager::FileInfoSortType sortType, bool ascending);
