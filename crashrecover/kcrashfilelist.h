#pragma once

#include <QDateTime>
#include <QString>

// Reading the list of backups that the suite hands over after an unexpected quit. The
// parts that look only at names are pure, so that a fuzz target can call them.
namespace crashfiles {
// How one listed file is shown: document name, backup time and the file whose size is shown.
struct Row
{
    QString fileName;
    QDateTime backupTime;
    QString sizeSource;
};

// A well-formed backup name: its document name with extension, its stamp and the backup
// file itself. False (row untouched) for any other name.
bool parseBackupName(const QString& absolutePath, Row* row);
// The row of a listed path: the backup name when it is one, else the file's own name and
// modification time. False when no file exists there.
bool describe(const QString& path, Row* row);
// "yyyy/MM/dd hh:mm", the form the page shows.
QString timeText(const QDateTime& time);
}
