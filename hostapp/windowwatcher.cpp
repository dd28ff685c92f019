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

void WindowWatcher::checkGone()
{
    // A window deleted while shown is hidden first: both paths end here, once.
    if (!m_gone && (!m_window || !m_window->isVisible())) {
        m_gone = true;
        emit windowGone();
    }
}
