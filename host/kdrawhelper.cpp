/*
 * Traces a closed outline clockwise from the top edge, with a quarter arc at each rounded corner.
 * An empty rect gives an empty path.
 */
#include "kdrawhelper.h"

#include <QRectF>

QPainterPath KDrawHelper::getBoundPath(const QRect& rect, int radius, int corners)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // QRectF spans the whole pixels of rect, so the outline covers rect exactly.
    const QRectF r(rect);
    // Arcs on one side may not overlap: a 40 by 10 rect asked for radius 8 gets 5.
    const qreal radiusMax = qMin(r.width(), r.height()) / 2.0;
    const qreal rad = qBound<qreal>(0.0, radius, radiusMax);
    if (rad <= 0.0 || (corners & AllCorners) == 0) {
        path.addRect(r);
        return path;
    }
    const qreal tl = (corners & TopLeft) ? rad : 0.0;
    const qreal tr = (corners & TopRight) ? rad : 0.0;
    const qreal bl = (corners & BottomLeft) ? rad : 0.0;
    const qreal br = (corners & BottomRight) ? rad : 0.0;

    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Angles count counter-clockwise from three o'clock, so 90 swept by -90 runs from the top edge
    // to the right one. At zero radius the line already ends in the corner.
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}
