#pragma once

#include <QImage>
#include <QWidget>

// A picture painted stretched over the widget, which takes the picture's size.
class SavrixPictureBox : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixPictureBox(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    QImage currentImage() const { return image; }

protected:
    void paintEvent(QPaintEvent* e) override;

    QImage image;
};
