/*
 * Declares the dialog that hosts an uploading view and a finished view in one stack, and whose
 * signals pass the files to upload, the wish to continue and a changed roaming state to the
 * outside. It overrides reject() besides closeEvent() because Escape reaches a QDialog through
 * reject(), so both ways out need the same handling.
 */
#pragma once

#include "shell/uploadcloudfileinfo.h"

#include <QDialog>
#include <QPoint>

class QStackedWidget;
class KLiteShadowBorder;
class KOvixStyle;
class KUploadFinishedWidget;
class KUploadingWidget;

// The frameless, window-modal dialog of one cloud upload: its progress, then its summary.
// It cannot be closed while the upload runs, and deletes itself once closed.
class KUploadCloudFilesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KUploadCloudFilesDialog(QWidget* parent = nullptr);
    ~KUploadCloudFilesDialog() override;

    bool isFinished() const { return finished; }
    int currentView() const;
    // Both view pointers start out null, so a caller has to test them before use.
    KUploadingWidget* uploadingView() const { return uploadingWidget; }
    KUploadFinishedWidget* finishedView() const { return finishedWidget; }

Q_SIGNALS:
    void AutoRoamingStateChanged();
    void beginUploadFiles(const VECUPLOADCLOUDFILEINFO& vecFileInfo);
    void continueBackup();

public Q_SLOTS:
    void reject() override;

private Q_SLOTS:
    // Takes the counts in the order KUploadingWidget::uploadFinished emits them: files stored,
    // then files in total, duplicates included.
    void onUploadFinished(int successFileCount, int totalFileCount);
    void onClose();
    void onContinueBackup();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void build();
    void refuseClose();
    void centreOverOwner();
    void detach();

    bool initialized = false;
    bool dragging = false;
    QPoint dragPos;
    bool finished = false;
    bool closing = false;
    bool refusing = false;
    QStackedWidget* stack = nullptr;
    KOvixStyle* ovixStyle = nullptr; // named so as not to hide QWidget::style()
    KLiteShadowBorder* shadow = nullptr;
    KUploadingWidget* uploadingWidget = nullptr;
    KUploadFinishedWidget* finishedWidget = nullptr;
};
