/*
 * Cuts log text into lines and gives each the time and level of the nearest header at or above it.
 * One walker does the parsing and hands out views; the chunk parser is a wrapper that copies those
 * views into records with keys. The carry links successive chunks, so the chunks of a file must be
 * parsed in file order with the same carry. A header holds only a time of day, and the date comes
 * from the file name.
 */
#include "node_logs/node_log_line.h"

#include "local_node/secret_patterns.h"
#include "node_logs/local_line_time.h"

#include <charconv>

namespace ravo::node_logs {

namespace {

// The whole text must be used up, so "08" gives 8 while an empty text, trailing characters, an
// overflow or non-ASCII digits give nullopt.
template <typename T>
std::optional<T> read_number(std::string_view digits) {
  T value{};
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Takes the upper-case words of a header and the lower-case ones kept in a carry; every other word
// becomes "error". The results are literals, so views of them stay valid.
std::string_view static_level(std::string_view word) {
  if (word == "DEBUG" || word == "debug") return "debug";
  if (word == "INFO" || word == "info") return "info";
  if (word == "WARN" || word == "warn") return "warn";
  return "error";
}

// Removes a whole run of line-end characters: "a\r\r\n" becomes "a".
std::string_view strip_line_end(std::string_view piece) {
  while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
  return piece;
}

// Log lines come in runs that share one second, and the local-time rule
// costs several localtime_r calls; remember the last answer.
struct LineTimeMemo {
  bool valid = false;
  int second_of_day = 0;
  std::optional<std::int64_t> value;

  // `day` is not part of the key, so one memo may serve one date only; the walker makes a new one
  // for each call.
  std::optional<std::int64_t> get(std::chrono::sys_days day, int h, int m, int s) {
    const int key = h * 3600 + m * 60 + s;
    // `valid` is needed beside `value`, because nullopt can itself be a remembered answer, and
    // because key 0 is midnight, a real time.
    if (!valid || key != second_of_day) {
      value = local_line_time_ms(day, h, m, s);
      second_of_day = key;
      valid = true;
    }
    return value;
  }
};

}  // namespace

nlohmann::ordered_json node_log_line_json(const NodeLogLine& line) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["ts"] = line.ts ? nlohmann::ordered_json(*line.ts) : nlohmann::ordered_json(nullptr);
  out["level"] = line.level ? nlohmann::ordered_json(*line.level) : nlohmann::ordered_json(nullptr);
  out["text"] = line.text;
  out["key"] = line.key;
  return out;
}

std::optional<std::chrono::sys_days> daily_log_file_date(std::string_view file_name) {
  re2::StringPiece y, m, d;
  if (!RE2::FullMatch(file_name, local_node::daily_log_file_re(), &y, &m, &d)) return std::nullopt;
  const auto year = read_number<std::int32_t>(y);
  const auto month = read_number<unsigned>(m);
  const auto day = read_number<unsigned>(d);
  if (!year || !month || !day) return std::nullopt;
  // Tested before the conversion, since std::chrono::year does not keep values outside its range.
  if (*year < static_cast<int>(std::chrono::year::min()) ||
      *year > static_cast<int>(std::chrono::year::max())) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{*year}, std::chrono::month{*month},
                                        std::chrono::day{*day}};
  // A name such as "2025-02-30.log" has three readable numbers and is turned away only here.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

std::uint64_t for_each_node_log_line(std::string_view file_name, std::string_view text,
                                     std::uint64_t base_offset, bool starts_mid_line,
                                     LogLineCarry& carry,
                                     const std::function<void(const LogLineView&)>& on_line) {
  const std::optional<std::chrono::sys_days> date = daily_log_file_date(file_name);
  if (starts_mid_line) {
    // With base 1000 and the first newline at index 14, parsing starts at 1015. Without a newline
    // the chunk is all one line's remainder: the end offset is returned and the carry stays
    // untouched.
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return base_offset + text.size();
    text.remove_prefix(nl + 1);
    base_offset += nl + 1;
  }
  const std::uint64_t start_offset = base_offset;

  std::optional<std::string_view> level;
  if (carry.level) level = static_level(*carry.level);
  std::optional<std::int64_t> ts = carry.ts;
  LineTimeMemo memo;
  const RE2& header = local_node::log_line_header_re();
  re2::StringPiece groups[5];

  std::uint64_t offset = base_offset;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    // The piece includes its newline, so offsets advance by raw bytes: "one\r\n" moves on by 5
    // though its text has 3. A last piece without a newline still counts as a line.
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    const std::string_view line = strip_line_end(text.substr(pos, end - pos));
    // The test for '[' spares most continuation lines the regular expression. The match is
    // anchored at the start only, so message text may follow the header.
    if (!line.empty() && line.front() == '[' &&
        header.Match(line, 0, line.size(), RE2::ANCHOR_START, groups, 5)) {
      level = static_level(std::string_view(groups[4].data(), groups[4].size()));
      const auto h = read_number<unsigned>(std::string_view(groups[1].data(), groups[1].size()));
      const auto m = read_number<unsigned>(std::string_view(groups[2].data(), groups[2].size()));
      const auto s = read_number<unsigned>(std::string_view(groups[3].data(), groups[3].size()));
      // Digits of other scripts match the pattern but read as no number:
      // the time carried so far stays.
      if (h && m && s) {
        // An impossible time such as 24:00:00, or a file without a date, clears the time; keeping
        // the old one would date the line by an earlier header.
        if (!date || *h > 23 || *m > 59 || *s > 59) {
          ts.reset();
        } else {
          ts = memo.get(*date, static_cast<int>(*h), static_cast<int>(*m), static_cast<int>(*s));
        }
      }
    }
    on_line(LogLineView{ts, level, line, offset});
    offset += end - pos;
    pos = end;
  }
  // The carry is written back only after the last line, ready for the chunk that follows.
  carry.ts = ts;
  if (level) {
    carry.level = std::string(*level);
  } else {
    carry.level.reset();
  }
  return start_offset;
}

ParsedLogChunk parse_node_log_chunk(std::string_view file_name, std::string_view text,
                                    std::uint64_t base_offset, bool starts_mid_line,
                                    LogLineCarry& carry) {
  ParsedLogChunk chunk;
  chunk.start_offset = for_each_node_log_line(
      file_name, text, base_offset, starts_mid_line, carry, [&](const LogLineView& view) {
        // The view's text borrows from the chunk, so the record takes copies that can outlive it.
        NodeLogLine line;
        line.ts = view.ts;
        if (view.level) line.level = std::string(*view.level);
        line.text = std::string(view.text);
        line.key = node_log_line_key(file_name, view.offset);
        chunk.lines.push_back(std::move(line));
      });
  return chunk;
}

std::string node_log_line_key(std::string_view file_name, std::uint64_t offset) {
  // The largest 64-bit offset has 20 digits, so the conversion cannot run out of room.
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, offset);
  (void)ec;
  std::string key;
  key.reserve(file_name.size() + 1 + static_cast<std::size_t>(end - digits));
  key.append(file_name).push_back(':');
  key.append(digits, end);
  return key;
}

}  // namespace ravo::node_logs
