// "--smoke-local-daemon-install": the packaged program installs, registers
// and starts the local daemon against its own local Hub, then stops both.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "local_daemon/install_records.h"
#include "platform/api/secret_store.h"

namespace ravo::selftest {

// The flag's runner (index 6 of kSelfTestFlags), on the self-test keychain.
Result<void> run_local_daemon_smoke();
// The same on a given keychain.
Result<void> run_local_daemon_smoke_with(platform::SecretStore& secrets);

// "local daemon install failed: {error}\n[ok|FAIL] {name}\n{output}…"
std::string install_failure_text(const local_daemon::DaemonInstallOutcome& outcome);

}  // namespace ravo::selftest
