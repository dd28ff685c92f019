#pragma once

#include "kpluginmanager.h"

// What the stand-in's plug-ins offer beyond the suite's: tests and the demo shape a fetch
// and check what it installed.
namespace orbalis {
namespace standin {
// What getProp(name) gives from now on.
ORBALIS_EXPORT void setProp(KPlugin* plugin, const char* name, const QVariant& value);
// How often a fetch copies and how much per step.
ORBALIS_EXPORT void setFetchStep(KPlugin* plugin, int tickMs, qint64 chunkBytes);
// The folder localPath() reports, even an empty one.
ORBALIS_EXPORT void setLocalPath(KPlugin* plugin, const QString& path);
// A plug-in the suite cannot get at all; load() then gives 1 (failed).
ORBALIS_EXPORT void setUnavailable(KPlugin* plugin, bool unavailable);
// Whether path is the tool that plugin.ini declares and still has its SHA-256 digest.
ORBALIS_EXPORT bool verifyFile(const KPlugin* plugin, const QString& path);
}
}
