#pragma once

#include "orbalis_global.h"
#include <QString>

// The folder that holds every store of the stand-in suite: $RAVOVU_HOME when set,
// else the platform's app-data folder for "ravovu".
namespace orbalis {
ORBALIS_EXPORT QString profileDir();
// Tests and the demo point the stand-in at a folder of their own.
ORBALIS_EXPORT void setProfileDir(const QString& dir);
// Appends one compact JSON value as a line to <profile>/<fileName>.
ORBALIS_EXPORT bool appendJsonLine(const QString& fileName, const QByteArray& json);
}
