#include "localbackup/kbackupfilerecord.h"

#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackupname_p.h"

#include <iterator>

namespace {

struct SuffixCategory {
    const char* suffix;
    FileInfoCategory category;
};

const SuffixCategory kSuffixTable[] = {
    {"ovix", CategoryOvix},   {"ovixt", CategoryOvix},  {"doc", CategoryOvix},
    {"dot", CategoryOvix},    {"docx", CategoryOvix},   {"dotx", CategoryOvix},
    {"docm", CategoryOvix},   {"dotm", CategoryOvix},   {"prezl", CategoryPrezl},
    {"prezs", CategoryPrezl}, {"prezt", CategoryPrezl}, {"ppt", CategoryPrezl},
    {"pot", CategoryPrezl},   {"pps", CategoryPrezl},   {"pptx", CategoryPrezl},
    {"pptm", CategoryPrezl},  {"potx", CategoryPrezl},  {"potm", CategoryPrezl},
    {"ppsx", CategoryPrezl},  {"ppsm", CategoryPrezl},  {"grix", CategoryGrix},
    {"grixt", CategoryGrix},  {"xls", CategoryGrix},    {"xlt", CategoryGrix},
    {"xlsx", CategoryGrix},   {"xlsm", CategoryGrix},   {"xltx", CategoryGrix},
    {"xltm", CategoryGrix},   {"pdf", CategoryPdf},
};

} // namespace

int fileTypeFromSuffix(const QString& suffix)
{
    for (const SuffixCategory& entry : kSuffixTable) {
        if (suffix.compare(QLatin1String(entry.suffix), Qt::CaseInsensitive) == 0)
            return entry.category;
    }
    return CategoryOther;
}

bool KBakcupFileInfoStorage::addBackupFiles(const QVector<QPair<QString, QString>>& parts,
                                            const QString& id)
{
    bool added = false;
    for (const QPair<QString, QString>& pair : parts) {
        KBackupFileRecord record;
        // One malformed name must not hide the well-formed backups of the same day.
        if (!KBackupFileInfoManager::fillBackupFileRecord(pair, id, &record))
            continue;
        if (key.isEmpty()) {
            name = record.fileName;
            key = record.dayKey;
            fileType = record.fileType;
            suffix = record.suffix;
            latest = record;
        }
        files.append(record);
        if (savrix::wallClockKey(latest.backupTime) < savrix::wallClockKey(record.backupTime))
            latest = record;
        added = true;
    }
    return added;
}
