#include "kshadowrender.h"

#include "kdrawhelper.h"

#include <QPainter>
#include <QtMath>

#include <vector>

namespace {
// One box-blur pass over the alpha mask, along rows (horizontal) or columns. Three passes
// come close to a Gaussian blur at a fraction of its cost.
void boxBlur(QImage& mask, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int w = mask.width();
    const int h = mask.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * r + 1;
    std::vector<uchar> src(length);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> uchar& {
            return horizontal ? mask.scanLine(line)[i] : mask.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            src[i] = at(i);
        int sum = 0;
        // Pixels outside the image count as transparent.
        for (int i = 0; i <= r && i < length; ++i)
            sum += src[i];
        for (int i = 0; i < length; ++i) {
            at(i) = uchar(sum / window);
            const int incoming = i + r + 1;
            const int outgoing = i - r;
            if (incoming < length)
                sum += src[incoming];
            if (outgoing >= 0)
                sum -= src[outgoing];
        }
    }
}
}

namespace orbalis {
QImage renderShadow(const QSize& size, const QRect& shape, int radius, int blur,
                    const QColor& color, qreal devicePixelRatio)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QSize pixels(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    if (pixels.isEmpty())
        return QImage();

    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(KDrawHelper::getBoundPath(shape, radius, KDrawHelper::AllCorners));
    }
    const int r = qMax(1, qRound(blur * dpr / 3.0));
    if (blur > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(mask, r, true);
            boxBlur(mask, r, false);
        }
    }

    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    const int alpha = color.alpha();
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const int a = m[x] * alpha / 255;
            line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    out.setDevicePixelRatio(dpr);
    return out;
}
}
