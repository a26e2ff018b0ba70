// ravo-standin-node --node-id ID --hub URL [--home H] [--network N]
//                   [--workdir W] [--runtime R] [--events RATE]
//
// A stand-in local node to try the desktop by hand: lays the node out under
// H (default $HOME), listens on its socket, publishes its discovery record
// and prints the node id, socket and record paths (never the token). Commands
// on standard input:
//   turn               a whole turn: the nine event kinds, an attachment
//   begin TASK         the first events of a turn on TASK, left running
//   finish             ends the running turn as a whole turn does
//   event KIND JSON    one event with that data object
//   close              shuts every client connection down
//   quit               ends (as SIGINT and SIGTERM do), removing socket and record
// --events RATE adds RATE "text_delta" events a second.
#include "node/standin_node.h"

#include <fmt/format.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

int usage() {
  std::fputs("usage: ravo-standin-node --node-id ID --hub URL [--home H] [--network N]\n"
             "       [--workdir W] [--runtime R] [--events RATE]\n",
             stderr);
  return 2;
}

void run_command(ravo::standins::StandinNode& node, const std::string& line, int& turns) {
  if (line == "turn") {
    const std::string task = fmt::format("task-{}", ++turns);
    node.begin_turn(task);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    node.finish_turn();
    fmt::print("turn {} done\n", task);
  } else if (line.rfind("begin ", 0) == 0) {
    // A turn left running on the given task, until "finish" or a stop.
    node.begin_turn(line.substr(6));
    fmt::print("turn {} running\n", line.substr(6));
  } else if (line == "finish") {
    node.finish_turn();
    fmt::print("turn finished\n");
  } else if (line.rfind("event ", 0) == 0) {
    const std::string rest = line.substr(6);
    const std::size_t space = rest.find(' ');
    const std::string kind = rest.substr(0, space);
    nlohmann::json data = nlohmann::json::object();
    if (space != std::string::npos)
      data = nlohmann::json::parse(rest.substr(space + 1), nullptr, false);
    if (data.is_discarded()) {
      fmt::print("event: the data is not JSON\n");
      return;
    }
    fmt::print("event seq {}\n", node.emit_event(kind, std::move(data)));
  } else if (line == "close") {
    node.close_all_clients();
    fmt::print("clients closed\n");
  } else if (!line.empty()) {
    fmt::print("commands: turn | begin TASK | finish | event KIND JSON | close | quit\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) return usage();
    options[name.substr(2)] = argv[i + 1];
  }
  if (!options.count("node-id") || !options.count("hub")) return usage();
  if (!options.count("home")) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return usage();
    options["home"] = home;
  }

  // Block the stop signals before any thread exists, then wait for one.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  ravo::standins::StandinNodeOptions node_options;
  node_options.node_id = options["node-id"];
  node_options.hub_url = options["hub"];
  if (options.count("network")) node_options.network_id = options["network"];
  if (options.count("workdir")) node_options.workdir = options["workdir"];
  if (options.count("runtime")) node_options.runtime = options["runtime"];

  ravo::standins::NodeTree tree{std::filesystem::path(options["home"])};
  auto node = std::make_unique<ravo::standins::StandinNode>(tree, node_options);
  if (!node->ok()) {
    std::fprintf(stderr, "ravo-standin-node: %s\n", node->error().c_str());
    return 1;
  }
  fmt::print("node id: {}\nsocket: {}\nrecord: {}\n", node->node_id(), node->socket_path().native(),
             node->record_path().native());
  std::fflush(stdout);

  std::mutex node_mutex;  // the node is destroyed under it
  std::atomic<bool> quitting{false};
  const double rate = options.count("events") ? std::atof(options["events"].c_str()) : 0.0;
  std::thread events;
  if (rate > 0) {
    events = std::thread([&] {
      const auto pause = std::chrono::duration<double>(1.0 / rate);
      for (int n = 1; !quitting; ++n) {
        {
          std::lock_guard lock(node_mutex);
          if (node) node->emit_event("text_delta", {{"text", fmt::format("tick {} ", n)}});
        }
        std::this_thread::sleep_for(pause);
      }
    });
  }
  std::thread input([&] {
    int turns = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      std::lock_guard lock(node_mutex);
      if (!node) return;
      run_command(*node, line, turns);
    }
    ::kill(::getpid(), SIGTERM);
  });
  input.detach();  // may stay blocked in its read; the process ends anyway

  int received = 0;
  sigwait(&stop_signals, &received);
  quitting = true;
  if (events.joinable()) events.join();
  std::lock_guard lock(node_mutex);
  node.reset();  // removes the record and the socket
  return 0;
}
