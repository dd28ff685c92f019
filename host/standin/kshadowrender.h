#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

namespace orbalis {
// An image of `size` holding a soft shadow: the rounded rectangle `shape` in `color`,
// blurred by about `blur` pixels on every side. Internal to the stand-in.
QImage renderShadow(const QSize& size, const QRect& shape, int radius, int blur,
                    const QColor& color, qreal devicePixelRatio = 1.0);
}
