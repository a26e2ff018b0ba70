#include "selftest/self_test_keychain.h"

#include "platform/secret_service/secret_service_store.h"
#include "storage/data_root.h"

namespace ravo::selftest {

platform::SecretStore& self_test_secrets() {
  // Never destroyed: a detached watchdog may still use it during exit.
  static auto* store =
      new platform::SecretServiceStore([] { return storage::keychain_service_name(); });
  return *store;
}

}  // namespace ravo::selftest
