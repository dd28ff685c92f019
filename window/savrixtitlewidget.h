/*
 * Declares a bar that reports user actions and leaves the response to its owner.
 */
#pragma once

#include <QWidget>

class QMouseEvent;
class SavrixPicTextButton;
class SavrixIconButton;
class KFeedbackWidget;
class KAccountInfoWidget;

// The window's grey title bar: back button, feedback link, account, minimise and close.
class SavrixTitleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixTitleWidget(QWidget* parent = nullptr);

    // Public because the window sets its text, images and active state directly. It is a child of
    // the bar, which deletes it.
    SavrixPicTextButton* backBtn = nullptr;

Q_SIGNALS:
    void minisizeWindow();
    void closeWindow();
    void backBtnClicked();
    // The event pointer is valid only while the signal is being delivered.
    void titleMousePress(QMouseEvent* e);
    void titleMouseRelease(QMouseEvent* e);
    void titleMouseMove(QMouseEvent* e);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    KFeedbackWidget* feedbackWidget = nullptr;
    KAccountInfoWidget* accountWidget = nullptr;
    SavrixIconButton* minimizeButton = nullptr;
    SavrixIconButton* closeButton = nullptr;
};
