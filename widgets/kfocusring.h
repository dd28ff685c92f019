#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;
class KFocusRingFrame;

// Draws a ring around the focus widget (or the current row of a focused list) while the
// focus was moved from the keyboard; a click hides it, so mouse users see no change.
// The ring is white inside a widget marked as dark ("savrixDarkBackground"), else dark
// blue: at least 3:1 against either surrounding.
class KFocusRing : public QObject
{
    Q_OBJECT
public:
    // The one ring of the process, watching every window; made on first use.
    static KFocusRing* instance();
    // Ends the ring of the process (before an unload of the add-on); the next
    // instance() makes a new one.
    static void release();

    bool isShown() const;
    // In the focus window's coordinates; empty while hidden.
    QRect ringGeometry() const;
    QColor ringColor() const;
    QWidget* ringWidget() const;

    static QColor colorFor(const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KFocusRing(QObject* parent);
    void scheduleUpdate();
    void updateRing();
    void hideRing();

    bool keyboard = false;
    bool pending = false;
    QPointer<KFocusRingFrame> frame;
};
