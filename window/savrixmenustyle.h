#pragma once

#include <QProxyStyle>

class QStyleOptionMenuItem;

// Paints the add-on's popup menus: a white rounded panel inside a transparent border of
// panelWidth left for the host's shadow, flat items with a soft hover, and separators as
// small gaps. Item widths are capped by the menu's own width, so owners fix that width.
class SavrixMenuStyle : public QProxyStyle
{
    Q_OBJECT
public:
    SavrixMenuStyle(QStyle* baseStyle, int panelWidth);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;

    // Where an item's icon and text go; the drawing uses the same.
    QSize itemIconSize(const QStyleOptionMenuItem& opt) const;
    QRect itemTextRect(const QStyleOptionMenuItem& opt) const;

private:
    void drawMenuItem(const QStyleOptionMenuItem& opt, QPainter* p, const QWidget* widget) const;

    int desktopFrameWidth = 0;
    int panelWidth = 0;
};
