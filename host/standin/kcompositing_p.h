#pragma once

// Whether the screen shows translucent windows: an X11 desktop without a compositing
// manager draws their transparent pixels black, so shadow margins must not be drawn there.

#include "orbalis_global.h"

namespace orbalis {

// True on every platform but an X11 display without a compositing manager.
ORBALIS_EXPORT bool screenShowsTranslucency();
// Tests: 1 or 0 forces the answer, -1 asks the display again.
ORBALIS_EXPORT void setScreenShowsTranslucency(int answer);

}
