// SecretStore: passwords kept by the desktop's secure storage, one item per
// account under the service the store was made for
// ("top.pelmor.quillora.desktop", or its ".smoke" twin in self-test mode).
//
// Reading and removing tell a missing item apart from a failure:
//   get    → the password | nullopt (no item) | Error
//   remove → true (removed) | false (no item) | Error
// Errors carry the texts below, the detail being the storage's own message.
// Calls are synchronous and may be made from any thread.
//
//   auto token = TRY(store.get("hub-profile-" + id));
//   if (!token) return Error(kSecretMissingText);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::platform {

// The text of a missing item, for callers to whom it is an error.
inline constexpr std::string_view kSecretMissingText = "No matching entry found in secure storage";
// A stored password that is not valid UTF-8.
inline constexpr std::string_view kSecretNotUtf8Text = "Data is not UTF-8 encoded";

// "Platform secure storage failure: {detail}": the storage refused or failed
// the call (a locked collection, say).
Error secret_storage_failure(std::string_view detail);
// "Couldn't access platform secure storage: {detail}": the storage cannot be
// reached at all (no session bus, no Secret Service).
Error secret_storage_unreachable(std::string_view detail);

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  virtual Result<std::optional<std::string>> get(std::string_view account) = 0;
  // Creates the item or overwrites its password.
  virtual Result<void> set(std::string_view account, std::string_view password) = 0;
  virtual Result<bool> remove(std::string_view account) = 0;
};

}  // namespace ravo::platform
