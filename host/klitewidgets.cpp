/*
 * Paints soft shadows around widgets, lets a frameless dialog be resized by its edges, and draws a
 * flat icon button. KLiteBoxShadow is an event filter that paints a cached blur into a widget's
 * margin before the widget paints itself. KLiteShadowBorder puts such a shadow on a separate frame
 * window and filters the host's events, both to keep the frame around it and to turn edge drags
 * into new geometry. The margins from shadowMargins() tie the two together: they size the frame
 * and also locate the body inside it. KLiteButton stands apart and paints only its icon, in an
 * image chosen from the button's state.
 */
#include "klitewidgets.h"

#include "kcompositing_p.h"
#include "kshadowrender.h"

#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QWidget>

// ---- KLiteBoxShadow -------------------------------------------------------------------

KLiteBoxShadow::KLiteBoxShadow(QObject* parent, int offsetX, int offsetY, int blurRadius,
                               const QColor& color, int spread)
    : QObject(parent), m_offsetX(offsetX), m_offsetY(offsetY), m_blur(qMax(0, blurRadius)),
      m_color(color), m_spread(spread), m_drawn(orbalis::screenShowsTranslucency())
{
}

// Can be called again for the same widget without filtering it twice. The cache holds a single
// size, so widgets of different sizes sharing one shadow would render the blur anew at each paint.
void KLiteBoxShadow::initFrame(QWidget* widget)
{
    if (!widget || !m_drawn)
        return;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
    widget->update();
}

QMargins KLiteBoxShadow::shadowMargins() const
{
    // With no shadow the margins are zero, so caculateSize() and caculateClientRect() return the
    // body and widget rectangles unchanged.
    if (!m_drawn)
        return QMargins();
    // The shadow reaches blur + spread beyond the body, shifted by the offset.
    const int reach = qMax(0, m_blur + m_spread);
    // A blur of 12, no spread and an offset of (0, 4) give 12 left, 8 top, 12 right and 16 bottom.
    return QMargins(qMax(0, reach - m_offsetX), qMax(0, reach - m_offsetY),
                    qMax(0, reach + m_offsetX), qMax(0, reach + m_offsetY));
}

// The inverse of caculateClientRect(): this adds the margins to a body, that one takes them off a
// widget. With 12 on each side, a 100x50 body needs a 124x74 widget.
QSize KLiteBoxShadow::caculateSize(const QSize& bodySize) const
{
    const QMargins m = shadowMargins();
    return QSize(bodySize.width() + m.left() + m.right(), bodySize.height() + m.top() + m.bottom());
}

QRect KLiteBoxShadow::caculateClientRect(const QRect& widgetRect) const
{
    return widgetRect.marginsRemoved(shadowMargins());
}

bool KLiteBoxShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint || !watched->isWidgetType() || m_color.alpha() == 0 || !m_drawn)
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    const QRect body = caculateClientRect(widget->rect());
    const qreal dpr = widget->devicePixelRatioF();
    // One pixmap per size: blurring is far dearer than painting.
    if (m_cache.isNull() || m_cacheSize != widget->size() || !qFuzzyCompare(m_cacheDpr, dpr)) {
        m_cacheSize = widget->size();
        m_cacheDpr = dpr;
        // Only the shadow's shape is moved by the offset and grown by the spread; the body
        // rectangle stays put and is still what the clip below cuts out.
        const QRect shape = body.translated(m_offsetX, m_offsetY)
                                .adjusted(-m_spread, -m_spread, m_spread, m_spread);
        m_cache = QPixmap::fromImage(
            orbalis::renderShadow(widget->size(), shape, m_radius, m_blur, m_color, dpr));
    }
    QPainter p(widget);
    if (m_clipBody)
        p.setClipRegion(QRegion(widget->rect()).subtracted(QRegion(body)));
    p.drawPixmap(0, 0, m_cache);
    return false; // the widget's own paintEvent paints the body on top
}

// ---- KLiteShadowBorder ----------------------------------------------------------------

KLiteShadowBorder::KLiteShadowBorder(QWidget* parent, QWidget* host, bool resizable, int width,
                                     const QString& name)
    : QObject(parent), m_host(host), m_width(qMax(0, width)), m_resizable(resizable)
{
    setObjectName(name);
    if (!host)
        return;
    // Installed before the width is looked at, since edge resizing works without a shadow frame
    // too.
    host->installEventFilter(this);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on hover.
    if (m_resizable)
        host->setMouseTracking(true);
    if (!orbalis::screenShowsTranslucency())
        m_width = 0; // an opaque ring would be drawn black
    if (m_width == 0)
        return;

    // A window of its own, transient for the host: input passes through it and it never
    // takes the focus, so the host behaves as if the frame were not there. A dialog window
    // rather than a tool window, which Qt would raise above everything on every show.
    auto* frame = new QWidget(host, Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint
                                        | Qt::WindowTransparentForInput
                                        | Qt::WindowDoesNotAcceptFocus);
    frame->setObjectName(name.isEmpty() ? QStringLiteral("KLiteShadowBorderFrame") : name);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->setFocusPolicy(Qt::NoFocus);
    // The frame is a child of the host and can be destroyed before this object, hence the guarded
    // pointer.
    m_frame = frame;
    m_shadow = new KLiteBoxShadow(this, 0, 0, m_width, QColor(0, 0, 0, 60), 0);
    // The frame may end up above the host, so nothing may be painted over the host's area.
    m_shadow->m_clipBody = true;
    m_shadow->initFrame(frame);
    // A host that is already visible sends no further Show event to trigger this.
    if (host->isVisible())
        syncFrame();
}

void KLiteShadowBorder::setStyle(QStyle* style)
{
    // A null style is remembered, but the host keeps the one it has. Only a guarded pointer is
    // held, so style() turns null once the style is deleted.
    m_style = style;
    if (m_host && style)
        m_host->setStyle(style);
}

// Matches the frame's visibility and geometry to the host's. It runs on the host's show, hide,
// move, resize and state events, so it has to be cheap and repeatable.
void KLiteShadowBorder::syncFrame()
{
    if (!m_frame || !m_host)
        return;
    const bool shown = m_host->isVisible() && !m_host->isMinimized();
    if (!shown) {
        m_frame->hide();
        return;
    }
    const QRect body(m_host->mapToGlobal(QPoint(0, 0)), m_host->size());
    // A 300x200 host at (100, 100) with a width of 12 gets a 324x224 frame at (88, 88). Taking the
    // same margins off again in the shadow's paint gives back exactly the host's area.
    m_frame->setGeometry(body.marginsAdded(m_shadow->shadowMargins()));
    // Raising is limited to the change from hidden to shown, so that moving or resizing does not
    // restack windows.
    if (!m_frame->isVisible()) {
        m_frame->show();
        // Shown after its host, the frame would cover it; without a compositor its clear
        // middle then shows as a black box in place of the dialog.
        m_host->raise();
    }
}

// Takes a position in host coordinates and returns the edges whose grip zone holds it, two of them
// in a corner and none in the middle.
Qt::Edges KLiteShadowBorder::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    if (!m_host)
        return edges;
    // The grip lies inside the host. A width of 30 gives 10 pixels; a width of 12 or less, 0
    // included, gives 4.
    const int grip = qMax(4, m_width / 3);
    const QRect r = m_host->rect();
    if (pos.x() < grip)
        edges |= Qt::LeftEdge;
    if (pos.x() >= r.width() - grip)
        edges |= Qt::RightEdge;
    if (pos.y() < grip)
        edges |= Qt::TopEdge;
    if (pos.y() >= r.height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

namespace {
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool mainDiagonal = (edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}
}

bool KLiteShadowBorder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_host)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        // The event is not consumed, so the host still handles its own show, move or resize.
        syncFrame();
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        // Checked on each event because the limits can change at run time; equal minimum and
        // maximum sizes mean a fixed-size host.
        const bool canResize = m_resizable && m_host->minimumSize() != m_host->maximumSize();
        if (!canResize)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
            m_dragEdges = edgesAt(e->pos());
            if (m_dragEdges) {
                // Global coordinates are needed: dragging the left or top edge moves the host's
                // origin, and local positions would shift with it.
                m_dragStart = e->globalPos();
                m_dragGeometry = m_host->geometry();
                // Consumed, so the host does not also treat the press as its own.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && m_dragEdges) {
            m_dragEdges = {};
            return true;
        } else if (event->type() == QEvent::MouseMove) {
            if (m_dragEdges && (e->buttons() & Qt::LeftButton)) {
                // Measured from the press and applied to the geometry saved then, so clamping in
                // one move leaves no error in the next.
                const QPoint d = e->globalPos() - m_dragStart;
                QRect g = m_dragGeometry;
                // minimumSizeHint() may be invalid (-1); expanding it to minimumSize() brings it
                // to at least 0.
                const QSize minimum = m_host->minimumSizeHint().expandedTo(m_host->minimumSize());
                // The opposite edge stays fixed and the moving one stops at the minimum. With left
                // 100, right 399 and a minimum width of 200, dragging by 150 asks for 250 but
                // stops at 199.
                if (m_dragEdges & Qt::LeftEdge)
                    g.setLeft(qMin(g.left() + d.x(), g.right() - minimum.width()));
                if (m_dragEdges & Qt::RightEdge)
                    g.setRight(qMax(g.right() + d.x(), g.left() + minimum.width()));
                if (m_dragEdges & Qt::TopEdge)
                    g.setTop(qMin(g.top() + d.y(), g.bottom() - minimum.height()));
                if (m_dragEdges & Qt::BottomEdge)
                    g.setBottom(qMax(g.bottom() + d.y(), g.top() + minimum.height()));
                m_host->setGeometry(g);
                return true;
            }
            // Reached when no drag is under way. Off the edges the host's own cursor setting is
            // removed, not replaced by an arrow.
            const Qt::Edges hover = edgesAt(e->pos());
            if (hover)
                m_host->setCursor(cursorFor(hover));
            else
                m_host->unsetCursor();
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- KLiteButton ----------------------------------------------------------------------

KLiteButton::KLiteButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
}

namespace {
// Picks the image with the largest area: from 16x16 and 32x32 it takes 32x32. An icon that lists
// no sizes gets the fallback.
QSize naturalSize(const QIcon& icon, const QSize& fallback)
{
    QSize best;
    const auto sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    for (const QSize& s : sizes) {
        if (s.width() * s.height() > best.width() * best.height())
            best = s;
    }
    return best.isValid() && !best.isEmpty() ? best : fallback;
}
}

QSize KLiteButton::sizeHint() const
{
    return naturalSize(icon(), iconSize());
}

QSize KLiteButton::minimumSizeHint() const
{
    // Keeps layouts from squeezing the button below its image.
    return sizeHint();
}

bool KLiteButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::Enter:
    case QEvent::Leave:
        // paintEvent() reads the hover state afresh, so a repaint is enough; the event still goes
        // on to QPushButton.
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

void KLiteButton::paintEvent(QPaintEvent*)
{
    const QIcon ic = icon();
    if (ic.isNull())
        return;
    // Disabled wins over pressed, and pressed over hover.
    QIcon::Mode mode = QIcon::Normal;
    if (!isEnabled())
        mode = QIcon::Disabled;
    else if (isDown())
        mode = QIcon::Selected;
    else if (underMouse())
        mode = QIcon::Active;
    // Without an image of its own, hover and pressed show the normal image (the icon engine
    // would tint it); a missing disabled image is greyed by the engine.
    if ((mode == QIcon::Active || mode == QIcon::Selected)
        && ic.availableSizes(mode, QIcon::Off).isEmpty())
        mode = QIcon::Normal;
    // Bounded by the button, so a large image shrinks to fit while a small one is not enlarged.
    const QSize want = naturalSize(ic, iconSize()).boundedTo(size());
    const QPixmap pm = ic.pixmap(want, mode, QIcon::Off);
    if (pm.isNull())
        return;
    // Converts device pixels to layout units: a 64x64 pixmap with a pixel ratio of 2 takes up
    // 32x32.
    const QSize shown = pm.size() / pm.devicePixelRatioF();
    QPainter p(this);
    p.drawPixmap(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, shown, rect()), pm);
}
