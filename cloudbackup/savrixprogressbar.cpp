#include "cloudbackup/savrixprogressbar.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "widgets/kgiflabel.h"

#include <QLabel>
#include <QVBoxLayout>

SavrixProgressBar::SavrixProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("uploadProgressBar"));
}

void SavrixProgressBar::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    QWidget::showEvent(e);
}

void SavrixProgressBar::build()
{
    initialized = true;
    setFixedSize(KLiteStyle::dpiScaledSize(320, 110));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* animation = new KGifLabel(this, gifPath(QStringLiteral("uploadprogress")));
    animation->setAutoPlay(true);
    layout->addWidget(animation);

    percentLabel = new QLabel(animation);
    percentLabel->setObjectName(QStringLiteral("percentLabel"));
    percentLabel->setFixedSize(KLiteStyle::dpiScaledSize(48, 48));
    percentLabel->setAlignment(Qt::AlignCenter);
    percentLabel->setStyleSheet(
        QStringLiteral("color:#ffffff;font-size:%1px;font-family:'Microsoft YaHei';").arg(scaledPx(12)));
    percentLabel->move(scaledPx(225), scaledPx(35));
    setValue(currentValue);
}

void SavrixProgressBar::setValue(double percent)
{
    currentValue = percent;
    if (percentLabel) {
        percentLabel->setText(percentText());
        percentLabel->setAccessibleName(percentText());
    }
}

QString SavrixProgressBar::percentText() const
{
    return QString::number(currentValue, 'g', 6) + QLatin1Char('%');
}
