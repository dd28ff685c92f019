#pragma once

#include "host/kcloudservice.h"
#include "widgets/kroamingswitch.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class KBackupModeItem;

// The window's settings page: the local backup switch and mode, the retention of backups,
// the auto-roaming switch and the drive that holds the backup folder.
class SavrixSetupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SavrixSetupWidget(QWidget* parent = nullptr);
    ~SavrixSetupWidget() override;

    // The role of a drive entry's short name, which the closed box shows where the whole
    // name does not fit.
    static constexpr int ShownDriveNameRole = Qt::UserRole + 1;

    bool isBuilt() const { return initialized; }
    KBackupModeItem* smartMode() const { return smartItem; }
    KBackupModeItem* timedMode() const { return timedItem; }
    KBackupModeItem* incrementMode() const { return incrementItem; }
    QRadioButton* cycle30() const { return cycle30Radio; }
    QRadioButton* cycle90() const { return cycle90Radio; }
    QCheckBox* roamingSwitch() const { return roamingCheckBox; }
    QCheckBox* localSwitch() const { return backupSwitch; }
    QComboBox* drives() const { return driveComboBox; }
    QLabel* driveLine() const { return driveLabel; }
    // The root of the drive that holds the backup folder.
    QString currentDriveRoot() const { return currentDrive; }

Q_SIGNALS:
    void changeSaveCycle();

public Q_SLOTS:
    void onBackupModeSwitch(bool checked);
    void onTimeIntervalChange();
    void onBackupSaveCycleChange();
    void onBackupSwitchChanged(int state);
    void onAutoRoamingChanged();
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    void onUpdateUserInfo();
    void oncomboBoxDriveIndexChange(int index);
    void onNotifyBackupSwitchChanged(bool enable);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void buildDrives(QLayout* pageLayout);
    void refresh();
    void updateSwitch();
    void showInterval();
    void applyInterval(bool force);
    void updateDriveLine();
    void putDriveBack();
    // The outermost folder of the path that does not exist yet; empty when it exists.
    static QString firstMissingFolder(const QString& folder);
    // Takes back the empty folders that making folder added, from firstMade down.
    static void removeMadeFolders(const QString& folder, const QString& firstMade);
    void setModeItemsEnabled(bool enabled);
    void postSettingEvent(const QString& kind);
    // Makes folder and proves it can be written; false leaves nothing of the probe.
    static bool prepareFolder(const QString& folder);

    bool initialized = false;
    QGroupBox* localGroup = nullptr;
    KBackupModeItem* smartItem = nullptr;
    KBackupModeItem* timedItem = nullptr;
    KBackupModeItem* incrementItem = nullptr;
    QRadioButton* cycle30Radio = nullptr;
    QRadioButton* cycle90Radio = nullptr;
    KRoamingSwitch* roamingCheckBox = nullptr;
    QCheckBox* backupSwitch = nullptr;
    QComboBox* driveComboBox = nullptr;
    QLabel* driveLabel = nullptr;
    // Drives are named by their root folder ("D:/" on Windows), not by a bare letter.
    QString currentDrive;
    QMap<int, QString> driveLetters;
};
