#include "platform.h"
#include "platform_win32.h"

#include <QDir>
#include <QFileInfo>

// The Qt side of the Windows platform layer; built only for Windows.
namespace savrix {
namespace platform {
namespace {
// Reader and setter share this one list through the reference; it is built on first use.
QStringList& drivesOverride()
{
    static QStringList roots;
    return roots;
}

std::wstring wide(const QString& text)
{
    return text.toStdWString();
}

QString fromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}
}

QString moduleFileForAddress(const void* address)
{
    return fromWide(win32::moduleFileForAddress(address)).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString fileVersion(const QString& path)
{
    return fromWide(win32::fileVersion(wide(path)));
}

QStringList fixedDrives()
{
    if (!drivesOverride().isEmpty())
        return drivesOverride();
    QStringList roots;
    for (const std::wstring& root : win32::fixedDrives())
        roots.append(fromWide(root).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return roots;
}

QString mountPointOf(const QString& path)
{
    // The drive is read from the text of the path alone, so the path need not exist. Relative and
    // UNC paths give an empty result.
    return QDir::fromNativeSeparators(fromWide(win32::driveRootOf(wide(path))));
}

void setMountTableOverride(const QByteArray&)
{
    // Drives here come from the system's drive list, not a mount table.
}

void setFixedDrivesOverride(const QStringList& roots)
{
    drivesOverride() = roots;
}

bool setHidden(const QString& path, bool hidden)
{
    return win32::setHidden(wide(path), hidden);
}

qint64 fileSize(const QString& path)
{
    // Names are UTF-16 here: every name reads as text.
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

bool namedMutexExists(const QString& name)
{
    return win32::namedMutexExists(wide(name));
}

bool startElevated(const QString& program, const QStringList& arguments)
{
    // Arguments go on unquoted and with their separators untouched, since they need not be paths.
    // Only the program gets native separators.
    std::vector<std::wstring> list;
    for (const QString& argument : arguments)
        list.push_back(wide(argument));
    return win32::startElevated(wide(QDir::toNativeSeparators(program)), list);
}

bool isTrustedTool(const QString& path)
{
    return win32::isTrustedTool(wide(QDir::toNativeSeparators(path)));
}
}
}
