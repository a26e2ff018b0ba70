// Secret redaction on any UTF-8 text: the output is UTF-8 of at most 4006
// characters, the no-match prefilter changes nothing, and an output that was
// not cut and holds no "://" and no "authorization:" is a fixed point. The
// pass order itself breaks it for the two left out: a credential URL can be
// completed by a later pass, and a header whose bearer token was replaced by
// an earlier pass ("Authorization: Bearer [REDACTED]…", with any white space
// before the ":" or "=" the header pass allows) is taken whole by the header
// pass on a second run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "local_node/redact_secrets.h"

using ravo::local_node::redact_secrets;
using ravo::local_node::redact_secrets_sequential;

namespace {

// "authorization", white space, then ":" or "=": what the header pass takes.
bool names_an_authorization(const std::string& lowered) {
  for (std::size_t at = lowered.find("authorization"); at != std::string::npos;
       at = lowered.find("authorization", at + 1)) {
    std::size_t i = at + 13;
    while (i < lowered.size() &&
           std::string_view(" \t\n\f\r").find(lowered[i]) != std::string_view::npos)
      ++i;
    if (i < lowered.size() && (lowered[i] == ':' || lowered[i] == '=')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      ravo::to_lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  // The first line, when there are several, doubles as a known value.
  std::vector<std::string> known;
  if (const auto newline = text.find('\n'); newline != std::string::npos && newline >= 6) {
    known.push_back(text.substr(0, newline));
  }

  const std::string out = redact_secrets(text, known);
  if (!ravo::is_valid_utf8(out)) __builtin_trap();
  if (out != redact_secrets_sequential(text, known)) __builtin_trap();
  std::size_t chars = 0;
  for (const char c : out) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (chars > 4006) __builtin_trap();

  const bool cut = out.size() >= 12 && out.compare(out.size() - 12, 12, " …(截断)") == 0;
  std::string lowered = out;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (!cut && known.empty() && out.find("://") == std::string::npos &&
      !names_an_authorization(lowered)) {
    if (redact_secrets(out, {}) != out) __builtin_trap();
  }
  return 0;
}
