#include "window/ksetupwidget.h"

#include "host/kdrawhelper.h"
#include "host/klitestyle.h"
#include "shell/savrixcommon.h"
#include "shell/savrixinfoc.h"
#include "widgets/savrixbutton.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
QSize buttonSize()
{
    return KLiteStyle::dpiScaledSize(64, 24);
}

QString styleTemplate(const char* states)
{
    const int radius = scaledRadius(12, buttonSize().height());
    return QStringLiteral("QPushButton{border: 1px solid rgba(255, 255, 255, 40%); "
                          "border-radius:%2px; color:#ffffff;font-size:%1px;"
                          "font-family:'Microsoft YaHei';}")
               .arg(scaledPx(12))
               .arg(radius)
        + QLatin1String(states);
}

QString normalTemplate()
{
    return styleTemplate("QPushButton{background-color:#5087e5;}"
                         "QPushButton:hover{background-color:#7cabf2;}"
                         "QPushButton:pressed{background-color:#3966bf; border: none}");
}

QString selectedTemplate()
{
    return styleTemplate("QPushButton{background-color:#3966bf; border: none}"
                         "QPushButton:hover{background-color:#3966bf; border: none}"
                         "QPushButton:pressed{background-color:#3966bf; border: none}");
}
} // namespace

KSetupWidget::KSetupWidget(QWidget* parent, bool setupEnabled)
    : QWidget(parent), setupEnabled(setupEnabled)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(0, 0, 0, 16));
    layout->setSpacing(scaledPx(6));

    button = new SavrixButton(tr("Setup"), this);
    button->setObjectName(QStringLiteral("setupButton"));
    button->setFixedSize(buttonSize());
    button->setSelected(false, normalTemplate());
    connect(button, &QAbstractButton::clicked, this, &KSetupWidget::onSetupBtnClicked);
    layout->addWidget(button);

    setSetupEnabled(setupEnabled);
}

void KSetupWidget::setSetupEnabled(bool enable)
{
    if (button) {
        if (enable)
            button->setSelected(false, normalTemplate());
        else
            button->setSelected(true, selectedTemplate());
    }
    setupEnabled = enable;
    setCursor(enable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void KSetupWidget::onSetupBtnClicked()
{
    if (!setupEnabled)
        return;
    postUsageEvent(QStringLiteral("page"), {{QStringLiteral("pagetype"), QStringLiteral("setting_page")},
                                            {QStringLiteral("position"), QStringLiteral("setting_button")},
                                            {QStringLiteral("role"), userTypeText()}});
    Q_EMIT setupBtnClicked();
}

void KSetupWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(KDrawHelper::getBoundPath(rect(), scaledPx(6), KDrawHelper::BottomLeft),
                     QColor(0x50, 0x87, 0xe6));
}
