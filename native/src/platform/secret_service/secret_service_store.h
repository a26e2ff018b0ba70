// SecretServiceStore: the SecretStore of the Linux desktop, on the Secret
// Service (gnome-keyring, KWallet) through libsecret.
//
// Items carry the attributes "service" (fixed at construction: pass
// keychain_service_name()) and "account". There is no plaintext fallback:
// without a reachable Secret Service every call fails with
// "Couldn't access platform secure storage: …".
//
// The store never unlocks anything and so never raises a password prompt: a
// locked item or a locked default collection is reported as
// "Platform secure storage failure: …", never as a missing item.
#pragma once

#include <string>

#include "platform/api/secret_store.h"

namespace ravo::platform {

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(std::string service);

  Result<std::optional<std::string>> get(std::string_view account) override;
  Result<void> set(std::string_view account, std::string_view password) override;
  Result<bool> remove(std::string_view account) override;

  const std::string& service() const { return service_; }

 private:
  std::string service_;
};

}  // namespace ravo::platform
