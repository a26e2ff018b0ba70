#include "common/text.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace ravo {

namespace {

// Length of the well-formed sequence starting at `pos` (1–4), or 0 when the
// bytes there do not start one. `valid_prefix` receives how many bytes form
// the longest prefix that could still have been completed (the "maximal
// subpart" replaced by one U+FFFD).
struct Decoded {
  std::size_t length = 0;        // 0: invalid at pos
  std::size_t valid_prefix = 0;  // bytes covered by one replacement when invalid
  char32_t cp = 0;
};

Decoded decode_at(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) return {1, 0, b0};

  std::size_t need;
  char32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {0, 1, 0};
  }

  for (std::size_t k = 1; k <= need; ++k) {
    std::size_t i = pos + k;
    if (i >= s.size()) return {0, k, 0};
    std::uint8_t b = byte(i);
    std::uint8_t min = k == 1 ? lo : 0x80;
    std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {0, k, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {need + 1, 0, cp};
}

// Start of the sequence that ends just before `end`, if that sequence is
// well-formed; otherwise std::string_view::npos.
std::size_t sequence_start_before(std::string_view s, std::size_t end, char32_t& cp) {
  std::size_t start = end;
  for (int back = 1; back <= 4 && start > 0; ++back) {
    --start;
    auto b = static_cast<std::uint8_t>(s[start]);
    if ((b & 0xC0) != 0x80) {
      Decoded d = decode_at(s, start);
      if (d.length == static_cast<std::size_t>(back)) {
        cp = d.cp;
        return start;
      }
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    Decoded d = decode_at(bytes, pos);
    if (d.length == 0) return false;
    pos += d.length;
  }
  return true;
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

bool is_control_character(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Decoded d = decode_at(text, begin);
    if (d.length == 0 || !is_unicode_white_space(d.cp)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    char32_t cp = 0;
    std::size_t start = sequence_start_before(text, end, cp);
    if (start == std::string_view::npos || start < begin || !is_unicode_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string remove_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_at(text, pos);
    if (d.length == 0) {
      // Not a character: keep the byte as it is.
      out.push_back(text[pos]);
      ++pos;
      continue;
    }
    if (!is_control_character(d.cp)) out.append(text.substr(pos, d.length));
    pos += d.length;
  }
  return out;
}

std::string to_lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    Decoded d = decode_at(bytes, pos);
    if (d.length == 0) {
      out.append("\xEF\xBF\xBD");
      pos += d.valid_prefix;
      continue;
    }
    out.append(bytes.substr(pos, d.length));
    pos += d.length;
  }
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  ascii_lowercase_in_place(out);
  return out;
}

void ascii_lowercase_in_place(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool contains_any(std::string_view text, std::span<const std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (text.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

bool is_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {

// The byte offset after `n` characters (or the end).
std::size_t offset_after_chars(std::string_view text, std::size_t n) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  for (std::size_t counted = 0; counted < n && i < length; ++counted) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    (void)c;
  }
  return static_cast<std::size_t>(i);
}

}  // namespace

std::string_view truncate_chars(std::string_view text, std::size_t max_chars) {
  return text.substr(0, offset_after_chars(text, max_chars));
}

std::size_t char_count(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  std::size_t count = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    (void)c;
    ++count;
  }
  return count;
}

std::string quoted_value_excerpt(std::string_view value) {
  const std::string_view kept = truncate_chars(value, kQuotedValueMaxChars);
  if (kept.size() == value.size()) return std::string(value);
  std::string out(kept);
  out += "\u2026";
  return out;
}

}  // namespace ravo
