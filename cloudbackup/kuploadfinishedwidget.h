#pragma once

#include "cloudbackup/kuploadstate.h"
#include "host/kcloudservice.h"
#include "shell/kreplysequence.h"
#include "shell/kroamingmoderequest.h"

#include <QWidget>

class QLabel;
class SavrixLinkEx;
class SavrixTextButtonEx;

// The upload dialog's second view: how many files were stored, the way to the folder,
// "continue backup" and the offer of automatic cloud roaming.
class KUploadFinishedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KUploadFinishedWidget(QWidget* parent = nullptr);

    // For tests: the texts shown.
    QString headingText() const;
    QString percentText() const;
    QString countText() const;
    // The files named as not stored (empty while all were) and the whole list with reasons.
    QString failedText() const;
    QString failedToolTip() const;

    // What the next end of an upload did not store and whether it was cancelled; the end
    // itself (onUploadFilesFinish) shows it.
    void setOutcome(const QList<KUploadFailedFile>& failed, bool cancelled);
    SavrixTextButtonEx* roamingButton() const { return roamingCard; }
    QLabel* continueLabel() const { return continueLink; }
    SavrixLinkEx* folderLink() const { return pathLink; }

Q_SIGNALS:
    void AutoRoamingStateChanged();
    void continueBackup();

public Q_SLOTS:
    void onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    void onUploadFilesFinish(int uploadSuccessCount, int totalFileCount);
    void onGetPrivateGroupInfoFromDrivePath(bool bOk, const QString& taskId, const KRpcResponse& reponse);

private Q_SLOTS:
    void onViewCloudBackup();
    void onAutoRoamingOpen();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void build();
    QString continueText(bool hover) const;
    void setPicture(const QString& name);
    void showFailures();
    void showCount(int stored);
    static QString failureReason(const QString& report);

    bool initialized = false;
    QLabel* headingLabel = nullptr;
    QLabel* pictureLabel = nullptr;
    QLabel* failedLabel = nullptr;
    QList<KUploadFailedFile> failedFiles;
    bool uploadCancelled = false;
    QLabel* countLabel = nullptr;
    QLabel* percentLabel = nullptr;
    QLabel* continueLink = nullptr;
    SavrixTextButtonEx* roamingCard = nullptr;
    SavrixLinkEx* pathLink = nullptr;
    KRoamingModeRequest m_roaming;
    // "Click into" questions, so that a second copy of an answer opens nothing.
    KReplySequence folderRequests;
};
