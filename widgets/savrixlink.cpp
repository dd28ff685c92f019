/*
 * Draws a text that acts as a link while it is clickable. Mouse events keep the hover and press
 * flags, and painting picks the colour from them. Mouse release, key press and the screen reader's
 * action all end in the same clicked signal, each after testing that the link is clickable. The
 * size is fixed from the text and the font of the moment, so a font has to be set before the text.
 */
#include "widgets/savrixlink.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"

#include <QKeyEvent>
#include <QPainter>

static QFont linkFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(12));
    return font;
}

// The ink's box leaves out spaces at either end, which the parts of a link line rely on
// ("Nothing found? " + "set save cycle"): the width is the text's advance.
static QSize linkSize(const QFont& font, const QString& text)
{
    return QSize(textWidth(font, text), textRect(font, text).height());
}

SavrixLink::SavrixLink(const QString& linkText, QWidget* parent) : QWidget(parent), text(linkText)
{
    setFont(linkFont());
    setFixedSize(linkSize(font(), text));
}

SavrixLink::SavrixLink(QWidget* parent) : QWidget(parent)
{
    setFont(linkFont());
}

void SavrixLink::setText(const QString& linkText)
{
    text = linkText;
    // With scaledPx(2) equal to 2, a text of 50 by 16 gets a widget of 52 by 18. The text is drawn
    // at the left and centred vertically, so the extra width lies to its right.
    const int extra = scaledPx(2);
    setFixedSize(linkSize(font(), text) + QSize(extra, extra));
    update();
}

void SavrixLink::setColors(const QString& colors)
{
    const QStringList parts = colors.split(QLatin1Char(','));
    QString* targets[] = {&normalColor, &hoverColor, &pressColor};
    // "#111,#222" sets normal and hover and leaves the pressed colour alone; a fourth entry is
    // ignored.
    for (int i = 0; i < parts.size() && i < 3; ++i)
        *targets[i] = parts.at(i).trimmed();
    update();
}

void SavrixLink::setClickable(bool isClickable)
{
    clickable = isClickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Reached by Tab only: a click keeps the focus where it was, as before.
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

// A state without a colour of its own falls through to the next: pressed, then hover, then normal,
// then the fixed grey. Pressed is tested first because the mouse is normally over the link during
// a press too.
QString SavrixLink::currentColor() const
{
    if (pressed && !pressColor.isNull())
        return pressColor;
    if (hovered && !hoverColor.isNull())
        return hoverColor;
    if (!normalColor.isNull())
        return normalColor;
    return QStringLiteral("#424242");
}

void SavrixLink::enterEvent(QEvent* e)
{
    hovered = true;
    if (clickable)
        update();
    QWidget::enterEvent(e);
}

void SavrixLink::leaveEvent(QEvent* e)
{
    hovered = false;
    if (clickable)
        update();
    QWidget::leaveEvent(e);
}

// The base class is not called, so the event stays accepted and does not travel on to the parent.
void SavrixLink::mousePressEvent(QMouseEvent*)
{
    pressed = true;
    if (clickable)
        update();
}

void SavrixLink::mouseReleaseEvent(QMouseEvent*)
{
    // Cleared before the test, so a link made unclickable during a press does not stay pressed.
    pressed = false;
    if (!clickable)
        return;
    update();
    // Emitted last: nothing here touches the widget once the owner's slots have run.
    emit clicked();
}

void SavrixLink::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(QColor(currentColor()));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
}

QAccessible::Role SavrixLink::actorRole() const
{
    return clickable ? QAccessible::Link : QAccessible::StaticText;
}

QStringList SavrixLink::actorActions() const
{
    return clickable ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList();
}

void SavrixLink::actorDo(const QString&)
{
    if (clickable)
        emit clicked();
}

void SavrixLink::keyPressEvent(QKeyEvent* e)
{
    // Holding the key down gives one click, as the repeats go to the base class.
    if (clickable && KAccessibility::isPressKey(e->key()) && !e->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(e);
}
