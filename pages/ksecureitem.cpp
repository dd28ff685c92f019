#include "pages/ksecureitem.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixiconbuttonex.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

KSecureItem::KSecureItem(QWidget* parent, const SecureItemInfo& itemInfo)
    : QWidget(parent), info(itemInfo)
{
}

void KSecureItem::setProtectionOn(bool on)
{
    protectionOn = on;
}

void KSecureItem::onButtonClicked(bool checked)
{
    emit buttonClicked(checked);
}

void KSecureItem::showEvent(QShowEvent* e)
{
    // Built once, since a second build would add a second set of widgets. The updateButton below
    // then shows a state that was set before the first show.
    if (!initialized) {
        build();
        initialized = true;
    }
    updateButton();
    QWidget::showEvent(e);
}

void KSecureItem::build()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaledPx(16));

    iconLabel = new QLabel(this);
    // The pictures come at 1x and 2x; other scales take the nearer one resized.
    QPixmap picture(iconPath(info.icon));
    const double dpi = KLiteStyle::dpi();
    if (!picture.isNull() && !qFuzzyCompare(dpi, 1.0) && !qFuzzyCompare(dpi, 2.0)) {
        const QSize base = dpi >= 2.0 ? picture.size() / 2 : picture.size();
        picture = picture.scaled(KLiteStyle::dpiScaledSize(base), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    }
    iconLabel->setPixmap(picture);
    layout->addWidget(iconLabel);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaledPx(6));
    column->addStretch();
    auto* heading = new QLabel(info.heading, this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setStyleSheet(
        QStringLiteral("QLabel {color:#333333;font-size:%1px; font-family:'Microsoft YaHei';}")
            .arg(scaledPx(14)));
    column->addWidget(heading);
    button = new SavrixIconButtonEx(this, false, scaledPx(6));
    button->setObjectName(QStringLiteral("stateButton"));
    button->setToolTip(info.toolTip);
    button->setTitleStyleSheet(
        QStringLiteral("QLabel {color:#666666;font-size:%1px; font-family:'Microsoft YaHei';}")
            .arg(scaledPx(14)));
    connect(button, &SavrixIconButtonEx::iconClicked, this, &KSecureItem::buttonClicked);
    column->addWidget(button);
    column->addStretch();
    layout->addLayout(column);
    layout->addStretch();

    // As wide as the wider of its two states needs, at least its base width: a row that
    // followed its button's text moved the rows beside it whenever a protection changed.
    heading->ensurePolished();
    int buttonWidth = 0;
    for (const bool on : {false, true}) {
        button->setIcon(on ? info.onIcon : info.offIcon, !on);
        button->setTitle(on ? info.onText : info.offText);
        buttonWidth = qMax(buttonWidth, button->sizeHint().width());
    }
    shownState = -1;
    const int content = iconLabel->sizeHint().width() + layout->spacing()
                        + qMax(textWidth(heading->font(), heading->text()), buttonWidth);
    setFixedWidth(qMax(baseWidth, content));
}

void KSecureItem::updateButton()
{
    // Loading the state icon is the costly part of a refresh: only on a change.
    if (!button || shownState == int(protectionOn))
        return;
    shownState = int(protectionOn);
    button->setIcon(protectionOn ? info.onIcon : info.offIcon, !protectionOn);
    const QString text = protectionOn ? info.onText : info.offText;
    button->setTitle(text);
    button->setToolTip(protectionOn ? QString() : info.toolTip);
    // The accessible texts go on the inner icon button, found by its type. While off, its
    // description gives the advice from the tool tip; once on, the heading.
    if (auto* icon = button->findChild<SavrixIconButton*>()) {
        icon->setAccessibleName(text);
        icon->setAccessibleDescription(protectionOn ? info.heading : info.toolTip);
    }
}

void KSecureItem::setBaseWidth(int width)
{
    baseWidth = width;
    if (!initialized)
        setFixedWidth(width);
}
