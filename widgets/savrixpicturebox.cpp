#include "widgets/savrixpicturebox.h"

#include <QPainter>

SavrixPictureBox::SavrixPictureBox(QWidget* parent) : QWidget(parent) {}

void SavrixPictureBox::setImage(const QImage& newImage)
{
    image = newImage;
    setFixedSize(image.size());
    update();
}

void SavrixPictureBox::paintEvent(QPaintEvent*)
{
    if (image.isNull())
        return;
    QPainter p(this);
    p.drawImage(rect(), image);
}
