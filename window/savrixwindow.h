/*
 * Declares the window that holds the pages and decides which one is current. Outside code opens it
 * with showPage and reads its state through the getters. Pages ask for changes through the public
 * slots, and the window reaches the local page through its two signals.
 */
#pragma once

#include "host/kcloudservice.h"
#include "localbackup/kbackupfilerecord.h"
#include "shell/backupcenterpagetype.h"
#include "shell/kroamingmoderequest.h"

#include <QPoint>
#include <QVector>
#include <QWidget>

class QListWidget;
class QMouseEvent;
class QStackedWidget;
class KLiteBoxShadow;
class KSetupWidget;
class SavrixTitleWidget;

// The add-on's one top-level window: navigation column, title bar and the page stack.
class SavrixWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixWindow(QWidget* parent = nullptr);
    ~SavrixWindow() override;

    void showPage(int type);
    // Invokable by name, so a caller can use it without this header.
    Q_INVOKABLE QRect getGeometry();

    int currentPageType() const { return pageType; }
    QVector<int> history() const { return prePages; }
    QListWidget* navigationList() const { return navList; }
    QStackedWidget* pages() const { return pageStack; }
    // The page type each navigation row opens, in row order.
    QVector<int> navigationPageTypes() const { return navTypes; }

Q_SIGNALS:
    void titleMousePress();
    void searchBackupFile(const QString& fileName, FileInfoCategory category);

public Q_SLOTS:
    void onSwitchContentWidget();
    void onOpenBackupManager();
    void onOpenSetupPage();
    void onUpdateTitle(const QString& title);
    void onUpdateTitle(const QString& title, const bool bEnableBack);
    void onBackPrePage();
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    void onPageTypeChanged(BackupCenterPageType type);
    void onSetPrePage(BackupCenterPageType type);
    void onViewEarlierBackups(const QString& fileName);

private Q_SLOTS:
    void onMousePress(QMouseEvent* e);
    void onMouseMove(QMouseEvent* e);
    void onMouseRelease(QMouseEvent* e);
    void onMinisize();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContent();
    void buildNavigation(int type);
    void switchPage(int type);
    void resetBackButton();
    void centreOnPointerScreen();
    QRect clientRect() const;
    void postLocalPageEvent(const QString& position);

    SavrixTitleWidget* titleWidget = nullptr;
    QListWidget* navList = nullptr;
    QStackedWidget* pageStack = nullptr;
    // Can differ from the stack index, since PageRecoverFinished is shown on the PageCrashRecover
    // page.
    int pageType = PageHome;
    // The last entry is where the back button goes next.
    QVector<int> prePages;
    bool dragging = false;
    // Pointer position minus window position, valid while dragging is true.
    QPoint dragOffset;
    // Not reset once set, so the request goes out once per window.
    bool roamingRequested = false;
    KRoamingModeRequest roamingRequest;
    KSetupWidget* setupWidget = nullptr;
    // Created first in the constructor, because size and margins depend on it.
    KLiteBoxShadow* shadow = nullptr;
    // Has one entry per row of navList and is rebuilt together with the rows.
    QVector<int> navTypes;
};
