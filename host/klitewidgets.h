#pragma once

#include "orbalis_global.h"
#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>

// A soft drop shadow painted around a translucent, frameless widget's body.
class ORBALIS_EXPORT KLiteBoxShadow : public QObject
{
    Q_OBJECT
public:
    KLiteBoxShadow(QObject* parent, int offsetX, int offsetY, int blurRadius, const QColor& color,
                   int spread);

    void initFrame(QWidget* widget);
    // Room for the blur and the offset on each side of the body; never negative.
    QMargins shadowMargins() const;
    QSize caculateSize(const QSize& bodySize) const;
    QRect caculateClientRect(const QRect& widgetRect) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_offsetX;
    int m_offsetY;
    int m_blur;
    QColor m_color;
    int m_spread;
    int m_radius = 0;
    // Set for a frame that lies above its body: the body's own area stays clear.
    bool m_clipBody = false;
    // Off where the screen shows no translucency: the margin would be drawn black.
    bool m_drawn = true;
    QPixmap m_cache;
    QSize m_cacheSize;     // the widget size and pixel ratio the cache was made for
    qreal m_cacheDpr = 0;

    friend class KLiteShadowBorder;
    // The stand-in's seam (host/standin/klitewidgetsseams.h) sets the rounding.
    friend class KLiteBoxShadowSeams;
};

// A shadow frame of a given width around a frameless dialog: a translucent window that
// follows the dialog and paints a soft shadow in a ring of that width around it, so that the
// dialog itself keeps its size and paints its whole rectangle. A resizable dialog can be
// resized by dragging its own edges.
class ORBALIS_EXPORT KLiteShadowBorder : public QObject
{
    Q_OBJECT
public:
    KLiteShadowBorder(QWidget* parent, QWidget* host, bool resizable, int width,
                      const QString& name = QString());

    void setStyle(QStyle* style);
    QStyle* style() const { return m_style; }
    int borderWidth() const { return m_width; }
    // The window that paints the shadow (null without a host or with a width of 0).
    QWidget* frame() const { return m_frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncFrame();
    Qt::Edges edgesAt(const QPoint& pos) const;

    QPointer<QWidget> m_host;
    QPointer<QStyle> m_style;
    int m_width;
    KLiteBoxShadow* m_shadow = nullptr;
    QPointer<QWidget> m_frame;
    bool m_resizable = false;
    Qt::Edges m_dragEdges;
    QPoint m_dragStart;
    QRect m_dragGeometry;
};

// The suite's flat icon button (the close button of its dialogs): normal, hover and
// pressed images from the icon's Normal, Active and Selected modes.
class ORBALIS_EXPORT KLiteButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KLiteButton(QWidget* parent = nullptr);

    // The icon's own size (its largest normal image), else the icon size.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
