#pragma once

#include "orbalis_global.h"

// The stand-in style's own switch: tests and the demo's --scale fix the scale factor.
namespace orbalis {
namespace standin {
// KLiteStyle::dpi() gives scale from now on; 0 removes the override.
ORBALIS_EXPORT void setDpiOverride(double scale);
}
}
