#include "widgets/kfocusring.h"

#include "host/klitestyle.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

class KFocusRingFrame : public QWidget
{
public:
    explicit KFocusRingFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("savrixFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    QColor color;
    int width = 2;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, width);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal half = width / 2.0;
        const qreal radius = KLiteStyle::dpiScaled(3);
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
    }
};

namespace {

bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        return true;
    default:
        return false;
    }
}

// A modifier alone moves nothing but asks where the keyboard is, as Alt shows the focus on
// Windows: in a box that asks something, it shows what Return would press. Elsewhere it
// starts a window switch as often as not.
bool isModifierInAQuestion(QEvent* event)
{
    const int key = static_cast<QKeyEvent*>(event)->key();
    return (key == Qt::Key_Alt || key == Qt::Key_Shift || key == Qt::Key_Control)
        && QApplication::activeModalWidget();
}

// The part of the focus that the ring goes round, in its own coordinates, and the widget
// whose rectangle clips it.
QRect focusArea(QWidget* focus, QWidget** clipTo)
{
    *clipTo = focus;
    if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
        const QModelIndex current = view->currentIndex();
        if (current.isValid()) {
            QRect rect = view->visualRect(current);
            // A whole row of a tree, not its first cell.
            rect.setLeft(0);
            rect.setRight(view->viewport()->width() - 1);
            rect.translate(view->viewport()->mapTo(view, QPoint(0, 0)));
            *clipTo = view->viewport();
            return rect;
        }
    }
    // A part of a compound control (a search box's line edit) rings the whole control.
    if (focus->property("savrixFocusRingAroundParent").toBool() && focus->parentWidget()) {
        const QWidget* whole = focus->parentWidget();
        return QRect(whole->mapTo(focus->window(), QPoint(0, 0))
                         - focus->mapTo(focus->window(), QPoint(0, 0)),
                     whole->size());
    }
    return focus->rect();
}

} // namespace

namespace {
QPointer<KFocusRing>& theRing()
{
    static QPointer<KFocusRing> ring;
    return ring;
}
} // namespace

KFocusRing* KFocusRing::instance()
{
    QPointer<KFocusRing>& ring = theRing();
    if (!ring && qApp) {
        ring = new KFocusRing(qApp);
        qApp->installEventFilter(ring);
    }
    return ring;
}

void KFocusRing::release()
{
    QPointer<KFocusRing>& ring = theRing();
    if (!ring)
        return;
    delete ring->frame;
    delete ring.data();
}

KFocusRing::KFocusRing(QObject* parent) : QObject(parent)
{
}

QColor KFocusRing::colorFor(const QWidget* focus)
{
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (w->property("savrixDarkBackground").toBool())
            return QColor(Qt::white);
        if (w->isWindow())
            break;
    }
    return QColor(0x1d, 0x4f, 0xa8);
}

bool KFocusRing::isShown() const
{
    return frame && frame->isVisible();
}

QRect KFocusRing::ringGeometry() const
{
    return isShown() ? frame->geometry() : QRect();
}

QColor KFocusRing::ringColor() const
{
    return frame ? frame->color : QColor();
}

QWidget* KFocusRing::ringWidget() const
{
    return frame;
}

bool KFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (isNavigationKey(static_cast<QKeyEvent*>(event)->key()) || isModifierInAQuestion(event))
            keyboard = true;
        if (keyboard)
            scheduleUpdate();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        keyboard = false;
        hideRing();
        break;
    case QEvent::FocusIn:
        // Only a key says the keyboard is in use: Qt hands the focus on "by Tab" of its own
        // when the focused control is hidden or deleted, or a dialog shows, whoever did it.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            keyboard = false;
        scheduleUpdate();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Wheel:
        if (isShown() && watched != frame.data())
            scheduleUpdate();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KFocusRing::scheduleUpdate()
{
    if (pending)
        return;
    pending = true;
    // After the event has done its work: the focus or the current row has moved by then.
    QTimer::singleShot(0, this, [this] {
        pending = false;
        updateRing();
    });
}

void KFocusRing::hideRing()
{
    if (frame)
        frame->hide();
}

void KFocusRing::updateRing()
{
    QWidget* focus = QApplication::focusWidget();
    if (!keyboard || !focus || !focus->isVisible()) {
        hideRing();
        return;
    }
    QWidget* window = focus->window();
    if (!frame || frame->parentWidget() != window) {
        delete frame;
        frame = new KFocusRingFrame(window);
    }
    QWidget* clipTo = nullptr;
    const QRect area = focusArea(focus, &clipTo);
    const int gap = qMax(1, int(KLiteStyle::dpiScaled(1)));
    const int width = qMax(2, int(KLiteStyle::dpiScaled(2)));
    QRect ring(focus->mapTo(window, area.topLeft()), area.size());
    // A row fills its list from edge to edge: its ring goes just inside it.
    if (clipTo == focus)
        ring.adjust(-gap - width, -gap - width, gap + width, gap + width);
    // Inside a scrolled list the ring stays within what can be seen of it.
    const auto clip = [&ring, window](QWidget* w) {
        ring &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    };
    if (clipTo != focus)
        clip(clipTo);
    for (QWidget* w = focus->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            clip(area->viewport());
    }
    ring &= window->rect();
    if (ring.isEmpty()) {
        hideRing();
        return;
    }
    frame->color = colorFor(focus);
    frame->width = width;
    frame->setGeometry(ring);
    frame->raise();
    frame->show();
    frame->update();
}
