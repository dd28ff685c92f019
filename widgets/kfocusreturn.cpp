#include "widgets/kfocusreturn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

KFocusReturn::KFocusReturn(QWidget* dialog) : QObject(dialog), m_dialog(dialog)
{
    dialog->installEventFilter(this);
}

bool KFocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_dialog)
        return false;
    if (event->type() == QEvent::Show) {
        QWidget* focus = QApplication::focusWidget();
        // Opened without a focused control (from a timer, say): its owner's window.
        if (!focus || m_dialog->isAncestorOf(focus) || focus == m_dialog)
            focus = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
        m_opener = focus;
    } else if (event->type() == QEvent::Hide) {
        QWidget* opener = m_opener.data();
        m_opener.clear();
        giveBack(opener);
    }
    return false;
}

void KFocusReturn::giveBack(QWidget* opener)
{
    // Another modal dialog opened meanwhile keeps the focus.
    if (!opener || !opener->isVisible() || QApplication::activeModalWidget())
        return;
    opener->window()->activateWindow();
    opener->setFocus(Qt::OtherFocusReason);
}
