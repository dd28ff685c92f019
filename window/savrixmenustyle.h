#pragma once

#include <QProxyStyle>

// Paints the add-on's popup menus: a white rounded panel inside a transparent border left
// for the host's shadow, flat items with a soft hover and thin separators.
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

private:
    void drawMenuItem(const class QStyleOptionMenuItem* opt, QPainter* p,
                      const QWidget* widget) const;

    int desktopFrameWidth = 0;
    int panelWidth = 0;
};
