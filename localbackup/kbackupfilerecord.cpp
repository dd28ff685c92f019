#include "localbackup/kbackupfilerecord.h"

#include "localbackup/kbackupfileinfomanager.h"
#include "localbackup/kbackupname_p.h"

#include <algorithm>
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

KBackupFilePath::KBackupFilePath(const QString& path)
{
    *this = path;
}

KBackupFilePath& KBackupFilePath::operator=(const QString& path)
{
    auto* whole = new Shared;
    whole->folder = path;
    d = QExplicitlySharedDataPointer<const Shared>(whole);
    stamp = -1;
    return *this;
}

KBackupFilePath::KBackupFilePath(const QExplicitlySharedDataPointer<const Shared>& shared,
                                 QStringView stampDigits)
    : d(shared)
{
    qint64 value = 0;
    for (QChar c : stampDigits)
        value = value * 10 + (c.unicode() - '0');
    stamp = value * 2 + (stampDigits.size() == 17 ? 1 : 0);
}

int KBackupFilePath::size() const
{
    if (!d)
        return 0;
    if (stamp < 0)
        return d->folder.size();
    return d->folder.size() + d->stem.size() + ((stamp & 1) ? 17 : 14) + 1 + d->ext.size();
}

QString KBackupFilePath::toString() const
{
    if (!d)
        return QString();
    if (stamp < 0)
        return d->folder;
    const int digits = (stamp & 1) ? 17 : 14;
    QString path(size(), Qt::Uninitialized);
    QChar* out = std::copy(d->folder.begin(), d->folder.end(), path.data());
    out = std::copy(d->stem.begin(), d->stem.end(), out);
    qint64 value = stamp / 2;
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QChar(ushort('0' + value % 10));
        value /= 10;
    }
    out += digits;
    *out++ = QLatin1Char('.');
    std::copy(d->ext.begin(), d->ext.end(), out);
    return path;
}

bool operator==(const KBackupFilePath& a, const KBackupFilePath& b)
{
    if (a.d == b.d && (a.stamp >= 0) == (b.stamp >= 0))
        return a.stamp == b.stamp;
    return a.toString() == b.toString();
}

KBackupKey::KBackupKey(const QString& id, QStringView digitText, int count) : text(id)
{
    qint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (i < digitText.size() ? digitText[i].unicode() - '0' : 0);
    digits = value * 32 + count;
}

int KBackupKey::write(QChar* out) const
{
    out = std::copy(text.begin(), text.end(), out);
    if (digits < 0)
        return text.size();
    const int count = int(digits & 31);
    qint64 value = digits >> 5;
    for (int i = count - 1; i >= 0; --i) {
        out[i] = QChar(ushort('0' + value % 10));
        value /= 10;
    }
    return text.size() + count;
}

QString KBackupKey::toString() const
{
    if (digits < 0)
        return text;
    QString key(size(), Qt::Uninitialized);
    write(key.data());
    return key;
}

bool KBackupKey::equals(const KBackupKey& b) const
{
    const KBackupKey& a = *this;
    if (a.digits >= 0 && b.digits >= 0 && (a.digits & 31) == (b.digits & 31) && a.text.size() == b.text.size())
        return a.digits == b.digits && (a.text.constData() == b.text.constData() || a.text == b.text);
    if (a.digits < 0 && b.digits < 0)
        return a.text == b.text;
    return a.equals(QStringView(b.toString()));
}

bool KBackupKey::equals(QStringView b) const
{
    const KBackupKey& a = *this;
    if (a.digits < 0)
        return QStringView(a.text) == b;
    if (a.size() != b.size() || b.left(a.text.size()) != QStringView(a.text))
        return false;
    QChar digits[32];
    const int count = int(a.digits & 31);
    qint64 value = a.digits >> 5;
    for (int i = count - 1; i >= 0; --i) {
        digits[i] = QChar(ushort('0' + value % 10));
        value /= 10;
    }
    return b.mid(a.text.size()) == QStringView(digits, count);
}

bool KBackupKey::less(const KBackupKey& b) const
{
    const KBackupKey& a = *this;
    // Digits of one count after one id: their order is that of their values.
    if (a.digits >= 0 && b.digits >= 0 && (a.digits & 31) == (b.digits & 31)
        && (a.text.constData() == b.text.constData() || a.text == b.text))
        return a.digits < b.digits;
    return a.toString() < b.toString();
}

char* toString(const KBackupKey& key)
{
    return qstrdup(key.toString().toUtf8().constData());
}

namespace {
constexpr qint64 kMsecsPerDay = 86400000;
} // namespace

KBackupTime::KBackupTime(const QDateTime& time) : wall(kGiven), given(time) {}

KBackupTime KBackupTime::fromLocalReading(qint64 julianDay, int msecsOfDay)
{
    KBackupTime time;
    time.wall = julianDay * kMsecsPerDay + msecsOfDay;
    return time;
}

QDateTime KBackupTime::toDateTime() const
{
    if (wall == kGiven)
        return given;
    if (wall == kInvalid)
        return QDateTime();
    return QDateTime(date(), time(), Qt::LocalTime);
}

QDate KBackupTime::date() const
{
    if (wall == kGiven)
        return given.date();
    if (wall == kInvalid)
        return QDate();
    return QDate::fromJulianDay(wall / kMsecsPerDay);
}

QTime KBackupTime::time() const
{
    if (wall == kGiven)
        return given.time();
    if (wall == kInvalid)
        return QTime();
    return QTime::fromMSecsSinceStartOfDay(int(wall % kMsecsPerDay));
}

qint64 KBackupTime::wallClockKey() const
{
    return wall == kGiven ? savrix::wallClockKey(given) : wall;
}

char* toString(const KBackupTime& time)
{
    return qstrdup(time.toDateTime().toString(Qt::ISODateWithMs).toUtf8().constData());
}

char* toString(const KBackupFilePath& path)
{
    return qstrdup(path.toString().toUtf8().constData());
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
        if (latest.backupTime.wallClockKey() < record.backupTime.wallClockKey())
            latest = record;
        added = true;
    }
    return added;
}
