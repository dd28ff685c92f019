#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Gives the focus back to the control that had it when a dialog opened, in its window, when
// the dialog closes: without a window manager no window would have the focus afterwards.
class KFocusReturn : public QObject
{
    Q_OBJECT
public:
    // Watches dialog and lives as long as it does.
    explicit KFocusReturn(QWidget* dialog);
    // Focuses opener in its window, unless it has gone or a modal dialog is up.
    static void giveBack(QWidget* opener);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_dialog = nullptr;
    QPointer<QWidget> m_opener;
};
