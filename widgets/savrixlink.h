#pragma once

#include "widgets/kaccessibility.h"

#include <QString>
#include <QWidget>

// A text that can act as a link, coloured for normal, hover and pressed.
class SavrixLink : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    SavrixLink(const QString& text, QWidget* parent);
    explicit SavrixLink(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString linkText() const { return text; }
    // "normal,hover,pressed"; missing entries keep their colours.
    void setColors(const QString& colors);
    void setClickable(bool clickable);
    bool isClickable() const { return clickable; }

    // The colour the text is painted with in the current state.
    QString currentColor() const;

    QAccessible::Role actorRole() const override;
    QString actorName() const override { return text; }
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool clickable = false;
    bool hovered = false;
    bool pressed = false;
    QString normalColor;
    QString hoverColor;
    QString pressColor;
    QString text;
};
