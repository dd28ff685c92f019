#include "kshadowrender.h"

#include "kdrawhelper.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {
// One box-blur pass over the alpha mask, along rows (horizontal) or columns. Three passes
// come close to a Gaussian blur at a fraction of its cost. Pixels outside the image count
// as transparent. Columns are blurred a row at a time, with a running sum per column, so
// that the pass reads the mask in the order it lies in memory.
void boxBlur(QImage& mask, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int w = mask.width();
    const int h = mask.height();
    const int window = 2 * r + 1;
    // sum / window for every sum a window can hold: a look-up instead of a division per pixel.
    std::vector<uchar> mean(size_t(255 * window + 1));
    for (size_t sum = 0; sum < mean.size(); ++sum)
        mean[sum] = uchar(sum / size_t(window));
    uchar* bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    if (horizontal) {
        std::vector<uchar> src(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            uchar* line = bits + y * stride;
            std::copy(line, line + w, src.begin());
            int sum = 0;
            for (int i = 0; i <= r && i < w; ++i)
                sum += src[size_t(i)];
            for (int i = 0; i < w; ++i) {
                line[i] = mean[size_t(sum)];
                const int incoming = i + r + 1;
                const int outgoing = i - r;
                if (incoming < w)
                    sum += src[size_t(incoming)];
                if (outgoing >= 0)
                    sum -= src[size_t(outgoing)];
            }
        }
        return;
    }
    // The source rows a column's window reaches: a copy of the whole mask, since each row
    // is written before rows below it are read.
    const std::vector<uchar> src(bits, bits + size_t(h) * size_t(stride));
    std::vector<int> sums(size_t(w), 0);
    for (int i = 0; i <= r && i < h; ++i) {
        const uchar* row = src.data() + i * stride;
        for (int x = 0; x < w; ++x)
            sums[size_t(x)] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        uchar* line = bits + y * stride;
        for (int x = 0; x < w; ++x)
            line[x] = mean[size_t(sums[size_t(x)])];
        const int incoming = y + r + 1;
        const int outgoing = y - r;
        if (incoming < h) {
            const uchar* row = src.data() + incoming * stride;
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] += row[x];
        }
        if (outgoing >= 0) {
            const uchar* row = src.data() + outgoing * stride;
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] -= row[x];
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
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    // The mask holds 256 values at most: each pixel of a value is the same colour.
    QRgb shade[256];
    for (int m = 0; m < 256; ++m)
        shade[m] = qPremultiply(qRgba(red, green, blue, m * alpha / 255));
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] = shade[m[x]];
    }
    out.setDevicePixelRatio(dpr);
    return out;
}
}
