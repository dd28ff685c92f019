#include "cloudbackup/kuploadfinishedwidget.h"

#include "cloudbackup/kclouddrive.h"
#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/klinklabel.h"
#include "widgets/savrixlinkex.h"
#include "widgets/savrixtextbuttonex.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QtMath>
#include <QVBoxLayout>

KUploadFinishedWidget::KUploadFinishedWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("uploadFinishedWidget"));
}

void KUploadFinishedWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void KUploadFinishedWidget::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    if (roamingCard) {
        if (!isLoggedIn())
            roamingCard->setButtonText(tr("Open"));
        else
            m_roaming.send(this);
    }
    QWidget::showEvent(e);
}

void KUploadFinishedWidget::build()
{
    initialized = true;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaledPx(35));

    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(scaledPx(10));

    auto* left = new QVBoxLayout;
    left->setContentsMargins(KLiteStyle::dpiScaledMargins(70, 55, 0, 0));
    left->setSpacing(scaledPx(6));
    auto* picture = new QLabel(this);
    pictureLabel = picture;
    picture->setObjectName(QStringLiteral("finishedPicture"));
    setPicture(QStringLiteral("uploadfilefinish"));
    percentLabel = new QLabel(picture);
    percentLabel->setObjectName(QStringLiteral("finishedPercent"));
    percentLabel->setAlignment(Qt::AlignCenter);
    percentLabel->setFixedSize(KLiteStyle::dpiScaledSize(40, 20));
    percentLabel->setStyleSheet(
        QStringLiteral("font-size:%1px;color:#4586d8;font-family:'Microsoft YaHei';").arg(scaledPx(12)));
    percentLabel->move(scaledPx(184), scaledPx(26));
    countLabel = new QLabel(picture);
    countLabel->setObjectName(QStringLiteral("finishedCount"));
    countLabel->setAlignment(Qt::AlignCenter);
    countLabel->setTextFormat(Qt::RichText);
    // Below the cloud's outline, within the picture: the 16 px line needs more than 20 px.
    countLabel->setFixedSize(KLiteStyle::dpiScaledSize(126, 22));
    countLabel->move(scaledPx(40), scaledPx(127));
    left->addWidget(picture);
    left->addStretch();
    mainRow->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(KLiteStyle::dpiScaledMargins(0, 77, 0, 0));
    right->setSpacing(0);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(scaledPx(12));
    headingLabel = new QLabel(tr("The backup is complete,The document is secured"), this);
    headingLabel->setObjectName(QStringLiteral("finishedHeading"));
    headingLabel->setWordWrap(true);
    headingLabel->setStyleSheet(
        QStringLiteral("font-size:%1px;color:#333333;font-family:'Microsoft YaHei';").arg(scaledPx(20)));
    headingRow->addWidget(headingLabel);
    headingRow->addStretch();
    right->addLayout(headingRow);
    failedLabel = new QLabel(this);
    failedLabel->setObjectName(QStringLiteral("finishedFailures"));
    failedLabel->setTextFormat(Qt::PlainText);
    failedLabel->setStyleSheet(
        QStringLiteral("font-size:%1px;color:#e5483f;font-family:'Microsoft YaHei';").arg(scaledPx(12)));
    failedLabel->setContentsMargins(0, scaledPx(8), 0, 0);
    failedLabel->hide();
    right->addWidget(failedLabel);
    right->addSpacing(scaledPx(40));

    roamingCard = new SavrixTextButtonEx(this);
    roamingCard->setObjectName(QStringLiteral("roamingCard"));
    roamingCard->setText(
        QStringLiteral("<p style=\"font-size:%1px;color:#333333;font-family:'Microsoft YaHei';margin:0px 0px %2px "
                       "0px;line-height:%6px\">%3</p><p style=\"font-size:%4px;color:#999999;font-family:'Microsoft "
                       "YaHei';margin:0px 0px 0px 0px\";line-height:%7px>%5</p>")
            .arg(scaledPx(12))
            .arg(scaledPx(4))
            .arg(roamingFeatureName().toHtmlEscaped())
            .arg(scaledPx(12))
            .arg(tr("Multi-sync,Automatic backup,Quick sharing"))
            .arg(scaledPx(14))
            .arg(scaledPx(14)));
    // The card's text column is narrow: a long line wraps rather than being cut off.
    if (auto* cardText = roamingCard->findChild<QLabel*>(QStringLiteral("label")))
        cardText->setWordWrap(true);
    roamingCard->setButtonText(tr("Open"));
    roamingCard->setButtonStyleSheet(
        QStringLiteral("QPushButton{border: 1px solid #4D82DC; border-radius:%1px; color:#4E83DF;font-size:%2px;"
                       "font-family:'Microsoft YaHei';}QPushButton{background-color:#ffffff;}"
                       "QPushButton:hover{background-color:#5087E5; border: none; color:#ffffff;}"
                       "QPushButton:pressed{background-color:#3966BF; border: none; color:#ffffff;}")
            .arg(scaledPx(3))
            .arg(scaledPx(12)));
    roamingCard->setButtonSize(QSize(58, 24));
    connect(roamingCard, &SavrixTextButtonEx::clicked, this, &KUploadFinishedWidget::onAutoRoamingOpen);
    right->addWidget(roamingCard);
    right->addSpacing(scaledPx(32));
    right->addStretch();
    mainRow->addLayout(right);
    mainRow->addStretch();
    layout->addLayout(mainRow);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(KLiteStyle::dpiScaledMargins(100, 0, 0, 0));
    bottom->setSpacing(0);
    pathLink = new SavrixLinkEx(this, Qt::AlignLeft);
    pathLink->setObjectName(QStringLiteral("finishedFolderLink"));
    pathLink->setTexts(tr("file path:ovix cloud doc/backup center/"), QString(), tr("Click into"));
    pathLink->setTextColors(QStringLiteral("#999999"));
    pathLink->setLinkPart(3);
    connect(pathLink, &SavrixLinkEx::clicked, this, &KUploadFinishedWidget::onViewCloudBackup);
    bottom->addWidget(pathLink);
    bottom->addSpacing(scaledPx(20));
    auto* continueIcon = new QLabel(this);
    continueIcon->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    continueIcon->setScaledContents(true);
    continueIcon->setPixmap(QPixmap(iconPath(QStringLiteral("continuebackup"))));
    bottom->addWidget(continueIcon);
    bottom->addSpacing(scaledPx(8));
    continueLink = new KLinkLabel(this);
    continueLink->setObjectName(QStringLiteral("continueBackupLink"));
    continueLink->setTextFormat(Qt::RichText);
    continueLink->setCursor(Qt::PointingHandCursor);
    continueLink->setText(continueText(false));
    continueLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    continueLink->setFocusPolicy(Qt::StrongFocus);
    continueLink->setAccessibleName(tr("continue backup"));
    continueLink->installEventFilter(this);
    connect(continueLink, &QLabel::linkActivated, this, &KUploadFinishedWidget::continueBackup);
    bottom->addWidget(continueLink);
    bottom->addStretch();
    layout->addLayout(bottom);
    layout->addStretch();
}

// The high-DPI set is twice the size already: only the rest of the factor is applied.
void KUploadFinishedWidget::setPicture(const QString& name)
{
    const double dpi = KLiteStyle::dpi();
    const double factor = dpi <= 1.0 ? 1.0 : (dpi < 2.0 ? dpi : dpi / 2.0);
    QPixmap image(iconPath(name));
    if (!image.isNull() && factor != 1.0)
        image = image.scaled(qRound(image.width() * factor), qRound(image.height() * factor),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pictureLabel->setPixmap(image);
    pictureLabel->setFixedSize(image.isNull() ? KLiteStyle::dpiScaledSize(220, 150) : image.size());
}

// The count sits centred below the cloud, as wide as its text: a count of many digits
// takes more than the place drawn for it, and one wider than the picture gets a smaller font.
void KUploadFinishedWidget::showCount(int stored)
{
    const QString html = QStringLiteral("<p style='font-size:%1px;color:#424242'><span style='color:#4586d8'>%2</span>%3</p>");
    const QString copies = QString::number(stored) + tr("Copies");
    const auto needed = [&](int px) {
        QTextDocument document;
        document.setDefaultFont(countLabel->font());
        document.setDocumentMargin(0);
        document.setHtml(html.arg(px).arg(copies.toHtmlEscaped(), tr("Files").toHtmlEscaped()));
        return qCeil(document.idealWidth()) + 2;
    };
    const int room = pictureLabel->width();
    int px = scaledPx(16);
    int width = needed(px);
    while (width > room && px > 1)
        width = needed(--px);
    countLabel->setText(html.arg(px).arg(copies.toHtmlEscaped(), tr("Files").toHtmlEscaped()));
    const int placed = scaledPx(126);
    width = qMin(room, qMax(placed, width));
    const int centre = scaledPx(40) + placed / 2;
    countLabel->setFixedSize(width, scaledPx(22));
    countLabel->move(qBound(0, centre - width / 2, room - width), scaledPx(127));
}

void KUploadFinishedWidget::setOutcome(const QList<KUploadFailedFile>& failed, bool cancelled)
{
    failedFiles = failed;
    uploadCancelled = cancelled;
}

QString KUploadFinishedWidget::failureReason(const QString& report)
{
    // The host's per-file answer: "error/" and what went wrong.
    const QString why = report.startsWith(QLatin1String("error/")) ? report.mid(6) : QString();
    if (why == QLatin1String("not_found"))
        return tr("file not found");
    if (why == QLatin1String("read"))
        return tr("file cannot be read");
    if (why == QLatin1String("write") || why == QLatin1String("forbidden"))
        return tr("cloud drive cannot be written");
    if (why == QLatin1String("credentials"))
        return tr("sign-in refused by the cloud");
    if (why == QLatin1String("quota"))
        return tr("cloud drive is full");
    if (why == QLatin1String("too_large"))
        return tr("too large for the cloud drive");
    if (why == QLatin1String("timeout"))
        return tr("the cloud did not answer in time");
    if (why == QLatin1String("connection"))
        return tr("connection to the cloud lost");
    if (why == QLatin1String("server"))
        return tr("error on the cloud's side");
    if (why == QLatin1String("folder"))
        return tr("cloud folder missing");
    if (why == QLatin1String("size"))
        return tr("the cloud kept an incomplete copy");
    if (why == QLatin1String("tls"))
        return tr("the cloud's certificate is not trusted");
    return tr("upload failed");
}

void KUploadFinishedWidget::showFailures()
{
    QStringList lines;
    for (const KUploadFailedFile& file : qAsConst(failedFiles)) {
        QString reason;
        if (file.why == KUploadFailedFile::Cancelled)
            reason = tr("cancelled");
        else if (file.why == KUploadFailedFile::UnsendableName)
            reason = tr("its name holds \"|\"");
        else if (file.report.isEmpty())
            reason = tr("no answer from the cloud");
        else
            reason = failureReason(file.report);
        lines.append(tr("%1 (%2)").arg(QFileInfo(file.path).fileName(), reason));
    }
    if (lines.isEmpty()) {
        failedLabel->clear();
        failedLabel->setToolTip(QString());
        failedLabel->hide();
        return;
    }
    // One line under the heading, cut to the column; every file with its reason in the tooltip.
    failedLabel->ensurePolished(); // its style sheet sets the font measured here
    const QString all = tr("Not stored:") + QLatin1Char(' ') + lines.join(QStringLiteral(", "));
    failedLabel->setText(QFontMetrics(failedLabel->font()).elidedText(all, Qt::ElideRight, scaledPx(320)));
    failedLabel->setToolTip(tr("Not stored:") + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    failedLabel->show();
}

QString KUploadFinishedWidget::continueText(bool hover) const
{
    return QStringLiteral("<a href=\"continue backup\" style=\"font-size:%1px;color:%2;font-family:'Microsoft "
                          "YaHei';text-decoration:underline;\">%3</a>")
        .arg(QString::number(scaledPx(12)), hover ? QStringLiteral("#7CABF2") : QStringLiteral("#333333"),
             tr("continue backup"));
}

bool KUploadFinishedWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == continueLink) {
        if (event->type() == QEvent::Enter)
            continueLink->setText(continueText(true));
        else if (event->type() == QEvent::Leave)
            continueLink->setText(continueText(false));
    }
    return QWidget::eventFilter(watched, event);
}

void KUploadFinishedWidget::onUploadFilesFinish(int uploadSuccessCount, int totalFileCount)
{
    if (!initialized)
        build();
    const int stored = qBound(0, uploadSuccessCount, qMax(0, totalFileCount));
    const int percent = totalFileCount > 0 ? int(qint64(stored) * 100 / totalFileCount) : 100;
    percentLabel->setText(QString::number(percent) + QLatin1Char('%'));
    setPicture(uploadCancelled ? QStringLiteral("uploadfilecancel")
               : stored < totalFileCount ? QStringLiteral("uploadfilepartial")
                                         : QStringLiteral("uploadfilefinish"));
    showCount(stored);
    showFailures();
    // Only a backup that stored every file may call the documents secured.
    if (stored >= totalFileCount)
        headingLabel->setText(tr("The backup is complete,The document is secured"));
    else
        headingLabel->setText(tr("The backup has ended, %1 of %2 files were not stored")
                                  .arg(totalFileCount - stored)
                                  .arg(totalFileCount));
    postUsageEvent(QStringLiteral("uploadfile"), {{QStringLiteral("status"), QStringLiteral("finished")},
                                                  {QStringLiteral("position"), QStringLiteral("backup_finished")}});
}

void KUploadFinishedWidget::onViewCloudBackup()
{
    kclouddrive::viewBackupFolder(this, QStringLiteral("backup_finished"), folderRequests);
}

void KUploadFinishedWidget::onGetPrivateGroupInfoFromDrivePath(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    kclouddrive::openFolder(folderRequests, bOk, taskId, reponse);
}

void KUploadFinishedWidget::onAutoRoamingOpen()
{
    postUsageEvent(QStringLiteral("switch"), {{QStringLiteral("name"), QStringLiteral("sync_auto")},
                                              {QStringLiteral("status"), QStringLiteral("open")},
                                              {QStringLiteral("position"), QStringLiteral("backup_upload_finished")}});
    if (!isLoggedIn()) {
        showLogin();
        return;
    }
    m_roaming.forget();
    setRoamingMode(true);
    m_roaming.send(this);
}

void KUploadFinishedWidget::onGetRoamingMode(bool bOk, const QString& taskId, const KRpcResponse& reponse)
{
    if (!m_roaming.accept(taskId))
        return;
    if (KRoamingModeRequest::isOn(bOk, reponse)) {
        roamingCard->setState(1);
        emit AutoRoamingStateChanged();
    } else {
        roamingCard->setState(0);
    }
}

QString KUploadFinishedWidget::headingText() const
{
    return headingLabel ? headingLabel->text() : QString();
}

QString KUploadFinishedWidget::percentText() const
{
    return percentLabel ? percentLabel->text() : QString();
}

QString KUploadFinishedWidget::failedText() const
{
    return failedLabel ? failedLabel->text() : QString();
}

QString KUploadFinishedWidget::failedToolTip() const
{
    return failedLabel ? failedLabel->toolTip() : QString();
}

QString KUploadFinishedWidget::countText() const
{
    return countLabel ? countLabel->text() : QString();
}
