// Loopback fixture servers for trying the daemon installation by hand and
// for the self-test cases: an npm registry and its mirror serving the packed
// stand-ins, and a Node.js distribution serving a directory's SHASUMS256.txt
// and archives under both distribution paths. Prints nothing secret; the
// addresses go to the ready file as JSON. Runs until SIGTERM or SIGINT.
//
//   ravo-fixture-servers --packs <dir> [--node-dist <dir>] --ready <file>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "local_daemon/testing/loopback_static_server.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv) {
  using namespace ravo::local_daemon::testing;
  std::string packs, node_dist, ready;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--packs")
      packs = argv[i + 1];
    else if (key == "--node-dist")
      node_dist = argv[i + 1];
    else if (key == "--ready")
      ready = argv[i + 1];
  }
  if (packs.empty() || ready.empty()) {
    std::fprintf(stderr,
                 "usage: ravo-fixture-servers --packs <dir> [--node-dist <dir>] --ready <file>\n");
    return 2;
  }
  const std::vector<NpmRegistryFixture::Package> list = {
      {"@tovrek/quillora", "2.3.0-preview.242", packs + "/tovrek-quillora-2.3.0-preview.242.tgz",
       R"({"ravo":"bin/ravo.js"})"},
      {"@tovrek/agent-node", "2.5.0-preview.210",
       packs + "/tovrek-agent-node-2.5.0-preview.210.tgz", R"({"agent-node":"dist/cli.js"})"}};
  for (const auto& p : list) {
    if (!std::filesystem::is_regular_file(p.tgz_path)) {
      std::fprintf(stderr, "missing pack %s\n", p.tgz_path.c_str());
      return 1;
    }
  }
  // Blocked before any server thread starts, so that sigwait below is the
  // only place these signals arrive.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  NpmRegistryFixture registry(list);
  NpmRegistryFixture mirror(list);
  LoopbackStaticServer dist;
  if (!node_dist.empty()) {
    for (const auto& entry : std::filesystem::directory_iterator(node_dist)) {
      if (!entry.is_regular_file()) continue;
      std::string name = entry.path().filename().string();
      std::string bytes = ravo::testing::read_file(entry.path());
      for (const char* base : {"/dist/latest-v22.x/", "/mirrors/node/latest-v22.x/"}) {
        dist.set_route(base + name, StaticRoute{200, "application/octet-stream", bytes});
      }
    }
  }
  nlohmann::json addresses = {{"registry", registry.registry()},
                              {"mirror", mirror.registry()},
                              {"node_dist_base", dist.base() + "/dist/latest-v22.x"},
                              {"node_dist_mirror", dist.base() + "/mirrors/node/latest-v22.x"}};
  {
    std::string tmp = ready + ".tmp";
    std::ofstream(tmp) << addresses.dump();
    std::filesystem::rename(tmp, ready);
  }
  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
