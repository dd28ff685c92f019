#include "crashrecover/krecoverfilefinishedwidget.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/ktipsdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
QString switchStyle()
{
    return QStringLiteral(
               "QCheckBox {font-size:%1px;color:#424242;font-family:'Microsoft YaHei';spacing:%6px;}"
               "QCheckBox::indicator{width:%2px;height:%3px;}"
               "QCheckBox::indicator:unchecked{image:url(%4);}"
               "QCheckBox::indicator:unchecked:hover{image:url(%4);}"
               "QCheckBox::indicator:unchecked:pressed{image:url(%4);}"
               "QCheckBox::indicator:checked{image:url(%5);}"
               "QCheckBox::indicator:checked:hover{image:url(%5);}"
               "QCheckBox::indicator:checked:pressed{image:url(%5);}")
        .arg(scaledPx(14))
        .arg(scaledPx(20))
        .arg(scaledPx(12))
        .arg(iconPath(QStringLiteral("checkbox-uncheck")), iconPath(QStringLiteral("checkbox-check")))
        .arg(scaledPx(4));
}
}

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
    roamingCheckBox = new QCheckBox(this);
    roamingCheckBox->setObjectName(QStringLiteral("roamingCheckBox"));
    roamingCheckBox->setCursor(Qt::PointingHandCursor);
    roamingCheckBox->setStyleSheet(switchStyle());
    roamingCheckBox->setAccessibleName(roamingFeatureName());
    textColumn->addWidget(roamingCheckBox, 0, Qt::AlignLeft);
    textColumn->addStretch();
    layout->addLayout(textColumn, 1);

    // The text follows the box at once, before any answer of the cloud service.
    connect(roamingCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        roamingCheckBox->setText(on ? tr("Opened") : turnOnSyncText());
    });
    connect(roamingCheckBox, &QCheckBox::stateChanged, this,
            &KRecoverFileFinishedWidget::onAutoRoamingChanged);
}

void KRecoverFileFinishedWidget::showEvent(QShowEvent* e)
{
    if (!initialized)
        build();
    m_roaming.send(this);
    updateHint();
    QWidget::showEvent(e);
}

void KRecoverFileFinishedWidget::updateHint()
{
    hintLabel->setText(roamingCheckBox->isChecked() ? tr("Turned on %1").arg(roamingFeatureName())
                                                    : roamingRecommendText());
}

void KRecoverFileFinishedWidget::setSwitch(bool on)
{
    {
        const QSignalBlocker blocker(roamingCheckBox);
        roamingCheckBox->setChecked(on);
    }
    roamingCheckBox->setText(on ? tr("Opened") : turnOnSyncText());
}

void KRecoverFileFinishedWidget::onGetRoamingMode(bool bOk, const QString& taskId,
                                                  const KRpcResponse& reponse)
{
    if (!initialized || !m_roaming.accept(taskId))
        return;
    setSwitch(KRoamingModeRequest::isOn(bOk, reponse));
    // The hint must not recommend what is on already.
    updateHint();
}

void KRecoverFileFinishedWidget::onAutoRoamingChanged()
{
    // Whatever answer is still on its way describes the switch before this change.
    m_roaming.forget();
    if (!isLoggedIn()) {
        showLogin();
        setSwitch(false);
        return;
    }
    const bool on = roamingCheckBox->isChecked();
    if (!on) {
        KTipsDialog dialog(this);
        dialog.setup(tr("important tips"), roamingRecommendText(), {});
        dialog.addButton(tr("keep open"), 4, 1, true);
        dialog.addButton(tr("still close"), 5, 0, false);
        if (dialog.exec() != 5) {
            setSwitch(true);
            return;
        }
    }
    setRoamingMode(on);
    updateHint();
    postUsageEvent(QStringLiteral("switch"),
                   {{QStringLiteral("name"), QStringLiteral("sync_auto")},
                    {QStringLiteral("status"), on ? QStringLiteral("open") : QStringLiteral("close")},
                    {QStringLiteral("position"), QStringLiteral("backup_recover_finished")}});
}

void KRecoverFileFinishedWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
