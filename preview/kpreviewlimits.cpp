#include "preview/kpreviewlimits.h"

namespace {
KPreviewLimits& limits()
{
    static KPreviewLimits l;
    return l;
}
}

const KPreviewLimits& KPreviewLimits::current()
{
    return limits();
}

void KPreviewLimits::set(const KPreviewLimits& l)
{
    limits() = l;
}
