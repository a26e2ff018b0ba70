// Latency from a line appended to a watched node log to its
// "local-node-logs-event" on the main thread: a watch started through the
// node-log command on a small node tree, 200 appends of one line each with a
// unique marker, 60 ms apart so that each gets a pass of its own.
//
// Prints "bench node_log_watch: p50 <a> ms (p99 <b> ms)"; the goal is a p50
// of at most 100 ms (the watcher's 20 ms settle window plus the pass).
#include "local_node/node_identity.h"
#include "node_logs/dir_watcher.h"
#include "node_logs/node_logs_event.h"
#include "node_logs/read_node_log.h"
#include "platform/api/event_emitter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace core = ravo::local_node;
namespace logs = ravo::node_logs;

constexpr const char* kHub = "http://127.0.0.1:9";
constexpr const char* kToken = "bench-token";
constexpr const char* kNode = "watch-node";
// Used as the authorisation's clock and as the time in the grant entry, so the two agree at any
// real date.
constexpr std::uint64_t kBenchNow = 1'738'300'000;
constexpr int kAppends = 200;

// Events are queued to the bench's main thread, which plays the main loop
// and stamps each delivery there.
class MainThreadEmitter final : public ravo::platform::EventEmitter {
 public:
  // Keeps the payload and ignores the event's name and target, since deliver_until looks for its
  // marker in the text alone. It reports success every time.
  ravo::Result<void> emit(std::string, std::string payload, ravo::platform::EventTarget) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(payload));
    ready_.notify_one();
    return {};
  }
  // Runs deliveries until one holds `marker`; the time of that delivery.
  std::optional<std::chrono::steady_clock::time_point> deliver_until(const std::string& marker) {
    // One deadline for the whole call: payloads without the marker do not extend the five seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return std::nullopt;
      const std::string payload = std::move(queue_.front());
      queue_.pop_front();
      // Stamped as soon as the payload leaves the queue, so searching its text is not counted. A
      // payload without the marker is discarded.
      const auto delivered = std::chrono::steady_clock::now();
      if (payload.find(marker) != std::string::npos) return delivered;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
};

// The context points at the other members, so a Setup is filled in place and must not be moved. As
// the last member, the context is destroyed first.
struct Setup {
  fs::path home;
  fs::path log;
  core::GrantCache grants;
  logs::AuthorizedNodeCache authorized;
  logs::LogWatchRegistry registry;
  MainThreadEmitter emitter;
  logs::NodeLogContext context;
};

// Sets the mode on each directory from the deepest up to and including .ravo, leaving the
// temporary home above it alone. The path must contain .ravo for the walk to stop there.
void make_private(const fs::path& dir) {
  fs::create_directories(dir);
  for (fs::path p = dir; p != p.root_path(); p = p.parent_path()) {
    ::chmod(p.c_str(), 0700);
    if (p.filename() == ".ravo") break;
  }
}

// Without O_CREAT the log must already exist. The line goes out in a single write, so the watcher
// is not shown it in pieces by this side.
void append_line(const fs::path& log, const std::string& line) {
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
  ::close(fd);
}

// Holds every sample for the percentiles, which main works out after the library has finished.
std::vector<double> g_latencies_ms;

void BM_append_to_event(benchmark::State& state) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/rvwatchXXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  Setup s;
  s.home = pattern;
  const fs::path node_dir = s.home / ".ravo" / "nodes" / kNode;
  make_private(node_dir / "logs");
  s.log = node_dir / "logs" / "2025-01-31.log";
  {
    const int fd =
        ::open((node_dir / "config.json").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string config = std::string(R"({"node_id":")") + kNode + R"(","hub":")" + kHub +
                               R"("})";
    [[maybe_unused]] const ssize_t n = ::write(fd, config.data(), config.size());
    ::close(fd);
    // Creates the empty log before the watch starts, as append_line does not create it.
    const int log = ::open(s.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::close(log);
  }
  s.context.credentials = [](std::optional<std::string_view>, std::optional<std::string_view>) {
    return std::optional<ravo::profiles::HubProfileCredentials>(
        ravo::profiles::HubProfileCredentials{"bench", kHub, kToken, std::nullopt});
  };
  // The Hub check answers "unavailable" every time, so access depends on the grant entered below
  // under the same hub and token.
  s.context.authorization = {
      &s.grants, [](auto, auto, auto, auto) { return core::HubNodeVerification::unavailable(); },
      [] { return kBenchNow; }};
  s.context.authorized = &s.authorized;
  s.context.watch.registry = &s.registry;
  s.context.watch.emitter = &s.emitter;
  s.context.watch.watchers = logs::make_inotify_dir_watcher;
  s.context.now_ms = logs::realtime_now_ms;
  {
    // The enclosing block ends this access object before read_node_log is called with the same
    // grant cache.
    auto access = s.grants.open(std::nullopt);
    access.grants()[core::access_scope_key(kHub, kToken, std::nullopt)][kNode] =
        core::GrantEntry{kBenchNow, std::nullopt, std::nullopt};
  }
  const std::optional<std::string> home = s.home.native();
  auto started = logs::read_node_log(
      s.context, logs::WatchStartRequest{"bench-watch", kNode, {}, {}, {}, {}}, home);
  if (started.is_error()) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  int i = 0;
  for (auto _ : state) {
    // Each marker is new. "marker-1" is also the start of "marker-10", but a line is appended only
    // after the previous one was delivered, so a later marker cannot be in the queue yet.
    const std::string marker = "marker-" + std::to_string(i++);
    // Taken before the append, so opening and writing the file count towards the latency.
    // deliver_until reads the same clock, which makes the two times comparable.
    const auto appended = std::chrono::steady_clock::now();  // CLOCK_MONOTONIC
    append_line(s.log, "[10:00:00] [INFO] " + marker + "\n");
    const auto delivered = s.emitter.deliver_until(marker);
    if (!delivered) {
      state.SkipWithError("no event within 5 s");
      // Leaves the loop but not the function, so the watch is still stopped and the directory
      // removed.
      break;
    }
    const double seconds = std::chrono::duration<double>(*delivered - appended).count();
    state.SetIterationTime(seconds);
    g_latencies_ms.push_back(seconds * 1000);
    // Outside the measured time, because only the value given to SetIterationTime counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  (void)logs::read_node_log(s.context, logs::WatchStopRequest{"bench-watch"}, home);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::error_code ec;
  fs::remove_all(s.home, ec);
}

// The fixed iteration count makes this a single run of 200 appends, with no trial runs adding
// samples to the list.
BENCHMARK(BM_append_to_event)->Iterations(kAppends)->UseManualTime()->Unit(benchmark::kMillisecond);

// Takes its own copy because it sorts. The rank is rounded to the nearest index: for 200 values,
// 0.5 gives 99.5 and so index 100, and 0.99 gives 197.01 and so index 197. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::lround(p * (values.size() - 1)));
  const std::size_t index = std::min(values.size() - 1, rank);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // No samples means that the set-up failed, the first event did not arrive or a filter left the
  // benchmark out; the exit code 1 tells the caller.
  if (g_latencies_ms.empty()) {
    std::printf("bench node_log_watch: no measurement\n");
    return 1;
  }
  std::printf("bench node_log_watch: p50 %.2f ms (p99 %.2f ms)\n", percentile(g_latencies_ms, 0.5),
              percentile(g_latencies_ms, 0.99));
  return 0;
}
