#pragma once

#include "widgets/kaccessibility.h"

#include <QWidget>

class QAction;
class QTimer;
class SavrixLabel;
class SavrixMenu;
class SavrixIconButton;

// The title bar's account area: avatar, name and, when signed in, a menu with the user
// center and sign-out.
class KAccountInfoWidget : public QWidget, public KAccessibleActor
{
    Q_OBJECT
public:
    explicit KAccountInfoWidget(QWidget* parent = nullptr);

    // 0 normal, 1 hover, 2 pressed.
    int currentState() const { return state; }

    // A press does what a click does: the sign-in prompt, or the menu when signed in.
    QAccessible::Role actorRole() const override { return QAccessible::Button; }
    QString actorName() const override;
    QStringList actorActions() const override;
    void actorDo(const QString& action) override;

public Q_SLOTS:
    void onUpdateUserInfo();
    void onMenuTriggered(QAction* action);
    void onPopupMenu();
    void onTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildMenu();
    void activate();

    int state = 0;
    bool initialized = false;
    SavrixLabel* nameLabel = nullptr;
    SavrixMenu* menu = nullptr;
    SavrixIconButton* arrowButton = nullptr;
    QTimer* hoverTimer = nullptr;
};

// The user-center page address (plug-in setting "usercenterurl" of the group "savrix").
QString userCenterUrl();
