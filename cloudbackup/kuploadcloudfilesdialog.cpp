#include "cloudbackup/kuploadcloudfilesdialog.h"

#include "cloudbackup/kuploadfinishedwidget.h"
#include "cloudbackup/kuploadingwidget.h"
#include "host/klitestyle.h"
#include "host/klitewidgets.h"
#include "host/ksettings.h"
#include "shell/savrixcommon.h"
#include "widgets/kdialogbody.h"
#include "widgets/kfocusreturn.h"
#include "widgets/ktipsdialog.h"
#include "widgets/savrixiconbutton.h"
#include "window/kovixstyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

KUploadCloudFilesDialog::KUploadCloudFilesDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("uploadCloudFilesDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(KLiteStyle::dpiScaledSize(638, 420));
    setWindowTitle(tr("manual backup"));
    ovixStyle = new KOvixStyle;
    shadow = new KLiteShadowBorder(this, this, false, scaledPx(15));
    shadow->setStyle(ovixStyle);
    new KFocusReturn(this);
}

KUploadCloudFilesDialog::~KUploadCloudFilesDialog()
{
    // The dialog and its widgets draw with this style: a dialog deleted while shown (its
    // owner going) still hides and hands on the activation, so all that happens first.
    hide();
    // Children are normally deleted by the QWidget base destructor, after this body and so after
    // the style is gone; here they go while it still exists.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    setStyle(nullptr);
    delete ovixStyle;
}

void KUploadCloudFilesDialog::paintEvent(QPaintEvent*)
{
    paintDialogBody(this, shadow);
}

void KUploadCloudFilesDialog::showEvent(QShowEvent* e)
{
    // A later show keeps the current view and the place the user dragged the dialog to.
    if (!initialized) {
        build();
        stack->setCurrentIndex(0);
        centreOverOwner();
    }
    QDialog::showEvent(e);
}

void KUploadCloudFilesDialog::build()
{
    initialized = true;
    auto* layout = new QVBoxLayout(this);
    // The views paint their whole rectangles: they leave room for the edge that marks the
    // dialog where the host draws no shadow.
    const int edge = shadow->frame() ? 0 : 1;
    layout->setContentsMargins(edge, edge, edge, edge);
    layout->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(KLiteStyle::dpiScaledMargins(17, 12, 10, 0));
    auto* title = new QLabel(tr("manual backup"), this);
    title->setObjectName(QStringLiteral("uploadDialogTitle"));
    title->setStyleSheet(
        QStringLiteral("font-size:%1px;color:#333333;font-family:'Microsoft YaHei';").arg(scaledPx(12)));
    // 48 x 15 unless the text needs more.
    title->ensurePolished();
    title->setFixedSize(qMax(scaledPx(48), textWidth(title->font(), title->text())),
                        qMax(scaledPx(15), QFontMetrics(title->font()).height()));
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleRow->addWidget(title);
    titleRow->addStretch();
    auto* closeButton = new SavrixIconButton(this);
    closeButton->setObjectName(QStringLiteral("uploadDialogClose"));
    closeButton->setContentsMargins(0, 0, 0, 0);
    closeButton->setIconName(QStringLiteral("close-normal;close-hover;close-click"));
    closeButton->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setAccessibleName(tr("Close"));
    closeButton->setFocusPolicy(Qt::TabFocus);
    titleRow->addWidget(closeButton);
    layout->addLayout(titleRow);

    stack = new QStackedWidget(this);
    uploadingWidget = new KUploadingWidget(stack);
    finishedWidget = new KUploadFinishedWidget(stack);
    stack->insertWidget(0, uploadingWidget);
    stack->insertWidget(1, finishedWidget);
    layout->addWidget(stack);
    layout->addStretch();

    connect(closeButton, &SavrixIconButton::clicked, this, &KUploadCloudFilesDialog::onClose);
    connect(uploadingWidget, &KUploadingWidget::uploadFinished, this, &KUploadCloudFilesDialog::onUploadFinished);
    connect(this, &KUploadCloudFilesDialog::beginUploadFiles, uploadingWidget,
            &KUploadingWidget::onBeginUploadFiles);
    connect(finishedWidget, &KUploadFinishedWidget::AutoRoamingStateChanged, this,
            &KUploadCloudFilesDialog::AutoRoamingStateChanged);
    connect(finishedWidget, &KUploadFinishedWidget::continueBackup, this,
            &KUploadCloudFilesDialog::onContinueBackup);
    connect(uploadingWidget, &KUploadingWidget::uploadFinished, finishedWidget,
            &KUploadFinishedWidget::onUploadFilesFinish);
}

// Over the middle of the page it belongs to, clear of the window's navigation column and
// within its body, its title row in reach even when that window is larger than the screen
// (the platform would put it in the screen's corner then).
void KUploadCloudFilesDialog::centreOverOwner()
{
    const QWidget* page = parentWidget();
    const QWidget* owner = page ? page->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    const QRect over = page->isVisible() && page != owner
                           ? QRect(page->mapToGlobal(QPoint(0, 0)), page->size())
                           : owner->geometry();
    QPoint target = over.center() - QPoint(width() / 2, height() / 2);
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        target.setX(qMax(target.x(), available.left()));
        target.setY(qMax(target.y(), available.top()));
    }
    move(target);
}

int KUploadCloudFilesDialog::currentView() const
{
    // -1 stands for a dialog that was never shown; 0 is the upload and 1 the summary.
    return stack ? stack->currentIndex() : -1;
}

void KUploadCloudFilesDialog::onUploadFinished(int successFileCount, int totalFileCount)
{
    // Read before the stack switches, because hiding the uploading view moves the focus away from
    // it.
    const QWidget* focus = focusWidget();
    const bool focusWasOnUpload = focus && uploadingWidget->isAncestorOf(focus);
    // Runs before the summary's own slot for this end, which is connected after this one.
    finishedWidget->setOutcome(uploadingWidget->failedFiles(), uploadingWidget->wasCancelled());
    stack->setCurrentIndex(1);
    // The summary's controls appear a moment after its first show; until then the stack
    // would hand the focus to the view itself.
    if (focusWasOnUpload || finishedWidget->hasFocus())
        QTimer::singleShot(0, finishedWidget, [this] { finishedWidget->continueLabel()->setFocus(Qt::OtherFocusReason); });
    finished = true;
    if (successFileCount >= 1) {
        KPluginsSettings settings;
        settings.beginGroup(QStringLiteral("savrix"));
        const int stored = settings.value(QStringLiteral("cloudbackupfilecount"), 0).toInt();
        // A negative stored value counts as 0: -3 and 5 new files give 5, while 10 and 5 give 15.
        // An upload without a single success leaves the setting untouched.
        settings.setValue(QStringLiteral("cloudbackupfilecount"), qMax(0, stored) + successFileCount);
    }
    Q_UNUSED(totalFileCount)
}

void KUploadCloudFilesDialog::onClose()
{
    close();
}

void KUploadCloudFilesDialog::reject()
{
    // Esc: the same rule as every other way of closing.
    close();
}

void KUploadCloudFilesDialog::closeEvent(QCloseEvent* e)
{
    if (!finished) {
        e->ignore();
        refuseClose();
        return;
    }
    detach();
    // Accepted here without the base class, whose closeEvent() calls reject(); that is overridden
    // to call close() and would lead back here.
    e->accept();
}

void KUploadCloudFilesDialog::refuseClose()
{
    if (refusing)
        return; // one box at a time, however often the window manager asks
    // Set before the box opens, since further close requests can arrive while it is up.
    refusing = true;
    KTipsDialog::showTips(this, tr("Close infomation"),
                          tr("can not close the windows when backing-up,please cancel backup first."),
                          KTipsDialog::TipsConfirm);
    refusing = false;
}

void KUploadCloudFilesDialog::detach()
{
    // A closed dialog takes no further upload: the next one goes to the next dialog.
    closing = true;
    // Deletion after a close is deferred, so the object can still receive signals for a moment;
    // this takes away all connections from the parent to it.
    if (parentWidget())
        disconnect(parentWidget(), nullptr, this, nullptr);
    if (uploadingWidget)
        disconnect(this, &KUploadCloudFilesDialog::beginUploadFiles, uploadingWidget, nullptr);
}

void KUploadCloudFilesDialog::onContinueBackup()
{
    // A second press between closing and deletion must not start another backup.
    if (closing)
        return;
    emit continueBackup();
    close();
}

void KUploadCloudFilesDialog::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->pos();
    // Dragging starts in the top strip only. At a scale of 1 that is x from 1 to 605 and y from 1
    // to 49; the last 32 on the right are left out for the close button.
    if (e->button() == Qt::LeftButton && pos.x() > 0 && pos.x() < width() - scaledPx(32) && pos.y() > 0
        && pos.y() < scaledPx(50)) {
        dragging = true;
        dragPos = e->globalPos();
    }
    QDialog::mousePressEvent(e);
}

void KUploadCloudFilesDialog::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging && (e->buttons() & Qt::LeftButton)) {
        const QPoint delta = e->globalPos() - dragPos;
        // The start point moves on only together with the window, so small steps add up: with a
        // drag distance of 10, two steps of 6 to the right do nothing at first and then move the
        // window by 12.
        if (delta.manhattanLength() > QApplication::startDragDistance()) {
            move(pos() + delta);
            dragPos = e->globalPos();
        }
    }
    QDialog::mouseMoveEvent(e);
}

void KUploadCloudFilesDialog::mouseReleaseEvent(QMouseEvent* e)
{
    dragging = false;
    QDialog::mouseReleaseEvent(e);
}
