// Test-only: one supervisor operation in a process of its own, so that tests
// can see what a later run of the desktop finds (an adopted Hub, a lock left
// behind). Usage: local_hub_driver start|status|stop. The keychain is an
// in-memory store loaded from and saved back to the file named by
// LOCAL_HUB_DRIVER_SECRETS ("account<TAB>secret" lines), standing in for the
// Secret Service that outlives the process. Prints the answer (null for
// stop) on stdout, or the error text on stderr with exit status 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "local_hub/local_hub_supervisor.h"
#include "local_hub/testing/settings_override.h"
#include "platform/headless/memory_secret_store.h"

namespace {

void load_secrets(const char* path, ravo::platform::headless::MemorySecretStore& store) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) (void)store.set(line.substr(0, tab), line.substr(tab + 1));
  }
}

void save_secrets(const char* path, const ravo::platform::headless::MemorySecretStore& store) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& account : store.accounts())
    out << account << '\t' << *store.peek(account) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ravo::local_hub;
  const char* secrets_file = std::getenv("LOCAL_HUB_DRIVER_SECRETS");
  if (argc != 2 || secrets_file == nullptr) {
    std::fprintf(stderr,
                 "usage: LOCAL_HUB_DRIVER_SECRETS=FILE local_hub_driver start|status|stop\n");
    return 2;
  }
  // Quick waits, and `tessiva` beside this binary as the desktop finds it.
  SupervisorSettings settings = testing::quick_test_settings("");
  settings.hub_executable_dir.reset();
  testing::set_supervisor_settings(settings);

  ravo::platform::headless::MemorySecretStore secrets;
  load_secrets(secrets_file, secrets);
  const std::string_view op = argv[1];
  ravo::Result<std::string> answer = ravo::Error("unknown operation");
  if (op == "start") {
    answer = ensure_local_hub_running(secrets);
  } else if (op == "status") {
    answer = local_hub_status();
  } else if (op == "stop") {
    auto stopped = stop_local_hub();
    answer = stopped.ok() ? ravo::Result<std::string>(std::string("null"))
                          : ravo::Result<std::string>(ravo::Error(stopped.error()));
  }
  save_secrets(secrets_file, secrets);
  if (answer.is_error()) {
    std::fprintf(stderr, "%s\n", answer.error().c_str());
    return 1;
  }
  std::printf("%s\n", answer->c_str());
  // The watchdog of a start is detached; leaving main ends it with the
  // process while the Hub child runs on in its own session.
  std::fflush(stdout);
  std::_Exit(0);
}
