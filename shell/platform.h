#pragma once

#include <QString>
#include <QStringList>

// What differs between Windows and the stand-in platform, behind one small interface.
namespace savrix {
namespace platform {
// The file that holds the code at address, "/" as separator; empty when unknown.
QString moduleFileForAddress(const void* address);
// "major.minor.build.revision" from the file's version resource; empty without one.
QString fileVersion(const QString& path);
// The fixed drives, as root folders ("C:/" on Windows); tests replace the list.
// On POSIX the variable SAVRIX_FIXED_DRIVES (absolute folders joined by the list separator),
// when set, names the folders that stand for the fixed drives instead of the mounted ones: a
// host without drive letters (the demo's --drive) hands them to the add-on this way.
QStringList fixedDrives();
void setFixedDrivesOverride(const QStringList& roots); // empty removes the override
bool setHidden(const QString& path, bool hidden);

// Drives as the settings page offers them: a drive is named by its root folder.
// Whether two drive roots (or paths) are the same: case is ignored on Windows only.
bool sameDrive(const QString& a, const QString& b);
// How paths compare here: ignoring case on Windows, as they are elsewhere.
Qt::CaseSensitivity pathCase();
// The fixed drive that holds path: the longest root of fixedDrives() that path lies in.
// Elsewhere the path's own root ("X:/" on Windows, its mount point here); empty when none.
QString driveOfPath(const QString& path);
// The root of the volume that holds path (or its nearest existing parent); empty if none.
QString mountPointOf(const QString& path);
// What the user reads for a drive: the letter on Windows, the root folder elsewhere.
QString driveName(const QString& root);
// The folder on a drive that holds the backups moved there, and the folder to hide.
QString backupFolderOnDrive(const QString& root);
QString hiddenFolderOnDrive(const QString& root);
// Mount table entries (/proc/self/mounts format) of block devices that can be written:
// their mount points, octal escapes decoded. A pure parser, so that it can be fuzzed.
QStringList writableDeviceMounts(const QByteArray& mountTable);
// Every mount point of a mount table, whatever is mounted there.
QStringList mountPoints(const QByteArray& mountTable);
// Tests: the mount table read in place of the system's (POSIX); a null array removes it.
void setMountTableOverride(const QByteArray& table);
// The size of the file that path names, -1 when there is none. A name that is no valid
// text here was read with replacement characters and names no file: its size is then that
// of the file in the same folder whose bytes read as that name.
qint64 fileSize(const QString& path);
// Whether a named mutex exists and can be opened for synchronisation.
bool namedMutexExists(const QString& name);
// Starts program with arguments, elevated where the platform knows how; never a shell.
// Each argument reaches the program whole: the platform quotes them itself.
bool startElevated(const QString& program, const QStringList& arguments);
// Whether a downloaded tool may be started with raised rights: on Windows its Authenticode
// signature verifies; elsewhere it is a regular file that neither group nor others may write.
bool isTrustedTool(const QString& path);
}
}
