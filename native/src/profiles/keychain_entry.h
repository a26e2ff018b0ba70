// One keychain item of the desktop: an account under the store's service.
//
// Opening an entry applies the rules of its account (a profile's id must be
// valid); the operations are those of the SecretStore, which already gives
// its errors in the user-facing texts. Callers decide what a missing item
// means to them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::profiles {

class KeychainEntry {
 public:
  KeychainEntry(platform::SecretStore& store, std::string account)
      : store_(&store), account_(std::move(account)) {}

  const std::string& account() const { return account_; }

  // nullopt: no item.
  Result<std::optional<std::string>> get_password() const { return store_->get(account_); }
  Result<void> set_password(std::string_view password) const {
    return store_->set(account_, password);
  }
  // false: there was no item.
  Result<bool> delete_item() const { return store_->remove(account_); }

 private:
  platform::SecretStore* store_;
  std::string account_;
};

// "hub-profile-{id}"; an id that breaks the id rule is "invalid profile id".
Result<KeychainEntry> profile_keychain_entry(platform::SecretStore& store,
                                             std::string_view profile_id);

// The single session that older versions kept, imported once.
KeychainEntry legacy_session_entry(platform::SecretStore& store);

// The interface's speech-recognition credentials.
KeychainEntry voice_credentials_entry(platform::SecretStore& store);

}  // namespace ravo::profiles
