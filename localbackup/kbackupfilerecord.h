#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QPair>
#include <QSharedData>
#include <QStringView>
#include <QString>
#include <QVector>

#include <limits>

// Document kinds of the page's category buttons, the search box and the usage events.
enum FileInfoCategory {
    CategoryOther = 0,
    CategoryAll = 1,
    CategoryOvix = 2,
    CategoryPrezl = 3,
    CategoryGrix = 4,
    CategoryPdf = 5,
};

// Category of a file extension (without the dot, any case); CategoryOther when unknown.
int fileTypeFromSuffix(const QString& suffix);

// The absolute path of a backup file. It reads as a QString wherever one is expected. The
// catalogue's scan keeps what the backups of one document in one folder have in common
// once (the folder, the name up to the stamp, the extension) and each path adds only its
// stamp, so that a catalogue of many files costs the same whatever the folder's length.
class KBackupFilePath
{
public:
    KBackupFilePath() = default;
    explicit KBackupFilePath(const QString& path);
    KBackupFilePath& operator=(const QString& path);

    operator QString() const { return toString(); }
    QString toString() const;
    bool isEmpty() const { return size() == 0; }
    bool isNull() const { return !d || (stamp < 0 && d->folder.isNull()); }
    int size() const;
    int length() const { return size(); }
    // The few QString members that paths are asked.
    bool startsWith(const QString& s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return toString().startsWith(s, cs);
    }
    bool endsWith(const QString& s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return toString().endsWith(s, cs);
    }
    bool contains(const QString& s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return toString().contains(s, cs);
    }
    QByteArray toLocal8Bit() const { return toString().toLocal8Bit(); }
    QByteArray toUtf8() const { return toString().toUtf8(); }

    // What the scan shares between paths: folder (with its trailing "/"), the file name
    // up to and with the dot before the stamp, and the extension after it.
    struct Shared : QSharedData {
        QString folder;
        QString stem;
        QString ext;
    };
    // A path of the form folder + stem + stamp + "." + ext; stampDigits holds the 14 or
    // 17 ASCII digits of the stamp.
    KBackupFilePath(const QExplicitlySharedDataPointer<const Shared>& shared, QStringView stampDigits);
    // The same with the stamp's digits read already: their value, and whether there are 17.
    KBackupFilePath(const QExplicitlySharedDataPointer<const Shared>& shared, qint64 stampValue,
                    bool withMsecs)
        : d(shared), stamp(stampValue * 2 + (withMsecs ? 1 : 0))
    {
    }

    friend bool operator==(const KBackupFilePath& a, const KBackupFilePath& b);
    friend bool operator==(const KBackupFilePath& a, const QString& b) { return a.toString() == b; }
    friend bool operator==(const QString& a, const KBackupFilePath& b) { return a == b.toString(); }
    friend bool operator!=(const KBackupFilePath& a, const KBackupFilePath& b) { return !(a == b); }
    friend bool operator!=(const KBackupFilePath& a, const QString& b) { return !(a == b); }
    friend bool operator!=(const QString& a, const KBackupFilePath& b) { return !(a == b); }
    friend bool operator<(const KBackupFilePath& a, const KBackupFilePath& b)
    {
        return a.toString() < b.toString();
    }
    // The text QtTest prints when a comparison fails.
    friend char* toString(const KBackupFilePath& path);

private:
    QExplicitlySharedDataPointer<const Shared> d;
    // The stamp's value times two, plus one for 17 digits; -1: d->folder is the whole path.
    qint64 stamp = -1;
};

// A key of the catalogue: a document's id followed by the digits of a backup's day
// ("yyyyMMdd") or time ("yyyyMMddhhmmsszzz"). It reads as a QString wherever one is
// expected. The scan's keys share their document's id and keep the digits as a number, so
// that a key costs no text of its own; a key set from a QString is kept as it is.
class KBackupKey
{
public:
    KBackupKey() = default;
    KBackupKey(const QString& text) : text(text) {} // NOLINT: stands in for a QString
    // id followed by digits (ASCII digits), padded with zeros to count digits (at most 17).
    KBackupKey(const QString& id, QStringView digits, int count);
    // The same with the digits read already: their value, count of them (at most 17).
    KBackupKey(const QString& id, qint64 value, int count) : text(id), digits(value * 32 + count) {}

    operator QString() const { return toString(); }
    QString toString() const;
    bool isEmpty() const { return size() == 0; }
    int size() const { return digits < 0 ? text.size() : text.size() + int(digits & 31); }
    int length() const { return size(); }
    // The few QString members that keys are asked.
    QString toCaseFolded() const { return toString().toCaseFolded(); }
    QString toLower() const { return toString().toLower(); }
    bool startsWith(const QString& s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return toString().startsWith(s, cs);
    }
    // Writes the text to out, which holds at least size() characters; answers size().
    int write(QChar* out) const;
    // The key without its last count digits: a day key's document id, with count 8. A
    // scanned key answers with its id's own text.
    QString withoutDigits(int count) const
    {
        if (digits >= 0 && int(digits & 31) == count)
            return text;
        return toString().left(qMax(0, size() - count));
    }

    friend bool operator==(const KBackupKey& a, const KBackupKey& b) { return a.equals(b); }
    friend bool operator==(const KBackupKey& a, QStringView b) { return a.equals(b); }
    friend bool operator==(const KBackupKey& a, const QString& b) { return a.equals(QStringView(b)); }
    friend bool operator==(const QString& a, const KBackupKey& b) { return b.equals(QStringView(a)); }
    friend bool operator!=(const KBackupKey& a, const KBackupKey& b) { return !(a == b); }
    friend bool operator!=(const KBackupKey& a, const QString& b) { return !(a == b); }
    friend bool operator!=(const QString& a, const KBackupKey& b) { return !(a == b); }
    // By the text; two keys of one id compare without it.
    friend bool operator<(const KBackupKey& a, const KBackupKey& b) { return a.less(b); }
    // The text QtTest prints when a comparison fails.
    friend char* toString(const KBackupKey& key);

private:
    bool equals(const KBackupKey& other) const;
    bool equals(QStringView other) const;
    bool less(const KBackupKey& other) const;

    QString text; // the id, or the whole key when digits < 0
    qint64 digits = -1; // their value times 32 plus their count; -1: text is the key
};

// The time of a backup. It reads as a local QDateTime wherever one is expected. The
// catalogue's scan keeps only the local date and time a stamp reads as, and the QDateTime
// is made when asked for: making one converts local time under a lock that Qt holds for
// the whole process, once per file. A time set from a QDateTime is kept as it is.
class KBackupTime
{
public:
    KBackupTime() = default;
    KBackupTime(const QDateTime& time); // NOLINT: stands in for a QDateTime
    // The local time at msecs since the start of a local day, days being Julian day
    // numbers, that local time reads exactly as such.
    static KBackupTime fromLocalReading(qint64 julianDay, int msecsOfDay);

    operator QDateTime() const { return toDateTime(); }
    QDateTime toDateTime() const;
    bool isValid() const { return wall != kInvalid && (wall != kGiven || given.isValid()); }
    QDate date() const;
    QTime time() const;
    Qt::TimeSpec timeSpec() const { return wall == kGiven ? given.timeSpec() : Qt::LocalTime; }
    QString toString(const QString& format) const { return toDateTime().toString(format); }
    qint64 toMSecsSinceEpoch() const { return toDateTime().toMSecsSinceEpoch(); }
    // The reading on the wall clock, day and time in one number, without a time-zone
    // lookup; invalid times give the smallest number.
    qint64 wallClockKey() const;

    // As QDateTime compares: by the moment. Two scanned times compare without converting.
    friend bool operator==(const KBackupTime& a, const KBackupTime& b)
    {
        if (a.wall != kGiven && b.wall != kGiven)
            return a.wall == b.wall;
        return a.toDateTime() == b.toDateTime();
    }
    friend bool operator!=(const KBackupTime& a, const KBackupTime& b) { return !(a == b); }
    friend bool operator<(const KBackupTime& a, const KBackupTime& b) { return a.toDateTime() < b.toDateTime(); }
    friend bool operator>(const KBackupTime& a, const KBackupTime& b) { return b < a; }
    friend bool operator<=(const KBackupTime& a, const KBackupTime& b) { return !(b < a); }
    friend bool operator>=(const KBackupTime& a, const KBackupTime& b) { return !(a < b); }
    friend bool operator==(const KBackupTime& a, const QDateTime& b) { return a.toDateTime() == b; }
    friend bool operator==(const QDateTime& a, const KBackupTime& b) { return a == b.toDateTime(); }
    friend bool operator!=(const KBackupTime& a, const QDateTime& b) { return !(a == b); }
    friend bool operator!=(const QDateTime& a, const KBackupTime& b) { return !(a == b); }
    // The text QtTest prints when a comparison fails.
    friend char* toString(const KBackupTime& time);

private:
    static constexpr qint64 kInvalid = std::numeric_limits<qint64>::min();
    static constexpr qint64 kGiven = kInvalid + 1;
    // Julian day times msecs per day plus msecs of the day; kGiven: the time is `given`.
    qint64 wall = kInvalid;
    QDateTime given;
};

// One backup copy on disk, recognised by its name alone.
struct KBackupFileRecord {
    KBackupFilePath filePath;
    QString fileName;
    QString suffix;
    KBackupKey dayKey;
    KBackupKey timeKey;
    KBackupTime backupTime;
    QString docSuffix;
    int fileType = CategoryOther;
};

// The backups of one document made on one calendar day, earliest first.
struct KBakcupFileInfoStorage {
    QString name;
    QString suffix;
    KBackupKey key;
    int fileType = CategoryOther;
    QVector<KBackupFileRecord> files;
    KBackupFileRecord latest;

    // Fills the entry from (path, stamp) pairs, earliest first. A pair that cannot be
    // filled is left out; false only when no file was added.
    bool addBackupFiles(const QVector<QPair<QString, QString>>& parts, const QString& id);
};

// Every member is a relocatable Qt value, so a growing QVector moves records and entries
// with a memcpy instead of one by one.
Q_DECLARE_TYPEINFO(KBackupFilePath, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(KBackupTime, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(KBackupKey, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(KBackupFileRecord, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(KBakcupFileInfoStorage, Q_MOVABLE_TYPE);

Q_DECLARE_METATYPE(FileInfoCategory)
Q_DECLARE_METATYPE(KBackupFileRecord)
Q_DECLARE_METATYPE(KBakcupFileInfoStorage)
