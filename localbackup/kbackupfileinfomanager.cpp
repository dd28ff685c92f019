#include "localbackup/kbackupfileinfomanager.h"

#include "localbackup/kbackupname_p.h"

#include <QDir>
#include <QFile>
#include <QHash>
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
#include <QFileInfo>
#endif

namespace {

constexpr qint64 kMsecsPerDay = 86400000;

constexpr int kEmptySlot = -1;
constexpr int kFreedSlot = -2;

// A file found by the scan, filled while its name is still in the cache, waiting to be
// put in its entry.
struct ScanItem {
    KBackupFilePath path;
    QString fileName;
    QString suffix;
    QString docSuffix;
    QString timeKey;
    QDateTime time;
    qint64 key = 0;
    int group = 0;
    int fileType = CategoryOther;
};

// One entry in the making: a document id and a day.
struct ScanGroup {
    QString dayKey;
    int count = 0;
    // The shared path parts of the group's last file: the next one nearly always has the same.
    QExplicitlySharedDataPointer<const KBackupFilePath::Shared> lastPath;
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

// Calls onFile(folder, name, dotsInPath) for each regular, non-hidden file of folder whose
// name ends in one of the scanned extensions; folder is the absolute folder with its
// trailing "/", one string for all its files. Symbolic links are not backups the editors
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
    QString buffer;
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
        // Names are nearly always ASCII: widen them by hand into one buffer in a pass that
        // also counts the dots, instead of a codec pass and a string per file.
        buffer.resize(int(length));
        QChar* out = buffer.data();
        int dots = 0;
        unsigned char high = 0;
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            high |= c;
            dots += c == '.';
            out[i] = QChar(ushort(c));
        }
        if (high & 0x80) {
            const QString decoded = QFile::decodeName(QByteArray(name, int(length)));
            onFile(prefix, QStringView(decoded), prefixDots + countDots(decoded));
        } else {
            onFile(prefix, QStringView(buffer), prefixDots + dots);
        }
    }
    ::closedir(dir);
#else
    QDirIterator it(absolute, QStringList{QStringLiteral("*.grix"), QStringLiteral("*.ovix"),
                                          QStringLiteral("*.pptx")},
                    QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        onFile(prefix, QStringView(name), prefixDots + countDots(name));
    }
#endif
}

// The parts that the paths of one document's backups in one folder share.
struct SharedPathKey {
    const QChar* folder;
    QStringView stem;
    const QChar* ext;
    bool operator==(const SharedPathKey& other) const
    {
        return folder == other.folder && ext == other.ext && stem == other.stem;
    }
};

uint qHash(const SharedPathKey& key, uint seed)
{
    return qHash(key.stem, seed) ^ uint(quintptr(key.ext));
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
    const std::lock_guard<std::mutex> locker(mutex);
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
        const std::lock_guard<std::mutex> locker(mutex);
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

    std::vector<ScanItem> items;
    std::vector<ScanGroup> groups;
    QHash<GroupKey, int> groupOf;
    SuffixPool pool;
    // A document keeps its name from day to day: one string for all its files. The keys
    // are views into the values.
    QHash<QStringView, QString> names;

    // Keys are views into the values' own strings.
    QHash<SharedPathKey, QExplicitlySharedDataPointer<const KBackupFilePath::Shared>> sharedPaths;

    const auto addFile = [&](const QString& folder, QStringView name, int dotsInPath) {
        // parseBackupFileName: the name follows the scheme and the path has five parts.
        if (dotsInPath < 4)
            return;
        savrix::BackupNameParts parts;
        if (!savrix::parseBackupName(name, &parts))
            return;
        int baseLength = 0;
        QStringView docExt;
        // A name that cannot be filled is left out on its own; the other backups of its
        // document and day stay.
        if (!savrix::locateDocSuffix(name, parts.id, &baseLength, &docExt))
            return;
        ScanItem item;
        item.time = savrix::localTimeOf(parts.time);
        if (!item.time.isValid())
            return;
        const QDate date = item.time.date();
        const int msecsOfDay = item.time.time().msecsSinceStartOfDay();
        item.key = date.toJulianDay() * kMsecsPerDay + msecsOfDay;

        const GroupKey groupKey{parts.id, date.toJulianDay()};
        auto group = groupOf.find(groupKey);
        if (group == groupOf.end()) {
            groups.push_back({savrix::dayKeyOf(parts.id, date), 0});
            group = groupOf.insert({QStringView(groups.back().dayKey).left(parts.id.size()),
                                    groupKey.day},
                                   int(groups.size()) - 1);
        }
        item.group = group.value();
        ScanGroup& scanGroup = groups[size_t(item.group)];
        ++scanGroup.count;

        const QStringView base = name.left(baseLength);
        auto named = names.find(base);
        if (named == names.end()) {
            const QString text = base.toString();
            named = names.insert(QStringView(text), text);
        }
        item.fileName = named.value();
        item.suffix = pool.suffix(parts.ext, &item.fileType);
        item.docSuffix = pool.docSuffix(docExt);
        item.timeKey = savrix::timeKeyOf(parts.id, date, msecsOfDay);

        const QStringView stem = name.left(int(parts.stamp.data() - name.data()));
        const KBackupFilePath::Shared* last = scanGroup.lastPath.data();
        if (!last || last->folder.constData() != folder.constData()
            || last->ext.constData() != item.suffix.constData() || QStringView(last->stem) != stem) {
            const SharedPathKey pathKey{folder.constData(), stem, item.suffix.constData()};
            auto shared = sharedPaths.find(pathKey);
            if (shared == sharedPaths.end()) {
                auto* made = new KBackupFilePath::Shared;
                made->folder = folder;
                made->stem = stem.toString();
                made->ext = item.suffix;
                shared = sharedPaths.insert(
                    {folder.constData(), QStringView(made->stem), made->ext.constData()},
                    QExplicitlySharedDataPointer<const KBackupFilePath::Shared>(made));
            }
            scanGroup.lastPath = shared.value();
        }
        item.path = KBackupFilePath(scanGroup.lastPath, parts.stamp);
        items.push_back(std::move(item));
    };

    const QStringList folders = folderSource ? folderSource() : QStringList();
    QSet<QString> seen;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
        if (seen.contains(cleaned))
            continue;
        seen.insert(cleaned);
        listFolder(cleaned, addFile);
    }
    groupOf.clear();
    names.clear();
    sharedPaths.clear();

    // One flat array of (time, item) pairs, one range per group, each sorted by time.
    std::vector<int> groupStart(groups.size() + 1, 0);
    for (size_t g = 0; g < groups.size(); ++g)
        groupStart[g + 1] = groupStart[g] + groups[g].count;
    std::vector<std::pair<qint64, int>> order(items.size());
    {
        std::vector<int> fill(groupStart.begin(), groupStart.end() - 1);
        for (size_t i = 0; i < items.size(); ++i)
            order[size_t(fill[size_t(items[i].group)]++)] = {items[i].key, int(i)};
    }

    QVector<KBakcupFileInfoStorage> built;
    QVector<qint64> keys;
    built.reserve(int(groups.size()));
    keys.reserve(int(groups.size()));
    for (size_t g = 0; g < groups.size(); ++g) {
        const auto first = order.begin() + groupStart[g];
        const auto last = order.begin() + groupStart[g + 1];
        std::sort(first, last, [](const auto& a, const auto& b) { return a.first < b.first; });
        KBakcupFileInfoStorage storage;
        storage.key = std::move(groups[g].dayKey);
        storage.files.reserve(int(last - first));
        for (auto it = first; it != last; ++it) {
            ScanItem& item = items[size_t(it->second)];
            KBackupFileRecord record;
            record.filePath = std::move(item.path);
            record.fileName = std::move(item.fileName);
            record.suffix = std::move(item.suffix);
            record.dayKey = storage.key;
            record.timeKey = std::move(item.timeKey);
            record.backupTime = item.time;
            record.docSuffix = std::move(item.docSuffix);
            record.fileType = item.fileType;
            storage.files.append(std::move(record));
        }
        // Earliest first; of equal newest times the first stays the latest.
        const KBackupFileRecord& earliest = storage.files.constFirst();
        storage.name = earliest.fileName;
        storage.suffix = earliest.suffix;
        storage.fileType = earliest.fileType;
        auto newest = last - 1;
        while (newest != first && (newest - 1)->first == newest->first)
            --newest;
        storage.latest = storage.files.at(int(newest - first));
        keys.append(newest->first);
        built.append(std::move(storage));
    }

    storages.swap(built);
    latestKeys.swap(keys);
    rebuildKeySlots();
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
    const std::lock_guard<std::mutex> locker(mutex);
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
    const std::lock_guard<std::mutex> locker(mutex);
    int count = 0;
    for (int i = 0; i < storages.size(); ++i) {
        if (keepsSince(i, since))
            count += storages.at(i).files.size();
    }
    return count;
}

void KBackupFileInfoManager::removeBackupFile(const KBackupFileRecord& record)
{
    const std::lock_guard<std::mutex> locker(mutex);
    const int slot = findSlot(record.dayKey);
    if (slot < 0)
        return;
    const int index = keySlots.at(slot);
    const QVector<KBackupFileRecord>& current = storages.at(index).files;
    const auto matches = [&record](const KBackupFileRecord& r) { return r.timeKey == record.timeKey; };
    // Look before writing: a write detaches files that a query result still shares.
    if (std::none_of(current.cbegin(), current.cend(), matches))
        return;
    QVector<KBackupFileRecord>& files = storages[index].files;
    files.erase(std::remove_if(files.begin(), files.end(), matches), files.end());
}

void KBackupFileInfoManager::removeBackupStorage(const QString& key)
{
    const std::lock_guard<std::mutex> locker(mutex);
    const int slot = findSlot(key);
    if (slot < 0)
        return;
    const int index = keySlots.at(slot);
    keySlots[slot] = kFreedSlot;
    forgetStorageAt(index);
}

void KBackupFileInfoManager::forgetStorageAt(int index)
{
    // The order of entries carries no meaning: move the last one into the gap.
    const int last = storages.size() - 1;
    if (index != last) {
        keySlots[findSlot(storages.at(last).key)] = index;
        storages[index] = std::move(storages[last]);
        latestKeys[index] = latestKeys.at(last);
    }
    storages.removeLast();
    latestKeys.removeLast();
}

int KBackupFileInfoManager::findSlot(const QString& key) const
{
    if (keySlots.isEmpty())
        return -1;
    const int mask = keySlots.size() - 1;
    for (int slot = int(qHash(key) & uint(mask));; slot = (slot + 1) & mask) {
        const int index = keySlots.at(slot);
        if (index == kEmptySlot)
            return -1;
        if (index >= 0 && storages.at(index).key == key)
            return slot;
    }
}

void KBackupFileInfoManager::rebuildKeySlots()
{
    // At least twice as many slots as entries: probes stay short, and there is always an
    // empty slot to end a search, however many are freed later.
    int size = 16;
    while (size < storages.size() * 2)
        size *= 2;
    keySlots.fill(kEmptySlot, size);
    const int mask = size - 1;
    for (int i = 0; i < storages.size(); ++i) {
        int slot = int(qHash(storages.at(i).key) & uint(mask));
        while (keySlots.at(slot) != kEmptySlot)
            slot = (slot + 1) & mask;
        keySlots[slot] = i;
    }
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
