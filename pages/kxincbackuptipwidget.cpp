/*
 * Draws a white, grey-framed window around one rich-text label. The creator sets the size, the
 * label's font and the place on the screen, and shows and hides it.
 */
#include "pages/kxincbackuptipwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

KxIncBackupTipWidget::KxIncBackupTipWidget(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("incTipText"));
    label->setTextFormat(Qt::RichText);
    label->setText(tr("<p style=\"font-size:14 line-height: 1; margin-top: 8px;\">IncrementalBackup "
                      "will record your steps on the file.\n<p style=\"font-size:14 line-height: 1; "
                      "margin-top: 2px;\">When reading a backup file, these steps are quickly "
                      "replayed\n<p style=\"font-size:14 line-height: 1; margin-top: 2px;\">on the "
                      "original file for backup purposes."));
    auto* layout = new QHBoxLayout(this);
    // Unscaled margins: 8 here and 10 on each side of the label. KBackupModeItem subtracts their
    // sum, 28, for the text width.
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(10);
    layout->addWidget(label);
    layout->addSpacing(10);
    layout->setAlignment(Qt::AlignLeft);
}

void KxIncBackupTipWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // Filled before the lines, which it would otherwise cover.
    painter.fillRect(area, QColor(255, 255, 255));
    painter.setPen(QPen(QColor(204, 204, 204), 1));
    painter.drawLine(area.topLeft(), area.topRight());
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.drawLine(area.topRight(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.bottomRight());
}
