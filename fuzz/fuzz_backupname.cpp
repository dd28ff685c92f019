// Feeds arbitrary paths to the backup name functions and checks what they promise each
// other: a name that is accepted and has five parts always yields a 32-character id, and
// a filled record always agrees with the name it came from.

#include "localbackup/kbackupfileinfomanager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what, const QString& path)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken: %s for %s\n", what, path.toUtf8().toHex().constData());
    std::abort();
}

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void checkRecord(const QPair<QString, QString>& parts, const QString& id)
{
    KBackupFileRecord record;
    if (!KBackupFileInfoManager::fillBackupFileRecord(parts, id, &record))
        return;
    const QString& path = parts.first;
    const QString name = fileNameOf(path);
    check(record.filePath == path, "record path", path);
    check(!record.fileName.isEmpty(), "empty base", path);
    check(record.docSuffix.startsWith(QLatin1Char('.')), "docSuffix dot", path);
    check(name.startsWith(record.fileName + record.docSuffix + QLatin1Char('.') + id), "base, docext, id", path);
    check(record.fileType == fileTypeFromSuffix(record.suffix), "category", path);
    check(record.timeKey.startsWith(id) && record.dayKey.startsWith(id), "keys start with id", path);
    if (record.backupTime.isValid() && record.backupTime.date().year() >= 1 && record.backupTime.date().year() <= 9999) {
        check(record.dayKey.size() == id.size() + 8, "day key length", path);
        check(record.timeKey.startsWith(record.dayKey), "time key extends day key", path);
        check(record.timeKey.size() == id.size() + 17, "time key length", path);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest is read: UTF-8 as on disk, or raw UTF-16 with
    // lone surrogates and all.
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = int(size - 1);
    const QString path = (data[0] & 1)
        ? QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length / 2)
        : QString::fromUtf8(text, length);

    const bool accepted = KBackupFileInfoManager::isBackupFileName(path);
    const QPair<QString, QString> untouched(QStringLiteral("?"), QStringLiteral("?"));
    QPair<QString, QString> parts = untouched;
    const QString id = KBackupFileInfoManager::parseBackupFileName(path, &parts);

    if (!accepted || path.count(QLatin1Char('.')) < 4) {
        check(id.isEmpty(), "id without an accepted five-part path", path);
        check(parts == untouched, "parts touched", path);
    } else {
        check(id.size() == 32, "accepted name gives a 32-character id", path);
        check(parts.first == path, "parts path", path);
        check(parts.second.size() == 14 || parts.second.size() == 17, "stamp length", path);
        const QStringList nameParts = fileNameOf(path).split(QLatin1Char('.'));
        check(nameParts.size() >= 3 && nameParts.at(nameParts.size() - 3) == id, "id is the third part from the end", path);
        check(KBackupFileInfoManager::backupTimeFromString(parts).isValid(), "accepted stamp is a real time", path);
        checkRecord(parts, id);
    }

    // Any text as a stamp, and any piece of it as an id.
    KBackupFileInfoManager::backupTimeFromString(qMakePair(QString(), path));
    checkRecord(qMakePair(path, path.right(17)), path.left(32));
    return 0;
}
