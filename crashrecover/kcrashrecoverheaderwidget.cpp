#include "crashrecover/kcrashrecoverheaderwidget.h"

#include "host/klitestyle.h"
#include "shell/savrixcommon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
QLabel* headerLabel(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(
        QStringLiteral("QLabel {color:#b3b3b3;font-family:'Microsoft YaHei';font-size:%1px;}")
            .arg(scaledPx(12)));
    // The column's width, unless the text (a translation, a wider font) needs more.
    label->ensurePolished();
    label->setFixedWidth(qMax(scaledPx(width), textWidth(label->font(), text)));
    return label;
}
}

QString KCrashRecoverHeaderWidget::checkBoxStyle()
{
    return QStringLiteral("QCheckBox::indicator:unchecked{image:url(%1)}"
                          "QCheckBox::indicator:checked{image:url(%2)}")
        .arg(iconPath(QStringLiteral("checkbox-square-uncheck")),
             iconPath(QStringLiteral("checkbox-square-check")));
}

KCrashRecoverHeaderWidget::KCrashRecoverHeaderWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(KLiteStyle::dpiScaledMargins(30, 0, 50, 0));
    layout->setSpacing(0);

    checkBox = new QCheckBox(this);
    checkBox->setObjectName(QStringLiteral("selectAllBox"));
    checkBox->setFixedSize(KLiteStyle::dpiScaledSize(16, 16));
    checkBox->setStyleSheet(checkBoxStyle());
    checkBox->setCursor(Qt::PointingHandCursor);
    checkBox->setAccessibleName(tr("Select all files"));
    connect(checkBox, &QCheckBox::stateChanged, this, &KCrashRecoverHeaderWidget::signalCheckedChanged);
    layout->addWidget(checkBox);

    // The gap beside the box is unscaled, as in the rows, so the columns stay in line.
    layout->addSpacing(10);
    layout->addWidget(headerLabel(tr("File Name"), 50, this));
    layout->addStretch();
    layout->addWidget(headerLabel(tr("Size"), 45, this));
    layout->addSpacing(scaledPx(80));
    layout->addWidget(headerLabel(tr("auto backup time"), 105, this));
}

void KCrashRecoverHeaderWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(QStringLiteral("#ededed")));
    const int y = height() - 1;
    painter.drawLine(32, y, width() - 32, y);
}
