#include "window/kovixstyle.h"

KOvixStyle::KOvixStyle(QStyle* baseStyle) : KLiteStyle(baseStyle) {}

QString KOvixStyle::styleFlavor() const
{
    return QStringLiteral("base");
}
