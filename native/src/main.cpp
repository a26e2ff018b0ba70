#include <curl/curl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "app/application_run.h"
#include "app/process_entry.h"
#include "hub_http/hub_http_client.h"
#include "selftest/self_test_flags.h"
#include "selftest/daemon_install_smoke.h"
#include "selftest/self_test_runners.h"

int main(int argc, char** argv) {
  // A peer that closes a pipe or socket must give EPIPE, not end the process.
  // Children get the default disposition back when they are spawned.
  ::signal(SIGPIPE, SIG_IGN);
  // Before any thread: libcurl's global state (OpenSSL included) is set up once.
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::vector<std::string_view> args(argv, argv + argc);
  // The daemon-install runner lives above the local Hub module, which owns
  // the rest of the table, so it is put in its slot here.
  auto runners = ravo::selftest::packaged_self_test_runners();
  for (std::size_t i = 0; i < ravo::selftest::kSelfTestCount; ++i) {
    if (ravo::selftest::kSelfTestFlags[i].runner == "run_local_daemon_smoke") {
      runners[i] = ravo::selftest::run_local_daemon_smoke;
    }
  }
  int status = ravo::run_packaged_smoke_or_app(
      args, runners,
      [&] { return ravo::run_app(argc, argv); }, STDERR_FILENO);
  ::fflush(stdout);
  // The HTTP loops' threads end before libcurl's global state goes.
  ravo::hub_http::shutdown_hub_http();
  curl_global_cleanup();
  ::exit(status);
}
