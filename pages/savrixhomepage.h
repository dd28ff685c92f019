#pragma once

#include "host/kcloudservice.h"
#include "shell/kroamingmoderequest.h"

#include <QWidget>

class QLabel;
class KGifLabel;
class KSecureItem;
class SavrixIconButtonEx;

// The window's first page: the backup mode, the number of backups kept, the retention and
// the document insurance level with the two protections that make it up.
class SavrixHomePage : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixHomePage(QWidget* parent = nullptr);

    bool isBuilt() const { return initialized; }
    KSecureItem* localRow() const { return localItem; }
    KSecureItem* roamingRow() const { return roamingItem; }
    QLabel* level() const { return levelLabel; }
    QLabel* fileCount() const { return fileCountLabel; }
    QLabel* mode() const { return modeLabel; }
    SavrixIconButtonEx* retention() const { return retentionButton; }
    bool isRoamingOn() const { return roamingOn; }
    // The level's text and colour for a local and a roaming state.
    static QString levelText(bool localOn, bool roaming);
    static QString levelColour(bool localOn, bool roaming);

public Q_SLOTS:
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    void onUpdateUserInfo();
    void onChangeSaveCycle();
    void onEnableAutoRoaming(bool bEnable);
    void onTurnOnAutoRoaming();
    void onTurnOnLocalBackup();
    void onNotifyBackupSwitchChanged(bool enable);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void refresh();
    void updateLevel();
    void updateRetention(int days);
    void setRoamingShown(bool on);
    bool localProtectionOn() const;

    bool initialized = false;
    SavrixIconButtonEx* retentionButton = nullptr;
    KSecureItem* localItem = nullptr;
    KSecureItem* roamingItem = nullptr;
    QLabel* fileCountLabel = nullptr;
    QLabel* modeLabel = nullptr;
    QLabel* levelLabel = nullptr;
    KGifLabel* animationLabel = nullptr;
    bool roamingOn = false;
    bool independent = false;
    KRoamingModeRequest m_roaming;
};
