#include "hub_http/plain_meta_reader.h"

#include <cstdint>
#include <string>

namespace ravo::hub_http {
namespace {

class PlainHead {
 public:
  explicit PlainHead(std::string_view text) : text_(text) {}

  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  bool take(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool peek(char c) {
    skip_space();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

  // A string of printable ASCII other than the quote and the backslash:
  // nothing in it needs decoding or checking.
  std::optional<std::string_view> plain_string() {
    if (!take('"')) return std::nullopt;
    size_t start = pos_;
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') return text_.substr(start, pos_++ - start);
      if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
      ++pos_;
    }
    return std::nullopt;
  }

  // At most 19 digits, so that no value can overflow; larger ones are left
  // to the strict reader's range check.
  std::optional<uint64_t> plain_count() {
    skip_space();
    size_t start = pos_;
    uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text_[pos_] - '0');
      ++pos_;
    }
    size_t digits = pos_ - start;
    if (digits == 0 || digits > 19 || (digits > 1 && text_[start] == '0')) return std::nullopt;
    // "1.5", "1e3" and the like are numbers of another kind.
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) {
      return std::nullopt;
    }
    return value;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool read_headers(PlainHead& in, HeaderPairs& out) {
  if (!in.take('[')) return false;
  if (in.take(']')) return true;
  do {
    if (!in.take('[')) return false;
    auto name = in.plain_string();
    if (!name || !in.take(',')) return false;
    auto value = in.plain_string();
    if (!value || !in.take(']')) return false;
    out.emplace_back(std::string(*name), std::string(*value));
  } while (in.take(','));
  return in.take(']');
}

}  // namespace

std::optional<FetchRequest> read_plain_fetch_request_meta(std::string_view head) {
  PlainHead in(head);
  if (!in.take('{')) return std::nullopt;
  FetchRequest request;
  bool has_url = false;
  bool has_method = false;
  bool has_headers = false;
  bool has_timeout = false;
  if (in.peek('}')) return std::nullopt;  // the required fields are missing
  do {
    auto key = in.plain_string();
    if (!key || !in.take(':')) return std::nullopt;
    // A repeated key, or both spellings of the time-out, is a fault the strict
    // reader words.
    if (*key == "url") {
      auto value = in.plain_string();
      if (has_url || !value) return std::nullopt;
      request.url = *value;
      has_url = true;
    } else if (*key == "method") {
      auto value = in.plain_string();
      if (has_method || !value) return std::nullopt;
      request.method = *value;
      has_method = true;
    } else if (*key == "headers") {
      if (has_headers || !read_headers(in, request.headers)) return std::nullopt;
      has_headers = true;
    } else if (*key == "timeoutMs" || *key == "timeout_ms") {
      auto value = in.plain_count();
      if (has_timeout || !value) return std::nullopt;
      request.timeout_ms = *value;
      has_timeout = true;
    } else {
      return std::nullopt;
    }
  } while (in.take(','));
  if (!in.take('}') || !in.at_end()) return std::nullopt;
  if (!has_url || !has_method || !has_headers) return std::nullopt;
  return request;
}

}  // namespace ravo::hub_http
