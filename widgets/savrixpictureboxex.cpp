#include "widgets/savrixpictureboxex.h"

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
