#include "platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include <dlfcn.h>

namespace savrix {
namespace platform {
namespace {
QStringList& drivesOverride()
{
    static QStringList roots;
    return roots;
}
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
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !volume.isReadOnly()
            && volume.device().startsWith("/dev/"))
            roots.append(volume.rootPath());
    }
    if (roots.isEmpty())
        roots.append(QDir::rootPath());
    return roots;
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
