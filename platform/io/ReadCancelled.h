#pragma once

#include "io/TableFile.h"

namespace io {

// A read the caller stopped through its progress function (ReadOptions::progress).
class ZYPLATFORM_EXPORT ReadCancelled : public FileError
{
public:
    ReadCancelled();
};

} // namespace io
