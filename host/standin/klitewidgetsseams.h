#pragma once

#include "klitewidgets.h"

// What the stand-in's shadow offers beyond the suite's.
namespace orbalis {
namespace standin {
// The rounding of the body's corners that the shadow follows (0 by default).
ORBALIS_EXPORT void setBodyRadius(KLiteBoxShadow* shadow, int radius);
}
}
