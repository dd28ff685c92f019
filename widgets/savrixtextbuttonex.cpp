#include "widgets/savrixtextbuttonex.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>

SavrixTextButtonEx::SavrixTextButtonEx(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scaledPx(10));

    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setFixedWidth(scaledPx(170));
    layout->addWidget(label);

    stack = new QStackedWidget(this);
    stack->setFixedSize(KLiteStyle::dpiScaledSize(58, 24));
    layout->addWidget(stack, 0, Qt::AlignVCenter);
    layout->addStretch();

    button = new QPushButton(stack);
    button->setObjectName(QStringLiteral("button"));
    button->setFixedSize(KLiteStyle::dpiScaledSize(64, 30));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton{border:none;color:#ffffff;font-size:%1px;font-family:'Microsoft "
                       "YaHei';}QPushButton{background-color:#4586d8;}QPushButton:hover{"
                       "background-color:#649be1;}QPushButton:pressed{background-color:#2f74cb;}")
            .arg(scaledPx(12)));
    connect(button, &QPushButton::clicked, this, &SavrixTextButtonEx::clicked);
    stack->addWidget(button);

    started = new QWidget(stack);
    started->setFixedSize(KLiteStyle::dpiScaledSize(58, 24));
    auto* startedLayout = new QHBoxLayout(started);
    startedLayout->setContentsMargins(0, 0, 0, 0);
    startedLayout->setSpacing(0);
    auto* tick = new QLabel(started);
    tick->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    tick->setScaledContents(true);
    tick->setPixmap(QPixmap(iconPath(QStringLiteral("tick"))));
    startedLayout->addWidget(tick, 0, Qt::AlignVCenter);
    startedLabel = new QLabel(tr("Have Started"), started);
    startedLabel->setObjectName(QStringLiteral("startedLabel"));
    startedLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    startedLabel->setStyleSheet(
        QStringLiteral("QLabel{color:#333333;font-size:%1px;font-family:'Microsoft YaHei';}")
            .arg(scaledPx(12)));
    startedLayout->addWidget(startedLabel, 0, Qt::AlignVCenter);
    stack->addWidget(started);
    fitStartedMark();

    stack->setCurrentIndex(0);
}

void SavrixTextButtonEx::fitStartedMark()
{
    // 36 px hold the mark's text in Chinese; in other languages it takes what it needs.
    startedLabel->ensurePolished();
    const int text = qMax(scaledPx(36), textWidth(startedLabel->font(), startedLabel->text()));
    startedLabel->setFixedSize(text, scaledPx(16));
    const int width = qMax(scaledPx(58), scaledPx(16) + text);
    started->setFixedSize(width, scaledPx(24));
    stack->setFixedSize(width, scaledPx(24));
}

void SavrixTextButtonEx::setText(const QString& text)
{
    label->setText(text);
}

void SavrixTextButtonEx::setButtonText(const QString& text)
{
    button->setText(text);
}

void SavrixTextButtonEx::setButtonSize(const QSize& size)
{
    button->setFixedSize(KLiteStyle::dpiScaledSize(size));
}

void SavrixTextButtonEx::setButtonStyleSheet(const QString& styleSheet)
{
    button->setStyleSheet(styleSheet);
}

void SavrixTextButtonEx::setState(int state)
{
    if (state == 0 || state == 1)
        stack->setCurrentIndex(state);
}

int SavrixTextButtonEx::currentState() const
{
    return stack->currentIndex();
}

void SavrixTextButtonEx::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange) {
        startedLabel->setText(tr("Have Started"));
        fitStartedMark();
    }
    QWidget::changeEvent(e);
}
