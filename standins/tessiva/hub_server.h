// The stand-in Hub's HTTP server: cpp-httplib with SO_REUSEADDR only, a
// 64-worker pool (every event stream holds a worker), 1 MiB bodies, JSON
// replies everywhere, and the routes of the route_*.cpp files.
//
// The server listens before the database is ready: /health then answers
// `ok` false and other routes 503 "starting".
#pragma once

#include "event_hub.h"
#include "execution_counts.h"
#include "hub_store.h"
#include "knobs.h"
#include "release_version.h"
#include "standin_faults.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tessiva {

struct HubSettings {
  // The version /health reports and the database is written as.
  std::string hub_version = std::string(kStandinVersion);
  bool dev_open = false;
  Knobs knobs;
  // Where POST /api/files writes; empty keeps the bytes in memory.
  std::string uploads_dir;
};

// What every route shares.
struct HubContext {
  explicit HubContext(HubSettings s) : settings(std::move(s)) {}

  HubSettings settings;
  // Set once the database is open; routes other than /health answer 503
  // before.
  std::atomic<HubStore*> store{nullptr};
  std::atomic<int64_t> ready_at_ms{0};
  std::atomic<bool> stopping{false};
  EventHub events;
  StandinFaults faults;              // used only with TESSIVA_STANDIN_TEST_API=1
  ServedExecution served_execution;  // likewise

  bool ready() const { return store.load() != nullptr; }
};

class HubServer {
 public:
  explicit HubServer(HubSettings settings);
  ~HubServer();
  HubServer(const HubServer&) = delete;
  HubServer& operator=(const HubServer&) = delete;

  // Binds `host`:`port` (0: any free port). Returns the port, or the OS text.
  ravo::Result<int> bind(const std::string& host, int port);
  // Serves on a thread of its own until stop().
  void start_listening();
  // Routes start answering; /health says ok (after READY_AFTER_MS).
  void set_ready(HubStore* store);
  // Sets the stop flag, wakes every stream and stops the listener. Safe to
  // call more than once; never from a signal handler.
  void stop();
  // Waits for the listener thread.
  void join();

  HubContext& context() { return context_; }

 private:
  void configure();
  HubContext context_;
  httplib::Server http_;
  std::thread listener_;
};

}  // namespace tessiva
