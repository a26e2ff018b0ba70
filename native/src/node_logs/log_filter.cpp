/*
 * Turns a request's raw values into a LogFilter and tests log lines against it. build_log_filter
 * drops values it cannot use and lowers the grep once; the line tests then lower each line's text
 * with the same unicode_lower and search for that stored form. Level and time can be tested apart
 * from the text, so a caller can reject a line before paying for the lowering.
 */
#include "node_logs/log_filter.h"

#include "common/text.h"

#include <unicode/ucasemap.h>

#include <algorithm>

namespace ravo::node_logs {

namespace {

// One shared case map of the root locale; ICU allows concurrent use of a
// const map. Never freed: followers may lower text during exit.
const UCaseMap* root_case_map() {
  // A failed open is remembered as null, so it is not tried again and unicode_lower stays on its
  // ASCII path.
  static const UCaseMap* map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    return U_SUCCESS(status) ? m : nullptr;
  }();
  return map;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  const UCaseMap* map = root_case_map();
  // ICU takes int32_t lengths; the quarter limit keeps the casts below in range even when lowering
  // lengthens the text. On this path bytes outside A to Z stay as they are.
  if (map == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()),
                                           text.data(), static_cast<int32_t>(text.size()), &status);
    // On overflow ICU still returns the full length needed, so the second attempt has room.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return std::string(text);
}

LogFilter build_log_filter(std::optional<std::uint64_t> lines,
                           const std::optional<std::string>& level,
                           const std::optional<std::string>& grep,
                           std::optional<std::int64_t> since_ts) {
  LogFilter filter;
  // An unknown level, such as "debug" or "WARN", means no level filter rather than an error or an
  // empty result.
  if (level && (*level == "error" || *level == "info" || *level == "warn")) filter.level = *level;
  if (grep) {
    // Trimming comes first so that leading blanks do not use up the character limit. A grep with
    // nothing left stays unset.
    const std::string_view cut = truncate_chars(trim_white_space(*grep), kMaxGrepChars);
    if (!cut.empty()) {
      filter.grep = std::string(cut);
      filter.grep_lower = unicode_lower(cut);
    }
  }
  if (since_ts && *since_ts > 0) filter.since_ts = since_ts;
  if (lines && *lines != 0) {
    // The minimum is taken in 64 bits, before the value is narrowed to size_t.
    filter.limit = static_cast<std::size_t>(std::min<std::uint64_t>(*lines, kMaxPageLines));
  }
  return filter;
}

bool log_line_passes_level_and_time(const LogFilter& filter, std::optional<std::string_view> level,
                                    std::optional<std::int64_t> ts) {
  // A line without a level fails any level filter, and one without a time fails any since filter.
  if (filter.level && (!level || *level != *filter.level)) return false;
  if (filter.since_ts && (!ts || *ts < *filter.since_ts)) return false;
  return true;
}

bool log_text_matches_grep(const LogFilter& filter, std::string_view text) {
  if (!filter.grep) return true;
  // This relies on grep_lower being set together with grep, as build_log_filter does; an empty
  // grep_lower would match every line.
  return unicode_lower(text).find(filter.grep_lower) != std::string::npos;
}

bool log_line_matches_filter(const LogFilter& filter, const NodeLogLine& line) {
  std::optional<std::string_view> level;
  if (line.level) level = *line.level;
  return log_line_passes_level_and_time(filter, level, line.ts) &&
         log_text_matches_grep(filter, line.text);
}

}  // namespace ravo::node_logs
