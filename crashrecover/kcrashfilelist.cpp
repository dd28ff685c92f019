#include "crashrecover/kcrashfilelist.h"

#include "localbackup/kbackupfileinfomanager.h"

#include <QFileInfo>

namespace crashfiles {

bool parseBackupName(const QString& absolutePath, Row* row)
{
    QPair<QString, QString> parts;
    const QString id = KBackupFileInfoManager::parseBackupFileName(absolutePath, &parts);
    if (id.isEmpty())
        return false;
    KBackupFileRecord record;
    if (!KBackupFileInfoManager::fillBackupFileRecord(parts, id, &record))
        return false;
    const QString name = record.fileName + record.docSuffix;
    if (name.isEmpty())
        return false;
    row->fileName = name;
    row->backupTime = record.backupTime;
    row->sizeSource = record.filePath;
    return true;
}

bool describe(const QString& path, Row* row)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    if (parseBackupName(info.absoluteFilePath(), row))
        return true;
    row->fileName = info.fileName();
    row->backupTime = info.lastModified();
    row->sizeSource = path;
    return true;
}

QString timeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
}
}
