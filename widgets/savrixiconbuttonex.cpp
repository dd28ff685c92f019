/*
 * Puts an icon button, a title and a link into one box layout and forwards the setters to them.
 * The direction is chosen once, in the constructor. Icon clicks pass through a slot that can drop
 * them, while link clicks go straight out, since the link itself stays silent when it is not
 * clickable.
 */
#include "widgets/savrixiconbuttonex.h"
#include "shell/savrixcommon.h"

#include "host/klitestyle.h"
#include "widgets/savrixiconbutton.h"
#include "widgets/savrixlink.h"

#include <QBoxLayout>
#include <QLabel>

SavrixIconButtonEx::SavrixIconButtonEx(QWidget* parent, bool isVertical, int space)
    : QWidget(parent), vertical(isVertical), spacing(space)
{
    // The casts give both branches of the conditional one common type.
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                  : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    icon = new SavrixIconButton(this);
    layout->addWidget(icon);
    // The owner passes the spacing already in device pixels.
    layout->addSpacing(spacing);

    title = new QLabel(this);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(
        QStringLiteral("QLabel {color:#424242;font-family:'Microsoft YaHei';font-size:%1px;}")
            .arg(scaledPx(14)));
    layout->addWidget(title);
    layout->addSpacing(scaledPx(8));

    link = new SavrixLink(this);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(14));
    // The font has to be in place before the first setLinkText: the link fixes its size from the
    // font it has at that moment.
    link->setFont(font);
    layout->addWidget(link);
    // Takes up the spare room, so the parts stay together at the start.
    layout->addStretch();

    connect(icon, &QAbstractButton::clicked, this, &SavrixIconButtonEx::onIconClicked);
    connect(link, &SavrixLink::clicked, this, &SavrixIconButtonEx::clicked);
}

void SavrixIconButtonEx::onIconClicked(bool checked)
{
    // The icon button stays enabled and emits clicked even when it is not meant to be clickable,
    // so the click is held back here.
    if (iconClickable)
        emit iconClicked(checked);
}

void SavrixIconButtonEx::setIcon(const QString& names, bool clickable)
{
    iconClickable = clickable;
    if (!icon)
        return;
    icon->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The button starts with Qt::NoFocus, so Tab reaches it only after a call with clickable set.
    icon->setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    icon->setIconName(names);
}

void SavrixIconButtonEx::setTitle(const QString& text)
{
    title->setText(text);
    // The icon is the title's button for a screen reader.
    icon->setAccessibleName(text);
}

void SavrixIconButtonEx::setTitleStyleSheet(const QString& styleSheet)
{
    // Replaces the constructor's whole sheet, so the new one has to bring its own colour and font
    // size.
    title->setStyleSheet(styleSheet);
}

void SavrixIconButtonEx::setLinkText(const QString& text)
{
    link->setText(text);
}

void SavrixIconButtonEx::setLinkColors(const QString& colors)
{
    link->setColors(colors);
}

void SavrixIconButtonEx::setLinkClickable(bool clickable)
{
    link->setClickable(clickable);
}
