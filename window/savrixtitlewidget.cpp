/*
 * Lays out the title bar and turns clicks and mouse events into signals, without acting on them
 * itself. The owner of the bar connects these signals to do the moving, minimising, closing and
 * going back.
 */
#include "window/savrixtitlewidget.h"
#include "shell/savrixcommon.h"

#include "host/kdrawhelper.h"
#include "host/klitestyle.h"
#include "pages/kaccountinfowidget.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixpictextbutton.h"
#include "window/kfeedbackwidget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {
} // namespace

SavrixTitleWidget::SavrixTitleWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(15, 0, 13, 0));
    layout->setSpacing(scaledPx(5));

    backBtn = new SavrixPicTextButton(this);
    backBtn->setObjectName(QStringLiteral("backBtn"));
    connect(backBtn, &SavrixPicTextButton::clicked, this, &SavrixTitleWidget::backBtnClicked);
    layout->addWidget(backBtn);
    // The stretch keeps the back button at the left and pushes what follows to the right end.
    layout->addStretch();

    feedbackWidget = new KFeedbackWidget(this);
    feedbackWidget->setObjectName(QStringLiteral("feedbackWidget"));
    feedbackWidget->setCursor(Qt::PointingHandCursor);
    // 54 px holds the Chinese text; a longer translation widens the link instead of being cut.
    feedbackWidget->ensurePolished();
    // The hint depends on the final font and style, so ensurePolished has to run first. At scale 1
    // a hint of 40 gives a width of 54, and a hint of 80 gives 80.
    feedbackWidget->setFixedSize(qMax(scaledPx(54), feedbackWidget->minimumSizeHint().width()),
                                 scaledPx(24));
    layout->addWidget(feedbackWidget);

    accountWidget = new KAccountInfoWidget(this);
    accountWidget->setObjectName(QStringLiteral("accountInfoWidget"));
    accountWidget->setFixedHeight(scaledPx(24));
    layout->addWidget(accountWidget);

    minimizeButton = new SavrixIconButton(this);
    minimizeButton->setObjectName(QStringLiteral("minimizeButton"));
    minimizeButton->setIconName(QStringLiteral("minimize"));
    // The same black at alpha 0, 20 and 38, so the first state shows the bar's grey unchanged.
    minimizeButton->setBackgroundColors({QColor(0, 0, 0, 0), QColor(0, 0, 0, 20), QColor(0, 0, 0, 38)});
    minimizeButton->setFixedSize(KLiteStyle::dpiScaledSize(24, 24));
    minimizeButton->setCursor(Qt::PointingHandCursor);
    minimizeButton->setAccessibleName(tr("Minimize"));
    // Tab reaches the button, but a mouse click does not move the focus to it.
    minimizeButton->setFocusPolicy(Qt::TabFocus);
    connect(minimizeButton, &QAbstractButton::clicked, this, &SavrixTitleWidget::minisizeWindow);
    layout->addWidget(minimizeButton);

    closeButton = new SavrixIconButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setIconName(QStringLiteral("close-normal;close-hover;close-click"));
    closeButton->setBackgroundColors(
        {QColor(255, 32, 32, 0), QColor(255, 32, 32, 20), QColor(255, 32, 32, 38)});
    closeButton->setFixedSize(KLiteStyle::dpiScaledSize(24, 24));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setAccessibleName(tr("Close"));
    closeButton->setFocusPolicy(Qt::TabFocus);
    connect(closeButton, &QAbstractButton::clicked, this, &SavrixTitleWidget::closeWindow);
    layout->addWidget(closeButton);
}

// The event belongs to Qt and lives only during this call, so connected slots must run directly
// and must not keep the pointer. The base call then ignores the event, which lets it travel on to
// the parent.
void SavrixTitleWidget::mousePressEvent(QMouseEvent* e)
{
    Q_EMIT titleMousePress(e);
    QWidget::mousePressEvent(e);
}

void SavrixTitleWidget::mouseReleaseEvent(QMouseEvent* e)
{
    Q_EMIT titleMouseRelease(e);
    QWidget::mouseReleaseEvent(e);
}

// Mouse tracking is not turned on here, so moves arrive only while a button is held down.
void SavrixTitleWidget::mouseMoveEvent(QMouseEvent* e)
{
    Q_EMIT titleMouseMove(e);
    QWidget::mouseMoveEvent(e);
}

void SavrixTitleWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only the top right corner is rounded, because the navigation column lies to the left and the
    // pages lie below. The radius equals that of the window's body.
    painter.fillPath(KDrawHelper::getBoundPath(rect(), scaledPx(6), KDrawHelper::TopRight),
                     QColor(0xf2, 0xf2, 0xf2));
}
