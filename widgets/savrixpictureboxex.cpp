#include "widgets/savrixpictureboxex.h"

#include <QKeyEvent>

SavrixPictureBoxEx::SavrixPictureBoxEx(QWidget* parent) : SavrixPictureBox(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void SavrixPictureBoxEx::setNormalImage(const QImage& newImage)
{
    normalImage = newImage;
    showImage(normalImage);
}

void SavrixPictureBoxEx::setHoverImage(const QImage& newImage)
{
    hoverImage = newImage;
}

void SavrixPictureBoxEx::setClickImage(const QImage& newImage)
{
    clickImage = newImage;
}

void SavrixPictureBoxEx::showImage(const QImage& shown)
{
    setImage(shown);
}

void SavrixPictureBoxEx::enterEvent(QEvent* e)
{
    if (!hoverImage.isNull())
        showImage(hoverImage);
    SavrixPictureBox::enterEvent(e);
}

void SavrixPictureBoxEx::leaveEvent(QEvent* e)
{
    const QImage& back = clickedOnce ? clickImage : normalImage;
    if (!back.isNull())
        showImage(back);
    SavrixPictureBox::leaveEvent(e);
}

void SavrixPictureBoxEx::mouseReleaseEvent(QMouseEvent*)
{
    if (!clickImage.isNull())
        showImage(clickImage);
    clickedOnce = true;
    emit clicked();
}

// A picture that lets the clicks through is part of another control.
QAccessible::Role SavrixPictureBoxEx::actorRole() const
{
    return testAttribute(Qt::WA_TransparentForMouseEvents) ? QAccessible::Graphic
                                                            : QAccessible::Button;
}

QStringList SavrixPictureBoxEx::actorActions() const
{
    if (testAttribute(Qt::WA_TransparentForMouseEvents))
        return {};
    return {QAccessibleActionInterface::pressAction()};
}

void SavrixPictureBoxEx::actorDo(const QString&)
{
    clickedOnce = true;
    emit clicked();
}

void SavrixPictureBoxEx::keyPressEvent(QKeyEvent* e)
{
    if (KAccessibility::isPressKey(e->key()) && !e->isAutoRepeat()) {
        actorDo(QAccessibleActionInterface::pressAction());
        return;
    }
    SavrixPictureBox::keyPressEvent(e);
}
