#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

// A text followed by a button that its owner can turn into a "started" mark.
class SavrixTextButtonEx : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixTextButtonEx(QWidget* parent = nullptr);

    void setText(const QString& text);
    void setButtonText(const QString& text);
    // A base size; it is DPI-scaled here.
    void setButtonSize(const QSize& size);
    void setButtonStyleSheet(const QString& styleSheet);
    // 0 shows the button, 1 the "started" mark; other values change nothing.
    void setState(int state);
    int currentState() const;

Q_SIGNALS:
    void clicked();

protected:
    void changeEvent(QEvent* e) override;

private:
    void fitStartedMark();

    QLabel* label = nullptr;
    QPushButton* button = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* started = nullptr;
    QLabel* startedLabel = nullptr;
};
