// The last page of a 2 GB node log, cold: the node-log command's read
// (session, grant, location, backwards page) against a forward getline scan
// of the whole file that keeps the last 1000 lines and then parses and
// redacts them with the same functions.
//
// The runner's ratios are our time over the scan's (goal at most 0.002, 500
// times faster), and ours at 2 GB over ours at 20 MB (goal at most 2).
// Before timing, both sides must return the same keys and texts for both
// sizes, or the program fails.
//
// The two node trees live under RAVO_BENCH_DIR (default: bench-data beside
// the build's bin directory) and are reused while their size and seed stamp
// match. Each timed iteration starts with the file dropped from the page
// cache (posix_fadvise DONTNEED).
#include "local_node/grant_cache.h"
#include "local_node/node_identity.h"
#include "local_node/redact_secrets.h"
#include "node_logs/node_log_line.h"
#include "node_logs/read_node_log.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace core = ravo::local_node;
namespace logs = ravo::node_logs;

// Seeds the line generator for both sizes and is part of the stamp, so changing it makes both logs
// be written again.
constexpr std::uint64_t kSeed = 20250131;
constexpr const char* kHub = "http://127.0.0.1:9";
constexpr const char* kToken = "bench-token";
constexpr const char* kNode = "bench-node";
constexpr const char* kLogName = "2025-01-31.log";
// Serves both as the clock the authorisation reads and as the time in the grant entry, so no time
// passes between them however late the benchmark runs.
constexpr std::uint64_t kBenchNow = 1'738'300'000;
// The page size requested from the command and the number of lines the forward scan keeps. The two
// must agree for the comparison in main to hold.
constexpr std::size_t kPageLines = 1000;
// Written into the node's secrets.env, scattered through the log by LineMaker, and handed to the
// forward scan for its own redaction.
const std::vector<std::string> kSecrets = {"bench-secret-value-0001", "bench-env-secret-02"};

// An empty variable counts as unset. Otherwise the program's directory is left by one level:
// /a/build/bin/bench gives /a/build/bench-data. If /proc/self/exe cannot be resolved, argv[0] is
// used in its place.
fs::path bench_dir(const char* argv0) {
  if (const char* dir = std::getenv("RAVO_BENCH_DIR"); dir != nullptr && *dir != '\0') return dir;
  std::error_code ec;
  const fs::path exe = fs::canonical("/proc/self/exe", ec);
  return (ec ? fs::path(argv0) : exe).parent_path().parent_path() / "bench-data";
}

void write_private(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Walks upwards from the deepest directory and stops after .ravo, so the home directory above it
// keeps its mode. For .ravo/nodes/bench-node/logs four directories are changed. The path must
// contain .ravo, or the walk goes on through every parent up to the root.
void make_private_dirs(const fs::path& dir) {
  fs::create_directories(dir);
  for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    ::chmod(p.c_str(), 0700);
    if (p.filename() == ".ravo") break;
  }
}

// About 160-byte lines: nine in ten with a header, 100 lines per second of
// log time, one in twenty carrying a secret.
class LineMaker {
 public:
  explicit LineMaker(std::uint64_t seed) : random_(seed) {}
  // Appends one line to whatever the string already holds. The order of the random draws decides
  // the content, so adding or moving a draw changes every later line although the seed, and with
  // it the stamp, stays the same.
  void append(std::string& out) {
    static const char* levels[] = {"INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"};
    static const char* words[] = {"task",  "tool_call", "read_file", "step",  "reply", "token",
                                  "retry", "session",   "queue",     "flush", "chunk", "node"};
    const std::size_t start = out.size();
    if (random_() % 10 != 0) {
      // Only lines with a header advance the counter, so headers 0 to 99 carry second 0 and header
      // 100 carries second 1. The hour is taken modulo 24 because the 2 GB log covers more than a
      // day of log time.
      const std::uint64_t second = line_++ / 100;
      char header[32];
      std::snprintf(header, sizeof header, "[%02u:%02u:%02u] [%s] ", unsigned(second / 3600 % 24),
                    unsigned(second / 60 % 60), unsigned(second % 60), levels[random_() % 6]);
      out += header;
    } else {
      out += "    at ";
    }
    if (random_() % 20 == 0) out += "auth with " + kSecrets[random_() % kSecrets.size()] + " ";
    // Measured from where this line began, as the block already holds earlier ones. Filling stops
    // at the first word that reaches 150 characters.
    while (out.size() - start < 150) {
      out += words[random_() % 12];
      out += ' ';
    }
    out += "id=" + std::to_string(random_() % 100000) + "\n";
  }

 private:
  std::mt19937_64 random_;
  std::uint64_t line_ = 0;
};

struct Fixture {
  fs::path home;
  fs::path log;
  std::uint64_t size = 0;
};

// Fills `out` and returns true once a log of at least `bytes` exists. The node's config and
// secrets are written on every run, but the log is written only if its stamp or size does not fit.
// The stamp comes last, so an interrupted run leaves a log that is too short or has no matching
// stamp, and the next run writes it again.
bool ensure_fixture(const fs::path& root, const std::string& label, std::uint64_t bytes,
                    Fixture& out) {
  out.home = root / ("home-" + label);
  const fs::path node_dir = out.home / ".ravo" / "nodes" / kNode;
  const fs::path logs = node_dir / "logs";
  make_private_dirs(logs);
  write_private(node_dir / "config.json",
                std::string(R"({"node_id":")") + kNode + R"(","hub":")" + kHub + R"("})");
  write_private(node_dir / "secrets.env",
                "API_SECRET=" + kSecrets[0] + "\nOTHER=" + kSecrets[1] + "\n");
  out.log = logs / kLogName;
  const fs::path stamp = logs / ".stamp";
  const std::string want_stamp = std::to_string(bytes) + " " + std::to_string(kSeed) + "\n";
  std::error_code ec;
  std::ifstream stamp_in(stamp);
  std::string have_stamp((std::istreambuf_iterator<char>(stamp_in)),
                         std::istreambuf_iterator<char>());
  // On an error file_size returns the largest value, which would pass the size test, so the error
  // code has to be checked as well. The size may exceed the request because the log is written in
  // whole blocks.
  if (have_stamp == want_stamp && fs::file_size(out.log, ec) >= bytes && !ec) {
    out.size = fs::file_size(out.log);
    return true;
  }
  std::fprintf(stderr, "bench node_log_tail: writing %s (%llu bytes)\n", out.log.c_str(),
               static_cast<unsigned long long>(bytes));
  const int fd = ::open(out.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  LineMaker maker(kSeed);
  std::string block;
  std::uint64_t written = 0;
  // Each block ends with a complete line and is a little over 1 MiB, so the log ends in a newline
  // and can exceed the requested size by about one block.
  while (written < bytes) {
    block.clear();
    while (block.size() < (1u << 20)) maker.append(block);
    // A short write counts as a failure too, as a cut line would shift everything after it.
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      ::close(fd);
      return false;
    }
    written += block.size();
  }
  ::fdatasync(fd);
  ::close(fd);
  write_private(stamp, want_stamp);
  out.size = written;
  return true;
}

// A length of 0 means up to the end of the file. The kernel drops only clean pages, which is why
// ensure_fixture syncs a new log to disk before it is used.
void drop_from_cache(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Whether any page of the file's last 4 MiB stayed resident after dropping.
bool tail_still_cached(const Fixture& f) {
  // Maps the tail without touching it, since reading it would load the very pages being asked
  // about. If the file cannot be opened, mapped or queried the answer is false, and main then
  // prints no warning.
  drop_from_cache(f.log);
  const int fd = ::open(f.log.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::uint64_t length = std::min<std::uint64_t>(f.size, 4u << 20);
  const long page = ::sysconf(_SC_PAGESIZE);
  // mmap needs an offset on a page boundary, so the start is rounded down. For a size of
  // 20,000,000 and 4096-byte pages, 15,805,696 becomes 15,802,368, and the span grows to 4,197,632
  // bytes.
  const std::uint64_t offset = (f.size - length) / page * page;
  const std::size_t span = static_cast<std::size_t>(f.size - offset);
  void* map = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
  ::close(fd);
  if (map == MAP_FAILED) return false;
  // mincore fills one byte per page, with a partial last page counted as a whole one: the span
  // above needs 1025.
  std::vector<unsigned char> resident((span + page - 1) / page);
  bool warm = false;
  if (::mincore(map, span, resident.data()) == 0) {
    // Only the lowest bit tells whether the page is resident; the others have no defined meaning.
    for (unsigned char r : resident) warm = warm || (r & 1) != 0;
  }
  ::munmap(map, span);
  return warm;
}

// ---- ours: the command ---------------------------------------------------

struct Ours {
  // The context holds plain pointers to the three members before it, so an Ours must stay where it
  // was built. That is why the globals hold it through unique_ptr.
  core::GrantCache grants;
  logs::AuthorizedNodeCache authorized;
  logs::LogWatchRegistry registry;
  logs::NodeLogContext context;
  std::optional<std::string> home;
  logs::ReadNodeLogRequest request =
      logs::ReadLogRequest{kNode, {}, {}, kPageLines, {}, {}, {}, {}};

  explicit Ours(const Fixture& f) : home(f.home.native()) {
    context.credentials = [](std::optional<std::string_view>, std::optional<std::string_view>) {
      return std::optional<ravo::profiles::HubProfileCredentials>(
          ravo::profiles::HubProfileCredentials{"bench", kHub, kToken, std::nullopt});
    };
    // The verification callback answers "unavailable" every time, so no Hub is contacted and
    // access rests on the grant entered below.
    context.authorization = {
        &grants, [](auto, auto, auto, auto) { return core::HubNodeVerification::unavailable(); },
        [] { return kBenchNow; }};
    context.authorized = &authorized;
    context.watch.registry = &registry;
    context.now_ms = [] { return std::int64_t{0}; };
    auto access = grants.open(std::nullopt);  // no file: the grant lives in memory only
    // The scope key is made from the same hub and token that the credentials callback returns; the
    // two have to stay in step for the grant to apply to the request.
    access.grants()[core::access_scope_key(kHub, kToken, std::nullopt)][kNode] =
        core::GrantEntry{kBenchNow, std::nullopt, std::nullopt};
  }
  // The reply record; writing it as JSON is left out of the timing.
  std::optional<logs::ReadNodeLogReply> read() {
    auto reply = logs::read_node_log(context, request, home);
    if (reply.is_error()) return std::nullopt;
    return reply.release_value();
  }
};

using KeyTexts = std::vector<std::pair<std::string, std::string>>;

// An error, a reply of another kind and an unmatched page all become an empty list, which then
// fails the line count test in main.
KeyTexts key_texts(const std::optional<logs::ReadNodeLogReply>& reply) {
  KeyTexts out;
  const auto* page = reply ? std::get_if<logs::PageReply>(&*reply) : nullptr;
  if (page == nullptr || !page->matched) return out;
  for (const auto& line : page->page.lines) out.emplace_back(line.key, line.text);
  return out;
}

// ---- the peer: a forward scan ------------------------------------------------

KeyTexts forward_scan(const Fixture& f, const std::vector<std::string>& secrets) {
  std::ifstream in(f.log, std::ios::binary);
  struct Kept {
    std::uint64_t offset;
    std::string text;
  };
  std::deque<Kept> ring;
  std::string line;
  std::uint64_t offset = 0;
  while (std::getline(in, line)) {
    // getline removes the newline, so one byte is added back unless the file ended without it. A
    // line of 159 characters at offset 0 puts the next one at 160. The offsets must be exact, as
    // the parser receives them and its keys are compared with the command's.
    const std::uint64_t next = offset + line.size() + (in.eof() ? 0 : 1);
    ring.push_back({offset, line});
    // Holds memory to one page of lines however long the log is.
    if (ring.size() > kPageLines) ring.pop_front();
    offset = next;
  }
  KeyTexts out;
  out.reserve(ring.size());
  // One carry is passed through all the calls, so the kept lines are parsed as a single run and
  // must go in oldest first.
  logs::LogLineCarry carry;
  for (Kept& k : ring) {
    // Gives the parser the line as it stands in the file, with the newline that getline took off.
    k.text.push_back('\n');
    for (auto& parsed :
         logs::parse_node_log_chunk(kLogName, k.text, k.offset, false, carry).lines) {
      out.emplace_back(parsed.key, core::redact_secrets(parsed.text, secrets));
    }
  }
  return out;
}

std::vector<std::string> node_secrets(const Fixture& f) {
  // The same values the located node carries, longest first.
  std::vector<std::string> values = kSecrets;
  // Equal lengths fall back to alphabetical order, so the result does not depend on the order in
  // kSecrets. The present values, 23 and 19 characters long, are already sorted.
  std::sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  (void)f;
  return values;
}

// The benchmark functions receive nothing but their State, so main prepares these before it runs
// them. The pointers are null until then.
Fixture g_large, g_small;
std::unique_ptr<Ours> g_ours_large, g_ours_small;

void BM_read_node_log(benchmark::State& state) {
  const bool large = state.range(0) == 2000;
  Ours& ours = large ? *g_ours_large : *g_ours_small;
  const Fixture& f = large ? g_large : g_small;
  for (auto _ : state) {
    // Dropping the cache comes before the clock starts, and the manual time covers just the read
    // that follows.
    drop_from_cache(f.log);
    const auto start = std::chrono::steady_clock::now();
    auto reply = ours.read();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(reply);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void BM_forward_scan(benchmark::State& state) {
  // Sorted once outside the loop, so the scan is not charged for it.
  const std::vector<std::string> secrets = node_secrets(g_large);
  for (auto _ : state) {
    drop_from_cache(g_large.log);
    const auto start = std::chrono::steady_clock::now();
    auto lines = forward_scan(g_large, secrets);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(lines);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

BENCHMARK(BM_read_node_log)
    ->Arg(2000)
    ->Arg(20)
    ->UseManualTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
// The function does not read this argument; it puts the same 2000 into the benchmark's name as the
// read it is compared with.
BENCHMARK(BM_forward_scan)
    ->Arg(2000)
    ->UseManualTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = bench_dir(argv[0]);
  std::error_code ec;
  fs::create_directories(root, ec);
  constexpr std::uint64_t kLarge = 2'000'000'000ULL;
  constexpr std::uint64_t kSmall = 20'000'000ULL;
  // Must spell the same path that ensure_fixture builds for the label "2000"; otherwise an
  // existing log is not recognised and the space test is applied needlessly.
  const fs::path large_log = root / "home-2000" / ".ravo" / "nodes" / kNode / "logs" / kLogName;
  struct statvfs fs_info {};
  const bool have_large = fs::file_size(large_log, ec) >= kLarge && !ec;
  // Space matters only when the large log still has to be written. The limit leaves room for both
  // logs, about 2.02 GB together: 500,000 free blocks of 4096 bytes make 2.05 GB and are too few.
  // Skipping returns 0, so a small disk is not reported as a failure.
  if (!have_large && ::statvfs(root.c_str(), &fs_info) == 0 &&
      static_cast<double>(fs_info.f_bavail) * fs_info.f_frsize < 2.2e9) {
    std::printf("bench node_log_tail: skipped (needs 2.2 GB)\n");
    return 0;
  }
  if (!ensure_fixture(root, "2000", kLarge, g_large) ||
      !ensure_fixture(root, "20", kSmall, g_small)) {
    std::fprintf(stderr, "bench node_log_tail: cannot write the fixture under %s\n", root.c_str());
    return 1;
  }
  g_ours_large = std::make_unique<Ours>(g_large);
  g_ours_small = std::make_unique<Ours>(g_small);
  for (const Fixture* f : {&g_large, &g_small}) {
    Ours& ours = f == &g_large ? *g_ours_large : *g_ours_small;
    const KeyTexts mine = key_texts(ours.read());
    const KeyTexts theirs = forward_scan(*f, node_secrets(*f));
    // The count is tested as well as the content, since two empty lists would be equal and let a
    // failed read pass.
    if (mine.size() != kPageLines || mine != theirs) {
      std::fprintf(
          stderr,
          "bench node_log_tail: the page and the forward scan disagree (%zu vs %zu lines)\n",
          mine.size(), theirs.size());
      return 1;
    }
  }
  // This only warns: the benchmarks still run, but their times may then not be those of a cold
  // file.
  if (tail_still_cached(g_large)) {
    std::printf("bench node_log_tail: the page cache could not be dropped here (warm)\n");
  }
  std::vector<char*> args(argv, argv + argc);
  // Random interleaving mixes the repetitions of the benchmarks, so a slow spell of the machine
  // does not fall on one of them alone. The string is a named variable because args keeps a
  // pointer into it.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
