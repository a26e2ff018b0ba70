/*
 * Finds the instant of a wall-clock time by testing UTC offsets. local_line_time_ms builds the
 * wall time on the file's date and on its two neighbours, and earliest_local_instant tries each
 * against the offsets that offset_at reports. All of it rests on the process-wide time zone.
 */
#include "node_logs/local_line_time.h"

#include <ctime>

namespace ravo::node_logs {

namespace {

constexpr std::int64_t kDaySeconds = 86400;

std::optional<long> offset_at(std::int64_t instant) {
  const std::time_t t = static_cast<std::time_t>(instant);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return tm.tm_gmtoff;
}

}  // namespace

std::optional<std::int64_t> earliest_local_instant(std::int64_t local_wall) {
  // mktime would move a gap forward and pick an unspecified side of an
  // overlap, so try each offset in force around the wall time instead.
  long offsets[3];
  std::size_t count = 0;
  for (std::int64_t probe : {local_wall - kDaySeconds, local_wall, local_wall + kDaySeconds}) {
    const auto o = offset_at(probe);
    if (!o) continue;
    bool seen = false;
    for (std::size_t i = 0; i < count; ++i) seen = seen || offsets[i] == *o;
    if (!seen) offsets[count++] = *o;
  }
  std::optional<std::int64_t> best;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t t = local_wall - offsets[i];
    // An offset counts only if it is in force at the instant it yields. For 02:30 in a gap from
    // -18000 to -14400, the first gives 07:30Z, already on -14400, and the second 06:30Z, still on
    // -18000, so neither passes.
    if (offset_at(t) == offsets[i] && (!best || t < *best)) best = t;
  }
  return best;
}

std::optional<std::int64_t> local_line_time_ms(std::chrono::sys_days day, int h, int m, int s) {
  const std::int64_t day_start = static_cast<std::int64_t>(day.time_since_epoch().count()) *
                                 kDaySeconds;
  const std::int64_t day_end = day_start + kDaySeconds;
  const std::int64_t time_of_day = std::int64_t{h} * 3600 + std::int64_t{m} * 60 + s;
  std::optional<std::int64_t> fallback;
  // The file's own date goes first, so it is also the preferred fallback. At +08, 07:30 gives
  // 23:30Z of the day before, and only delta 1 lands inside the day.
  for (std::int64_t delta : {0, -1, 1}) {
    const auto instant = earliest_local_instant(day_start + delta * kDaySeconds + time_of_day);
    if (!instant) continue;
    if (*instant >= day_start && *instant < day_end) return *instant * 1000;
    if (!fallback) fallback = *instant * 1000;
  }
  return fallback;
}

}  // namespace ravo::node_logs
