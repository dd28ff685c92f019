/*
 * Builds a one-line bar from a label with the day count, a link, a second label and a close
 * button. The constructor lays them out and ends with onUpdateUserInfo(), which writes the count
 * from saveCycle(); a later change of that value shows once the slot runs again. Clicks on the
 * link and the close button leave as linkActivated() and closeTip(): this code neither hides the
 * bar nor opens a page itself.
 */
#include "localbackup/savrixtipwidget.h"

#include "host/kdrawhelper.h"
#include "host/klitestyle.h"
#include "shell/kbackupoptionmgr.h"
#include "shell/savrixcommon.h"
#include "widgets/savrixlink.h"
#include "widgets/savrixpictureboxex.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Whole pixels, also in style sheets: Qt reads a size like "12.5px" as 12 points.
QString tipStyle()
{
    return QStringLiteral("font-size:%1px;color:#8c8c8c;font-family:'Microsoft YaHei';")
        .arg(scaledPx(12));
}

} // namespace

SavrixTipWidget::SavrixTipWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(scaledPx(8), 0, scaledPx(22), 0);
    layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // No spacing, because the three pieces read as one sentence: the first text ends in a space
    // and the last begins with one, so a translation has to keep both.
    row->setSpacing(0);
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setStyleSheet(tipStyle());
    row->addWidget(textLabel);

    auto* link = new SavrixLink(tr("set save cycle"), this);
    link->setObjectName(QStringLiteral("settingLink"));
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(12));
    link->setFont(font);
    link->setColors(QStringLiteral("#5087E5,#7CABF2,#3966BF"));
    link->setClickable(true);
    connect(link, &SavrixLink::clicked, this, &SavrixTipWidget::linkActivated);
    row->addWidget(link);

    auto* more = new QLabel(tr(" to show more backup files"), this);
    more->setObjectName(QStringLiteral("moreLabel"));
    more->setTextFormat(Qt::PlainText);
    more->setStyleSheet(tipStyle());
    row->addWidget(more);
    // Takes up the spare width, which keeps the sentence together at the left and the close button
    // at the right edge.
    row->addStretch();
    layout->addLayout(row);

    closeButton = new SavrixPictureBoxEx(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setNormalImage(QImage(iconPath(QStringLiteral("closetip-normal"))));
    closeButton->setHoverImage(QImage(iconPath(QStringLiteral("closetip-hover"))));
    closeButton->setClickImage(QImage(iconPath(QStringLiteral("closetip-click"))));
    connect(closeButton, &SavrixPictureBoxEx::clicked, this, &SavrixTipWidget::closeTip);
    closeButton->setAccessibleName(tr("Close tip"));
    closeButton->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignVCenter);

    // Writes into textLabel, so it has to come after the row is built.
    onUpdateUserInfo();
}

QString SavrixTipWidget::text() const
{
    return textLabel->text();
}

void SavrixTipWidget::onUpdateUserInfo()
{
    textLabel->setText(tr("Had showed backup files of recent %1 days, ").arg(saveCycle()));
}

void SavrixTipWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#f9eedb")));
    p.drawPath(KDrawHelper::getBoundPath(rect(), scaledPx(6), 8));
}
