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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <QDirIterator>
#include <QFileInfo>
#endif

namespace {

// The files that gone does not pick, in a block of their own: the old one may be shared
// with a query's answer on another thread (see storagesHandedOut).
template <typename Gone>
QVector<KBackupFileRecord> keptFiles(const QVector<KBackupFileRecord>& files, Gone gone)
{
    QVector<KBackupFileRecord> kept;
    kept.reserve(files.size());
    for (const KBackupFileRecord& file : files) {
        if (!gone(file))
            kept.append(file);
    }
    return kept;
}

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

constexpr int kHashTail = 24;

quint64 tailHashStep(quint64 h, QStringView text, int from)
{
    for (int i = from; i < text.size(); ++i)
        h = (h ^ text[i].unicode()) * 0x100000001B3ull;
    return h;
}

uint tailHash(QStringView text)
{
    const int from = std::max(0, int(text.size()) - kHashTail);
    const quint64 h = tailHashStep(quint64(text.size()) * 0x9E3779B97F4A7C15ull, text, from);
    return uint(h ^ (h >> 32));
}

// tailHash of head followed by tail, without the joined text.
uint tailHash(QStringView head, QStringView tail)
{
    const int size = int(head.size() + tail.size());
    const int from = std::max(0, size - kHashTail);
    quint64 h = quint64(size) * 0x9E3779B97F4A7C15ull;
    h = tailHashStep(h, head, std::min(int(head.size()), from));
    h = tailHashStep(h, tail, std::max(0, from - int(head.size())));
    return uint(h ^ (h >> 32));
}

// Whether every byte is ASCII, sixteen at a time where the processor can.
bool isAscii(const char* bytes, size_t length)
{
    size_t i = 0;
#ifdef __SSE2__
    __m128i any = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (_mm_movemask_epi8(any) != 0)
        return false;
#endif
    uchar rest = 0;
    for (; i < length; ++i)
        rest |= uchar(bytes[i]);
    return (rest & 0x80) == 0;
}

// ASCII bytes as UTF-16, sixteen at a time where the processor can.
void widenAscii(const char* bytes, int length, char16_t* out)
{
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < length; ++i)
        out[i] = char16_t(uchar(bytes[i]));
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
        if (isAscii(name, length)) {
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
// One entry of a part, before it becomes a catalogue entry: its files and what the merge
// of the parts needs. Far smaller than the entry itself, so that the parts and the
// catalogue they are merged into are never both of full size.
struct ScanEntry {
    QVector<KBackupFileRecord> files;
    qint64 latestKey = 0; // the wall-clock key of the newest file
    uint keyHash = 0;
    int newest = 0; // the index in files of the entry's latest
    int position = 0; // where the merge puts the entry
};

struct ScanPart {
    std::vector<ScanEntry> entries;
};

// Which part a name goes to: a hash of its document id, the third part from the end.
uint documentIdHash(const char* name, int length)
{
    // Most names end in a 32-character id, a stamp of 14 or 17 digits and a four-letter
    // extension: their dots are checked where they must be; any other name is walked.
    const auto noDot = [name](int from, int to) {
        return std::memchr(name + from, '.', size_t(to - from)) == nullptr;
    };
    int begin = -1;
    int end = -1;
    if (length >= 5 + 15 + 33 && name[length - 5] == '.') {
        for (const int stampLength : {17, 14}) {
            const int stampDot = length - 6 - stampLength;
            if (name[stampDot] == '.' && noDot(stampDot + 1, length - 5)) {
                if (stampDot >= 33 && name[stampDot - 33] == '.' && noDot(stampDot - 32, stampDot)) {
                    begin = stampDot - 32;
                    end = stampDot;
                }
                break;
            }
        }
    }
    if (begin < 0) {
        end = length;
        for (int dots = 0; end > 0 && dots < 2; --end) {
            if (name[end - 1] == '.')
                ++dots;
        }
        begin = end;
        while (begin > 0 && name[begin - 1] != '.')
            --begin;
    }
    // Only parts are chosen by it: a plain mix of the id's bytes, eight at a time.
    quint64 h = quint64(end - begin) * 0x9E3779B97F4A7C15ull;
    int i = begin;
    for (; i + 8 <= end; i += 8) {
        quint64 word;
        std::memcpy(&word, name + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    for (; i < end; ++i)
        h = (h ^ uchar(name[i])) * 0x100000001B3ull;
    return uint(h ^ (h >> 32));
}

// Builds the entries of the names in part `index` of a scan.
void buildPart(const ScanNames& scan, size_t index, ScanPart* part)
{
    // Entries are built in place: a file goes straight into the files of its entry.
    std::vector<ScanEntry>& built = part->entries;
    // Per entry: its document (an index into documentIds) and its day.
    std::vector<std::pair<int, qint64>> entryKeys;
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
                                uint hash) -> int {
        // parseBackupFileName: the name follows the scheme and the path has five parts.
        // The files of a variant share their dots up to the stamp: counted once for all.
        if (scan.folderDots[size_t(folderIndex)] + countDots(name) < 4)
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

    const auto addFile = [&](const QString& folder, QStringView name) {
        // The stamp and the extension are the last two dot-separated parts.
        int lastDot = int(name.size()) - 1;
        while (lastDot >= 0 && name[lastDot] != QLatin1Char('.'))
            --lastDot;
        int stampDot = lastDot - 1;
        while (stampDot >= 0 && name[stampDot] != QLatin1Char('.'))
            --stampDot;
        if (lastDot <= 0 || stampDot < 0)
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
            v = addVariant(folder, name, stem, hash);
            if (v < 0)
                return;
        }
        const ScanVariant& variant = variants[size_t(v)];

        const uint entryHash = uint(variant.document) * 0x9E3779B1u ^ uint(day) * 0x85EBCA77u;
        // The stamp's digits as one number: the day's and the time's keys and the path
        // keep theirs so.
        const qint64 dayDigits = (qint64(fields.year) * 100 + fields.month) * 100 + fields.day;
        const qint64 secondDigits = ((dayDigits * 100 + fields.hour) * 100 + fields.minute) * 100 + fields.second;
        const qint64 timeDigits = secondDigits * 1000 + fields.msec;
        const bool withMsecs = stamp.size() == 17;
        record.filePath = KBackupFilePath(variant.path, withMsecs ? timeDigits : secondDigits, withMsecs);
        record.fileName = variant.fileName;
        record.suffix = variant.suffix;
        record.timeKey = KBackupKey(documentIdTexts[size_t(variant.document)], timeDigits, 17);
        record.docSuffix = variant.docSuffix;
        record.fileType = variant.fileType;
        int entry = entryOf.find(entryHash, [&](int i) {
            return entryKeys[size_t(i)].first == variant.document && entryKeys[size_t(i)].second == day;
        });
        if (entry < 0) {
            built.emplace_back();
            // The hash of the entry's key, taken while the key is fresh in the cache.
            built.back().keyHash = tailHash(variant.id, stamp.left(8));
            entryKeys.emplace_back(variant.document, day);
            entry = int(built.size()) - 1;
            entryOf.insert(entryHash, entry);
        }
        record.dayKey = KBackupKey(documentIdTexts[size_t(variant.document)], dayDigits, 8);
        built[size_t(entry)].files.append(std::move(record));
    };

    QString name;
    for (const ScanNames::Name& n : scan.parts[index]) {
        const char* bytes = scan.bytes.data() + n.offset;
        if (isAscii(bytes, size_t(n.length))) {
            // Widened by hand into one buffer: no codec pass and no string per file.
            name.resize(n.length);
            widenAscii(bytes, n.length, reinterpret_cast<char16_t*>(name.data()));
        } else {
            name = QString::fromUtf8(bytes, n.length);
        }
        folderIndex = n.folder;
        const size_t folder = size_t(n.folder);
        addFile(scan.folders[folder], QStringView(name));
    }
    names.clear();
    documentOf.clear();

    for (ScanEntry& entry : built) {
        QVector<KBackupFileRecord>& files = entry.files;
        // Within an entry the time keys share the id: their text order is the time order.
        if (files.size() > 1) {
            std::sort(files.begin(), files.end(), [](const KBackupFileRecord& a, const KBackupFileRecord& b) {
                return a.timeKey < b.timeKey;
            });
        }
        // Earliest first; of equal newest times the first stays the latest.
        int newest = files.size() - 1;
        while (newest > 0 && files.at(newest - 1).timeKey == files.at(newest).timeKey)
            --newest;
        entry.newest = newest;
        entry.latestKey = files.at(newest).backupTime.wallClockKey();
    }
    // The part in its final order, newest first, here on its own thread: the catalogue
    // then only merges the parts, reading each from front to back.
    std::sort(built.begin(), built.end(), [](const ScanEntry& a, const ScanEntry& b) {
        return b.latestKey < a.latestKey;
    });
}

// Makes the catalogue entries of a part at the places the merge gave them.
void placePart(ScanPart* part, KBakcupFileInfoStorage* out)
{
    for (ScanEntry& entry : part->entries) {
        KBakcupFileInfoStorage& storage = out[entry.position];
        storage.files = std::move(entry.files);
        const KBackupFileRecord& earliest = storage.files.constFirst();
        storage.name = earliest.fileName;
        storage.suffix = earliest.suffix;
        storage.key = earliest.dayKey;
        storage.fileType = earliest.fileType;
        storage.latest = storage.files.at(entry.newest);
    }
    part->entries = std::vector<ScanEntry>();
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
    storagesHandedOut = false;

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
    // Each part's entries go into room made here, on this thread, for one entry per name:
    // the room then comes back to this thread's heap when the parts are let go, instead of
    // staying with the scan threads' heaps for good. Room that is not written takes no
    // memory.
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i].entries.reserve(scan.parts[i].size());
    const bool parallel = scan.count >= kParallelScanFiles;
    // A few thousand files are done before threads would have started.
    if (!parallel) {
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
    // keeps them all is answered by the catalogue itself, shared. Each part is in that
    // order already: they are merged, each read once from front to back, and each entry
    // is then made at its place by the part's own thread.
    size_t total = 0;
    for (const ScanPart& part : parts)
        total += part.entries.size();
    QVector<KBakcupFileInfoStorage> sorted(static_cast<int>(total));
    QVector<qint64> sortedKeys;
    QVector<int> sortedCounts;
    std::vector<uint> sortedHashes;
    sortedKeys.reserve(int(total));
    sortedCounts.reserve(int(total));
    sortedHashes.reserve(total);
    std::vector<size_t> next(parts.size(), 0);
    for (size_t k = 0; k < total; ++k) {
        size_t newest = parts.size();
        for (size_t p = 0; p < parts.size(); ++p) {
            if (next[p] < parts[p].entries.size()
                && (newest == parts.size()
                    || parts[newest].entries[next[newest]].latestKey < parts[p].entries[next[p]].latestKey))
                newest = p;
        }
        ScanEntry& entry = parts[newest].entries[next[newest]++];
        entry.position = int(k);
        sortedKeys.append(entry.latestKey);
        sortedHashes.push_back(entry.keyHash);
        sortedCounts.append(entry.files.size());
    }
    // Every entry has its own place: the parts fill theirs side by side.
    KBakcupFileInfoStorage* out = sorted.data();
    if (!parallel) {
        for (ScanPart& part : parts)
            placePart(&part, out);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(parts.size() - 1);
        try {
            for (size_t i = 1; i < parts.size(); ++i)
                threads.emplace_back(placePart, &parts[i], out);
        } catch (const std::system_error&) {
        }
        for (size_t i = threads.size() + 1; i < parts.size(); ++i)
            placePart(&parts[i], out);
        placePart(&parts[0], out);
        for (std::thread& thread : threads)
            thread.join();
    }
    parts.clear();

    storages.swap(sorted);
    latestKeys.swap(sortedKeys);
    fileCounts.swap(sortedCounts);
    filesBefore.clear();
    documentDayBefore.clear();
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
            storagesHandedOut = storagesHandedOut || kept == storages.size();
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

bool KBackupFileInfoManager::previousBackup(const KBackupFileRecord& record, KBackupFileRecord* previous) const
{
    const std::lock_guard<std::mutex> locker(mutex);
    const int index = findEntry(record.dayKey);
    if (index < 0)
        return false;
    // The day's files are earliest first; their times compare as read on the wall clock,
    // without a time-zone look-up.
    const QVector<KBackupFileRecord>& files = storages.at(index).files;
    const qint64 time = record.backupTime.wallClockKey();
    for (int i = files.size() - 1; i >= 0; --i) {
        if (files.at(i).backupTime.wallClockKey() < time) {
            *previous = files.at(i);
            return true;
        }
    }
    if (documentDayBefore.size() != storages.size()) {
        // The entries are newest first, and one document's days are in the order of their
        // newest backups: from the oldest entry on, each document's last one seen is the
        // day before.
        documentDayBefore.fill(-1, storages.size());
        QHash<QString, int> lastOfDocument;
        for (int i = storages.size() - 1; i >= 0; --i) {
            // An entry whose files are all forgotten has no backup to offer.
            if (storages.at(i).files.isEmpty())
                continue;
            int& last = lastOfDocument[storages.at(i).key.withoutDigits(8)];
            if (last > 0)
                documentDayBefore[i] = last - 1;
            last = i + 1;
        }
    }
    const int before = documentDayBefore.at(index);
    if (before < 0)
        return false;
    *previous = storages.at(before).files.constLast();
    return true;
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
    ownStorages();
    QVector<KBackupFileRecord>& files = storages[index].files;
    files = keptFiles(files, matches);
    fileCounts[index] = files.size();
    filesBefore.clear();
    documentDayBefore.clear();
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
        ownStorages();
        QVector<KBackupFileRecord>& files = storages[it.key()].files;
        files = keptFiles(files, matches);
        fileCounts[it.key()] = files.size();
        filesBefore.clear();
        documentDayBefore.clear();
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

void KBackupFileInfoManager::ownStorages()
{
    if (!storagesHandedOut)
        return;
    storages = QVector<KBakcupFileInfoStorage>(storages.cbegin(), storages.cend());
    storagesHandedOut = false;
}

void KBackupFileInfoManager::forgetStorages(const QSet<QString>& keys)
{
    lastQuery = LastQuery();
    ownStorages();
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
    documentDayBefore.clear();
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

    // Copied, not moved: a move writes into the given block, which a catalogue on another
    // thread may have read and let go of (see storagesHandedOut).
    QVector<KBakcupFileInfoStorage> sorted;
    sorted.reserve(storages.size());
    for (int i : order)
        sorted.append(storages.at(i));
    storages.swap(sorted);
}
