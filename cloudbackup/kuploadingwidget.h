#pragma once

#include "cloudbackup/kuploadstate.h"
#include "host/kcloudservice.h"
#include "shell/kreplysequence.h"
#include "shell/uploadcloudfileinfo.h"

#include <QHash>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QLabel;
class SavrixProgressBar;

// The upload dialog's first view: sends the batch upload, polls its state once a second,
// shows the share of the bytes already sent and offers cancelling.
class KUploadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KUploadingWidget(QWidget* parent = nullptr);

    // Polls that were answered before the end count; after this many ticks without an
    // answer another poll goes out, and the first one's late answer still counts.
    static constexpr int kPollInterval = 1000;
    static constexpr int kPollPatience = 10;

    bool isUploading() const { return running; }
    int percent() const { return shownPercent; }
    QStringList uploadFiles() const { return files; }
    // The files still on their way, in request order: what a cancel asks the host to stop.
    QStringList pendingFiles() const;
    bool isPollOutstanding() const { return poll.isPending(); }
    // After the end: the files not stored, once each in request order, and whether the user
    // cancelled.
    QList<KUploadFailedFile> failedFiles() const;
    bool wasCancelled() const { return cancelled; }

Q_SIGNALS:
    // The files stored and the files chosen, a path chosen twice counted once.
    void uploadFinished(int successFileCount, int totalFileCount);

public Q_SLOTS:
    void onBeginUploadFiles(const VECUPLOADCLOUDFILEINFO& vecFileInfo);

private Q_SLOTS:
    void onUpdateUploadFilesStatus();
    void onGetUploadFileStatus(bool bOk, const QString& taskId, const KRpcResponse& reponse);
    void onCancelUpload();

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    struct FileEntry
    {
        KUploadFileState value;
        qint64 bytes = 0;        // its size when the upload started (0 when unknown)
        bool rejected = false;   // never sent: its name holds the request's separator
        bool hasState = false;
        QString report; // the host's text of its last failure
    };
    void build();
    void updateProgress();
    void endUpload();

    bool initialized = false;
    bool running = false;
    bool cancelled = false;
    int successCount = 0;
    int shownPercent = 0;
    QTimer pollTimer;
    QStringList files;
    QStringList pending;
    QHash<QString, FileEntry> fileStates;
    QString pollArgument;
    KReplySequence poll;
    int pollAge = 0;
    SavrixProgressBar* progressBar = nullptr;
    QLabel* cancelLabel = nullptr;
};
