#include "widgets/kgiflabel.h"

#include "host/klitestyle.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMovie>

KGifLabel::KGifLabel(QWidget* parent, const QString& gifPath) : QLabel(parent)
{
    gif = new QMovie(gifPath, QByteArray(), this);
    setMovie(gif);
    gif->jumpToFrame(0);
    const QSize frame = gif->currentImage().size();
    if (frame.isValid())
        setFixedSize(KLiteStyle::dpiScaledSize(frame));
}

void KGifLabel::setAutoPlay(bool play)
{
    autoPlay = play;
}

bool KGifLabel::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
        if (!autoPlay)
            gif->start();
        break;
    case QEvent::Leave:
        if (!autoPlay) {
            gif->stop();
            gif->jumpToFrame(0);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (!autoPlay)
            emit clicked();
        break;
    case QEvent::Show:
        if (!sizedOnce) {
            gif->setScaledSize(size());
            gif->jumpToFrame(1);
            gif->jumpToFrame(0);
            sizedOnce = true;
        }
        if (autoPlay)
            gif->start();
        break;
    case QEvent::Hide:
        gif->stop();
        gif->jumpToFrame(0);
        break;
    default:
        break;
    }
    return QLabel::event(e);
}

bool KGifLabel::acts() const
{
    return !autoPlay && isSignalConnected(QMetaMethod::fromSignal(&KGifLabel::clicked));
}

QAccessible::Role KGifLabel::actorRole() const
{
    return acts() ? QAccessible::Button : QAccessible::Graphic;
}

QStringList KGifLabel::actorActions() const
{
    return acts() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList();
}

void KGifLabel::actorDo(const QString&)
{
    if (acts())
        emit clicked();
}

void KGifLabel::keyPressEvent(QKeyEvent* e)
{
    if (acts() && KAccessibility::isPressKey(e->key()) && !e->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(e);
}

void KGifLabel::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&KGifLabel::clicked))
        setFocusPolicy(Qt::TabFocus);
    QLabel::connectNotify(signal);
}
