#pragma once

#include "orbalis_global.h"
#include <QString>

// The folder that holds every store of the stand-in suite: the folder set with
// setProfileDir, else $RAVOVU_HOME when set, else the platform's app-data folder for
// "ravovu". It is created on first use; when it cannot be created, stores do not persist.
namespace orbalis {
ORBALIS_EXPORT QString profileDir();
// Tests and the demo point the stand-in at a folder of their own; empty removes it.
ORBALIS_EXPORT void setProfileDir(const QString& dir);
// What setProfileDir set (empty when nothing), so that a test can put it back.
ORBALIS_EXPORT QString profileDirOverride();
// <profile>/<relativePath>, without creating anything but the profile folder itself.
ORBALIS_EXPORT QString profilePath(const QString& relativePath);
// Appends one compact JSON value as a line to <profile>/<fileName>.
ORBALIS_EXPORT bool appendJsonLine(const QString& fileName, const QByteArray& json);
}
