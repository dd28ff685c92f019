#pragma once

#include "orbalis_global.h"
#include <QMargins>
#include <QPoint>
#include <QProxyStyle>
#include <QSize>

class QPainter;
class QStyleOption;

// The suite's proxy style and its DPI scaling helpers.
class ORBALIS_EXPORT KLiteStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit KLiteStyle(QStyle* baseStyle = nullptr);

    // The screen's scale factor, or the stand-in's override (tests, $RAVOVU_DPI_SCALE).
    static double dpi();
    static double dpiScaled(double value);
    static QSize dpiScaledSize(const QSize& size);
    static QSize dpiScaledSize(int width, int height);
    static QMargins dpiScaledMargins(const QMargins& margins);
    static QMargins dpiScaledMargins(int left, int top, int right, int bottom);
    static QPoint dpiScaledPoint(const QPoint& point);
    // Gives a popup the suite's look: translucent frame with a soft shadow.
    static void stylizePopup(QWidget* popup, QStyle* style, bool shadow, int radius, int alpha,
                             int margin);

    // Progress bar contents go through drawControl_ProgressBarContents, so subclasses can
    // paint them their own way.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    virtual void drawControl_ProgressBarContents(const QStyleOption* option, QPainter* painter,
                                                 const QWidget* widget) const;
    // Which look this style paints in.
    virtual QString styleFlavor() const;
};
