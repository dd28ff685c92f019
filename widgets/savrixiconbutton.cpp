/*
 * Paints an icon button by hand and tracks the mouse over it. Mouse events record a state and ask
 * for a repaint, and painting turns that state into a background colour. The icon is picked
 * separately, mostly from Qt's own enabled, down and under-mouse flags. Each mouse handler also
 * passes its event to QAbstractButton, which keeps the down flag and emits clicked.
 */
#include "widgets/savrixiconbutton.h"

#include "host/kdrawhelper.h"
#include "host/klitestyle.h"
#include "shell/savrixcommon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SavrixIconButton::SavrixIconButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setContentsMargins(0, 0, 0, 0);
}

void SavrixIconButton::setIconName(const QString& names)
{
    const QIcon icon = makeIcon(names);
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // An icon without sizes leaves the button at the size it had.
    if (!sizes.isEmpty()) {
        setIconSize(sizes.first());
        setFixedSize(sizes.first());
    }
    setIcon(icon);
}

void SavrixIconButton::setBackgroundColors(const QList<QColor>& colors)
{
    backgroundColors = colors;
    update();
}

// Two colours cover normal and hover only: with {white, grey}, state 2 fails the size test and
// gives white, not grey. An empty list gives white.
QColor SavrixIconButton::currentBackground() const
{
    const QColor normal = backgroundColors.isEmpty() ? QColor(255, 255, 255) : backgroundColors.at(0);
    if (state == 1 && backgroundColors.size() >= 2)
        return backgroundColors.at(1);
    if (state == 2 && backgroundColors.size() >= 3)
        return backgroundColors.at(2);
    return normal;
}

void SavrixIconButton::enterEvent(QEvent* e)
{
    state = 1;
    update();
    QAbstractButton::enterEvent(e);
}

void SavrixIconButton::leaveEvent(QEvent* e)
{
    state = 0;
    update();
    QAbstractButton::leaveEvent(e);
}

void SavrixIconButton::mousePressEvent(QMouseEvent* e)
{
    state = 2;
    update();
    QAbstractButton::mousePressEvent(e);
}

void SavrixIconButton::mouseReleaseEvent(QMouseEvent* e)
{
    // A release inside goes back to hover, as the mouse is still over the button. The state is set
    // before the base call because that call may emit clicked and run the owner's slots.
    state = rect().contains(e->pos()) ? 1 : 0;
    update();
    QAbstractButton::mouseReleaseEvent(e);
}

void SavrixIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.fillPath(KDrawHelper::getBoundPath(rect(), scaledPx(4), 15),
               currentBackground());

    // isDown() comes before underMouse() because both hold during a press and the hover icon would
    // win otherwise.
    QIcon::Mode mode = QIcon::Normal;
    if (!isEnabled())
        mode = QIcon::Disabled;
    else if (isDown())
        mode = QIcon::Selected;
    else if (underMouse() || state == 1)
        mode = QIcon::Active;
    const QIcon shown = icon();
    // An icon that has no image for this mode is drawn with its normal one.
    if (shown.availableSizes(mode, QIcon::Off).isEmpty())
        mode = QIcon::Normal;
    shown.paint(&p, rect(), Qt::AlignCenter, mode, QIcon::Off);
}

void SavrixIconButton::keyPressEvent(QKeyEvent* e)
{
    // Space is the button's own; Return presses it too, as a focused push button would.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}
