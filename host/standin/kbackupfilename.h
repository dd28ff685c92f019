#pragma once

#include "orbalis_global.h"
#include <QDateTime>
#include <QString>

// How the suite's editors name a backup copy:
// <base>.<docext>.<32-character id>.<14- or 17-digit local stamp>.<ovix|grix|pptx>
class ORBALIS_EXPORT KBackupFileName
{
public:
    // Whether a bare file name is a backup copy the Backup Center lists: the scheme above,
    // a real date and time in the stamp, not hidden.
    static bool isBackupFileName(const QString& fileName);

    // The backup format the editors write for a document extension ("docx" gives "ovix"),
    // empty for a document they do not back up.
    static QString backupFormatFor(const QString& documentSuffix);

    // The 32-character id of a document: the same for every backup of one absolute path.
    static QString documentId(const QString& documentPath);

    // The name of a backup of documentPath made at localTime (17-digit stamp), empty when
    // the document is of no backed-up type or has no base name.
    static QString backupFileName(const QString& documentPath, const QDateTime& localTime);

    // The same name with the milliseconds of its stamp replaced; a 14-digit stamp becomes
    // a 17-digit one. Empty when name is no backup name or msec is out of range.
    static QString withStampMilliseconds(const QString& name, int msec);
    // The milliseconds of the stamp (0 for a 14-digit stamp), -1 for no backup name.
    static int stampMilliseconds(const QString& name);
};
