// The secret, log-file and sensitive-key patterns of the local node
// registry, compiled once per process and shared read-only by every thread.
//
// The engine is RE2 (linear time; std::regex overflows its stack on long log
// lines). The patterns are written with the Unicode meanings of `\s`, `\d`
// and `\b`: `\s` and `\d` are rewritten into explicit Unicode classes before
// compiling, and `\b`, which RE2 only knows for ASCII, is checked against
// Unicode word characters by the redaction (see SecretPattern).
#pragma once

#include <re2/re2.h>
#include <re2/set.h>

#include <span>
#include <string>
#include <string_view>

namespace ravo::local_node {

// How a match of one redaction pass is replaced.
enum class SecretRewrite {
  whole,                                    // "[REDACTED]"
  keep_prefix_word,                         // group 1, "_[REDACTED]"
  keep_group1_dquoted,                      // group 1, "\"[REDACTED]\""
  keep_group1_squoted,                      // group 1, "'[REDACTED]'"
  keep_group1_unless_group2_marker,         // group 1, "[REDACTED]"; a marker in group 2 stays
  keep_scheme_word,                         // group 1, " [REDACTED]"
  keep_key_dquoted_unless_empty_or_marker,  // group 1, "\"[REDACTED]\""; group 2 empty or marker
                                            // stays
  keep_key_squoted_unless_empty_or_marker,  // group 1, "'[REDACTED]'"; group 2 empty or marker
                                            // stays
  keep_key_unless_group4_marker,            // groups 1-3, "[REDACTED]"; a marker in group 4 stays
};

// Where the pattern's Unicode `\b` must hold, beyond what RE2 checked.
enum class TrailingBoundary {
  none,
  // The pattern ended in `\b` after a run of ASCII word characters: the code
  // point after the match must not be a word character.
  after_word_run,
  // The pattern ended in `[A-Za-z0-9-]{20,}\b`: the end moves back to the
  // rightmost place, at least `min_length` bytes after the start, where a
  // Unicode boundary holds.
  walk_back,
};

struct SecretPattern {
  std::string_view name;
  const RE2* re;
  // The pattern begins with `\b` before an ASCII letter: the code point
  // before the match must not be a word character.
  bool leading_boundary;
  TrailingBoundary trailing;
  std::size_t walk_back_min_length;  // TrailingBoundary::walk_back only
  SecretRewrite rewrite;
};

// The seventeen patterns that follow the known values, in the order the
// redaction applies them.
std::span<const SecretPattern> secret_patterns();

// All seventeen in one set. A text that none of them matches cannot be
// changed by any pass (each RE2 form accepts a superset of the exact
// matches), so the redaction can skip the passes for it.
const RE2::Set& secret_pattern_set();

// "^\[(\d{2}):(\d{2}):(\d{2})\] \[(DEBUG|INFO|WARN|ERROR)\s*\]": hours,
// minutes, seconds and the level word of a node log line header.
const RE2& log_line_header_re();
// "^(\d{4})-(\d{2})-(\d{2})\.log$": year, month and day of a daily log file.
const RE2& daily_log_file_re();
// "^start-.*\.log$": a start-up log file.
const RE2& start_log_file_re();
// "(?i)token|key|secret|password|passwd|pwd", searched anywhere in a
// configuration key.
const RE2& sensitive_key_name_re();

// Rewrites `\s` into the class of the 25 White_Space code points (inside a
// bracket expression too) and, when `unicode_digits`, `\d` into `\p{Nd}`.
// Other escapes stay as written.
std::string with_unicode_classes(std::string_view pattern, bool unicode_digits);

}  // namespace ravo::local_node
