#pragma once

#include "shell/backupcenterpagetype.h"

#include <QWidget>

class QPushButton;
class QStackedWidget;
class KDataRecoverMgr;
class KRecoverFileFinishedWidget;
class KRecoverFileManagerWidget;
class SavrixLinkEx;

// The crash recovery page (page types 4 and 6): the list of documents left by an
// unexpected quit, the closing view, and a bar with the data-recovery link and "Recover".
class KCrashRecoverWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KCrashRecoverWidget(QWidget* parent = nullptr);

    bool isInitialized() const { return initialized; }
    KRecoverFileManagerWidget* fileManagerWidget() const { return fileManager; }
    KRecoverFileFinishedWidget* finishedWidget() const { return finished; }
    QStackedWidget* views() const { return stack; }
    QPushButton* recoverButton() const { return recoverBtn; }
    SavrixLinkEx* dataRecoverLink() const { return fyndraLink; }

Q_SIGNALS:
    void updateTitle(const QString& title, bool bEnableBack);
    void pageTypeChanged(BackupCenterPageType type);
    void setPrePage(BackupCenterPageType type);
    void viewEarlierBakcups(const QString& fileName);

public Q_SLOTS:
    void onShowMainContent();
    void onShowRecoverFinished();
    void onClose();

private Q_SLOTS:
    void onRecoverFileFinished();
    void onOpenFyndra();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void showFinishedView();

    KRecoverFileManagerWidget* fileManager = nullptr;
    KRecoverFileFinishedWidget* finished = nullptr;
    QStackedWidget* stack = nullptr;
    KDataRecoverMgr* dataRecoverMgr = nullptr;
    QPushButton* recoverBtn = nullptr;
    SavrixLinkEx* fyndraLink = nullptr;
    bool initialized = false;
};
