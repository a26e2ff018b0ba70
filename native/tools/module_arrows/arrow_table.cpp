/*
 * Turns the Markdown text into an ArrowTable, or into an error naming the line at fault.
 * parse_arrow_table splits the document into numbered lines, finds the two markers and walks the
 * lines between them through a small state machine, handing each row line to parse_row. Names are
 * checked against the rows only once all of them are read. The lines and words are views into the
 * document, while the finished rows own copies, so the table may outlive the text.
 */
#include "module_arrows/arrow_table.h"

#include <algorithm>
#include <optional>

namespace ravo::module_arrows {
namespace {

constexpr std::string_view kBeginMarker = "<!-- module-arrows:begin -->";
constexpr std::string_view kEndMarker = "<!-- module-arrows:end -->";
constexpr std::string_view kFence = "```";

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A folder path under native/src: lower-case components of [a-z0-9_] joined
// by '/', so that a typo such as a trailing slash or a stray comma is caught
// here rather than as a row that never matches.
bool is_module_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  char previous = '/';
  for (char c : name) {
    bool word_char = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!word_char && !(c == '/' && previous != '/')) return false;
    previous = c;
  }
  return true;
}

// Keeps the line's place in the whole document, counted from 1, so that messages stay right after
// blank lines are skipped or the text is trimmed.
struct Line {
  std::string_view text;
  int number;
};

std::vector<Line> split_lines(std::string_view document) {
  std::vector<Line> lines;
  int number = 1;
  while (!document.empty()) {
    size_t end = document.find('\n');
    lines.push_back({document.substr(0, end), number++});
    // The last line has no newline. Without this break, `end + 1` would wrap to 0, nothing would
    // be removed and the loop would never finish.
    if (end == std::string_view::npos) break;
    document.remove_prefix(end + 1);
  }
  return lines;
}

// Needs a line with at least one word, since `tokens[0]` is read unchecked; the caller skips lines
// that are empty after trimming.
Result<ModuleRow> parse_row(const Line& line) {
  std::vector<std::string_view> tokens = words(line.text);
  ModuleRow row;
  row.module = std::string(tokens[0]);
  row.line = line.number;
  if (!is_module_name(row.module)) {
    return Error::format("line {}: `{}` is not a module (a folder path under native/src)",
                         line.number, row.module);
  }
  if (tokens.size() < 2) {
    return Error::format("line {}: the row of {} names nothing it may include (`-` for none)",
                         line.number, row.module);
  }
  // Must come before the loop below, because `-` is no module name and would be refused there. A
  // row such as `common -` returns with both lists empty.
  if (tokens[1] == "-") {
    if (tokens.size() > 2) {
      return Error::format("line {}: the row of {} has `-` and names besides", line.number,
                           row.module);
    }
    return row;
  }
  for (size_t i = 1; i < tokens.size(); ++i) {
    std::string_view token = tokens[i];
    bool test_only = token.size() >= 2 && token.front() == '(' && token.back() == ')';
    // `(common/json)` becomes `common/json`, and `()` becomes an empty name that the next check
    // refuses. A half-open `(common` keeps its parenthesis and is refused as well.
    std::string_view name = test_only ? token.substr(1, token.size() - 2) : token;
    if (!is_module_name(name)) {
      return Error::format("line {}: `{}` in the row of {} is not a module", line.number, token,
                           row.module);
    }
    if (name == row.module) {
      return Error::format("line {}: {} names itself", line.number, row.module);
    }
    // A name may stand in just one of the two lists: `common (common)` is an error, since the
    // plain arrow already covers test code.
    if (contains(row.arrows, name) || contains(row.test_arrows, name)) {
      return Error::format("line {}: the row of {} names {} twice", line.number, row.module, name);
    }
    (test_only ? row.test_arrows : row.arrows).emplace_back(name);
  }
  return row;
}

}  // namespace

bool ModuleRow::allows(std::string_view target) const { return contains(arrows, target); }

bool ModuleRow::allows_in_tests(std::string_view target) const {
  return allows(target) || contains(test_arrows, target);
}

// The pointer leads into `rows`, so it holds only until that vector is changed or destroyed.
const ModuleRow* ArrowTable::find(std::string_view module) const {
  for (const ModuleRow& row : rows) {
    if (row.module == module) return &row;
  }
  return nullptr;
}

Result<ArrowTable> parse_arrow_table(std::string_view document) {
  std::vector<Line> lines = split_lines(document);
  // Gives the index in `lines` of the first line that is the marker and nothing else, spaces at
  // its ends aside; a marker quoted within a sentence doesn't count.
  auto marker = [&](std::string_view text) -> std::optional<size_t> {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (trim(lines[i].text) == text) return i;
    }
    return std::nullopt;
  };
  std::optional<size_t> begin = marker(kBeginMarker);
  std::optional<size_t> end = marker(kEndMarker);
  if (!begin || !end || *end < *begin) {
    return Error::format("no module arrows: the table belongs between {} and {}", kBeginMarker,
                         kEndMarker);
  }

  // Between the markers: the fence, the heading, the rows, the fence.
  enum class At { before_fence, heading, rows, after_fence } at = At::before_fence;
  ArrowTable table;
  for (size_t i = *begin + 1; i < *end; ++i) {
    const Line& line = lines[i];
    std::string_view text = trim(line.text);
    if (text.empty()) continue;
    // A prefix match, so an opening fence with a language name after the backticks is accepted
    // too.
    bool fence = text.starts_with(kFence);
    switch (at) {
      case At::before_fence:
        if (!fence) return Error::format("line {}: the table is not fenced", line.number);
        at = At::heading;
        break;
      case At::heading:
        // Compared word by word, so the columns may be spaced freely.
        if (words(text) != std::vector<std::string_view>{"module", "may", "include"}) {
          return Error::format("line {}: the table's heading is `module  may include`",
                               line.number);
        }
        at = At::rows;
        break;
      case At::rows: {
        if (fence) {
          at = At::after_fence;
          break;
        }
        // The trimmed text is passed on, because a carriage return left at the end would become
        // part of the last name and make it invalid.
        ModuleRow row = TRY(parse_row(Line{text, line.number}));
        if (const ModuleRow* earlier = table.find(row.module)) {
          return Error::format("line {}: {} has a row already (line {})", line.number, row.module,
                               earlier->line);
        }
        table.rows.push_back(std::move(row));
        break;
      }
      case At::after_fence:
        return Error::format("line {}: text after the table's fence", line.number);
    }
  }
  if (at != At::after_fence) {
    return Error::format("line {}: the table's fence is not closed", lines[*end].number);
  }
  if (table.rows.empty()) {
    return Error::format("line {}: the table has no rows", lines[*end].number);
  }

  // Done after the last row, so that a row may name a module whose own row comes further down.
  for (const ModuleRow& row : table.rows) {
    for (const auto* names : {&row.arrows, &row.test_arrows}) {
      for (const std::string& name : *names) {
        if (!table.find(name)) {
          return Error::format("line {}: {} names {}, which has no row", row.line, row.module,
                               name);
        }
      }
    }
  }
  return table;
}

}  // namespace ravo::module_arrows
