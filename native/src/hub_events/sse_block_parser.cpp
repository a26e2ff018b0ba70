#include "hub_events/sse_block_parser.h"

#include "common/text.h"

#include <nlohmann/json.hpp>

namespace ravo::hub_events {
namespace {

constexpr int kMaxJsonDepth = 127;

std::string limit_text(size_t limit) {
  constexpr size_t kMiB = 1024 * 1024;
  if (limit % kMiB == 0) return fmt::format("event stream block exceeds {} MiB", limit / kMiB);
  return fmt::format("event stream block exceeds {} KiB", limit / 1024);
}

// Whether arrays and objects nest deeper than the limit, outside strings.
// nlohmann has no depth limit of its own, and its dump recurses.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::string sse_block_event(std::string_view block) {
  std::string data;
  bool any = false;
  size_t start = 0;
  while (start <= block.size()) {
    size_t end = block.find('\n', start);
    std::string_view line =
        block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // CR LF reads as LF; a CR that ends the block without LF stays.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.substr(0, 5) == "data:") {
      std::string_view value = line.substr(5);
      // Leading White_Space only: trim_white_space would also cut the end.
      std::string_view trimmed = trim_white_space(value);
      if (!trimmed.empty()) {
        value.remove_prefix(static_cast<size_t>(trimmed.data() - value.data()));
      } else {
        value = {};
      }
      if (any) data.push_back('\n');
      data.append(value);
      any = true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (data.empty()) return {};
  if (!nests_too_deep(data)) {
    auto parsed = nlohmann::json::parse(data, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) {
      return parsed.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  nlohmann::json raw = {{"_raw", data}, {"type", "unknown"}};
  return raw.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SseBlockParser::SseBlockParser(size_t pending_limit) : pending_limit_(pending_limit) {}

Result<void> SseBlockParser::feed(std::string_view bytes, std::vector<std::string>& events) {
  decoder_.decode(bytes, pending_);
  cut_blocks(events);
  if (pending_.size() > pending_limit_) {
    pending_.clear();
    return Error(limit_text(pending_limit_));
  }
  return ok();
}

void SseBlockParser::cut_blocks(std::vector<std::string>& events) {
  size_t consumed = 0;
  while (true) {
    // The earliest "\n\n" or "\r\n\r\n"; the search resumes where the last
    // one stopped (less the pattern's length), so a large block arriving in
    // small chunks is scanned once.
    size_t from = std::max(consumed, scan_from_);
    size_t lf = pending_.find("\n\n", from);
    size_t crlf = pending_.find("\r\n\r\n", from);
    size_t cut = std::min(lf, crlf);
    if (cut == std::string::npos) {
      scan_from_ = pending_.size() >= 3 ? std::max(consumed, pending_.size() - 3) : consumed;
      break;
    }
    size_t separator = (cut == crlf && crlf < lf) ? 4 : 2;
    std::string event =
        sse_block_event(std::string_view(pending_).substr(consumed, cut - consumed));
    if (!event.empty()) events.push_back(std::move(event));
    consumed = cut + separator;
    scan_from_ = consumed;
  }
  if (consumed > 0) {
    pending_.erase(0, consumed);
    scan_from_ -= consumed;
  }
}

}  // namespace ravo::hub_events
