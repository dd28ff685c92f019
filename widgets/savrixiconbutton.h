#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>

// An icon button on a rounded background whose colour follows normal, hover and pressed.
class SavrixIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SavrixIconButton(QWidget* parent = nullptr);

    // Three icon names joined by ";" (normal, hover, pressed); the button takes the
    // normal image's size.
    void setIconName(const QString& names);
    // Normal, hover and pressed colours; missing entries fall back to the normal one.
    void setBackgroundColors(const QList<QColor>& colors);

    // 0 normal, 1 hover, 2 pressed.
    int currentState() const { return state; }
    // The colour the background is painted with in the current state.
    QColor currentBackground() const;

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    int state = 0;
    QList<QColor> backgroundColors;
};
