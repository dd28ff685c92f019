/*
 * Scales lengths to the screen and gives popups a translucent background with a soft shadow. The
 * dpiScaled helpers all multiply by dpi(), which takes a forced value first, then the environment,
 * then the primary screen. stylizePopup() installs an event filter that paints the shadow just
 * ahead of the popup's own painting, so the popup has to leave its outer margin unpainted for the
 * shadow to show. Progress bar contents take a detour through a virtual method, while other
 * controls go straight to the base style.
 */
#include "klitestyle.h"

#include "kcompositing_p.h"
#include "klitestyleseams.h"
#include "kshadowrender.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyleOption>
#include <QWidget>
#include <QtMath>

#include <atomic>

namespace {
// Zero means no override. Being atomic, it can be set on one thread while another is scaling.
std::atomic<double> g_dpiOverride{0.0};

const char* const kPopupShadowProperty = "_orbalis_popupShadow";

// Paints the popup's shadow into its transparent border before the popup paints itself.
class PopupShadow : public QObject
{
public:
    PopupShadow(QWidget* popup, int margin, int radius, int alpha)
        : QObject(popup), m_margin(margin), m_radius(radius), m_alpha(alpha)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* popup = static_cast<QWidget*>(watched);
            // The blur is rendered again only when the size or pixel ratio changes; margin, radius
            // and alpha are fixed at construction and need no check.
            if (m_cache.isNull() || m_cacheSize != popup->size()
                || !qFuzzyCompare(m_cacheDpr, popup->devicePixelRatioF())) {
                m_cacheSize = popup->size();
                m_cacheDpr = popup->devicePixelRatioF();
                // A 200x100 popup with a margin of 8 leaves a body of 184x84 at (8, 8).
                const QRect body = popup->rect().marginsRemoved(
                    QMargins(m_margin, m_margin, m_margin, m_margin));
                m_cache = orbalis::renderShadow(popup->size(), body, m_radius, m_margin,
                                                QColor(0, 0, 0, m_alpha),
                                                popup->devicePixelRatioF());
            }
            // This painter is gone before the filter returns, so the popup can open its own on the
            // same widget.
            QPainter p(popup);
            p.drawImage(0, 0, m_cache);
        }
        // False lets the paint event go on to the popup, which draws over the shadow.
        return false;
    }

private:
    int m_margin;
    int m_radius;
    int m_alpha;
    QImage m_cache;
    QSize m_cacheSize;
    qreal m_cacheDpr = 0;
};

double screenScale()
{
    // Screens can be asked for only under a GUI application; with a console one, or none yet, the
    // scale is 1.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    // A pixel ratio of 1 at 144 logical DPI gives 1.5; a ratio of 2 at 96 DPI gives 2.
    const double scale = screen->devicePixelRatio() * screen->logicalDotsPerInch() / 96.0;
    return scale > 0 ? scale : 1.0;
}
}

KLiteStyle::KLiteStyle(QStyle* baseStyle) : QProxyStyle(baseStyle) {}

double KLiteStyle::dpi()
{
    const double forced = g_dpiOverride.load();
    if (forced > 0)
        return forced;
    bool ok = false;
    // Read on each call. An unset or non-numeric variable leaves ok false and falls through to the
    // screen.
    const double fromEnv = qEnvironmentVariable("RAVOVU_DPI_SCALE").trimmed().toDouble(&ok);
    if (ok && qIsFinite(fromEnv) && fromEnv > 0)
        return fromEnv;
    return screenScale();
}

namespace orbalis {
namespace standin {
void setDpiOverride(double scale)
{
    // A zero, negative or non-finite scale clears the override.
    g_dpiOverride.store(qIsFinite(scale) && scale > 0 ? scale : 0.0);
}
}
}

double KLiteStyle::dpiScaled(double value)
{
    return value * dpi();
}

QSize KLiteStyle::dpiScaledSize(const QSize& size)
{
    return dpiScaledSize(size.width(), size.height());
}

QSize KLiteStyle::dpiScaledSize(int width, int height)
{
    // Read once so that both sides use the same factor. At 1.25, 10x5 becomes 12.5x6.25 and rounds
    // to 13x6.
    const double s = dpi();
    return QSize(qRound(width * s), qRound(height * s));
}

QMargins KLiteStyle::dpiScaledMargins(const QMargins& margins)
{
    return dpiScaledMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
}

QMargins KLiteStyle::dpiScaledMargins(int left, int top, int right, int bottom)
{
    const double s = dpi();
    return QMargins(qRound(left * s), qRound(top * s), qRound(right * s), qRound(bottom * s));
}

QPoint KLiteStyle::dpiScaledPoint(const QPoint& point)
{
    const double s = dpi();
    return QPoint(qRound(point.x() * s), qRound(point.y() * s));
}

void KLiteStyle::stylizePopup(QWidget* popup, QStyle* style, bool shadow, int radius, int alpha,
                              int margin)
{
    if (!popup)
        return;
    if (!orbalis::screenShowsTranslucency()) {
        // Transparent pixels would show black: an opaque popup without a shadow margin.
        popup->setAttribute(Qt::WA_TranslucentBackground, false);
        popup->setAttribute(Qt::WA_NoSystemBackground, false);
        return;
    }
    popup->setAttribute(Qt::WA_TranslucentBackground);
    // The property marks a popup that already has its filter. A second call adds no second shadow
    // and keeps the first call's margin, radius and alpha.
    if (!shadow || popup->property(kPopupShadowProperty).toBool())
        return;
    // The style is used only to look up the panel width; it is not set on the popup.
    QStyle* metrics = style ? style : popup->style();
    // -1 asks for the suite's defaults: the panel's own border and a small rounding.
    const int room = margin >= 0 ? margin : metrics->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, popup);
    const int rounding = radius >= 0 ? radius : qRound(dpiScaled(4));
    // -1 gives 50, and 300 is cut to 255.
    const int opacity = qBound(0, alpha >= 0 ? alpha : 50, 255);
    // Leaving before the property is set lets a later call with a positive margin still add the
    // shadow.
    if (room <= 0)
        return;
    // The filter is a child of the popup and is deleted with it.
    popup->installEventFilter(new PopupShadow(popup, room, rounding, opacity));
    popup->setProperty(kPopupShadowProperty, true);
    popup->update();
}

void KLiteStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == CE_ProgressBarContents) {
        drawControl_ProgressBarContents(option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void KLiteStyle::drawControl_ProgressBarContents(const QStyleOption* option, QPainter* painter,
                                                 const QWidget* widget) const
{
    // The qualified call matters: a plain drawControl() would dispatch back to the override above
    // and recurse without end.
    QProxyStyle::drawControl(CE_ProgressBarContents, option, painter, widget);
}

QString KLiteStyle::styleFlavor() const
{
    return QStringLiteral("lite");
}
