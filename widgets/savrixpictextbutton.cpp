#include "widgets/savrixpictextbutton.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/savrixpictureboxex.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

static QFont buttonFont()
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(scaledPx(12));
    return font;
}

SavrixPicTextButton::SavrixPicTextButton(QWidget* parent) : QWidget(parent)
{
    setFixedSize(KLiteStyle::dpiScaledSize(40, 20));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaledPx(6));

    icon = new SavrixPictureBoxEx(this);
    icon->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    // The picture and the text are one button: the picture must not take the release.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch();
    refresh();
}

void SavrixPicTextButton::setImages(const QString& names)
{
    const QStringList parts = names.split(QLatin1Char(';'));
    QImage* targets[] = {&normalImage, &hoverImage, &pressImage};
    for (int i = 0; i < parts.size() && i < 3; ++i)
        *targets[i] = parts.at(i).isEmpty() ? QImage() : QImage(iconPath(parts.at(i)));
    icon->setImage(normalImage);
    refresh();
}

void SavrixPicTextButton::setText(const QString& text)
{
    label->setText(text);
    setFixedWidth(scaledPx(22) + textWidth(buttonFont(), text));
    refresh();
}

void SavrixPicTextButton::setActive(bool isActive)
{
    active = isActive;
    // Only a back step is a stop for Tab; a plain title is text.
    setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
    refresh();
}

QString SavrixPicTextButton::currentColor() const
{
    return shownColor;
}

void SavrixPicTextButton::onMousePress()
{
    state = 2;
    refresh();
}

void SavrixPicTextButton::onMouseRelease()
{
    state = 0;
    refresh();
}

void SavrixPicTextButton::onMouseEnter()
{
    state = 1;
    refresh();
}

void SavrixPicTextButton::onMouseLeave()
{
    state = 0;
    refresh();
}

void SavrixPicTextButton::enterEvent(QEvent* e)
{
    if (active)
        onMouseEnter();
    QWidget::enterEvent(e);
}

void SavrixPicTextButton::leaveEvent(QEvent* e)
{
    if (active)
        onMouseLeave();
    QWidget::leaveEvent(e);
}

void SavrixPicTextButton::mousePressEvent(QMouseEvent*)
{
    if (active)
        onMousePress();
}

void SavrixPicTextButton::mouseReleaseEvent(QMouseEvent*)
{
    if (!active)
        return;
    onMouseRelease();
    emit clicked();
}

void SavrixPicTextButton::refresh()
{
    if (active) {
        setCursor(Qt::PointingHandCursor);
        icon->setCursor(Qt::PointingHandCursor);
        icon->setImage(normalImage);
        shownColor = normalColor;
        if (state == 2) {
            shownColor = pressColor;
            if (!pressImage.isNull())
                icon->setImage(pressImage);
        } else if (state == 1) {
            shownColor = hoverColor;
            if (!hoverImage.isNull())
                icon->setImage(hoverImage);
        }
    } else {
        setCursor(Qt::ArrowCursor);
        icon->setCursor(Qt::ArrowCursor);
        shownColor = normalColor;
    }
    label->setStyleSheet(
        QStringLiteral("QLabel {color:%1;font-family:'Microsoft YaHei';font-size:%2px;}")
            .arg(shownColor)
            .arg(scaledPx(12)));
}

QAccessible::Role SavrixPicTextButton::actorRole() const
{
    return active ? QAccessible::Button : QAccessible::StaticText;
}

QString SavrixPicTextButton::actorName() const
{
    return label->text();
}

QStringList SavrixPicTextButton::actorActions() const
{
    return active ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList();
}

void SavrixPicTextButton::actorDo(const QString&)
{
    if (active)
        emit clicked();
}

void SavrixPicTextButton::keyPressEvent(QKeyEvent* e)
{
    if (active && KAccessibility::isPressKey(e->key()) && !e->isAutoRepeat()) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(e);
}
