#pragma once

#include "zyplatform_global.h"

#include <QString>

namespace os {

// The computer's network name (gethostname); empty on failure.
ZYPLATFORM_EXPORT QString computerName();
// The process's working directory, the whole path whatever its length.
ZYPLATFORM_EXPORT QString workingDirectory();

} // namespace os
