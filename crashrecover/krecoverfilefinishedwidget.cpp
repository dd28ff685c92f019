#include "crashrecover/krecoverfilefinishedwidget.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

KRecoverFileFinishedWidget::KRecoverFileFinishedWidget(QWidget* parent) : QWidget(parent) {}

void KRecoverFileFinishedWidget::build()
{
    initialized = true;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(158, 128, 0, 0));
    layout->setSpacing(scaledPx(15));

    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 0, 0, 0);
    iconColumn->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setFixedSize(KLiteStyle::dpiScaledSize(48, 48));
    icon->setPixmap(QPixmap(iconPath(QStringLiteral("complete"))));
    iconColumn->addWidget(icon);
    iconColumn->addStretch();
    layout->addLayout(iconColumn);

    auto* textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, 0, scaledPx(40), 0);
    textColumn->setSpacing(0);
    auto* done = new QLabel(tr("Had recover all selected files"), this);
    done->setObjectName(QStringLiteral("finishedLabel"));
    done->setTextFormat(Qt::PlainText);
    done->setStyleSheet(
        QStringLiteral("QLabel {color:#424242;font-family:'Microsoft YaHei';font-size:%1px;}")
            .arg(scaledPx(20)));
    textColumn->addWidget(done);
    hintLabel = new QLabel(this);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setTextFormat(Qt::PlainText);
    // The feature name comes from the cloud settings and may make the line long.
    hintLabel->setWordWrap(true);
    hintLabel->setStyleSheet(
        QStringLiteral("QLabel {color:#999999;font-family:'Microsoft YaHei';font-size:%1px;}")
            .arg(scaledPx(14)));
    textColumn->addWidget(hintLabel);
    textColumn->addSpacing(scaledPx(12));
    roamingCheckBox = new KRoamingSwitch(QStringLiteral("backup_recover_finished"), this);
    roamingCheckBox->setObjectName(QStringLiteral("roamingCheckBox"));
    textColumn->addWidget(roamingCheckBox, 0, Qt::AlignLeft);
    textColumn->addStretch();
    layout->addLayout(textColumn, 1);

    connect(roamingCheckBox, &QCheckBox::stateChanged, this,
            &KRecoverFileFinishedWidget::onAutoRoamingChanged);
}

void KRecoverFileFinishedWidget::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    roamingCheckBox->requestMode(this);
    updateHint();
    QWidget::showEvent(e);
}

void KRecoverFileFinishedWidget::updateHint()
{
    hintLabel->setText(roamingCheckBox->isChecked() ? tr("Turned on %1").arg(roamingFeatureName())
                                                    : roamingRecommendText());
}

void KRecoverFileFinishedWidget::onGetRoamingMode(bool bOk, const QString& taskId,
                                                  const KRpcResponse& reponse)
{
    // The hint must not recommend what is on already.
    if (initialized && roamingCheckBox->takeReply(bOk, taskId, reponse))
        updateHint();
}

void KRecoverFileFinishedWidget::onAutoRoamingChanged()
{
    if (initialized && roamingCheckBox->applyUserChange())
        updateHint();
}

void KRecoverFileFinishedWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
