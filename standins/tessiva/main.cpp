// tessiva: the local Hub stand-in.
//
//   tessiva                       serve (the only form the supervisor uses)
//   tessiva --hub-version V       serve as an older or newer Hub version V
//   tessiva seed ...              write a fixture database (see seed.h)
//   tessiva --version
#include "log.h"
#include "release_version.h"
#include "seed.h"
#include "serve.h"

#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: tessiva [--hub-version V] | tessiva seed --db PATH --hub-version V "
    "--admin-password-file FILE [...] | tessiva --version";

int usage() {
  tessiva::log_fatal(kUsage);
  return 2;
}

int serve(const std::string& hub_version) {
  auto options = tessiva::read_serve_options(hub_version);
  if (!options) {
    tessiva::log_fatal(options.error());
    return 2;
  }
  return tessiva::run_serve(*options);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread exists, so that no pool thread ever takes a stop signal.
  tessiva::block_stop_signals();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return serve(std::string(tessiva::kStandinVersion));
  if (args.size() == 1 && args[0] == "--version") {
    std::string line = fmt::format("tessiva {}\n", tessiva::kStandinVersion);
    return ::write(1, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
  }
  if (args.size() == 2 && args[0] == "--hub-version") {
    if (!tessiva::parse_release_version(args[1])) {
      tessiva::log_fatal("invalid --hub-version " + tessiva::escape_controls(args[1]));
      return 2;
    }
    return serve(args[1]);
  }
  if (args[0] == "seed") return tessiva::run_seed({args.begin() + 1, args.end()});
  return usage();
}
