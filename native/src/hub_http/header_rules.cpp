/*
 * Checks the headers a caller supplies, in the order HttpExchange::prepare applies them: a bad
 * name fails the request, a client-owned name is skipped with its value unchecked, and a bad value
 * fails the request.
 */
#include "hub_http/header_rules.h"

#include "common/text.h"

#include <array>

namespace ravo::hub_http {

bool is_http_token(std::string_view text) {
  // Without this, an empty name would pass, as the loop finds no bad byte.
  if (text.empty()) return false;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum) continue;
    switch (c) {
      case '!':
      case '#':
      case '$':
      case '%':
      case '&':
      case '\'':
      case '*':
      case '+':
      case '-':
      case '.':
      case '^':
      case '_':
      case '`':
      case '|':
      case '~': continue;
      default: return false;
    }
  }
  return true;
}

bool is_valid_header_value(std::string_view value) {
  for (char ch : value) {
    // Where char is signed, byte 0xC3 would compare as -61 and be refused as a control; unsigned,
    // it is 195 and passes.
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

bool is_hop_by_hop_request_header(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kNames = {
      "host",           "connection",       "keep-alive",
      "content-length", "proxy-connection", "transfer-encoding"};
  for (auto n : kNames) {
    if (equals_ignore_ascii_case(name, n)) return true;
  }
  return false;
}

}  // namespace ravo::hub_http
