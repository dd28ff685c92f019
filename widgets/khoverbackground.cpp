#include "widgets/khoverbackground.h"

#include "host/kdrawhelper.h"
#include "shell/savrixcommon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace khoverbackground {

void paint(QPainter& painter, const QRect& rect, int state)
{
    int alpha = 0;
    if (state == 1)
        alpha = int(0.08 * 255);
    else if (state == 2)
        alpha = int(0.15 * 255);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(KDrawHelper::getBoundPath(rect, scaledPx(4), KDrawHelper::AllCorners),
                     QColor(0, 0, 0, alpha));
}
}
