// Random (version 4) UUIDs from the kernel's secure random source.
#pragma once

#include <string>

#include "common/result.h"

namespace ravo {

// 36 characters, lower-case hexadecimal with hyphens:
// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" with y one of 8, 9, a, b.
// Fails only when the kernel refuses random bytes (its error text).
Result<std::string> random_uuid_v4();

}  // namespace ravo
