#include "module_arrows/quoted_includes.h"

#include <algorithm>
#include <optional>

namespace ravo::module_arrows {
namespace {

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The identifier or number that ends just before `pos`.
std::string_view word_before(std::string_view s, size_t pos) {
  size_t start = pos;
  while (start > 0 && is_identifier_char(s[start - 1])) --start;
  return s.substr(start, pos - start);
}

bool is_literal_prefix(std::string_view word) {
  return word.empty() || word == "u8" || word == "u" || word == "U" || word == "L";
}

// `#include "x"` at `pos` (the first non-blank of a line outside comments and
// literals): the header, or nothing when the line is no quoted include.
std::optional<std::string> quoted_directive(std::string_view s, size_t pos) {
  if (pos >= s.size() || s[pos] != '#') return std::nullopt;
  ++pos;
  while (pos < s.size() && is_blank(s[pos])) ++pos;
  constexpr std::string_view kInclude = "include";
  if (s.substr(pos, kInclude.size()) != kInclude) return std::nullopt;
  pos += kInclude.size();
  while (pos < s.size() && is_blank(s[pos])) ++pos;
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  size_t close = s.find_first_of("\"\n", pos + 1);
  if (close == std::string_view::npos || s[close] != '"') return std::nullopt;
  return std::string(s.substr(pos + 1, close - pos - 1));
}

}  // namespace

std::vector<QuotedInclude> quoted_includes(std::string_view s) {
  std::vector<QuotedInclude> out;
  int line = 1;
  bool line_start = true;  // only blanks since the line began
  size_t i = 0;
  // Moves past `n` characters, counting the newlines among them.
  auto advance = [&](size_t n) {
    for (size_t end = std::min(s.size(), i + n); i < end; ++i) {
      if (s[i] == '\n') ++line;
    }
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      advance(1);
      line_start = true;
      continue;
    }
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      advance(end == std::string_view::npos ? s.size() - i : end + 2 - i);
      // A comment counts as a blank: `/* note */ #include "x"` is still a
      // directive, and so is one after a comment that began its line.
      continue;
    }
    if (line_start && c == '#') {
      if (std::optional<std::string> header = quoted_directive(s, i)) {
        out.push_back({std::move(*header), line});
      }
      // The rest of a directive line holds no include; its comments and
      // literals are lexed as usual below.
    }
    line_start = false;
    if (c == '"' && i > 0 && s[i - 1] == 'R' && is_literal_prefix(word_before(s, i - 1))) {
      size_t open = s.find('(', i + 1);
      if (open == std::string_view::npos) break;
      std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
      size_t end = s.find(close, open + 1);
      advance(end == std::string_view::npos ? s.size() - i : end + close.size() - i);
      continue;
    }
    bool char_literal = c == '\'' && is_literal_prefix(word_before(s, i));
    if (c == '"' || char_literal) {
      // To the closing quote, past escapes; a newline ends an unterminated one.
      size_t j = i + 1;
      while (j < s.size() && s[j] != c && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      advance(std::min(j + 1, s.size()) - i);
      if (j < s.size() && s[j] == '\n') line_start = true;
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace ravo::module_arrows
