#include <curl/curl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "app/application_run.h"
#include "hub_http/hub_http_client.h"
#include "selftest/self_test_selection.h"

int main(int argc, char** argv) {
  // A peer that closes a pipe or socket must give EPIPE, not end the process.
  // Children get the default disposition back when they are spawned.
  ::signal(SIGPIPE, SIG_IGN);
  // Before any thread: libcurl's global state (OpenSSL included) is set up once.
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::vector<std::string_view> args(argv, argv + argc);
  int status = 0;
  if (auto selected = ravo::selftest::select_self_test(args)) {
    status = ravo::selftest::run_packaged_self_test(*selected, STDERR_FILENO);
  } else {
    status = ravo::run_app(argc, argv);
  }
  ::fflush(stdout);
  // The HTTP loops' threads end before libcurl's global state goes.
  ravo::hub_http::shutdown_hub_http();
  curl_global_cleanup();
  ::exit(status);
}
