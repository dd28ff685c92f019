#pragma once

#include "orbalis_global.h"
#include <QPainterPath>
#include <QRect>

class ORBALIS_EXPORT KDrawHelper
{
public:
    enum Corner { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, AllCorners = 15 };

    // The outline of rect with the corners named by the bit mask rounded by radius.
    static QPainterPath getBoundPath(const QRect& rect, int radius, int corners);
};
