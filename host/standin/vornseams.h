#pragma once

#include "orbalis_global.h"
#include <QString>

// The stand-in's own switches of the suite's edition and folders.
namespace orbalis {
namespace standin {
// The profile says plainly whether the suite runs on its own.
ORBALIS_EXPORT void setIndependentMode(bool independent);
// What vorn::dirs::compactLaunchExePath() gives from now on (tests).
ORBALIS_EXPORT void setCompactLaunchExePath(const QString& path);
}
}
