#include "windowwatcher.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

WindowWatcher::WindowWatcher(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window)
{
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QObject::destroyed, this, &WindowWatcher::checkGone);
    }
}

QWidget* WindowWatcher::findAddonWindow()
{
    if (qApp) {
        const QVariant property = qApp->property("pBackupCenterWindow");
        if (auto* window = static_cast<QWidget*>(property.value<void*>()))
            return window->window();
    }
    QWidget* found = nullptr;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->property("ravovuOwn").toBool())
            continue;
        if (found)
            return nullptr; // more than one candidate: no guessing
        found = widget;
    }
    return found;
}

bool WindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Minimising hides spontaneously; changing window flags hides and shows again at once.
    // Only a hide that lasts past the current event round ends the demo.
    if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
        QTimer::singleShot(0, this, &WindowWatcher::checkGone);
    return QObject::eventFilter(watched, event);
}

bool WindowWatcher::addonWindowShown() const
{
    if (!m_window)
        return false;
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (top == m_window || !top->isVisible())
            continue;
        for (QObject* owner = top->parent(); owner; owner = owner->parent()) {
            if (owner == m_window)
                return true;
        }
    }
    return false;
}

void WindowWatcher::checkGone()
{
    // A window deleted while shown is hidden first: both paths end here, once.
    if (m_gone || (m_window && m_window->isVisible()))
        return;
    // Work of the add-on that outlives its window shows a window of its own (the "please
    // wait" strip of a deletion): the demo ends once that is gone too, and its cancel
    // still works meanwhile.
    if (addonWindowShown()) {
        QTimer::singleShot(100, this, &WindowWatcher::checkGone);
        return;
    }
    m_gone = true;
    emit windowGone();
}
