#pragma once

#include "widgets/kaccessibility.h"

#include <QLabel>

class QMovie;

// A label playing an animated GIF: while hovered, or from its show when autoPlay is set.
class KGifLabel : public QLabel, public KAccessibleActor
{
    Q_OBJECT
public:
    KGifLabel(QWidget* parent, const QString& gifPath);

    void setAutoPlay(bool autoPlay);
    QMovie* gifMovie() const { return gif; }
    // Clicks count unless it plays by itself, and only when someone listens.
    bool acts() const;

    // Named by its owner (setAccessibleName), by its tool tip else.
    QAccessible::Role actorRole() const override;
    QString actorName() const override { return toolTip(); }
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void connectNotify(const QMetaMethod& signal) override;

private:
    // Not named "movie" so that QLabel::movie() stays reachable; both give this object.
    QMovie* gif = nullptr;
    bool autoPlay = false;
    bool sizedOnce = false;
};
