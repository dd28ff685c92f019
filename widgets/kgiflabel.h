#pragma once

#include <QLabel>

class QMovie;

// A label playing an animated GIF: while hovered, or from its show when autoPlay is set.
class KGifLabel : public QLabel
{
    Q_OBJECT
public:
    KGifLabel(QWidget* parent, const QString& gifPath);

    void setAutoPlay(bool autoPlay);
    QMovie* gifMovie() const { return gif; }

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* e) override;

private:
    // Not named "movie" so that QLabel::movie() stays reachable; both give this object.
    QMovie* gif = nullptr;
    bool autoPlay = false;
    bool sizedOnce = false;
};
