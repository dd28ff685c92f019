#pragma once

#include "widgets/kaccessibility.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class SavrixPictureBoxEx;

// A small picture and a text acting as one button (the title bar's back button).
class SavrixPicTextButton : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    explicit SavrixPicTextButton(QWidget* parent = nullptr);

    // Up to three icon names joined by ";" (normal, hover, pressed).
    void setImages(const QString& names);
    void setText(const QString& text);
    void setActive(bool active);
    bool isActive() const { return active; }

    // 0 normal, 1 hover, 2 pressed.
    int currentState() const { return state; }
    // The text colour of the current look.
    QString currentColor() const;

    QAccessible::Role actorRole() const override;
    QString actorName() const override;
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

Q_SIGNALS:
    void clicked();

public Q_SLOTS:
    void onMousePress();
    void onMouseRelease();
    void onMouseEnter();
    void onMouseLeave();

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void refresh();

    SavrixPictureBoxEx* icon = nullptr;
    QLabel* label = nullptr;
    int state = 0;
    bool active = false;
    QImage normalImage;
    QImage hoverImage;
    QImage pressImage;
    QString normalColor = QStringLiteral("#424242");
    QString hoverColor = QStringLiteral("#3f78d5");
    QString pressColor = QStringLiteral("#6697e6");
    QString shownColor = normalColor;
};
