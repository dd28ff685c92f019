#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class SavrixIconButtonEx;

// The texts and icon names of one protection row of the home page.
struct SecureItemInfo
{
    QString heading;
    QString offText;
    QString onText;
    QString toolTip;
    QString icon;
    QString offIcon;
    QString onIcon;
};

// One protection row of the home page: a picture, a heading and a state button that turns
// the protection on.
class KSecureItem : public QWidget
{
    Q_OBJECT
public:
    KSecureItem(QWidget* parent, const SecureItemInfo& info);

    void setProtectionOn(bool on);
    bool isProtectionOn() const { return protectionOn; }
    // Shows protectionOn on the button (once it is built).
    void updateButton();
    SavrixIconButtonEx* stateButton() const { return button; }
    // The row's width unless its texts need more in either state (longer translations
    // widen it); the width does not change with the state.
    void setBaseWidth(int width);

Q_SIGNALS:
    void buttonClicked(bool checked);

public Q_SLOTS:
    void onButtonClicked(bool checked);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();

    bool initialized = false;
    bool protectionOn = false;
    SecureItemInfo info;
    QLabel* iconLabel = nullptr;
    SavrixIconButtonEx* button = nullptr;
    int baseWidth = 0;
    int shownState = -1; // the protectionOn the button shows; -1 before the first update
};
