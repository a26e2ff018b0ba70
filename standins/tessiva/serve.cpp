/*
 * Runs the Hub from its environment to a clean stop. read_serve_options checks the environment,
 * block_stop_signals prepares the process, and run_serve does the rest; the signals must be
 * blocked first, because a thread in run_serve collects them with sigwait. The server listens
 * before the database is opened and gets its store only afterwards. The main thread then sleeps on
 * a StopSignal until the signal thread sets it.
 */
#include "serve.h"

#include "common/os_error.h"
#include "database_open.h"
#include "hub_server.h"
#include "log.h"
#include "ready_file.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tessiva {

namespace {

// Keeps unset apart from empty, and callers differ: an empty TESSIVA_AUTH_TOKEN counts as present,
// an empty TESSIVA_DB as missing.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool is_numeric_loopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

std::optional<int> parse_port(const std::string& text) {
  int value = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "80a" stops early and is refused, "-1" parses but is out of
  // range, and "0" passes.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 65535) {
    return std::nullopt;
  }
  return value;
}

// Failures are only logged, so the Hub still starts without a usable directory.
void create_uploads_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    log_error(fmt::format("cannot create uploads directory {}: {}", escape_controls(path),
                          ravo::os_error_text(errno)));
    return;
  }
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a directory is refused as well. A directory
  // that already existed may have a wider mode, hence the chmod after this check.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    log_error(fmt::format("uploads path {} is not a directory", escape_controls(path)));
    return;
  }
  ::chmod(path.c_str(), 0700);
}

// A clean stop requested by a signal; waited on by the main thread.
struct StopSignal {
  std::mutex mutex;
  std::condition_variable changed;
  bool requested = false;
};

}  // namespace

ravo::Result<ServeOptions> read_serve_options(const std::string& hub_version) {
  ServeOptions options;
  options.hub_version = hub_version;
  auto host = env("HOST");
  if (!host || !is_numeric_loopback(*host)) {
    return ravo::Error("HOST must be a numeric loopback address (127.0.0.0/8 or ::1)");
  }
  options.host = *host;
  auto port_text = env("PORT");
  auto port = port_text ? parse_port(*port_text) : std::nullopt;
  if (!port) return ravo::Error("PORT must be a decimal number from 0 to 65535");
  options.port = *port;
  auto db = env("TESSIVA_DB");
  if (!db || db->empty()) return ravo::Error("TESSIVA_DB is required");
  options.db_path = *db;
  auto uploads = env("TESSIVA_UPLOADS_DIR");
  if (uploads && !uploads->empty()) {
    options.uploads_dir = *uploads;
  } else {
    // "/srv/hub.db" gives "/srv/uploads"; a bare "hub.db" gives "uploads" in the working
    // directory.
    std::filesystem::path parent = std::filesystem::path(*db).parent_path();
    options.uploads_dir = (parent / "uploads").string();
  }
  // Only the exact text "1" turns this on; "true" does not.
  options.dev_open = env("TESSIVA_DEV_OPEN") == std::optional<std::string>("1");
  options.auth_token_present = env("TESSIVA_AUTH_TOKEN").has_value();
  options.knobs = TRY(read_knobs(process_environment()));
  return options;
}

void block_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  // New threads inherit this mask, so call this before any thread starts; a thread without it
  // could take SIGTERM and end the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // The desktop quitting must not stop its Hub, and a client that leaves
  // mid-reply must not kill the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
}

int run_serve(const ServeOptions& options) {
  const std::string display_host =
      options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  log_info(fmt::format("tessiva {} starting host={} port={} db={}", options.hub_version,
                       display_host, options.port, escape_controls(options.db_path)));
  // Logs presence only, so the token itself stays out of the log.
  log_info(fmt::format("env: TESSIVA_DEV_OPEN={} TESSIVA_AUTH_TOKEN={}",
                       std::getenv("TESSIVA_DEV_OPEN") ? "present" : "absent",
                       options.auth_token_present ? "present" : "absent"));
  log_info("knobs: " + options.knobs.describe());

  HubSettings settings;
  settings.hub_version = options.hub_version;
  settings.dev_open = options.dev_open;
  settings.knobs = options.knobs;
  settings.uploads_dir = options.uploads_dir;
  auto server = std::make_unique<HubServer>(settings);

  // With PORT=0 the system picks the port, so later lines report *port, not options.port.
  auto port = server->bind(options.host, options.port);
  if (!port) {
    log_fatal(port.error());
    _exit(98);
  }
  server->start_listening();

  StopSignal stop;
  std::thread signal_thread([&stop, &server, ignore_term = options.knobs.ignore_sigterm] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    while (true) {
      int received = 0;
      if (sigwait(&set, &received) != 0) continue;
      // Only SIGTERM can be ignored; SIGINT still stops the Hub.
      if (received == SIGTERM && ignore_term) {
        log_info("SIGTERM ignored (TESSIVA_STANDIN_IGNORE_SIGTERM)");
        continue;
      }
      log_info(received == SIGTERM ? "SIGTERM received" : "SIGINT received");
      server->stop();
      std::lock_guard<std::mutex> guard(stop.mutex);
      stop.requested = true;
      stop.changed.notify_all();
      return;
    }
  });
  signal_thread.detach();

  auto opened = open_hub_database(
      DatabaseTarget{options.db_path, options.hub_version, options.knobs.fail_migration});
  if (auto* refusal = std::get_if<DatabaseRefusal>(&opened)) {
    log_fatal(refusal->message);
    _exit(refusal->exit_code);
  }
  auto& database = std::get<OpenedDatabase>(opened);
  log_info("database: " + database.how);
  HubStore store(*database.database, options.knobs.online_window_ms);

  {
    // Holding the mutex keeps the flag from changing between the check and the ready line. A stop
    // requested while the database was opening therefore skips the announcement altogether.
    std::lock_guard<std::mutex> guard(stop.mutex);
    if (!stop.requested) {
      create_uploads_dir(options.uploads_dir);
      server->set_ready(&store);
      // Written after set_ready, so whoever waits for the file finds a server that already has its
      // store.
      if (options.knobs.ready_file) {
        auto written =
            write_ready_file(*options.knobs.ready_file, getpid(), *port, options.hub_version);
        if (!written) log_error("cannot write the ready file: " + written.error());
      }
      log_info(fmt::format("ready on {}:{}", display_host, *port));
    }
  }

  {
    std::unique_lock<std::mutex> guard(stop.mutex);
    auto requested = [&stop] { return stop.requested; };
    if (options.knobs.exit_after_ms) {
      // The time runs from here, not from process start. The wait returns false only if it passes
      // with no stop requested; a stop already requested returns at once.
      if (!stop.changed.wait_for(guard, std::chrono::milliseconds(*options.knobs.exit_after_ms),
                                 requested)) {
        log_fatal(fmt::format("exiting on purpose after {} ms (TESSIVA_STANDIN_EXIT_AFTER_MS)",
                              *options.knobs.exit_after_ms));
        _exit(options.knobs.exit_code);
      }
    } else {
      stop.changed.wait(guard, requested);
    }
  }

  // The order matters: the server uses the store and the store uses the database, so the server
  // must be finished and gone before the database is.
  server->join();
  server.reset();
  database.database.reset();
  log_info("stopped");
  return 0;
}

}  // namespace tessiva
