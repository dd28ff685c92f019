#pragma once

#include <QWidget>

class QLabel;
class SavrixPictureBoxEx;

// The tip bar at the bottom of the local backup page: how many days of backups are shown,
// a link to the retention setting and a close button.
class SavrixTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixTipWidget(QWidget* parent = nullptr);

    QString text() const;
    SavrixPictureBoxEx* closeBtn() const { return closeButton; }

Q_SIGNALS:
    void closeTip();
    void linkActivated();

public Q_SLOTS:
    void onUpdateUserInfo();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    SavrixPictureBoxEx* closeButton = nullptr;
    QLabel* textLabel = nullptr;
};
