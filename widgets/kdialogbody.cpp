#include "widgets/kdialogbody.h"

#include <QStyle> // klitewidgets.h reads its style pointer

#include "host/klitewidgets.h"

#include <QPainter>
#include <QWidget>

void paintDialogBody(QWidget* dialog, const KLiteShadowBorder* shadow)
{
    QPainter painter(dialog);
    painter.fillRect(dialog->rect(), Qt::white);
    if (shadow && shadow->frame())
        return;
    painter.setPen(QColor(QStringLiteral("#d6d6d6")));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(dialog->rect().adjusted(0, 0, -1, -1));
}
