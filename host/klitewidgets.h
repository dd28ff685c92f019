#pragma once

#include "orbalis_global.h"
#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPixmap>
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
    QPixmap m_cache;
};

// A shadow frame of a given width around a frameless dialog.
class ORBALIS_EXPORT KLiteShadowBorder : public QObject
{
    Q_OBJECT
public:
    KLiteShadowBorder(QWidget* parent, QWidget* host, bool resizable, int width,
                      const QString& name = QString());

    void setStyle(QStyle* style);
    QStyle* style() const { return m_style; }
    int borderWidth() const { return m_width; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_host;
    QStyle* m_style = nullptr;
    int m_width;
    KLiteBoxShadow* m_shadow = nullptr;
};

// The suite's flat icon button (the close button of its dialogs): normal, hover and
// pressed images from the icon's Normal, Active and Selected modes.
class ORBALIS_EXPORT KLiteButton : public QPushButton
{
    Q_OBJECT
public:
    explicit KLiteButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
