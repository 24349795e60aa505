#pragma once

#include <QtCore/qglobal.h>

// Only the exports of the library entry are visible outside libzykc.so.
#if defined(ZYKC_LIBRARY)
#define ZYKC_EXPORT Q_DECL_EXPORT
#else
#define ZYKC_EXPORT
#endif
