#include "platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace savrix {
namespace platform {
namespace {
QStringList& drivesOverride()
{
    static QStringList roots;
    return roots;
}

QByteArray& mountTableOverride()
{
    static QByteArray table;
    return table;
}

QByteArray mountTable()
{
    if (!mountTableOverride().isNull())
        return mountTableOverride();
    QFile table(QStringLiteral("/proc/self/mounts"));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}
}

void setMountTableOverride(const QByteArray& table)
{
    mountTableOverride() = table;
}

QString moduleFileForAddress(const void* address)
{
    Dl_info info;
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    QString path = QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString fileVersion(const QString&)
{
    // Shared objects carry no version resource here.
    return QString();
}

QStringList fixedDrives()
{
    if (!drivesOverride().isEmpty())
        return drivesOverride();
    // The add-on's own seam (see platform.h): folders that stand for the fixed drives.
    const QStringList named = qEnvironmentVariable("SAVRIX_FIXED_DRIVES").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    if (!named.isEmpty()) {
        QStringList roots;
        for (const QString& folder : named) {
            QString root = QDir::cleanPath(folder);
            if (!root.endsWith(QLatin1Char('/')))
                root += QLatin1Char('/');
            if (QDir::isAbsolutePath(root) && !roots.contains(root))
                roots.append(root);
        }
        if (!roots.isEmpty())
            return roots;
    }
    // The mount table first: asking a volume whether it is ready stats it, and a hung
    // network mount would block the caller. Only local block devices get that far.
    // "/" holds every folder, whether or not the table names it (a chroot's does not).
    QStringList roots{QDir::rootPath()};
    const QStringList points = writableDeviceMounts(mountTable());
    for (const QString& point : points) {
        const QStorageInfo volume(point);
        if (volume.isValid() && volume.isReady() && !volume.isReadOnly()) {
            QString root = volume.rootPath();
            if (!root.endsWith(QLatin1Char('/')))
                root += QLatin1Char('/');
            if (!roots.contains(root))
                roots.append(root);
        }
    }
    return roots;
}

QString mountPointOf(const QString& path)
{
    QString existing = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return QString();
        existing = parent;
    }
    if (existing.isEmpty())
        return QString();
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    // The longest mount point that holds the folder; "/" when the table names none of them.
    QString best = QDir::rootPath();
    const QStringList points = mountPoints(mountTable());
    for (const QString& point : points) {
        const QString folder = point.endsWith(QLatin1Char('/')) ? point : point + QLatin1Char('/');
        if ((canonical == point || canonical.startsWith(folder)) && point.size() > best.size())
            best = point;
    }
    return best;
}

void setFixedDrivesOverride(const QStringList& roots)
{
    drivesOverride() = roots;
}

bool setHidden(const QString&, bool)
{
    // Dot-names are the only hidden files here; nothing to set.
    return true;
}

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.size();
    const QString name = info.fileName();
    if (!name.contains(QChar::ReplacementCharacter))
        return -1;
    DIR* dir = ::opendir(QFile::encodeName(info.absolutePath()).constData());
    if (!dir)
        return -1;
    qint64 size = -1;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (QFile::decodeName(entry->d_name) == name
            && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            size = qint64(st.st_size);
            break;
        }
    }
    ::closedir(dir);
    return size;
}

bool namedMutexExists(const QString& name)
{
    // The stand-in services announce themselves with a marker file in the temp folder.
    const QByteArray digest =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QFile::exists(QDir::tempPath() + QStringLiteral("/savrix-mutex-")
                         + QString::fromLatin1(digest));
}

bool startElevated(const QString& program, const QStringList& arguments)
{
    // No elevation here: a plain detached start stands for it.
    return QProcess::startDetached(program, arguments);
}

bool isTrustedTool(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    const QFileDevice::Permissions writableByOthers =
        QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & writableByOthers);
}
}
}
