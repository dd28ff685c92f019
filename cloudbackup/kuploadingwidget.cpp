#include "cloudbackup/kuploadingwidget.h"

#include "cloudbackup/savrixprogressbar.h"
#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/klinklabel.h"
#include "widgets/ktipsdialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace {
// Joins paths into one argument for the upload, the poll and the cancel call alike, so the check
// for unsendable names in onBeginUploadFiles() has to follow any change made here.
constexpr QChar kSeparator = QLatin1Char('|');
}

KUploadingWidget::KUploadingWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("uploadingWidget"));
    // A child, so that a test that ticks the poll itself can find and stop it.
    pollTimer.setParent(this);
    pollTimer.setObjectName(QStringLiteral("uploadPollTimer"));
}

void KUploadingWidget::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    QWidget::showEvent(e);
}

void KUploadingWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void KUploadingWidget::build()
{
    initialized = true;
    pollTimer.setInterval(kPollInterval);
    connect(&pollTimer, &QTimer::timeout, this, &KUploadingWidget::onUpdateUploadFilesStatus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(150, 100, 0, 0));
    layout->setSpacing(scaledPx(50));
    progressBar = new SavrixProgressBar(this);
    layout->addWidget(progressBar);
    cancelLabel = new KLinkLabel(this);
    cancelLabel->setObjectName(QStringLiteral("cancelUploadLink"));
    cancelLabel->setTextFormat(Qt::RichText);
    cancelLabel->setText(
        QStringLiteral("<p style=\"font-size:%1px;font-family:'Microsoft YaHei';color:#999999;margin:0px 0px 0px "
                       "%2px\">%3<a href='CancelBackup' style=\"color:#5c8fe7;text-decoration: "
                       "none;\">%4</a></p>")
            .arg(scaledPx(12))
            .arg(scaledPx(46))
            .arg(tr("uploading."), tr("Cancel Backup")));
    cancelLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    cancelLabel->setFocusPolicy(Qt::StrongFocus);
    cancelLabel->setAccessibleName(tr("Cancel Backup"));
    connect(cancelLabel, &QLabel::linkActivated, this, &KUploadingWidget::onCancelUpload);
    layout->addWidget(cancelLabel, 0, Qt::AlignLeft); // its focus ring hugs the text
    layout->addStretch();
}

void KUploadingWidget::onBeginUploadFiles(const VECUPLOADCLOUDFILEINFO& vecFileInfo)
{
    if (!initialized)
        build();
    // A new run: whatever the previous one still has on its way is no longer ours.
    pollTimer.stop();
    running = false;
    poll.drop();
    cancelled = false;
    pollAge = 0;
    fileStates.clear();
    files.clear();
    pending.clear();
    successCount = 0;
    shownPercent = 0;
    if (progressBar)
        progressBar->setValue(0);

    QStringList accepted;
    KCloudServiceInterface* service = cloudService();
    for (const UploadCloudFileInfo& record : vecFileInfo) {
        QStringList sent;
        for (const QString& path : record.fileList) {
            files.append(path);
            // A path chosen twice is one file: the host reports one state for it and stores
            // it once, so it is counted, weighed and asked for once.
            const bool first = !fileStates.contains(path);
            FileEntry& entry = fileStates[path];
            if (first)
                entry.bytes = qMax<qint64>(0, QFileInfo(path).size());
            // Joined with "|", such a name would split into two wrong paths: it fails here.
            if (path.contains(kSeparator) || path.isEmpty()) {
                entry.rejected = true;
                entry.hasState = true;
                entry.value = KUploadFileState{UploadFailed, 0};
                continue;
            }
            if (first)
                accepted.append(path);
            sent.append(path);
        }
        if (sent.isEmpty() || !service)
            continue;
        QStringList args{sent.join(kSeparator), record.path, QStringLiteral("false"),
                         QStringLiteral("saveascloud_bkcenter")};
        if (!record.extraList.isEmpty())
            args.append(record.extraList.join(kSeparator));
        service->callAsync(QStringLiteral("batchUploadFileListToPath"), args, nullptr, QString());
    }

    pending = accepted;
    pollArgument = accepted.join(kSeparator);
    if (accepted.isEmpty()) {
        // Nothing to wait for: no file at all, or only names the host cannot be sent.
        updateProgress();
        return;
    }
    running = true;
    pollTimer.start();
}

void KUploadingWidget::onUpdateUploadFilesStatus()
{
    if (!running) {
        pollTimer.stop();
        return;
    }
    // One poll at a time while the host keeps up; a slow or forgetful one gets another.
    if (poll.isPending() && ++pollAge < kPollPatience)
        return;
    KCloudServiceInterface* service = cloudService();
    // The timer keeps running without a service, so the next tick tries again.
    if (!service)
        return;
    pollAge = 0;
    // The request is opened before the call and completed after it, because the task id is known
    // only once callAsync() has returned. The answering slot is named by a string, so renaming
    // onGetUploadFileStatus() means changing it here too.
    const quint64 request = poll.start();
    poll.finish(request, service->callAsync(QStringLiteral("getBatchUploadFileListState"),
                                            {pollArgument}, this,
                                            QStringLiteral("onGetUploadFileStatus")));
}

void KUploadingWidget::onGetUploadFileStatus(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    // Answers after the end, after a cancel, to a poll of an earlier run, or older than one
    // already read are dropped.
    if (!running || !poll.take(taskId))
        return;
    // A failed poll says nothing about the files, so their states stay and a later tick asks
    // again.
    if (!bOk)
        return;

    // The answer is read by key only, one look-up per file still on its way.
    for (auto it = fileStates.begin(); it != fileStates.end(); ++it) {
        FileEntry& entry = it.value();
        // Only rejected and stored files are settled. A file that failed is read again as long as
        // the run lasts, so a later answer can still turn it active or done.
        if (entry.rejected || (entry.hasState && entry.value.state == UploadDone))
            continue;
        const QString reported = reponse.value(it.key());
        if (reported.isEmpty()) {
            // Not mentioned: failed after this reply, at its last progress.
            entry.value = KUploadFileState{UploadFailed, entry.hasState ? entry.value.progress : 0};
            entry.report.clear();
        } else {
            entry.value = parseUploadState(reported, entry.hasState ? entry.value.progress : 0);
            // The raw text is kept for failures alone; the summary derives the reason it shows
            // from it.
            entry.report = entry.value.state == UploadFailed ? reported : QString();
        }
        entry.hasState = true;
    }
    updateProgress();
}

void KUploadingWidget::updateProgress()
{
    const int n = fileStates.size();
    // The share of the bytes: each file weighs its size. With no size to go by (every file
    // gone or empty) each file weighs the same.
    qint64 totalBytes = 0;
    for (auto it = fileStates.cbegin(); it != fileStates.cend(); ++it)
        totalBytes += it.value().bytes;
    const bool bySize = totalBytes > 0;
    qint64 weights = 0;
    qint64 sent = 0; // weight times percent
    int success = 0;
    bool active = false;
    for (auto it = fileStates.cbegin(); it != fileStates.cend(); ++it) {
        const FileEntry& entry = it.value();
        const qint64 weight = bySize ? entry.bytes : 1;
        weights += weight;
        // Before its first state a file counts as done at 0, as it has nothing left to say.
        const int state = entry.hasState ? entry.value.state : UploadDone;
        if (state == UploadActive) {
            active = true;
            sent += weight * qBound(0, entry.value.progress, 100);
        } else {
            sent += weight * 100;
            if (state == UploadDone && entry.hasState)
                ++success;
        }
    }
    int percent = n > 0 && weights > 0 ? int(sent / weights) : 100;
    if (active)
        percent = qMin(percent, 99);
    else
        percent = 100;
    successCount = success;
    shownPercent = percent;
    if (progressBar)
        progressBar->setValue(percent);
    if (!active)
        endUpload();
}

// Lists each path once, in the order given. A file without any state counts as still on its way
// here, unlike in updateProgress(), so that a cancel sent before the first answer covers it.
QStringList KUploadingWidget::pendingFiles() const
{
    QStringList stillOnTheWay;
    QSet<QString> listed;
    for (const QString& path : files) {
        const FileEntry entry = fileStates.value(path);
        if (entry.rejected || (entry.hasState && entry.value.state != UploadActive))
            continue;
        if (!listed.contains(path)) {
            listed.insert(path);
            stillOnTheWay.append(path);
        }
    }
    return stillOnTheWay;
}

QList<KUploadFailedFile> KUploadingWidget::failedFiles() const
{
    QList<KUploadFailedFile> failed;
    QSet<QString> listed;
    for (const QString& path : files) {
        const FileEntry entry = fileStates.value(path);
        // The stored ones are those the success count counts: done by a state of the host.
        if ((entry.hasState && entry.value.state == UploadDone) || listed.contains(path))
            continue;
        listed.insert(path);
        KUploadFailedFile file;
        file.path = path;
        // A rejected name outranks a cancel, and a file that had failed before the cancel keeps
        // the cloud's report. An empty report means the last answer did not mention the file, or
        // none came.
        if (entry.rejected)
            file.why = KUploadFailedFile::UnsendableName;
        else if (cancelled && (!entry.hasState || entry.value.state == UploadActive))
            file.why = KUploadFailedFile::Cancelled;
        else
            file.report = entry.report;
        failed.append(file);
    }
    return failed;
}

void KUploadingWidget::endUpload()
{
    running = false;
    pollTimer.stop();
    poll.drop();
    emit uploadFinished(successCount, fileStates.size());
}

void KUploadingWidget::onCancelUpload()
{
    if (!running)
        return;
    const int answer = KTipsDialog::showTips(this, tr("important tips"),
                                             tr("Are you currently backing up and confirming termination?"),
                                             KTipsDialog::TipsConfirm | KTipsDialog::TipsCancel);
    // The upload may have ended while the question was open: then there is nothing to stop.
    if (answer != 2 || !running)
        return;
    // Worked out after the question was answered, so files that finished while it was open are
    // left out of the cancel call.
    pending = pendingFiles();
    if (KCloudServiceInterface* service = cloudService()) {
        if (!pending.isEmpty())
            service->callAsync(QStringLiteral("cancelBatchUploadFileToPath"), {pending.join(kSeparator)},
                               nullptr, QString());
    }
    postUsageEvent(QStringLiteral("uploadfile"), {{QStringLiteral("status"), QStringLiteral("cancel")},
                                                  {QStringLiteral("position"), QStringLiteral("upload_file_progress")}});
    // Has to precede endUpload(): a receiver that calls failedFiles() during the signal gets the
    // reason "cancelled" only if the flag is already set.
    cancelled = true;
    endUpload();
}
