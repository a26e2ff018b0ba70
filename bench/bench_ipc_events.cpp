// Event relay throughput of one local IPC connection: the stand-in node
// writes 10,000 pre-serialised event lines (text_delta, stdout, tool_start
// with an args object, thinking) from its own thread, and the benchmark
// waits until the bridge's reader has parsed, redacted and written the
// payload text of every one of them.
//
// Prints "bench ipc_events: events_per_second N". No pass or fail: a result
// well below about 160k/s points to per-event allocations or to secrets
// being prepared again for every event.
#include "common/json/document.h"
#include "local_ipc/local_ipc_operations.h"
#include "node/standin_node.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace {

using namespace ravo;
using Clock = std::chrono::steady_clock;

// The number of lines in one batch, and so the number of events each iteration waits for. It
// divides evenly by the four kinds make_batch cycles through, so a batch holds 2,500 of each.
constexpr int kBatch = 10000;
constexpr const char* kHub = "http://127.0.0.1:3000";

// Counts the payloads, writing each one's text as the window sink would.
class CountingSink final : public local_ipc::LocalIpcEventSink {
 public:
  // An exception must not leave a noexcept function, so a failed write is swallowed here. The
  // event is counted even then; otherwise the waiting benchmark thread would sit out its full
  // timeout. The text is written before the lock is taken, which keeps the critical section down
  // to the counter.
  void emit(const local_ipc::LocalIpcEventPayload& payload) noexcept override {
    try {
      benchmark::DoNotOptimize(local_ipc::write_local_ipc_event_payload(payload));
    } catch (...) {
    }
    std::lock_guard lock(mutex_);
    ++count_;
    // While the target is not yet reached nobody is woken, so the benchmark thread sleeps through
    // a batch instead of waking for each event.
    if (count_ >= target_) changed_.notify_all();
  }
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // The target is an absolute count since the sink was made, not a number of further events.
  // Events counted before this call are not missed, because wait_for tests the condition before it
  // sleeps. Returns false if 30 seconds pass first.
  bool wait_until_count(std::uint64_t target) {
    std::unique_lock lock(mutex_);
    target_ = target;
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= target; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t count_ = 0;
  // The largest possible value, so that events arriving before the first wait notify no one.
  std::uint64_t target_ = ~0ull;
};

// Builds one string of newline-terminated JSON lines. Relay makes it once and every iteration
// sends the same bytes, which keeps serialisation out of the measured time; seq therefore starts
// again at 1 with each batch.
std::string make_batch() {
  std::string batch;
  for (int i = 0; i < kBatch; ++i) {
    nlohmann::json frame = {
        {"type", "event"}, {"seq", i + 1}, {"ts", "1767182400.123"}, {"task_id", "task-1"}};
    // The kinds alternate line by line: i = 2, for example, gives a tool_start with seq 3 and
    // call_id "call-2".
    switch (i % 4) {
      case 0:
        frame["kind"] = "text_delta";
        frame["data"] = {{"text", std::string(80, 'w')}};
        break;
      case 1:
        frame["kind"] = "stdout";
        frame["data"] = {
            {"text", "total 48\ndrwxr-xr-x  6 user user 4096 Dec 31 11:00 src\n-rw-r--r--  1 user "
                     "user  812 Dec 31 10:58 README.md\n-rw-r--r-- 1 u u 9 x"}};
        break;
      case 2:
        frame["kind"] = "tool_start";
        frame["data"] = {
            {"tool", "shell"},
            {"call_id", fmt::format("call-{}", i)},
            {"args", {{"command", "ls -la"}, {"cwd", "/work/project"}, {"timeout_ms", 30000}}}};
        break;
      default:
        frame["kind"] = "thinking";
        frame["data"] = {{"text", "Checking which files the folder holds before answering."}};
    }
    batch += frame.dump();
    batch += '\n';
  }
  return batch;
}

// The tree is declared before the node built on it, so the node is destroyed first. The sink is
// shared with the context and gets its events through it.
struct Relay {
  standins::NodeTree tree;
  std::unique_ptr<standins::StandinNode> node;
  std::shared_ptr<CountingSink> sink = std::make_shared<CountingSink>();
  local_ipc::LocalIpcContext context;
  std::string batch = make_batch();

  // Starts the node and runs one status operation, so that the bridge is connected before the
  // first timed batch. Any failure aborts, since there would be nothing to measure.
  Relay() {
    standins::StandinNodeOptions options;
    options.hub_url = kHub;
    node = std::make_unique<standins::StandinNode>(tree, options);
    if (!node->ok()) std::abort();
    context = local_ipc::default_local_ipc_context(sink);
    context.registry = std::make_shared<local_ipc::LocalIpcRegistry>();
    context.home = tree.home().native();
    // Grants every access without looking at its arguments, so no Hub has to be running.
    context.authorize = [](auto&&...) {
      return local_node::NodeAccessDecision{true, std::nullopt};
    };
    // fmt turns each doubled brace into a single one. The server_url is the same kHub that the
    // node was started with.
    auto request = json::parse(fmt::format(
        R"({{"op":"status","node_id":"n1","server_url":"{}","token":"bench-session-token"}})",
        kHub));
    auto read = local_ipc::read_local_ipc_request(request->root());
    if (!local_ipc::run_local_ipc_operation(*read, context).ok) std::abort();
  }
};

Relay& relay() {
  // Built on the first call and kept, because the library may call the benchmark function several
  // times while it settles on an iteration count.
  static Relay r;
  return r;
}

// Both totals add up over every call of the benchmark function, so the line main prints is an
// average over all of them.
std::uint64_t relayed_events = 0;
double relay_seconds = 0;

void BM_IpcEventRelay(benchmark::State& state) {
  Relay& r = relay();
  for (auto _ : state) {
    // Read before the writer starts: with 20,000 events already counted the target is 30,000. Read
    // later, the count could include events of this batch, and the wait would then expect more
    // than are sent.
    const std::uint64_t target = r.sink->count() + kBatch;
    const auto start = Clock::now();
    std::thread writer([&] { r.node->send_raw(r.batch); });
    if (!r.sink->wait_until_count(target)) state.SkipWithError("events went missing");
    writer.join();
    relay_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    relayed_events += kBatch;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["events_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate);
}
// Most of the work runs on other threads, so the rate is taken from wall time and not from this
// thread's CPU time.
BENCHMARK(BM_IpcEventRelay)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // With the signal ignored, writing to a closed socket returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Stays zero when a filter leaves the benchmark out; the test avoids a division by zero and
  // prints no line.
  if (relay_seconds > 0) {
    fmt::print("bench ipc_events: events_per_second {:.0f}\n",
               static_cast<double>(relayed_events) / relay_seconds);
  }
  return 0;
}
