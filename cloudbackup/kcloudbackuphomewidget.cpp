/*
 * Lays out the cloud page on its first show and runs manual uploads from it. The choose button and
 * a finished dialog's wish to continue end in the same slot: login check, file choice, second
 * login check, stored start time, then a new dialog that is shown and handed the file list by
 * signal. A one-second timer moves the people counter while the page is visible. Until build() has
 * run the widget pointers are null, so slots that may be called earlier check for that. Service
 * replies arrive in slots here and are passed on to the roaming switch or to kclouddrive.
 */
#include "cloudbackup/kcloudbackuphomewidget.h"

#include "cloudbackup/kclouddrive.h"
#include "cloudbackup/kfilechooser.h"
#include "cloudbackup/kuploadcloudfilesdialog.h"
#include "host/klitestyle.h"
#include "host/ksettings.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "shell/savrixmanagerinstance.h"
#include "widgets/savrixlinkex.h"
#include "widgets/savrixpicturebox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A function-local static is built on first use, so a clock can be set at any moment without
// depending on the order in which globals are initialized. It starts empty, which now() takes as
// the real clock.
std::function<QDateTime()>& clockOverride()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// A description wraps only when it is wider than the page leaves room for: word-wrapped
// labels would otherwise be squeezed by the layout.
void wrapWithin(QLabel* label, int width)
{
    // The font from the style sheet is only in place once the label is polished; measured earlier,
    // the text would get the width of the default font. With a limit of 480, a text 300 wide gets
    // a label of 300 on one line, and one 700 wide gets 480 and wraps.
    label->ensurePolished();
    label->setWordWrap(true);
    label->setFixedWidth(qMin(width, textWidth(label->font(), label->text())));
}

QString greyStyle()
{
    return QStringLiteral("QLabel {color:#999999;font-family:'Microsoft YaHei';font-size:%1px;}").arg(scaledPx(14));
}
}

KCloudBackupHomeWidget::KCloudBackupHomeWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cloudBackupHome"));
}

void KCloudBackupHomeWidget::setClock(const std::function<QDateTime()>& clock)
{
    clockOverride() = clock;
}

QDateTime KCloudBackupHomeWidget::now()
{
    return clockOverride() ? clockOverride()() : QDateTime::currentDateTime();
}

QString KCloudBackupHomeWidget::backupFolder(const QDateTime& time)
{
    // Only the date part is used, so every upload of one day shares a folder: 23:59 on 5 March
    // 2024 gives "2024-03-05" below the backup center folder, and a minute later it is
    // "2024-03-06". The folder name comes from kclouddrive so that the link on this page asks for
    // the same one.
    return kclouddrive::backupCenterFolder() + QLatin1Char('/') + time.date().toString(QStringLiteral("yyyy-MM-dd"));
}

void KCloudBackupHomeWidget::showEvent(QShowEvent* e)
{
    // The lines below use the timer and the switch without a check, so build() must come first.
    if (!initialized)
        build();
    countTimer->start(1000);
    updatePeopleLabel();
    // Asked again on each show, since the mode may have changed while the page was hidden.
    roamingCheckBox->requestMode(this);
    QWidget::showEvent(e);
}

void KCloudBackupHomeWidget::hideEvent(QHideEvent* e)
{
    // Nobody sees the counter while the page is hidden.
    if (countTimer)
        countTimer->stop();
    QWidget::hideEvent(e);
}

KUploadCloudFilesDialog* KCloudBackupHomeWidget::uploadDialog() const
{
    return dialog.data();
}

bool KCloudBackupHomeWidget::isCounting() const
{
    // False before the first show as well, when there is no timer yet.
    return countTimer && countTimer->isActive();
}

void KCloudBackupHomeWidget::build()
{
    initialized = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(93, 58, 0, 0));
    layout->setSpacing(scaledPx(80));

    // Manual backup
    auto* manualRow = new QHBoxLayout;
    manualRow->setContentsMargins(0, 0, 0, 0);
    manualRow->setSpacing(0);
    auto* manualPicture = new SavrixPictureBox(this);
    manualPicture->setImage(QImage(iconPath(QStringLiteral("manualbackup"))));
    manualRow->addWidget(manualPicture, 0, Qt::AlignTop);
    manualRow->addSpacing(scaledPx(25));
    auto* manualColumn = new QVBoxLayout;
    manualColumn->setContentsMargins(KLiteStyle::dpiScaledMargins(0, 23, 0, 0));
    manualColumn->setSpacing(0);
    auto* manualTitle = new QLabel(tr("Manual Backup"), this);
    manualTitle->setStyleSheet(
        QStringLiteral("QLabel {color:#333333;font-family:'Microsoft YaHei';font-size:%1px;}").arg(scaledPx(20)));
    manualColumn->addWidget(manualTitle);
    manualColumn->addSpacing(scaledPx(12));
    auto* manualText = new QLabel(tr("Backup your important files periodically in case of losing it."), this);
    manualText->setStyleSheet(greyStyle());
    wrapWithin(manualText, scaledPx(480));
    manualColumn->addWidget(manualText);
    manualColumn->addSpacing(scaledPx(16));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(scaledPx(8));
    chooseFilesButton = new QPushButton(tr("chose files"), this);
    chooseFilesButton->setObjectName(QStringLiteral("chooseFilesButton"));
    chooseFilesButton->setAccessibleName(tr("chose files"));
    chooseFilesButton->setCursor(Qt::PointingHandCursor);
    chooseFilesButton->setStyleSheet(
        QStringLiteral("QPushButton{font-size:%1px;font-family:'Microsoft YaHei';border-radius:%2px;}"
                       "QPushButton{background-color:#ffffff; border:1px solid #4F87E4;color:#4F87E4;}"
                       "QPushButton:hover{background-color:#5087E5;color:#ffffff;border:none}"
                       "QPushButton:pressed{background-color:#3966BF;color:#ffffff;border:none}")
            .arg(scaledPx(14))
            .arg(scaledPx(5)));
    // 80 x 28 unless the translation needs more.
    chooseFilesButton->ensurePolished();
    // The 16 added to the text leaves 8 on each side. At a scale of 1, a text 50 wide needs 66 and
    // the button stays at 80, while a text 90 wide makes it 106.
    chooseFilesButton->setFixedSize(
        qMax(scaledPx(80), textWidth(chooseFilesButton->font(), chooseFilesButton->text()) + scaledPx(16)),
        scaledPx(28));
    buttonRow->addWidget(chooseFilesButton);
    pathLink = new SavrixLinkEx(this, Qt::AlignLeft);
    pathLink->setObjectName(QStringLiteral("cloudFolderLink"));
    pathLink->setTexts(tr("file path:my cloud doc/backup center/"), QString(), tr(" Click into"));
    pathLink->setTextColors(QStringLiteral("#999999"));
    pathLink->setLinkPart(3);
    buttonRow->addWidget(pathLink);
    buttonRow->addStretch();
    manualColumn->addLayout(buttonRow);
    manualColumn->addStretch();
    manualRow->addLayout(manualColumn);
    manualRow->addStretch();
    layout->addLayout(manualRow);

    // Automatic roaming
    auto* roamingRow = new QHBoxLayout;
    roamingRow->setContentsMargins(0, 0, 0, 0);
    roamingRow->setSpacing(0);
    auto* roamingPicture = new SavrixPictureBox(this);
    roamingPicture->setImage(QImage(iconPath(QStringLiteral("cloudsync2"))));
    roamingRow->addWidget(roamingPicture, 0, Qt::AlignTop);
    roamingRow->addSpacing(scaledPx(25));
    auto* roamingColumn = new QVBoxLayout;
    roamingColumn->setContentsMargins(KLiteStyle::dpiScaledMargins(0, 30, 0, 0));
    roamingColumn->setSpacing(0);
    peopleLabel = new QLabel(this);
    peopleLabel->setObjectName(QStringLiteral("peopleLabel"));
    peopleLabel->setTextFormat(Qt::RichText);
    // The count's part wraps under the name rather than running past the window.
    peopleLabel->setWordWrap(true);
    // The text is replaced every second, so the width is fixed once here and not fitted to the
    // text as wrapWithin() does.
    peopleLabel->setFixedWidth(scaledPx(480));
    roamingColumn->addWidget(peopleLabel);
    roamingColumn->addSpacing(scaledPx(12));
    auto* roamingText = new QLabel(roamingDescription(), this);
    roamingText->setStyleSheet(greyStyle());
    wrapWithin(roamingText, scaledPx(480));
    roamingColumn->addWidget(roamingText);
    roamingColumn->addSpacing(scaledPx(19));
    roamingCheckBox = new KRoamingSwitch(QStringLiteral("backup_cloud"), this);
    roamingCheckBox->setObjectName(QStringLiteral("roamingSwitch"));
    roamingColumn->addWidget(roamingCheckBox, 0, Qt::AlignLeft);
    roamingColumn->addStretch();
    roamingRow->addLayout(roamingColumn);
    roamingRow->addStretch();
    layout->addLayout(roamingRow);
    layout->addStretch();

    // The manager is a shared instance; with this page as the receiver, Qt drops the connection
    // when the page is destroyed.
    connect(SavrixManagerInstance::instance(), &SavrixManagerInstance::userInfoChanged, this,
            &KCloudBackupHomeWidget::onUpdateUserInfo);
    countTimer = new QTimer(this);
    countTimer->setInterval(1000);
    connect(countTimer, &QTimer::timeout, this, &KCloudBackupHomeWidget::onCountTimeOut);
    connect(chooseFilesButton, &QPushButton::clicked, this, &KCloudBackupHomeWidget::onBeginCloudBackup);
    connect(pathLink, &SavrixLinkEx::clicked, this, &KCloudBackupHomeWidget::onViewCloudBackup);
    // Qt emits stateChanged for changes made by code too, not just for clicks, so telling the two
    // apart is left to the switch.
    connect(roamingCheckBox, &QCheckBox::stateChanged, this, &KCloudBackupHomeWidget::onAutoRoamingChanged);
}

QString KCloudBackupHomeWidget::peopleText() const
{
    return tr("(%1 people have opened cloud document services)").arg(peopleCount);
}

void KCloudBackupHomeWidget::updatePeopleLabel()
{
    if (!peopleLabel)
        return;
    // The two numbers fill %1 and %2 in turn. Name and count then go in through one call with two
    // arguments, which replaces %3 and %4 together, so a "%4" inside the translated name would
    // stay as it is. Both are escaped because the label reads its text as HTML.
    peopleLabel->setText(QStringLiteral("<span style=\"font-size:%1px;color:#333333;font-family:'Microsoft YaHei';\">%3</span>"
                                        "<span style=\"font-size:%2px;color:#999999;font-family:'Microsoft YaHei';\";>%4</span>")
                             .arg(scaledPx(20))
                             .arg(scaledPx(14))
                             .arg(roamingFeatureName().toHtmlEscaped(), peopleText().toHtmlEscaped()));
}

void KCloudBackupHomeWidget::onCountTimeOut()
{
    // Adds 0 to 49 a tick. Past the maximum the count starts over: 699980 plus 30 is 700010, above
    // 699999, so the label shows 162671 next. Exactly 699999 is still kept.
    peopleCount += int(random.bounded(50));
    if (peopleCount > kMaxPeopleCount)
        peopleCount = kFirstPeopleCount;
    updatePeopleLabel();
}

void KCloudBackupHomeWidget::onUpdateUserInfo()
{
    // The user can change before the page was ever shown; the first show then fetches everything
    // anyway.
    if (!initialized)
        return;
    updatePeopleLabel();
    roamingCheckBox->requestMode(this);
}

void KCloudBackupHomeWidget::onAutoRoamingStateChanged()
{
    if (initialized)
        roamingCheckBox->requestMode(this);
}

void KCloudBackupHomeWidget::onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    if (roamingCheckBox)
        roamingCheckBox->takeReply(bOk, taskId, reponse);
}

void KCloudBackupHomeWidget::onAutoRoamingChanged()
{
    if (roamingCheckBox)
        roamingCheckBox->applyUserChange();
}

void KCloudBackupHomeWidget::onBeginCloudBackup()
{
    // Any route but the button's click, such as the queued signal from a finished dialog, has
    // another sender and is reported as "backup_finished".
    const bool fromButton = chooseFilesButton && sender() == chooseFilesButton;
    if (!isLoggedIn()) {
        showLogin();
        return;
    }
    const QStringList files = kfilechooser::chooseFiles(this, tr("Select one or more files to upload"));
    // A cancelled chooser leaves no trace: no event, no stored time, no dialog.
    if (files.isEmpty())
        return;
    // The chooser may have been open a long time.
    if (!isLoggedIn()) {
        showLogin();
        return;
    }
    postUsageEvent(QStringLiteral("uploadfile"),
                   {{QStringLiteral("status"), QStringLiteral("start")},
                    {QStringLiteral("position"), fromButton ? QStringLiteral("cloud_home") : QStringLiteral("backup_finished")}});

    // One reading of the clock: the stored time and the folder's day must agree at midnight.
    const QDateTime started = now();
    {
        KPluginsSettings settings;
        settings.beginGroup(QStringLiteral("savrix"));
        settings.setValue(QStringLiteral("lastcloudbackuptime"), started);
    }
    UploadCloudFileInfo record;
    record.path = backupFolder(started);
    record.fileList = files;
    const VECUPLOADCLOUDFILEINFO request{record};

    // Only the newest dialog takes the request.
    disconnect(this, &KCloudBackupHomeWidget::beginUploadFiles, nullptr, nullptr);
    auto* upload = new KUploadCloudFilesDialog(this);
    // The dialog deletes itself on closing; the QPointer then turns null and uploadDialog()
    // answers null.
    dialog = upload;
    connect(this, &KCloudBackupHomeWidget::beginUploadFiles, upload, &KUploadCloudFilesDialog::beginUploadFiles,
            Qt::UniqueConnection);
    connect(upload, &KUploadCloudFilesDialog::AutoRoamingStateChanged, this,
            &KCloudBackupHomeWidget::onAutoRoamingStateChanged);
    // The dialog emits this and closes right after. Queued, the slot runs once control is back in
    // the event loop; called directly, the file chooser would open inside the dialog's own slot
    // and hold up its closing.
    connect(upload, &KUploadCloudFilesDialog::continueBackup, this, &KCloudBackupHomeWidget::onBeginCloudBackup,
            Qt::QueuedConnection);
    // Showing comes before the signal: the dialog builds its uploading view in its show event and
    // only there connects that view to the request. Emitted earlier, the file list would reach
    // nobody.
    upload->show();
    emit beginUploadFiles(request);
}

void KCloudBackupHomeWidget::onViewCloudBackup()
{
    kclouddrive::viewBackupFolder(this, QStringLiteral("cloud_home"), folderRequests);
}

void KCloudBackupHomeWidget::onGetPrivateGroupInfoFromDrivePath(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    // Takes the answer to the question onViewCloudBackup() asked; both must use the same
    // folderRequests, or the reply would not be recognized.
    kclouddrive::openFolder(folderRequests, bOk, taskId, reponse);
}
