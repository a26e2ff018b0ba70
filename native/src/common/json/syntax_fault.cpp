/*
 * Scans the JSON token that follows a known-good position and names what is wrong with it.
 * find_syntax_fault wraps the text in a Scanner, whose after() skips white space, consumes the
 * separator the grammar expects, and hands the rest to value() or key(). Those choose number(),
 * string() or literal() from the first byte. A fault found at any depth is returned straight up,
 * and nullopt means that this one token looked fine. No position is stored in the scanner: offsets
 * travel as parameters.
 */
#include "common/json/syntax_fault.h"

#include <string>

namespace ravo::json {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<SyntaxFault> after(std::size_t at, Expect expect) {
    at = skip_space(at);
    switch (expect) {
      case Expect::root_value:
        // A UTF-8 byte order mark is skipped only at offset 0. After a leading space its first
        // byte sits at offset 1 and value() reports "expected value" at 2.
        if (at == 0 && text_.substr(0, 3) == "\xEF\xBB\xBF") at = skip_space(3);
        return value(at);
      case Expect::end_of_text:
        if (at == text_.size()) return std::nullopt;
        return fault("trailing characters", at + 1);
      case Expect::first_element:
        // Faults at the end of the text carry its length as offset, with no byte to step over.
        if (at == text_.size()) return fault(kEofList, at);
        return value(at);
      case Expect::after_element:
        if (at == text_.size()) return fault(kEofList, at);
        // Past the comma a value is due, so `[1,` ends with the value message at 3, not the list
        // one, and `[1,]` gives "expected value" at 4.
        if (text_[at] == ',') return value(skip_space(at + 1));
        return fault("expected `,` or `]`", at + 1);
      case Expect::first_key:
        if (at == text_.size()) return fault(kEofObject, at);
        return key(at);
      case Expect::colon:
        if (at == text_.size()) return fault(kEofObject, at);
        if (text_[at] == ':') return value(skip_space(at + 1));
        return fault("expected `:`", at + 1);
      case Expect::after_member:
        if (at == text_.size()) return fault(kEofObject, at);
        if (text_[at] == ',') {
          at = skip_space(at + 1);
          // key() reads text_[at] unchecked, so the end of the text must be ruled out before each
          // call to it.
          if (at == text_.size()) return fault(kEofValue, at);
          return key(at);
        }
        return fault("expected `,` or `}`", at + 1);
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enum.
    return std::nullopt;
  }

 private:
  static SyntaxFault fault(std::string_view message, std::size_t at) {
    // Offsets are narrowed to 32 bits, like `from`, so they are exact only for texts under 4 GiB.
    return SyntaxFault{std::string(message), static_cast<std::uint32_t>(at)};
  }

  std::size_t skip_space(std::size_t at) const {
    while (at < text_.size()) {
      const char c = text_[at];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++at;
    }
    return at;
  }

  // Where char is signed, bytes from 0x80 up would be negative and fail the range tests in
  // utf8_length and string; the cast prevents that.
  unsigned char byte(std::size_t at) const { return static_cast<unsigned char>(text_[at]); }

  std::optional<SyntaxFault> key(std::size_t at) {
    if (text_[at] == '"') return string(at);
    return fault("key must be a string", at + 1);
  }

  std::optional<SyntaxFault> value(std::size_t at) {
    if (at == text_.size()) return fault(kEofValue, at);
    const char c = text_[at];
    if (c == '"') return string(at);
    if (c == '-' || (c >= '0' && c <= '9')) return number(at);
    if (c == 't') return literal(at, "true");
    if (c == 'f') return literal(at, "false");
    if (c == 'n') return literal(at, "null");
    return fault(kExpectedValue, at + 1);
  }

  // Stops at the first byte that differs: `trux` faults at 4, while `tru` is an end-of-text fault
  // at 3. Bytes after the word are not looked at.
  std::optional<SyntaxFault> literal(std::size_t at, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (at + i == text_.size()) return fault(kEofValue, at + i);
      if (text_[at + i] != word[i]) return fault(kExpectedValue, at + i + 1);
    }
    return std::nullopt;
  }

  // A well-formed number that nlohmann refused can only be out of range.
  std::optional<SyntaxFault> number(std::size_t at) {
    // Requires at least one digit and moves the caller's `i` past the whole run. A lone `-` faults
    // at 1 as end of text, `-x` at 2.
    auto digits = [&](std::size_t& i) -> std::optional<SyntaxFault> {
      if (i == text_.size()) return fault(kEofValue, i);
      if (!is_digit(i)) return fault(kExpectedValue, i + 1);
      while (i < text_.size() && is_digit(i)) ++i;
      return std::nullopt;
    };
    std::size_t i = at;
    if (text_[i] == '-') ++i;
    // A leading zero is the whole integer part, so in `01` the scan stops before the 1.
    if (i < text_.size() && text_[i] == '0') {
      ++i;
    } else if (auto f = digits(i)) {
      return f;
    }
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      if (auto f = digits(i)) return f;
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      if (auto f = digits(i)) return f;
    }
    // `i` already stands just after the number, so nothing is added: `1e400` gives 5.
    return fault("number out of range", i);
  }

  bool is_digit(std::size_t i) const { return text_[i] >= '0' && text_[i] <= '9'; }

  int hex_digit(std::size_t i) const {
    const char c = text_[i];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads the four hex digits of a "\u" escape starting at `i`.
  std::optional<SyntaxFault> hex4(std::size_t& i, unsigned& code) {
    // Reset here because string() passes the same variable again for the second half of a
    // surrogate pair. On success `i` is just past the four digits.
    code = 0;
    for (int n = 0; n < 4; ++n, ++i) {
      if (i == text_.size()) return fault(kEofString, i);
      const int d = hex_digit(i);
      if (d < 0) return fault(kInvalidEscape, i + 1);
      code = code * 16 + static_cast<unsigned>(d);
    }
    return std::nullopt;
  }

  // Length of the well-formed UTF-8 sequence at `i` (RFC 3629); 0 when it
  // is ill-formed, kTruncated when the text ends inside an otherwise good one.
  static constexpr std::size_t kTruncated = ~std::size_t{0};
  std::size_t utf8_length(std::size_t i) const {
    const unsigned char b0 = byte(i);
    std::size_t len;
    // lo and hi narrow the second byte only; later bytes use the full 0x80 to 0xBF range.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      // These limits refuse overlong forms after E0 and surrogates after ED.
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
      // Tested before each byte is read, so E2 82 at the end is truncated, but E2 41 is
      // ill-formed.
      if (i + k >= text_.size()) return kTruncated;
      const unsigned char b = byte(i + k);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    }
    return len;
  }

  std::optional<SyntaxFault> string(std::size_t at) {
    std::size_t i = at + 1;
    for (;;) {
      if (i == text_.size()) return fault(kEofString, i);
      const unsigned char c = byte(i);
      if (c == '"') return std::nullopt;
      if (c < 0x20) {
        return fault("control character (\\u0000-\\u001F) found while parsing a string", i + 1);
      }
      if (c == '\\') {
        ++i;
        if (i == text_.size()) return fault(kEofString, i);
        // Stepping past the escape letter here leaves `i` at the offset to report: `"\q"` gives 3.
        const char e = text_[i++];
        if (e == 'u') {
          unsigned code;
          if (auto f = hex4(i, code)) return f;
          if (code >= 0xDC00 && code <= 0xDFFF) return fault(kLoneSurrogate, i);
          if (code >= 0xD800 && code <= 0xDBFF) {
            // A leading surrogate must be followed by "\u" and a trailing one.
            if (i == text_.size() || (text_[i] == '\\' && i + 1 == text_.size())) {
              // Handling both cut-off forms here also keeps the read of text_[i + 1] below inside
              // the text.
              return fault(kEofString, text_.size());
            }
            if (text_[i] != '\\' || text_[i + 1] != 'u') return fault(kLoneSurrogate, i);
            i += 2;
            if (auto f = hex4(i, code)) return f;
            if (code < 0xDC00 || code > 0xDFFF) return fault(kLoneSurrogate, i);
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return fault(kInvalidEscape, i);
        }
        continue;
      }
      if (c < 0x80) {
        ++i;
        continue;
      }
      const std::size_t len = utf8_length(i);
      if (len == kTruncated) return fault(kEofString, text_.size());
      // The offset is just after the lead byte, even when a later byte of the sequence is the bad
      // one.
      if (len == 0) return fault("invalid unicode code point", i + 1);
      i += len;
    }
  }

  // A view, not a copy: the caller's text must outlive the scanner.
  std::string_view text_;
};

}  // namespace

std::optional<SyntaxFault> find_syntax_fault(std::string_view text, std::uint32_t from,
                                             Expect expect) {
  return Scanner(text).after(from, expect);
}

}  // namespace ravo::json
