#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

// The drive helpers shared by both platforms: only the case rule differs.
namespace savrix {
namespace platform {
namespace {
constexpr Qt::CaseSensitivity kPathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// "/" as separator and exactly one "/" at the end, so that "/a/b" never matches "/a/bc".
QString asFolder(const QString& path)
{
    QString folder = QDir::fromNativeSeparators(path);
    if (folder.isEmpty())
        return folder;
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Turns "/media/my\040disk" into "/media/my disk": octal 040 is 32, a blank. A backslash without
// three octal digits after it is kept as it stands.
QString decodeMountField(const QByteArray& field)
{
    // The kernel writes blanks, tabs, newlines and backslashes as \ooo.
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char c : digits)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8) & 0xff));
                // Skips the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return QFile::decodeName(out);
}
}

Qt::CaseSensitivity pathCase()
{
    return kPathCase;
}

bool sameDrive(const QString& a, const QString& b)
{
    return asFolder(a).compare(asFolder(b), kPathCase) == 0;
}

QString driveOfPath(const QString& path)
{
    // A relative path belongs to no drive: it becomes empty here and is not resolved against the
    // current folder.
    const QString folder = asFolder(QFileInfo(path).isRelative() ? QString() : path);
    if (folder.isEmpty())
        return QString();
    // Roots may nest. With "/" and "/mnt/data/", the folder "/mnt/data/x/" starts with both, and
    // the longer root wins with 10 characters against 1.
    QString best;
    const QStringList roots = fixedDrives();
    for (const QString& root : roots) {
        const QString candidate = asFolder(root);
        if (!candidate.isEmpty() && folder.startsWith(candidate, kPathCase)
            && candidate.size() > best.size())
            best = candidate;
    }
    if (!best.isEmpty())
        return best;
    // mountPointOf() may answer without the final "/"; asFolder() adds it, so both ways out return
    // the same form.
    return asFolder(mountPointOf(folder));
}

QString driveName(const QString& root)
{
    const QString folder = asFolder(root);
#ifdef Q_OS_WIN
    if (folder.size() == 3 && folder.at(1) == QLatin1Char(':'))
        return folder.left(1).toUpper();
#endif
    // "/mnt/data/" reads as "/mnt/data", while a lone "/" keeps its slash, as it would otherwise
    // have no name.
    if (folder.size() > 1)
        return folder.left(folder.size() - 1);
    return folder;
}

QString hiddenFolderOnDrive(const QString& root)
{
    const QString folder = asFolder(root);
    // An empty root must stay empty: the bare folder name would be a path relative to the current
    // folder.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("brisvane");
}

QString backupFolderOnDrive(const QString& root)
{
    const QString hidden = hiddenFolderOnDrive(root);
    return hidden.isEmpty() ? QString() : hidden + QStringLiteral("/ravovu6/backup");
}

namespace {
// The mount points of the table's entries for which take(fields) holds, once each.
template <typename Take>
QStringList mountPointsWhere(const QByteArray& mountTable, int minimumFields, Take&& take)
{
    QStringList points;
    const QList<QByteArray> lines = mountTable.split('\n');
    for (const QByteArray& line : lines) {
        // simplified() folds runs of blanks, so the field numbers hold. The size test comes first
        // because take() reads fields by index.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < minimumFields || !take(fields))
            continue;
        // Decoded only after the split, or a blank in a folder's name would cut the field in two.
        const QString point = decodeMountField(fields.at(1));
        if (point.startsWith(QLatin1Char('/')) && !points.contains(point))
            points.append(point);
    }
    return points;
}
}

QStringList mountPoints(const QByteArray& mountTable)
{
    return mountPointsWhere(mountTable, 2, [](const QList<QByteArray>&) { return true; });
}

QStringList writableDeviceMounts(const QByteArray& mountTable)
{
    return mountPointsWhere(mountTable, 4, [](const QList<QByteArray>& fields) {
        const QByteArray& device = fields.at(0);
        // The options are compared whole, so "errors=remount-ro" does not count as "ro".
        return device.startsWith("/dev/") && !device.startsWith("/dev/loop")
            && !fields.at(3).split(',').contains("ro");
    });
}
}
}
