#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Tells when the add-on's window is gone from the screen for good: closing it only hides
// it, and the demo ends then.
class WindowWatcher : public QObject
{
    Q_OBJECT
public:
    explicit WindowWatcher(QWidget* window, QObject* parent = nullptr);

    // The add-on's top-level window: the application's "pBackupCenterWindow", else the
    // one visible top-level widget that the demo did not make itself.
    static QWidget* findAddonWindow();

Q_SIGNALS:
    void windowGone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkGone();
    // A window of the add-on's own besides the main one is shown.
    bool addonWindowShown() const;

    QPointer<QWidget> m_window;
    bool m_gone = false;
};
