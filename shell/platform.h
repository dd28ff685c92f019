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
QStringList fixedDrives();
void setFixedDrivesOverride(const QStringList& roots); // empty removes the override
bool setHidden(const QString& path, bool hidden);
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
