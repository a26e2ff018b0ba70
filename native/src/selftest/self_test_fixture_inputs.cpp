#include "selftest/self_test_fixture_inputs.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/text.h"
#include "local_hub/admin_password.h"
#include "local_hub/local_admin_bootstrap.h"
#include "storage/file_read.h"

namespace ravo::selftest {

Result<std::string> required_previous_hub_version() {
  const char* value = ::getenv("RAVO_SMOKE_PREVIOUS_HUB_VERSION");
  if (value == nullptr || !is_valid_utf8(value)) {
    return Error(
        "RAVO_SMOKE_PREVIOUS_HUB_VERSION is required; refusing a silent default that would keep "
        "this smoke green when the seed is missing");
  }
  std::string_view trimmed = trim_white_space(value);
  if (trimmed.empty())
    return Error("RAVO_SMOKE_PREVIOUS_HUB_VERSION is empty; refusing a silent default");
  return std::string(trimmed);
}

Result<std::string> previous_hub_password_file() {
  const char* path = ::getenv("RAVO_PREVIOUS_HUB_PASSWORD_FILE");
  if (path == nullptr || !is_valid_utf8(path))
    return Error("previous Hub password file is missing");
  return std::string(path);
}

Result<void> import_previous_hub_password(platform::SecretStore& secrets) {
  const std::string path = TRY(previous_hub_password_file());
  auto text = storage::read_utf8_file(path);
  if (text.is_error())
    return Error::format("cannot read previous Hub credential: {}", text.error());
  if (!*text)
    return Error::format("cannot read previous Hub credential: {}", os_error_text(ENOENT));
  if (::unlink(path.c_str()) != 0) {
    return Error::format("cannot remove previous Hub credential file: {}", os_error_text(errno));
  }
  return store_bootstrap_password(secrets, trim_white_space(**text));
}

Result<std::string> generate_hub_password() { return local_hub::generate_local_admin_password(); }

Result<void> store_bootstrap_password(platform::SecretStore& secrets, std::string_view password) {
  return secrets.set(local_hub::kBootstrapPasswordAccount, password);
}

Result<void> delete_bootstrap_password(platform::SecretStore& secrets) {
  TRY(secrets.remove(local_hub::kBootstrapPasswordAccount));
  return ok();
}

}  // namespace ravo::selftest
