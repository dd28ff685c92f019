/*
 * Takes backup file names apart and turns an id and a time into keys. parseBackupName splits a
 * name from its right end into id, stamp and extension and checks the first two, reading the stamp
 * through readStampDigits; localTimeOf makes a QDateTime of such fields. dayKeyOf and timeKeyOf
 * write a time back as digits behind the id, while wallClockKey gives it a number for ordering.
 * The views handed out point into the caller's string, which must outlive them.
 */
#include "localbackup/kbackupname_p.h"

#include <algorithm>
#include <limits>

namespace savrix {

namespace {

constexpr int kIdLength = 32;
// msecsSinceStartOfDay() stays below this, so in wallClockKey the time of day cannot reach into
// the next day.
constexpr qint64 kMsecsPerDay = 86400000;

// QChar::isDigit would also take the digits of other scripts, which digitsValue would turn into
// wrong numbers.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Checks neither range nor characters: callers pass spans that hold ASCII digits only. At most
// four digits are read at a time, far from overflowing an int.
int digitsValue(QStringView s, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i)
        v = v * 10 + (s[i].unicode() - '0');
    return v;
}

bool isSeparator(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

// Fills the field from its right end, which pads with zeros (7 in width 2 becomes 07), then moves
// out past it for the next field.
void putDigits(QChar*& out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(ushort('0' + value % 10));
        value /= 10;
    }
    out += width;
}

QString keyOf(QStringView id, QDate date, int msecsOfDay)
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    // Four digits as the stamps carry them; other years come only from records built by
    // hand, and their keys are the id alone.
    if (!date.isValid() || year < 0 || year > 9999)
        return id.toString();
    // A negative msecsOfDay asks for the date alone: 8 digits instead of 17. For 45296789 the
    // divisions below give 12, 34, 56 and 789.
    const bool withTime = msecsOfDay >= 0;
    // Left uninitialized, so the copy and the putDigits calls must fill exactly this length.
    QString key(id.size() + (withTime ? 17 : 8), Qt::Uninitialized);
    QChar* out = key.data();
    std::copy(id.begin(), id.end(), out);
    out += id.size();
    putDigits(out, year, 4);
    putDigits(out, month, 2);
    putDigits(out, day, 2);
    if (withTime) {
        putDigits(out, msecsOfDay / 3600000, 2);
        putDigits(out, msecsOfDay / 60000 % 60, 2);
        putDigits(out, msecsOfDay / 1000 % 60, 2);
        putDigits(out, msecsOfDay % 1000, 3);
    }
    return key;
}

} // namespace

QStringView fileNamePart(QStringView path)
{
    for (int i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path[i]))
            return path.mid(i + 1);
    }
    return path;
}

// Writes to fields only after all characters have passed. Ranges are not checked: month 13 is
// accepted here and refused by parseBackupName.
bool readStampDigits(QStringView stamp, StampFields* fields)
{
    if (stamp.size() != 14 && stamp.size() != 17)
        return false;
    for (QChar c : stamp) {
        if (!isAsciiDigit(c))
            return false;
    }
    fields->year = digitsValue(stamp, 0, 4);
    fields->month = digitsValue(stamp, 4, 2);
    fields->day = digitsValue(stamp, 6, 2);
    fields->hour = digitsValue(stamp, 8, 2);
    fields->minute = digitsValue(stamp, 10, 2);
    fields->second = digitsValue(stamp, 12, 2);
    fields->msec = stamp.size() == 17 ? digitsValue(stamp, 14, 3) : 0;
    return true;
}

bool parseBackupName(QStringView fileName, BackupNameParts* parts)
{
    // The last three dot-separated parts: id, stamp, ext.
    int dots[3] = {-1, -1, -1};
    int found = 0;
    for (int i = fileName.size() - 1; i >= 0 && found < 3; --i) {
        if (fileName[i] == QLatin1Char('.'))
            dots[found++] = i;
    }
    if (found < 2)
        return false;
    const int lastDot = dots[0];
    const int stampDot = dots[1];
    // With only two dots in the name this is still -1, so the id starts at its first character.
    const int idDot = dots[2];
    const QStringView id = fileName.mid(idDot + 1, stampDot - idDot - 1);
    const QStringView stamp = fileName.mid(stampDot + 1, lastDot - stampDot - 1);
    if (id.size() != kIdLength)
        return false;
    StampFields fields;
    if (!readStampDigits(stamp, &fields))
        return false;
    // Milliseconds need no check: three digits give 0 to 999.
    if (!QDate::isValid(fields.year, fields.month, fields.day)
        || !QTime::isValid(fields.hour, fields.minute, fields.second, 0))
        return false;
    for (QChar c : id) {
        const ushort u = c.unicode();
        const bool asciiAlnum = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!asciiAlnum && (u < 0x80 || !c.isLetterOrNumber()))
            return false;
    }
    parts->id = id;
    parts->stamp = stamp;
    parts->ext = fileName.mid(lastDot + 1);
    parts->time = fields;
    return true;
}

// In "report.docx.X.rest" with the id X, part 2 equals the id and the part before it is docx, so
// ".docx.X" is found at 6: baseLength is 6 and docExt is docx.
bool locateDocSuffix(QStringView fileName, QStringView id, int* baseLength, QStringView* docExt)
{
    // Walk the dot-separated parts; for every part i >= 2 equal to id, look for the first
    // occurrence of "." + part(i-1) + "." + id anywhere in the name. The first such
    // occurrence that does not start the name wins.
    int index = 0;
    int start = 0;
    QStringView previous;
    while (start <= fileName.size()) {
        int end = fileName.indexOf(QLatin1Char('.'), start);
        if (end < 0)
            end = fileName.size();
        const QStringView part = fileName.mid(start, end - start);
        if (index >= 2 && part == id) {
            const int probeLength = 1 + previous.size() + 1 + id.size();
            for (int pos = 0; pos + probeLength <= fileName.size(); ++pos) {
                if (fileName[pos] != QLatin1Char('.')
                    || fileName.mid(pos + 1, previous.size()) != previous
                    || fileName[pos + 1 + previous.size()] != QLatin1Char('.')
                    || fileName.mid(pos + 2 + previous.size(), id.size()) != id)
                    continue;
                if (pos >= 1) {
                    *baseLength = pos;
                    *docExt = previous;
                    return true;
                }
                // A match at 0 leaves no base name, so the walk goes on to the next part equal to
                // the id.
                break;
            }
        }
        previous = part;
        ++index;
        start = end + 1;
    }
    return false;
}

QDateTime localTimeOf(const StampFields& f)
{
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second, f.msec);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

// 23:59:59.999 of day J gives J * 86400000 + 86399999, one less than midnight of the next day.
qint64 wallClockKey(const QDateTime& time)
{
    if (!time.isValid())
        return std::numeric_limits<qint64>::min();
    return time.date().toJulianDay() * kMsecsPerDay + time.time().msecsSinceStartOfDay();
}

QString dayKeyOf(QStringView id, const QDateTime& time)
{
    return time.isValid() ? keyOf(id, time.date(), -1) : id.toString();
}

QString timeKeyOf(QStringView id, const QDateTime& time)
{
    return time.isValid() ? keyOf(id, time.date(), time.time().msecsSinceStartOfDay())
                          : id.toString();
}

} // namespace savrix
