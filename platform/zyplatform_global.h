#pragma once

#include <QtCore/qglobal.h>

// Everything else in the library is hidden (-fvisibility=hidden); classes that the system, the
// suite's libraries and the tests use are exported with this macro.
#if defined(ZYPLATFORM_LIBRARY)
#define ZYPLATFORM_EXPORT Q_DECL_EXPORT
#else
#define ZYPLATFORM_EXPORT Q_DECL_IMPORT
#endif
