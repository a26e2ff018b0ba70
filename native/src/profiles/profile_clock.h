// The wall clock of the profile registry, as whole Unix seconds, with a
// replacement for tests (a fixed second, or a time before 1970).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace ravo::profiles {

inline constexpr std::string_view kClockBeforeEpochText =
    "second time provided was later than self";

// Whole seconds since 1970-01-01 UTC, rounded down; a clock before the epoch
// fails with "second time provided was later than self".
Result<std::uint64_t> profile_clock_unix_seconds();

// Tests only: replaces the clock until reset with an empty function.
void set_profile_clock_for_testing(std::function<std::chrono::system_clock::time_point()> clock);

}  // namespace ravo::profiles
