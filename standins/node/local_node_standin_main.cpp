// local-node-standin --home H --node-id ID --hub URL [--network N]
//                    [--place nodes|daemon|daemon-home|ravo|hint:DIR] [--workdir W]
//
// Lays out a local node under H, listens on its socket, publishes its
// discovery record, prints the record's path and waits; SIGTERM or SIGINT
// removes socket and record.
#include "node/node_tree.h"

#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>

namespace {

int usage() {
  std::fputs(
      "usage: local-node-standin --home H --node-id ID --hub URL [--network N]\n"
      "       [--place nodes|daemon|daemon-home|ravo|hint:DIR] [--workdir W]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return usage();
    options[name.substr(2)] = argv[i + 1];
  }
  if (!options.count("home") || !options.count("node-id") || !options.count("hub")) return usage();

  // Block the stop signals before anything exists, then wait for one.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  using ravo::standins::NodePlace;
  ravo::standins::NodeTree tree(options["home"]);
  const std::string node_id = options["node-id"];
  const std::string place = options.count("place") ? options["place"] : "nodes";
  std::filesystem::path node_dir;
  if (place == "nodes") {
    node_dir = tree.make_node_dir(NodePlace::nodes, node_id);
  } else if (place == "daemon") {
    node_dir = tree.make_node_dir(NodePlace::daemon, node_id);
  } else if (place == "daemon-home") {
    node_dir = tree.make_node_dir(NodePlace::daemon_home, node_id);
  } else if (place == "ravo") {
    node_dir = tree.make_node_dir(NodePlace::ravo, node_id);
  } else if (place.rfind("hint:", 0) == 0) {
    node_dir = tree.make_hint_node_dir(place.substr(5), node_id);
  } else {
    return usage();
  }

  nlohmann::json config = {{"node_id", node_id}, {"hub", options["hub"]}};
  if (options.count("network")) config["network_id"] = options["network"];
  if (options.count("workdir")) config["workdir"] = options["workdir"];
  tree.write_config(node_dir, config);
  tree.make_logs(node_dir, ravo::standins::LogsKind::directory);

  if (auto listening = tree.listen_socket(node_id); !listening) {
    std::fprintf(stderr, "local-node-standin: %s\n", listening.error().c_str());
    return 1;
  }
  std::optional<std::string> network;
  if (options.count("network")) network = options["network"];
  tree.write_record(node_dir, tree.default_record(node_id, options["hub"], network));
  fmt::print("{}\n", ravo::standins::NodeTree::record_path(node_dir).native());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;  // the tree removes socket and record
}
