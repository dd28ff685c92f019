#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVector>

// Document kinds of the page's category buttons, the search box and the usage events.
enum FileInfoCategory {
    CategoryOther = 0,
    CategoryAll = 1,
    CategoryOvix = 2,
    CategoryPrezl = 3,
    CategoryGrix = 4,
    CategoryPdf = 5,
};

// Category of a file extension (without the dot, any case); CategoryOther when unknown.
int fileTypeFromSuffix(const QString& suffix);

// One backup copy on disk, recognised by its name alone.
struct KBackupFileRecord {
    QString filePath;
    QString fileName;
    QString suffix;
    QString dayKey;
    QString timeKey;
    QDateTime backupTime;
    QString docSuffix;
    int fileType = CategoryOther;
};

// The backups of one document made on one calendar day, earliest first.
struct KBakcupFileInfoStorage {
    QString name;
    QString suffix;
    QString key;
    int fileType = CategoryOther;
    QVector<KBackupFileRecord> files;
    KBackupFileRecord latest;

    // Fills the entry from (path, stamp) pairs, earliest first. A pair that cannot be
    // filled is left out; false only when no file was added.
    bool addBackupFiles(const QVector<QPair<QString, QString>>& parts, const QString& id);
};

Q_DECLARE_METATYPE(FileInfoCategory)
Q_DECLARE_METATYPE(KBackupFileRecord)
Q_DECLARE_METATYPE(KBakcupFileInfoStorage)
