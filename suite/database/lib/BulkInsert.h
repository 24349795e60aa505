#pragma once

// The demo filler's bulk inserts are the data layer's (db/BulkInsert.h).
#include "db/BulkInsert.h"

namespace zydb::detail {
using db::BulkInsert;
}
