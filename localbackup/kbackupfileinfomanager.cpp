#include "localbackup/kbackupfileinfomanager.h"

#include "localbackup/kbackupname_p.h"
#include "localbackup/kpositiontable_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>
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

// From this many files on, the parts of a scan are built on threads of their own.
constexpr int kParallelScanFiles = 4096;

// Parts of a scan: some to share among the cores, but few enough that each still sees
// many files of its documents.
int scanPartCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 2u, 8u));
}

uint tailHash(QStringView text);

// The same hash of a key's text, without making the text.
uint keyHash(const KBackupKey& key)
{
    QChar text[64];
    if (key.size() > 64)
        return tailHash(key.toString());
    return tailHash(QStringView(text, key.write(text)));
}

uint tailHash(QStringView text)
{
    constexpr int kTail = 24;
    const int from = std::max(0, int(text.size()) - kTail);
    quint64 h = quint64(text.size()) * 0x9E3779B97F4A7C15ull;
    for (int i = from; i < text.size(); ++i)
        h = (h ^ text[i].unicode()) * 0x100000001B3ull;
    return uint(h ^ (h >> 32));
}

// What the backups of one document in one folder with one extension have in common: a
// file whose name up to the stamp matches one seen before needs only its stamp read.
struct ScanVariant {
    QExplicitlySharedDataPointer<const KBackupFilePath::Shared> path;
    // Views into path->stem, at hand without following the pointer.
    QStringView stem;
    QStringView id;
    QString fileName;
    QString suffix;
    QString docSuffix;
    int fileType = CategoryOther;
    int document = 0;
    int folder = 0;
};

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

// Calls onName(bytes, length) with the UTF-8 name of each regular, non-hidden file of
// folder whose name ends in one of the scanned extensions, and gives the absolute folder
// with its trailing "/". Symbolic links are not backups the editors wrote and are left out.
template <typename OnName>
QString listFolder(const QString& folder, OnName&& onName, bool* unreadable)
{
    *unreadable = false;
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QString prefix = absolute.endsWith(QLatin1Char('/')) ? absolute
                                                                : absolute + QLatin1Char('/');
#ifdef Q_OS_UNIX
    DIR* dir = ::opendir(QFile::encodeName(absolute).constData());
    if (!dir) {
        // A folder not made yet holds no backups; anything else keeps them from the list.
        *unreadable = errno != ENOENT;
        return prefix;
    }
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
        // Names are nearly always ASCII, and pass as they are; any other goes through the
        // file name codec, so that equal names have equal bytes.
        const bool ascii = std::all_of(name, name + length, [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            onName(name, length);
        } else {
            const QByteArray utf8 = QFile::decodeName(QByteArray(name, int(length))).toUtf8();
            onName(utf8.constData(), size_t(utf8.size()));
        }
    }
    ::closedir(dir);
#else
    const QFileInfo info(absolute);
    *unreadable = (info.exists() || info.isSymLink()) && (!info.isDir() || !info.isReadable());
    QDirIterator it(absolute, QStringList{QStringLiteral("*.grix"), QStringLiteral("*.ovix"),
                                          QStringLiteral("*.pptx")},
                    QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QByteArray utf8 = QFileInfo(it.next()).fileName().toUtf8();
        onName(utf8.constData(), size_t(utf8.size()));
    }
#endif
    return prefix;
}

// Whether local time reads every moment of a day as written, which it does on all but the
// days of a clock change. Each day is asked once: making a local QDateTime takes a lock
// that Qt holds for the whole process.
class PlainLocalDays
{
public:
    bool isPlain(qint64 julianDay)
    {
        if (julianDay != lastDay) {
            auto known = days.find(julianDay);
            if (known == days.end())
                known = days.emplace(julianDay, readsAsWritten(julianDay)).first;
            lastDay = julianDay;
            lastPlain = known->second;
        }
        return lastPlain;
    }

private:
    // Both ends of the day as written and at one offset: the offset did not change in
    // between, since no zone changes its clocks twice in a day.
    static bool readsAsWritten(qint64 julianDay)
    {
        const QDate date = QDate::fromJulianDay(julianDay);
        const QTime lastMoment(23, 59, 59, 999);
        const QDateTime first(date, QTime(0, 0), Qt::LocalTime);
        const QDateTime last(date, lastMoment, Qt::LocalTime);
        return first.isValid() && last.isValid() && first.date() == date
            && first.time() == QTime(0, 0) && last.date() == date && last.time() == lastMoment
            && first.offsetFromUtc() == last.offsetFromUtc();
    }

    std::unordered_map<qint64, bool> days;
    qint64 lastDay = std::numeric_limits<qint64>::min();
    bool lastPlain = false;
};

// The files of a scan: their names, read in one pass, dealt out by document id into parts.
// All the files of an entry fall into one part, so that parts can be built on threads of
// their own and simply joined.
struct ScanNames {
    struct Name {
        int folder;
        int offset;
        int length;
    };
    // Per folder: its absolute path with the trailing "/", and the dots in it.
    std::vector<QString> folders;
    std::vector<int> folderDots;
    // The UTF-8 names, one after another.
    std::vector<char> bytes;
    std::vector<std::vector<Name>> parts;
    int count = 0;
};

// What building a part gives: entries with their files in time order, the hash of each
// entry's key, and the wall-clock key of each entry's newest backup.
struct ScanPart {
    QVector<KBakcupFileInfoStorage> built;
    std::vector<uint> keyHashes;
    std::vector<qint64> latestKeys;
};

// Which part a name goes to: a hash of its document id, the third part from the end.
uint documentIdHash(const char* name, int length)
{
    int end = length;
    for (int dots = 0; end > 0 && dots < 2; --end) {
        if (name[end - 1] == '.')
            ++dots;
    }
    int begin = end;
    while (begin > 0 && name[begin - 1] != '.')
        --begin;
    return qHashBits(name + begin, size_t(end - begin));
}

// Builds the entries of the names in part `index` of a scan.
void buildPart(const ScanNames& scan, size_t index, ScanPart* part)
{
    // Entries are built in place: a file goes straight into the files of its entry.
    QVector<KBakcupFileInfoStorage>& built = part->built;
    // Per entry: its document (an index into documentIds) and its day.
    std::vector<std::pair<int, qint64>> entryKeys;
    // The hash of each entry's key, taken while the key is fresh in the cache.
    std::vector<uint>& keyHashes = part->keyHashes;
    PositionTable entryOf;
    std::vector<ScanVariant> variants;
    PositionTable variantOf;
    // One string per document id; views into the variants' stems.
    std::vector<QStringView> documentIds;
    // The same as texts, which the keys of a document's files share.
    std::vector<QString> documentIdTexts;
    QHash<QStringView, int> documentOf;
    SuffixPool pool;
    // A document keeps its name from day to day: one string for all its files. The keys
    // are views into the values.
    QHash<QStringView, QString> names;
    PlainLocalDays plainDays;
    int folderIndex = 0;

    // The variant of a file not seen before, or -1 when the name is no backup's.
    const auto addVariant = [&](const QString& folder, QStringView name, QStringView stem,
                                uint hash, int dotsInPath) -> int {
        // parseBackupFileName: the name follows the scheme and the path has five parts.
        if (dotsInPath < 4)
            return -1;
        savrix::BackupNameParts parts;
        if (!savrix::parseBackupName(name, &parts))
            return -1;
        int baseLength = 0;
        QStringView docExt;
        // A name that cannot be filled is left out on its own; the other backups of its
        // document and day stay.
        if (!savrix::locateDocSuffix(name, parts.id, &baseLength, &docExt))
            return -1;
        ScanVariant variant;
        variant.folder = folderIndex;
        variant.suffix = pool.suffix(parts.ext, &variant.fileType);
        variant.docSuffix = pool.docSuffix(docExt);
        auto* shared = new KBackupFilePath::Shared;
        shared->folder = folder;
        shared->stem = stem.toString();
        shared->ext = variant.suffix;
        variant.path = QExplicitlySharedDataPointer<const KBackupFilePath::Shared>(shared);
        variant.stem = QStringView(shared->stem);
        variant.id = variant.stem.mid(int(parts.id.data() - name.data()), parts.id.size());
        const QStringView base = name.left(baseLength);
        auto named = names.find(base);
        if (named == names.end()) {
            const QString text = base.toString();
            named = names.insert(QStringView(text), text);
        }
        variant.fileName = named.value();
        const auto document = documentOf.constFind(variant.id);
        if (document == documentOf.constEnd()) {
            documentIds.push_back(variant.id);
            documentIdTexts.push_back(variant.id.toString());
            variant.document = int(documentIds.size()) - 1;
            documentOf.insert(variant.id, variant.document);
        } else {
            variant.document = document.value();
        }
        variants.push_back(std::move(variant));
        const int index = int(variants.size()) - 1;
        variantOf.insert(hash, index);
        return index;
    };

    const auto addFile = [&](const QString& folder, QStringView name, int dotsInPath) {
        // The stamp and the extension are the last two dot-separated parts.
        const int lastDot = name.lastIndexOf(QLatin1Char('.'));
        const int stampDot = lastDot > 0 ? name.lastIndexOf(QLatin1Char('.'), lastDot - 1) : -1;
        if (stampDot < 0)
            return;
        const QStringView stem = name.left(stampDot + 1);
        const QStringView ext = name.mid(lastDot + 1);
        const uint hash = tailHash(stem) ^ uint(folderIndex);
        // Every backup name has a real date and time in its stamp.
        const QStringView stamp = name.mid(stampDot + 1, lastDot - stampDot - 1);
        savrix::StampFields fields;
        if (!savrix::readStampDigits(stamp, &fields)
            || !QDate::isValid(fields.year, fields.month, fields.day)
            || !QTime::isValid(fields.hour, fields.minute, fields.second, 0))
            return;
        // Local time reads a stamp as written on all but the days of a clock change, and
        // only those need a conversion here. A valid local time reads as written: Qt 5
        // has none in the hour skipped in spring, and such a stamp is left out.
        const qint64 day = QDate(fields.year, fields.month, fields.day).toJulianDay();
        KBackupFileRecord record;
        if (plainDays.isPlain(day)) {
            const int msecsOfDay = ((fields.hour * 60 + fields.minute) * 60 + fields.second) * 1000 + fields.msec;
            record.backupTime = KBackupTime::fromLocalReading(day, msecsOfDay);
        } else {
            const QDateTime local = savrix::localTimeOf(fields);
            if (!local.isValid())
                return;
            record.backupTime = local;
        }
        int v = variantOf.find(hash, [&](int i) {
            const ScanVariant& known = variants[size_t(i)];
            return known.folder == folderIndex && known.stem == stem
                && QStringView(known.suffix) == ext;
        });
        if (v < 0) {
            v = addVariant(folder, name, stem, hash, dotsInPath);
            if (v < 0)
                return;
        }
        const ScanVariant& variant = variants[size_t(v)];

        const uint entryHash = uint(variant.document) * 0x9E3779B1u ^ uint(day) * 0x85EBCA77u;
        record.filePath = KBackupFilePath(variant.path, stamp);
        record.fileName = variant.fileName;
        record.suffix = variant.suffix;
        record.timeKey = KBackupKey(documentIdTexts[size_t(variant.document)], stamp, 17);
        record.docSuffix = variant.docSuffix;
        record.fileType = variant.fileType;
        int entry = entryOf.find(entryHash, [&](int i) {
            return entryKeys[size_t(i)].first == variant.document && entryKeys[size_t(i)].second == day;
        });
        if (entry < 0) {
            KBakcupFileInfoStorage storage;
            storage.key = KBackupKey(documentIdTexts[size_t(variant.document)], stamp, 8);
            keyHashes.push_back(keyHash(storage.key));
            built.append(std::move(storage));
            entryKeys.emplace_back(variant.document, day);
            entry = built.size() - 1;
            entryOf.insert(entryHash, entry);
        }
        KBakcupFileInfoStorage& storage = built[entry];
        record.dayKey = storage.key;
        storage.files.append(std::move(record));
    };

    QString name;
    for (const ScanNames::Name& n : scan.parts[index]) {
        const char* bytes = scan.bytes.data() + n.offset;
        const bool ascii = std::all_of(bytes, bytes + n.length, [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            // Widened by hand into one buffer: no codec pass and no string per file.
            name.resize(n.length);
            std::copy(bytes, bytes + n.length, name.data());
        } else {
            name = QString::fromUtf8(bytes, n.length);
        }
        folderIndex = n.folder;
        const size_t folder = size_t(n.folder);
        addFile(scan.folders[folder], QStringView(name), scan.folderDots[folder] + countDots(name));
    }
    names.clear();
    documentOf.clear();

    std::vector<qint64>& keys = part->latestKeys;
    keys.reserve(size_t(built.size()));
    for (KBakcupFileInfoStorage& storage : built) {
        QVector<KBackupFileRecord>& files = storage.files;
        // Within an entry the time keys share the id: their text order is the time order.
        if (files.size() > 1) {
            std::sort(files.begin(), files.end(), [](const KBackupFileRecord& a, const KBackupFileRecord& b) {
                return a.timeKey < b.timeKey;
            });
        }
        // Earliest first; of equal newest times the first stays the latest.
        const KBackupFileRecord& earliest = files.constFirst();
        storage.name = earliest.fileName;
        storage.suffix = earliest.suffix;
        storage.fileType = earliest.fileType;
        int newest = files.size() - 1;
        while (newest > 0 && files.at(newest - 1).timeKey == files.at(newest).timeKey)
            --newest;
        storage.latest = files.at(newest);
        keys.push_back(storage.latest.backupTime.wallClockKey());
    }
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

bool KBackupFileInfoManager::isInUnwritableFolder(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() && !QFileInfo(file.absolutePath()).isWritable();
}

bool KBackupFileInfoManager::hasUnheldName(const QString& path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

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
    lastQuery = LastQuery();
    // The last scan's entries go before the next is made; results handed out keep theirs.
    storages = QVector<KBakcupFileInfoStorage>();

    ScanNames scan;
    scan.parts.resize(static_cast<size_t>(scanPartCount()));
    unreadable.clear();
    const QStringList folders = folderSource ? folderSource() : QStringList();
    QSet<QString> seen;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString cleaned = QDir::cleanPath(QDir(folder).absolutePath());
        if (seen.contains(cleaned))
            continue;
        seen.insert(cleaned);
        const int folderIndex = int(scan.folders.size());
        bool cannotRead = false;
        const QString prefix = listFolder(cleaned, [&](const char* name, size_t length) {
            const int offset = int(scan.bytes.size());
            scan.bytes.insert(scan.bytes.end(), name, name + length);
            const uint hash = documentIdHash(name, int(length));
            scan.parts[hash % scan.parts.size()].push_back({folderIndex, offset, int(length)});
            ++scan.count;
        }, &cannotRead);
        if (cannotRead)
            unreadable.append(cleaned);
        scan.folders.push_back(prefix);
        scan.folderDots.push_back(countDots(prefix));
    }

    std::vector<ScanPart> parts(scan.parts.size());
    // A few thousand files are done before threads would have started.
    if (scan.count < kParallelScanFiles) {
        for (size_t i = 0; i < parts.size(); ++i)
            buildPart(scan, i, &parts[i]);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(parts.size() - 1);
        try {
            for (size_t i = 1; i < parts.size(); ++i)
                threads.emplace_back(buildPart, std::cref(scan), i, &parts[i]);
        } catch (const std::system_error&) {
            // Out of threads: the parts left are built here.
        }
        for (size_t i = threads.size() + 1; i < parts.size(); ++i)
            buildPart(scan, i, &parts[i]);
        buildPart(scan, 0, &parts[0]);
        for (std::thread& thread : threads)
            thread.join();
    }
    scan = ScanNames();

    // Newest first: a query by time then reads the entries in order, and a query that
    // keeps them all is answered by the catalogue itself, shared. The parts are joined
    // first, each let go as soon as it is in, and then put in order in place: never two
    // copies of the entries at once.
    int total = 0;
    for (const ScanPart& part : parts)
        total += part.built.size();
    QVector<KBakcupFileInfoStorage> joined;
    joined.reserve(total);
    std::vector<uint> joinedHashes;
    joinedHashes.reserve(size_t(total));
    struct Place {
        qint64 key;
        int index;
    };
    std::vector<Place> order;
    order.reserve(size_t(total));
    for (ScanPart& part : parts) {
        for (int i = 0; i < part.built.size(); ++i) {
            order.push_back({part.latestKeys[size_t(i)], joined.size()});
            joined.append(std::move(part.built[i]));
            joinedHashes.push_back(part.keyHashes[size_t(i)]);
        }
        part = ScanPart();
    }
    parts.clear();
    std::sort(order.begin(), order.end(), [](const Place& a, const Place& b) { return b.key < a.key; });

    QVector<qint64> sortedKeys;
    QVector<int> sortedCounts;
    std::vector<uint> sortedHashes;
    sortedKeys.reserve(total);
    sortedCounts.reserve(total);
    sortedHashes.reserve(size_t(total));
    for (const Place& place : order) {
        sortedKeys.append(place.key);
        sortedCounts.append(joined.at(place.index).files.size());
        sortedHashes.push_back(joinedHashes[size_t(place.index)]);
    }
    joinedHashes = std::vector<uint>();
    // Position k takes the entry at order[k].index: each cycle of that permutation is
    // walked once, with one entry held aside.
    std::vector<bool> placed(size_t(total), false);
    for (int start = 0; start < total; ++start) {
        if (placed[size_t(start)])
            continue;
        KBakcupFileInfoStorage held = std::move(joined[start]);
        int at = start;
        for (;;) {
            placed[size_t(at)] = true;
            const int from = order[size_t(at)].index;
            if (from == start)
                break;
            joined[at] = std::move(joined[from]);
            at = from;
        }
        joined[at] = std::move(held);
    }
    QVector<KBakcupFileInfoStorage>& sorted = joined;

    storages.swap(sorted);
    latestKeys.swap(sortedKeys);
    fileCounts.swap(sortedCounts);
    filesBefore.clear();
    rebuildEntryTable(sortedHashes);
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
    if (lastQuery.valid && lastQuery.category == int(category) && lastQuery.since == since
        && lastQuery.sortType == int(sortType))
        return lastQuery.result;

    if (sortType == SortByTime) {
        // The entries are newest first: those since a day are a leading run of them.
        if (category == CategoryAll) {
            int kept = storages.size();
            while (kept > 0 && !keepsSince(kept - 1, since))
                --kept;
            result = kept == storages.size() ? storages : storages.mid(0, kept);
        } else {
            for (int i = 0; i < storages.size() && keepsSince(i, since); ++i) {
                if (storages.at(i).fileType == category)
                    result.append(storages.at(i));
            }
        }
        lastQuery = {true, int(category), since, int(sortType), result};
        return result;
    }

    QVector<int> picked;
    picked.reserve(storages.size());
    for (int i = 0; i < storages.size(); ++i) {
        if (category != CategoryAll && storages.at(i).fileType != category)
            continue;
        if (!keepsSince(i, since))
            continue;
        picked.append(i);
    }

    // Largest first; ties in any order.
    if (sortType == SortByName) {
        std::sort(picked.begin(), picked.end(), [this](int a, int b) {
            return storages.at(b).name < storages.at(a).name;
        });
    }

    result.reserve(picked.size());
    for (int i : picked)
        result.append(storages.at(i));
    lastQuery = {true, int(category), since, int(sortType), result};
    return result;
}

QStringList KBackupFileInfoManager::unreadableFolders() const
{
    const std::lock_guard<std::mutex> locker(mutex);
    return unreadable;
}

int KBackupFileInfoManager::backupFileCount(QDate since) const
{
    const std::lock_guard<std::mutex> locker(mutex);
    // The entries are newest first: those since a day are a leading run of them, found by
    // halving; their files are a sum kept since the last change.
    if (filesBefore.size() != fileCounts.size() + 1) {
        filesBefore.resize(fileCounts.size() + 1);
        filesBefore[0] = 0;
        for (int i = 0; i < fileCounts.size(); ++i)
            filesBefore[i + 1] = filesBefore.at(i) + fileCounts.at(i);
    }
    int kept = storages.size();
    if (since.isValid()) {
        const qint64 first = since.toJulianDay() * kMsecsPerDay;
        kept = int(std::partition_point(latestKeys.cbegin(), latestKeys.cend(),
                                        [first](qint64 key) { return key >= first; })
                   - latestKeys.cbegin());
    }
    return int(filesBefore.at(kept));
}

void KBackupFileInfoManager::removeBackupFile(const KBackupFileRecord& record)
{
    const std::lock_guard<std::mutex> locker(mutex);
    const int index = findEntry(record.dayKey);
    if (index < 0)
        return;
    const QVector<KBackupFileRecord>& current = storages.at(index).files;
    const auto matches = [&record](const KBackupFileRecord& r) { return r.timeKey == record.timeKey; };
    // Look before writing: a write detaches files that a query result still shares.
    if (std::none_of(current.cbegin(), current.cend(), matches))
        return;
    lastQuery = LastQuery();
    QVector<KBackupFileRecord>& files = storages[index].files;
    files.erase(std::remove_if(files.begin(), files.end(), matches), files.end());
    fileCounts[index] = files.size();
    filesBefore.clear();
}

void KBackupFileInfoManager::removeBackupFiles(const QList<KBackupFileRecord>& records)
{
    const std::lock_guard<std::mutex> locker(mutex);
    // The time keys to forget, by the position of their entry: each entry is then
    // filtered once, whatever the number of its files.
    QHash<int, QSet<QString>> gone;
    for (const KBackupFileRecord& record : records) {
        const int index = findEntry(record.dayKey);
        if (index >= 0)
            gone[index].insert(record.timeKey);
    }
    for (auto it = gone.cbegin(); it != gone.cend(); ++it) {
        const QSet<QString>& timeKeys = it.value();
        const auto matches = [&timeKeys](const KBackupFileRecord& r) { return timeKeys.contains(r.timeKey); };
        const QVector<KBackupFileRecord>& current = storages.at(it.key()).files;
        if (std::none_of(current.cbegin(), current.cend(), matches))
            continue;
        lastQuery = LastQuery();
        QVector<KBackupFileRecord>& files = storages[it.key()].files;
        files.erase(std::remove_if(files.begin(), files.end(), matches), files.end());
        fileCounts[it.key()] = files.size();
        filesBefore.clear();
    }
}

void KBackupFileInfoManager::removeBackupStorage(const QString& key)
{
    const std::lock_guard<std::mutex> locker(mutex);
    if (findEntry(key) < 0)
        return;
    forgetStorages(QSet<QString>{key});
}

void KBackupFileInfoManager::removeBackupStorages(const QStringList& keys)
{
    const std::lock_guard<std::mutex> locker(mutex);
    QSet<QString> known;
    for (const QString& key : keys) {
        if (findEntry(key) >= 0)
            known.insert(key);
    }
    if (!known.isEmpty())
        forgetStorages(known);
}

void KBackupFileInfoManager::forgetStorages(const QSet<QString>& keys)
{
    lastQuery = LastQuery();
    // One pass that keeps the order, newest first; then the table of keys anew.
    int kept = 0;
    std::vector<uint> hashes;
    hashes.reserve(size_t(storages.size()));
    // The text of a key is made only for an entry whose hash is that of a key forgotten.
    QSet<uint> hashesOfKeys;
    hashesOfKeys.reserve(keys.size());
    for (const QString& key : keys)
        hashesOfKeys.insert(tailHash(key));
    for (int i = 0; i < storages.size(); ++i) {
        const uint hash = keyHash(storages.at(i).key);
        if (hashesOfKeys.contains(hash) && keys.contains(storages.at(i).key.toString()))
            continue;
        if (kept != i) {
            storages[kept] = std::move(storages[i]);
            latestKeys[kept] = latestKeys.at(i);
            fileCounts[kept] = fileCounts.at(i);
        }
        hashes.push_back(hash);
        ++kept;
    }
    storages.resize(kept);
    latestKeys.resize(kept);
    fileCounts.resize(kept);
    filesBefore.clear();
    rebuildEntryTable(hashes);
}

int KBackupFileInfoManager::findEntry(const QString& key) const
{
    return entryOfKey.find(tailHash(key), [&](int i) { return storages.at(i).key == key; });
}

void KBackupFileInfoManager::rebuildEntryTable(const std::vector<uint>& keyHashes)
{
    entryOfKey = PositionTable();
    entryOfKey.reserve(keyHashes.size());
    for (size_t i = 0; i < keyHashes.size(); ++i)
        entryOfKey.insert(keyHashes[i], int(i));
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
            keys[i] = storages.at(i).latest.backupTime.wallClockKey();
        std::sort(order.begin(), order.end(), [&keys, ascending](int a, int b) {
            return ascending ? keys.at(a) < keys.at(b) : keys.at(b) < keys.at(a);
        });
    } else {
        QVector<qint64> keys(storages.size());
        for (int i = 0; i < storages.size(); ++i)
            keys[i] = storages.at(i).latest.backupTime.wallClockKey();
        // The days of one document stay newest first, whichever way the names go; a
        // document's kinds (report.docx, report.xlsx) then by their suffix.
        std::sort(order.begin(), order.end(), [&storages, &keys, ascending](int a, int b) {
            const int byName = storages.at(a).name.compare(storages.at(b).name);
            if (byName != 0)
                return ascending ? byName < 0 : byName > 0;
            if (keys.at(a) != keys.at(b))
                return keys.at(a) > keys.at(b);
            return storages.at(a).suffix < storages.at(b).suffix;
        });
    }

    QVector<KBakcupFileInfoStorage> sorted;
    sorted.reserve(storages.size());
    for (int i : order)
        sorted.append(std::move(storages[i]));
    storages.swap(sorted);
}
