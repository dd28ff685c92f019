#pragma once

// Backup folders for the benchmarks, named as the editors name them.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class QDateTime;

namespace bench {

// Writes count empty backup files into folder: documents with ten backups a day over
// twenty days, so a 100,000-file folder holds 500 documents and 10,000 entries.
// firstDocument keeps the ids of several folders apart.
void writeBackups(const QString& folder, int count, int firstDocument = 0);
// The same shape, but the twenty days end on lastDay: every file lies in a 30-day retention.
void writeRecentBackups(const QString& folder, int count, const QDate& lastDay);

// Writes count backups of one document, all on 19 December 2022, one a second from 08:00.
void writeOneDocument(const QString& folder, int count);

// One backup of document number document at when, in a folder of its own names and ids.
void writeBackup(const QByteArray& folder, int document, const QDateTime& when);
// Backups as the open benchmarks find them: backups/10 documents with ten backups each on
// ten of the twenty days up to today, each backup an entry of its own.
void writeOpenBackups(const QString& folder, int backups);
// The distinct document names of a folder of that many documents written by writeBackup.
QStringList documentNames(int count);

// Paths of the entries of folder, for a raw unlink loop.
QVector<QByteArray> rawPaths(const QString& folder);

// Entries of a raw opendir/readdir listing of folder.
int rawListing(const QString& folder);

} // namespace bench
