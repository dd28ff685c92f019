#pragma once

// Hand-written parsing of backup file names, shared by the catalogue's statics and its
// scan. Nothing here allocates: the scan calls it for every file of a folder.

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace savrix {

struct StampFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

// The three trailing parts of a name that follows the backup scheme.
struct BackupNameParts {
    QStringView id;
    QStringView stamp;
    QStringView ext;
    StampFields time;
};

// The part after the last folder separator.
QStringView fileNamePart(QStringView path);

// Reads a 14- or 17-digit stamp; false on any other length or a non-digit.
bool readStampDigits(QStringView stamp, StampFields* fields);

// The name test of isBackupFileName on a bare file name, giving its parts.
bool parseBackupName(QStringView fileName, BackupNameParts* parts);

// Finds the document extension before id as fillBackupFileRecord does: baseLength is the
// length of the document's base name, docExt the extension without its dot.
bool locateDocSuffix(QStringView fileName, QStringView id, int* baseLength, QStringView* docExt);

// Local time of stamp fields that readStampDigits accepted; invalid when they form no
// real date or time, or no local time.
QDateTime localTimeOf(const StampFields& fields);

// Orders local times by their wall-clock reading without a time-zone lookup; stamps carry
// no offset, so this is the order of the names. Invalid times sort first.
qint64 wallClockKey(const QDateTime& time);

// id followed by a record's backup date as "yyyyMMdd", and by its date and time as
// "yyyyMMddhhmmsszzz"; an invalid time gives the id alone.
QString dayKeyOf(QStringView id, const QDateTime& time);
QString timeKeyOf(QStringView id, const QDateTime& time);

} // namespace savrix
