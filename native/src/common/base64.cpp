#include "common/base64.h"

#include <array>
#include <cstdint>

namespace ravo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(kAlphabet[i])] = i;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = make_decode_table();

std::uint8_t value_of(char c) { return kDecode[static_cast<std::uint8_t>(c)]; }
unsigned byte_of(char c) { return static_cast<std::uint8_t>(c); }

Error invalid_symbol(char c, std::size_t offset) {
  return Error::format("Invalid symbol {}, offset {}.", byte_of(c), offset);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = byte_of(bytes[i]) << 16 | byte_of(bytes[i + 1]) << 8 | byte_of(bytes[i + 2]);
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.push_back(kAlphabet[n >> 6 & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t n = byte_of(bytes[i]) << 16;
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.append("==");
  } else if (rest == 2) {
    std::uint32_t n = byte_of(bytes[i]) << 16 | byte_of(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[n >> 18 & 63]);
    out.push_back(kAlphabet[n >> 12 & 63]);
    out.push_back(kAlphabet[n >> 6 & 63]);
    out.push_back(kPad);
  }
  return out;
}

// The order of the checks decides which reason a bad text gets, and callers
// show that reason, so it is fixed: a stray last byte first (a trailing line
// feed is the common mistake), then the body quads, then the final 1–4 bytes.
Result<std::string> base64_decode(std::string_view text) {
  const std::size_t len = text.size();
  if (len == 0) return std::string();

  if (len % 4 == 1 && text[len - 1] != kPad && value_of(text[len - 1]) == kInvalid)
    return invalid_symbol(text[len - 1], len - 1);

  // The last group, even when it has all four bytes, is decoded separately
  // because only it may carry padding.
  const std::size_t tail_start = len % 4 == 0 ? len - 4 : len - len % 4;

  std::string out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t q = 0; q < tail_start; q += 4) {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t v = value_of(text[q + k]);
      if (v == kInvalid) return invalid_symbol(text[q + k], q + k);
      n = n << 6 | v;
    }
    out.push_back(static_cast<char>(n >> 16 & 0xFF));
    out.push_back(static_cast<char>(n >> 8 & 0xFF));
    out.push_back(static_cast<char>(n & 0xFF));
  }

  std::size_t symbols = 0;
  std::size_t padding = 0;
  std::size_t first_pad = 0;
  std::uint32_t bits = 0;
  char last_symbol = 0;
  for (std::size_t k = 0; tail_start + k < len; ++k) {
    const char c = text[tail_start + k];
    if (c == kPad) {
      // Padding can only follow at least two symbols of a group.
      if (k < 2) return invalid_symbol(c, tail_start + k);
      if (padding == 0) first_pad = k;
      ++padding;
      continue;
    }
    if (padding > 0) return invalid_symbol(kPad, tail_start + first_pad);
    std::uint8_t v = value_of(c);
    if (v == kInvalid) return invalid_symbol(c, tail_start + k);
    bits = bits << 6 | v;
    last_symbol = c;
    ++symbols;
  }

  if (symbols < 2) return Error::format("Invalid input length: {}", len);
  if ((symbols + padding) % 4 != 0) return Error("Invalid padding");

  // Two symbols carry one byte (4 spare bits), three carry two (2 spare bits),
  // four carry three.
  const std::size_t out_bytes = symbols * 6 / 8;
  const std::size_t spare_bits = symbols * 6 - out_bytes * 8;
  if ((bits & ((1u << spare_bits) - 1)) != 0)
    return Error::format("Invalid last symbol {}, offset {}.", byte_of(last_symbol),
                         tail_start + symbols - 1);
  bits >>= spare_bits;
  for (std::size_t b = out_bytes; b > 0; --b)
    out.push_back(static_cast<char>(bits >> ((b - 1) * 8) & 0xFF));
  return out;
}

}  // namespace ravo
