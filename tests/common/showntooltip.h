#pragma once

// The tooltip window Qt shows, while it is shown; null otherwise. Tests wait for it with
// QTRY_VERIFY((tip = shownToolTip())).

#include <QApplication>
#include <QWidget>

inline QWidget* shownToolTip()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        if (top->inherits("QTipLabel") && top->isVisible())
            return top;
    }
    return nullptr;
}
