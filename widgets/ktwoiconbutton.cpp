/*
 * Draws one of two pictures, chosen by a single flag that the size hint, tool tip and accessible
 * name also follow. A click flips the flag; the bool setter sets it silently.
 */
#include "widgets/ktwoiconbutton.h"

#include "shell/savrixcommon.h"

#include <QPainter>
#include <QPixmap>

KTwoIconButton::KTwoIconButton(QWidget* parent) : SavrixIconButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, &KTwoIconButton::clicked);
}

void KTwoIconButton::setFirstIcon(const QString& name)
{
    firstIconPath = iconPath(name);
    updateGeometry();
    update();
}

void KTwoIconButton::setSecondIcon(const QString& name)
{
    secondIconPath = iconPath(name);
    updateGeometry();
    update();
}

void KTwoIconButton::setFirstIcon(bool first)
{
    firstIcon = first;
    updateToolTip();
    update();
}

void KTwoIconButton::clicked()
{
    const bool old = firstIcon;
    firstIcon = !old;
    updateToolTip();
    update();
    // Sent after the flip: if the first picture was showing, handlers get true while isFirstIcon()
    // already returns false.
    emit iconClick(old);
}

void KTwoIconButton::updateToolTip()
{
    // The strings are read only here, so text assigned later shows after the next click or
    // setFirstIcon(bool).
    setToolTip(firstIcon ? firstToolTip : secondToolTip);
    setAccessibleName(firstIcon ? firstName : secondName);
}

QSize KTwoIconButton::sizeHint() const
{
    const QPixmap pixmap(firstIcon ? firstIconPath : secondIconPath);
    return pixmap.isNull() ? QSize() : pixmap.size();
}

void KTwoIconButton::paintEvent(QPaintEvent*)
{
    const QPixmap pixmap(firstIcon ? firstIconPath : secondIconPath);
    if (pixmap.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(rect(), pixmap);
}
