#pragma once

#include <QtGlobal>

#if defined(ORBALIS_BUILD)
#  define ORBALIS_EXPORT Q_DECL_EXPORT
#else
#  define ORBALIS_EXPORT Q_DECL_IMPORT
#endif
