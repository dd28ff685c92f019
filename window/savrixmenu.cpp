#include "window/savrixmenu.h"

#include "host/klitestyle.h"

SavrixMenu::SavrixMenu(QWidget* parent) : QMenu(parent)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

QAction* SavrixMenu::execAt(const QPoint& globalPos)
{
    return exec(globalPos);
}

void SavrixMenu::stylize()
{
    if (stylized)
        return;
    KLiteStyle::stylizePopup(this, style(), true, -1, 50, -1);
    stylized = true;
}

void SavrixMenu::showEvent(QShowEvent* e)
{
    stylize();
    QMenu::showEvent(e);
}
