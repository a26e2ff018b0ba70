// Reading what a login shell printed: colour sequences and carriage returns
// out, absolute path lines and version lines picked out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::local_daemon {

// Drops carriage returns, ESC [ … final-byte sequences and other ESC pairs.
std::string strip_terminal_escapes(std::string_view text);

// "/…" without any (Unicode) white space, or "C:\…" / "C:/…" longer than
// three bytes.
bool is_absolute_path_line(std::string_view text);

// True when `text` holds a Unicode White_Space character.
bool contains_white_space(std::string_view text);

// Lines split at "\n" (a "\r" before it dropped).
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace ravo::local_daemon
