/*
 * Derives the data root and the keychain service from environment variables. packaged_smoke_mode
 * is the one switch behind both desktop_app_root and keychain_service_name, so root and
 * credentials change over together. smoke_root_check looks at the root variable alone and does not
 * test the mode.
 */
#include "storage/data_root.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>

namespace ravo::storage {

namespace {

constexpr const char* kSmokeVariable = "RAVO_PACKAGED_SMOKE";
constexpr const char* kSmokeRootVariable = "RAVO_PACKAGED_SMOKE_ROOT";

}  // namespace

bool packaged_smoke_mode() {
  const char* smoke = ::getenv(kSmokeVariable);
  return smoke != nullptr && std::strcmp(smoke, "1") == 0 &&
         ::getenv(kSmokeRootVariable) != nullptr;
}

Result<std::string> desktop_app_root() {
  // The second getenv relies on packaged_smoke_mode having just found the variable; building a
  // string from null would be undefined.
  if (packaged_smoke_mode()) return std::string(::getenv(kSmokeRootVariable));

  const char* home = ::getenv("HOME");
  if (home == nullptr) home = ::getenv("USERPROFILE");
  if (home == nullptr) return Error("home directory unavailable");
  // path's operator/ joins with exactly one separator: "" gives the relative
  // ".ravo/app", "/" gives "/.ravo/app", "/x/u/" gives "/x/u/.ravo/app".
  return (std::filesystem::path(home) / ".ravo" / "app").string();
}

Result<void> smoke_root_check() {
  const char* root = ::getenv(kSmokeRootVariable);
  // For an empty value root[0] is the terminating NUL, so it is refused like a relative path.
  if (root == nullptr || root[0] != '/')
    return Error("packaged smoke requires RAVO_PACKAGED_SMOKE_ROOT to be an absolute path");
  return ok();
}

std::string keychain_service_name() {
  return packaged_smoke_mode() ? "top.pelmor.quillora.desktop.smoke"
                               : "top.pelmor.quillora.desktop";
}

}  // namespace ravo::storage
