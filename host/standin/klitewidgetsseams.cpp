#include "klitewidgetsseams.h"

#include <QStyle>

// Reaches the shadow's private state for the seam below.
class KLiteBoxShadowSeams
{
public:
    static void setBodyRadius(KLiteBoxShadow* shadow, int radius)
    {
        shadow->m_radius = qMax(0, radius);
        shadow->m_cache = QPixmap();
        shadow->m_cacheSize = QSize();
    }
};

namespace orbalis {
namespace standin {

void setBodyRadius(KLiteBoxShadow* shadow, int radius)
{
    KLiteBoxShadowSeams::setBodyRadius(shadow, radius);
}

}
}
