// Build-time helper: renders one SVG icon into a 1x and a 2x PNG.
// QImage and QPainter work without a QGuiApplication, so no platform plugin is needed.
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

static bool render(QSvgRenderer& svg, const QSize& size, const QString& out)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image.save(out, "PNG");
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: svgrender <in.svg> <out-1x.png> <out-2x.png>\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer svg(in);
    // The SVG's own width and height are the icon's size at 100 %.
    const QSize size = svg.defaultSize();
    if (!svg.isValid() || size.isEmpty()) {
        std::fprintf(stderr, "svgrender: %s is not a valid SVG with a size\n", argv[1]);
        return 1;
    }
    if (!render(svg, size, QString::fromLocal8Bit(argv[2]))
        || !render(svg, size * 2, QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "svgrender: cannot write the PNGs of %s\n", argv[1]);
        return 1;
    }
    return 0;
}
