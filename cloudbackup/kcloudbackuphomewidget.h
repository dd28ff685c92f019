#pragma once

#include "host/kcloudservice.h"
#include "shell/kreplysequence.h"
#include "shell/uploadcloudfileinfo.h"
#include "widgets/kroamingswitch.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class SavrixLinkEx;
class KUploadCloudFilesDialog;

// The cloud page's view: manual backup of chosen files into a dated cloud folder, the way
// to that folder, and the automatic cloud roaming switch.
class KCloudBackupHomeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KCloudBackupHomeWidget(QWidget* parent = nullptr);

    static constexpr int kFirstPeopleCount = 162671;
    static constexpr int kMaxPeopleCount = 699999;

    int currentPeopleCount() const { return peopleCount; }
    QString peopleText() const;
    bool isCounting() const;
    QCheckBox* roamingSwitch() const { return roamingCheckBox; }
    QPushButton* chooseButton() const { return chooseFilesButton; }
    SavrixLinkEx* folderLink() const { return pathLink; }
    // The newest upload dialog while it is open.
    KUploadCloudFilesDialog* uploadDialog() const;
    // The cloud folder of an upload started at that local time.
    static QString backupFolder(const QDateTime& now);
    // Tests set the clock an upload reads; an empty function brings the real one back.
    static void setClock(const std::function<QDateTime()>& clock);

Q_SIGNALS:
    void beginUploadFiles(const VECUPLOADCLOUDFILEINFO& vecFileInfo);

public Q_SLOTS:
    void onBeginCloudBackup();
    void onViewCloudBackup();
    void onAutoRoamingChanged();
    void onCountTimeOut();
    void onUpdateUserInfo();
    void onGetPrivateGroupInfoFromDrivePath(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    void onAutoRoamingStateChanged();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void build();
    void updatePeopleLabel();
    static QDateTime now();

    bool initialized = false;
    KRoamingSwitch* roamingCheckBox = nullptr;
    QLabel* peopleLabel = nullptr;
    QTimer* countTimer = nullptr;
    int peopleCount = kFirstPeopleCount;
    QPushButton* chooseFilesButton = nullptr;
    SavrixLinkEx* pathLink = nullptr;
    QPointer<KUploadCloudFilesDialog> dialog;
    // A generator of its own: reseeding the shared one would make every draw alike.
    QRandomGenerator random{QRandomGenerator::global()->generate()};
    // "Click into" questions, so that a second copy of an answer opens nothing.
    KReplySequence folderRequests;
};
