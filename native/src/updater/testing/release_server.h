// A loopback server offering one signed release, for tests that run a whole
// check, download and install: /a.tar.gz, a good archive of the version
// signed with the given key, and /latest.json, the manifest fields given with
// the linux-x86_64 platform pointing at it.
#pragma once

#include "hub_http/loopback_test_servers.h"
#include "testing/temp_dir.h"
#include "updater/testing/minisign_keys.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <string_view>

namespace ravo::updater::testing {

class SignedReleaseServer {
 public:
  // Started and serving on return.
  SignedReleaseServer(const MinisignKey& key, const std::string& version,
                      nlohmann::ordered_json manifest);

  std::string url(std::string_view path) const { return server_.url(path); }
  // Requests answered on either path so far.
  int requests() const { return requests_; }

 private:
  ravo::testing::TempDir dir_;
  nlohmann::ordered_json manifest_;  // without the platforms
  std::string artifact_;
  std::string signature_;
  std::atomic<int> requests_{0};
  // Last, so that it stops before what its handlers read goes away.
  hub_http::testing::LoopbackHttpServer server_;
};

}  // namespace ravo::updater::testing
