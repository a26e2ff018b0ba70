// The keychain the self-tests and the supervisor they drive share: the
// Secret Service under the self-test service name (the gate and the data
// root are set in every self-test process). It lives as long as the process,
// since a watchdog the supervisor starts keeps using it.
#pragma once

#include "platform/api/secret_store.h"

namespace ravo::selftest {

platform::SecretStore& self_test_secrets();

}  // namespace ravo::selftest
