// SecretServiceStore: the SecretStore of the Linux desktop, on the Secret
// Service (gnome-keyring, KWallet) through libsecret's service calls.
//
// Items are those of the schema "top.pelmor.quillora.desktop" with the
// attributes "service" and "account". The service name is asked for on every
// call, so that switching self-test mode on or off between calls (the way
// the data root follows the environment) never reaches the user's items:
//
//   static SecretServiceStore secrets(keychain_service_name);
//
// There is no plaintext fallback: without a reachable Secret Service every
// call fails with "Couldn't access platform secure storage: …". Reading and
// removing unlock what they find (the desktop may prompt for the keyring
// password); an item that stays locked is
// "Platform secure storage failure: keyring is locked", never a missing one.
// One mutex serialises the calls; it is a leaf, nothing else is locked or
// called back while it is held.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/api/secret_store.h"

namespace ravo::platform {

class SecretServiceStore final : public SecretStore {
 public:
  using ServiceName = std::function<std::string()>;

  explicit SecretServiceStore(ServiceName service_name);

  Result<std::optional<std::string>> get(std::string_view account) override;
  Result<void> set(std::string_view account, std::string_view password) override;
  Result<bool> remove(std::string_view account) override;

  // The service the next call will use.
  std::string service() const { return service_name_(); }

 private:
  ServiceName service_name_;
  std::mutex mutex_;
};

// The schema name every item of the store carries (libsecret keeps it as the
// attribute "xdg:schema"); secret_service_schema.h has the whole schema.
inline constexpr const char* kSecretSchemaName = "top.pelmor.quillora.desktop";

}  // namespace ravo::platform
