#include "localbackup/kbackupfileinfomanager.h"

#include "localbackup/kbackupname_p.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <QDirIterator>
#endif

namespace {

constexpr qint64 kMsecsPerDay = 86400000;

// A file found by the scan, before it is grouped into an entry.
struct ScanItem {
    QString path;
    QDateTime time;
    qint64 key = 0;
    int nameStart = 0;
    int idStart = 0;
    int extStart = 0;
};

struct GroupKey {
    QStringView id;
    qint64 day;
    bool operator==(const GroupKey& other) const { return day == other.day && id == other.id; }
};

uint qHash(const GroupKey& key, uint seed)
{
    return qHash(key.id, seed) ^ uint(key.day);
}

// The few distinct extensions of a scan, so that records share one string each.
class SuffixPool
{
public:
    QString suffix(QStringView ext, int* fileType)
    {
        for (const Suffix& s : suffixes) {
            if (s.text == ext) {
                *fileType = s.fileType;
                return s.text;
            }
        }
        const QString text = ext.toString();
        suffixes.push_back({text, fileTypeFromSuffix(text)});
        *fileType = suffixes.back().fileType;
        return text;
    }

    QString docSuffix(QStringView docExt)
    {
        for (const QString& s : docSuffixes) {
            if (QStringView(s).mid(1) == docExt)
                return s;
        }
        docSuffixes.push_back(QLatin1Char('.') + docExt.toString());
        return docSuffixes.back();
    }

private:
    struct Suffix {
        QString text;
        int fileType;
    };
    std::vector<Suffix> suffixes;
    std::vector<QString> docSuffixes;
};

bool hasScannedExtension(const char* name, size_t length)
{
    if (length < 5 || name[length - 5] != '.')
        return false;
    char ext[4];
    for (int i = 0; i < 4; ++i) {
        const char c = name[length - 4 + i];
        ext[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return std::memcmp(ext, "grix", 4) == 0 || std::memcmp(ext, "ovix", 4) == 0
        || std::memcmp(ext, "pptx", 4) == 0;
}

int countDots(QStringView s)
{
    return int(std::count(s.begin(), s.end(), QLatin1Char('.')));
}

// Calls onFile(path, dotsInPath) for each regular, non-hidden file of folder whose name
// ends in one of the scanned extensions. Symbolic links are not backups the editors
// wrote and are left out.
template <typename OnFile>
void listFolder(const QString& folder, OnFile&& onFile)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QString prefix = absolute.endsWith(QLatin1Char('/')) ? absolute
                                                                : absolute + QLatin1Char('/');
    const int prefixDots = countDots(prefix);
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(absolute).constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        const size_t length = std::strlen(name);
        if (!hasScannedExtension(name, length))
            continue;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
        } else if (entry->d_type != DT_REG) {
            continue;
        }
        bool ascii = true;
        int dots = 0;
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            ascii = ascii && c < 0x80;
            dots += c == '.';
        }
        QString path;
        if (ascii) {
            // Names are nearly always ASCII; widening by hand skips a codec pass and a
            // temporary string per file.
            path = QString(prefix.size() + int(length), Qt::Uninitialized);
            QChar* out = path.data();
            std::copy(prefix.begin(), prefix.end(), out);
            out += prefix.size();
            for (size_t i = 0; i < length; ++i)
                out[i] = QChar(ushort(static_cast<unsigned char>(name[i])));
        } else {
            path = prefix + QFile::decodeName(QByteArray(name, int(length)));
            dots = countDots(QStringView(path).mid(prefix.size()));
        }
        onFile(std::move(path), prefix.size(), prefixDots + dots);
    }
    ::closedir(dir);
#else
    QDirIterator it(absolute, QStringList{QStringLiteral("*.grix"), QStringLiteral("*.ovix"),
                                          QStringLiteral("*.pptx")},
                    QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QString path = prefix + QFileInfo(it.next()).fileName();
        const int dots = countDots(path);
        onFile(std::move(path), prefix.size(), dots);
    }
#endif
}

} // namespace

KBackupFileInfoManager::KBackupFileInfoManager(std::function<QStringList()> folderSource,
                                               QObject* parent)
    : QObject(parent), folderSource(std::move(folderSource))
{
    qRegisterMetaType<FileInfoCategory>("FileInfoCategory");
    qRegisterMetaType<FileInfoSortType>("KBackupFileInfoManager::FileInfoSortType");
    qRegisterMetaType<KBackupFileRecord>("KBackupFileRecord");
    qRegisterMetaType<KBakcupFileInfoStorage>("KBakcupFileInfoStorage");
    qRegisterMetaType<QVector<KBakcupFileInfoStorage>>("QVector<KBakcupFileInfoStorage>");
    QMutexLocker locker(&mutex);
    loadBackupFiles();
}

KBackupFileInfoManager::~KBackupFileInfoManager() = default;

bool KBackupFileInfoManager::isBackupFileName(const QString& path)
{
    savrix::BackupNameParts parts;
    return savrix::parseBackupName(savrix::fileNamePart(path), &parts);
}

QString KBackupFileInfoManager::parseBackupFileName(const QString& path,
                                                    QPair<QString, QString>* parts)
{
    savrix::BackupNameParts name;
    if (!savrix::parseBackupName(savrix::fileNamePart(path), &name))
        return QString();
    // The whole path, folders included, must split into at least five parts; then the
    // trailing id, stamp and ext are those of the file name.
    if (countDots(path) < 4)
        return QString();
    if (parts)
        *parts = qMakePair(path, name.stamp.toString());
    return name.id.toString();
}

bool KBackupFileInfoManager::fillBackupFileRecord(const QPair<QString, QString>& parts,
                                                  const QString& id, KBackupFileRecord* record)
{
    const QStringView fileName = savrix::fileNamePart(parts.first);
    int baseLength = 0;
    QStringView docExt;
    if (!savrix::locateDocSuffix(fileName, id, &baseLength, &docExt))
        return false;
    const int lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    record->filePath = parts.first;
    record->fileName = fileName.left(baseLength).toString();
    record->suffix = lastDot < 0 ? fileName.toString() : fileName.mid(lastDot + 1).toString();
    record->fileType = fileTypeFromSuffix(record->suffix);
    record->backupTime = backupTimeFromString(parts);
    record->dayKey = savrix::dayKeyOf(id, record->backupTime);
    record->timeKey = savrix::timeKeyOf(id, record->backupTime);
    record->docSuffix = QLatin1Char('.') + docExt.toString();
    return true;
}

QDateTime KBackupFileInfoManager::backupTimeFromString(const QPair<QString, QString>& parts)
{
    const QString& stamp = parts.second;
    if (stamp.size() != 14 && stamp.size() != 17)
        return QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime);
    savrix::StampFields fields;
    if (!savrix::readStampDigits(stamp, &fields))
        return QDateTime();
    return savrix::localTimeOf(fields);
}

void KBackupFileInfoManager::reloadBackupFiles()
{
    {
        QMutexLocker locker(&mutex);
        loaded = false;
        loadBackupFiles();
    }
    // Outside the lock: a directly connected receiver may query at once.
    Q_EMIT backupFilesReloaded();
}

void KBackupFileInfoManager::loadBackupFiles()
{
    if (loaded)
        return;

    QStringList folders = folderSource ? folderSource() : QStringList();
    QSet<QString> seen;
    std::vector<ScanItem> items;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
        if (seen.contains(cleaned))
            continue;
        seen.insert(cleaned);
        listFolder(cleaned, [&items](QString&& path, int nameStart, int dotsInPath) {
            // parseBackupFileName: the name follows the scheme and the path has five parts.
            if (dotsInPath < 4)
                return;
            const QStringView name = QStringView(path).mid(nameStart);
            savrix::BackupNameParts parts;
            if (!savrix::parseBackupName(name, &parts))
                return;
            ScanItem item;
            item.time = savrix::localTimeOf(parts.time);
            if (!item.time.isValid())
                return;
            item.key = savrix::wallClockKey(item.time);
            item.nameStart = nameStart;
            item.idStart = int(parts.id.data() - path.constData());
            item.extStart = int(parts.ext.data() - path.constData());
            item.path = std::move(path);
            items.push_back(std::move(item));
        });
    }

    // Group by (id, day). The views point into the items' path buffers, which stay put
    // while the vector is read.
    QHash<GroupKey, int> groupOf;
    groupOf.reserve(int(items.size() / 4) + 16);
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < int(items.size()); ++i) {
        const ScanItem& item = items[size_t(i)];
        const GroupKey key{QStringView(item.path).mid(item.idStart, 32),
                           item.time.date().toJulianDay()};
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            it = groupOf.insert(key, int(groups.size()));
            groups.emplace_back();
        }
        groups[size_t(it.value())].push_back(i);
    }
    groupOf.clear();

    QVector<KBakcupFileInfoStorage> built;
    QVector<qint64> keys;
    built.reserve(int(groups.size()));
    keys.reserve(int(groups.size()));
    SuffixPool pool;
    for (std::vector<int>& group : groups) {
        std::sort(group.begin(), group.end(),
                  [&items](int a, int b) { return items[size_t(a)].key < items[size_t(b)].key; });
        KBakcupFileInfoStorage storage;
        storage.files.reserve(int(group.size()));
        qint64 latestKey = 0;
        for (int index : group) {
            ScanItem& item = items[size_t(index)];
            const QStringView name = QStringView(item.path).mid(item.nameStart);
            const QStringView id = QStringView(item.path).mid(item.idStart, 32);
            int baseLength = 0;
            QStringView docExt;
            // A name that cannot be filled is left out; its siblings stay.
            if (!savrix::locateDocSuffix(name, id, &baseLength, &docExt))
                continue;
            KBackupFileRecord record;
            const QStringView base = name.left(baseLength);
            // Files of one document and day share every string but path and time key.
            if (!storage.files.isEmpty() && storage.files.constLast().fileName == base)
                record.fileName = storage.files.constLast().fileName;
            else
                record.fileName = base.toString();
            record.suffix = pool.suffix(QStringView(item.path).mid(item.extStart), &record.fileType);
            record.docSuffix = pool.docSuffix(docExt);
            record.backupTime = item.time;
            record.timeKey = savrix::timeKeyOf(id, item.time);
            if (storage.files.isEmpty()) {
                record.dayKey = savrix::dayKeyOf(id, item.time);
                storage.name = record.fileName;
                storage.key = record.dayKey;
                storage.fileType = record.fileType;
                storage.suffix = record.suffix;
            } else {
                record.dayKey = storage.key;
            }
            record.filePath = std::move(item.path);
            storage.files.append(std::move(record));
            if (storage.files.size() == 1 || latestKey < item.key) {
                storage.latest = storage.files.constLast();
                latestKey = item.key;
            }
        }
        if (storage.files.isEmpty())
            continue;
        if (storage.files.size() < int(group.size()))
            storage.files.squeeze();
        built.append(std::move(storage));
        keys.append(latestKey);
    }

    QHash<QString, int> index;
    index.reserve(built.size());
    for (int i = 0; i < built.size(); ++i)
        index.insert(built.at(i).key, i);

    storages.swap(built);
    latestKeys.swap(keys);
    keyIndex.swap(index);
    loaded = true;
}

bool KBackupFileInfoManager::keepsSince(int index, QDate since) const
{
    return !since.isValid() || latestKeys.at(index) >= since.toJulianDay() * kMsecsPerDay;
}

QVector<KBakcupFileInfoStorage> KBackupFileInfoManager::getBackupFiles(FileInfoCategory category,
                                                                       QDate since,
                                                                       FileInfoSortType sortType) const
{
    QMutexLocker locker(&mutex);
    QVector<KBakcupFileInfoStorage> result;
    if (storages.isEmpty())
        return result;

    QVector<int> picked;
    picked.reserve(storages.size());
    for (int i = 0; i < storages.size(); ++i) {
        if (category != CategoryAll && storages.at(i).fileType != category)
            continue;
        if (!keepsSince(i, since))
            continue;
        picked.append(i);
    }

    // Newest or largest first; ties in any order.
    if (sortType == SortByTime) {
        std::sort(picked.begin(), picked.end(),
                  [this](int a, int b) { return latestKeys.at(a) > latestKeys.at(b); });
    } else if (sortType == SortByName) {
        std::sort(picked.begin(), picked.end(), [this](int a, int b) {
            return storages.at(b).name < storages.at(a).name;
        });
    }

    result.reserve(picked.size());
    for (int i : picked)
        result.append(storages.at(i));
    return result;
}

int KBackupFileInfoManager::backupFileCount(QDate since) const
{
    QMutexLocker locker(&mutex);
    int count = 0;
    for (int i = 0; i < storages.size(); ++i) {
        if (keepsSince(i, since))
            count += storages.at(i).files.size();
    }
    return count;
}

void KBackupFileInfoManager::removeBackupFile(const KBackupFileRecord& record)
{
    QMutexLocker locker(&mutex);
    const auto found = keyIndex.constFind(record.dayKey);
    if (found == keyIndex.constEnd())
        return;
    const QVector<KBackupFileRecord>& current = storages.at(found.value()).files;
    const auto matches = [&record](const KBackupFileRecord& r) { return r.timeKey == record.timeKey; };
    // Look before writing: a write detaches files that a query result still shares.
    if (std::none_of(current.cbegin(), current.cend(), matches))
        return;
    QVector<KBackupFileRecord>& files = storages[found.value()].files;
    files.erase(std::remove_if(files.begin(), files.end(), matches), files.end());
}

void KBackupFileInfoManager::removeBackupStorage(const QString& key)
{
    QMutexLocker locker(&mutex);
    const auto found = keyIndex.find(key);
    if (found == keyIndex.end())
        return;
    const int index = found.value();
    keyIndex.erase(found);
    forgetStorageAt(index);
}

void KBackupFileInfoManager::forgetStorageAt(int index)
{
    // The order of entries carries no meaning: move the last one into the gap.
    const int last = storages.size() - 1;
    if (index != last) {
        storages[index] = std::move(storages[last]);
        latestKeys[index] = latestKeys.at(last);
        keyIndex[storages.at(index).key] = index;
    }
    storages.removeLast();
    latestKeys.removeLast();
}

void sortBackupStorages(QVector<KBakcupFileInfoStorage>& storages,
                        KBackupFileInfoManager::FileInfoSortType sortType, bool ascending)
{
    if (storages.isEmpty())
        return;
    if (sortType != KBackupFileInfoManager::SortByTime
        && sortType != KBackupFileInfoManager::SortByName)
        return;

    QVector<int> order(storages.size());
    std::iota(order.begin(), order.end(), 0);
    if (sortType == KBackupFileInfoManager::SortByTime) {
        // Keys first: a QDateTime comparison converts local time on every call.
        QVector<qint64> keys(storages.size());
        for (int i = 0; i < storages.size(); ++i)
            keys[i] = savrix::wallClockKey(storages.at(i).latest.backupTime);
        std::sort(order.begin(), order.end(), [&keys, ascending](int a, int b) {
            return ascending ? keys.at(a) < keys.at(b) : keys.at(b) < keys.at(a);
        });
    } else {
        std::sort(order.begin(), order.end(), [&storages, ascending](int a, int b) {
            return ascending ? storages.at(a).name < storages.at(b).name
                             : storages.at(b).name < storages.at(a).name;
        });
    }

    QVector<KBakcupFileInfoStorage> sorted;
    sorted.reserve(storages.size());
    for (int i : order)
        sorted.append(std::move(storages[i]));
    storages.swap(sorted);
}
