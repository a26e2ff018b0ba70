// The relative path normaliser: whatever it accepts is clean (no empty, "."
// or ".." segment, no leading "/", no backslash or control byte) and is its
// own normal form, unless dropping a leading "./" left a start that the
// first-position rules read differently ("./C:x", "./~x", "./ x").
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "local_ipc/normalize_relative_path.h"

using ravo::local_ipc::normalize_relative_path;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto clean = normalize_relative_path(text);
  if (!clean) return 0;
  if (!clean->empty() && (clean->front() == '/' || clean->back() == '/')) __builtin_trap();
  if (clean->find("//") != std::string::npos || clean->find('\\') != std::string::npos)
    __builtin_trap();
  std::size_t start = 0;
  while (start <= clean->size() && !clean->empty()) {
    std::size_t end = clean->find('/', start);
    if (end == std::string::npos) end = clean->size();
    const std::string_view segment(clean->data() + start, end - start);
    if (segment == "." || segment == "..") __builtin_trap();
    start = end + 1;
  }
  for (const char c : *clean) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
  }
  const bool first_position_rule_applies =
      !clean->empty() && (clean->front() == '~' || ravo::trim_white_space(*clean) != *clean ||
                          (clean->size() >= 2 && (*clean)[1] == ':' &&
                           ((clean->front() | 0x20) >= 'a' && (clean->front() | 0x20) <= 'z')));
  if (!first_position_rule_applies) {
    const auto again = normalize_relative_path(*clean);
    if (!again || *again != *clean) __builtin_trap();
  }
  return 0;
}
