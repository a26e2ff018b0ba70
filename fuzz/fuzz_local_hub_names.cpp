// Texts the local Hub supervisor takes from disk or from a configuration:
// the ownership lock's owner must be a process id or nothing (a wrong value
// would signal a process group), and a sanitised version must be one safe
// file-name component.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "local_hub/local_data_copies.h"
#include "local_hub/ownership_lock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto owner = ravo::local_hub::parse_lock_owner(input)) {
    if (*owner < 1 || *owner > 2147483647) __builtin_trap();
    if (ravo::local_hub::parse_lock_owner(fmt::format("{}\n", *owner)) != owner) __builtin_trap();
  }

  const std::string name = ravo::local_hub::sanitize_file_component(input);
  if (name.size() > input.size()) __builtin_trap();
  for (char c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
    if (!safe) __builtin_trap();
  }
  return 0;
}
