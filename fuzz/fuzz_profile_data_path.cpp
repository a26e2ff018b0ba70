// The per-profile path rule: whatever relative path it accepts names a file
// strictly inside the profile's own directory, built from plain parts only
// (no empty, "." or ".." part) and free of control characters, so no text
// from the interface can reach a file of another profile or outside the data
// root, nor reach the OS cut short at a NUL.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "profiles/profile_files.h"

namespace {

constexpr std::string_view kProfileDir = "/fuzz-home/.ravo/app/profiles/p/";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("HOME", "/fuzz-home", 1);
  ::unsetenv("RAVO_PACKAGED_SMOKE");
  ::unsetenv("RAVO_PACKAGED_SMOKE_ROOT");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto path = ravo::profiles::profile_data_path("p", text);
  if (!path.ok()) return 0;
  if (!path->starts_with(kProfileDir) || path->size() == kProfileDir.size()) __builtin_trap();
  const std::string_view rest = std::string_view(*path).substr(kProfileDir.size());
  if (ravo::remove_control_characters(rest) != rest) __builtin_trap();
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") __builtin_trap();
    start = end + 1;
  }
  return 0;
}
