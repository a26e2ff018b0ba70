#include "local_daemon/daemon_context.h"

#include <cstdlib>

#include "local_daemon/daemon_identity.h"
#include "storage/data_root.h"

#ifndef RAVO_CLI_ARCHIVE_URL
#define RAVO_CLI_ARCHIVE_URL ""
#endif
#ifndef RAVO_CLI_ARCHIVE_SHA256
#define RAVO_CLI_ARCHIVE_SHA256 ""
#endif

namespace ravo::local_daemon {

DaemonDownloadSettings DaemonDownloadSettings::production() {
  return DaemonDownloadSettings{
      .node_dist_bases = {"https://nodejs.org/dist/latest-v22.x",
                          "https://npmmirror.com/mirrors/node/latest-v22.x"},
      .node_website = "https://nodejs.org",
      .npm_mirror_registry = "https://registry.npmmirror.com",
      .npm_mirror_short_name = "npmmirror",
      .cli_archive_url = RAVO_CLI_ARCHIVE_URL,
      .cli_archive_sha256 = RAVO_CLI_ARCHIVE_SHA256,
      .platform_word = std::string(local_daemon::platform_word()),
      .arch_word = std::string(local_daemon::arch_word()),
  };
}

bool acceptable_override_address(std::string_view value) {
  for (unsigned char c : value) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  if (value.starts_with("https://")) return value.size() > 8;
  constexpr std::string_view kHosts[] = {"127.0.0.1", "localhost", "[::1]"};
  if (!value.starts_with("http://")) return false;
  std::string_view rest = value.substr(7);
  for (auto host : kHosts) {
    if (!rest.starts_with(host)) continue;
    std::string_view after = rest.substr(host.size());
    if (after.empty() || after.front() == '/' || after.front() == ':') {
      if (after.starts_with(":")) {
        std::string_view port = after.substr(1, after.find('/') == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : after.find('/') - 1);
        if (port.empty()) return false;
        for (char c : port) {
          if (c < '0' || c > '9') return false;
        }
      }
      return true;
    }
  }
  return false;
}

Result<DaemonContext> DaemonContext::current() {
  DaemonContext ctx{DaemonDownloadSettings::production(), DaemonTimings{}};
  // Test addresses count only for a self-test on a root of its own.
  if (!storage::packaged_smoke_mode() || !storage::smoke_root_check().ok()) return ctx;
  struct Override {
    const char* name;
    std::string* target;
  };
  const Override overrides[] = {
      {"RAVO_SMOKE_NODE_DIST_BASE", &ctx.settings.node_dist_bases[0]},
      {"RAVO_SMOKE_NODE_DIST_MIRROR", &ctx.settings.node_dist_bases[1]},
      {"RAVO_SMOKE_NPM_MIRROR", &ctx.settings.npm_mirror_registry},
  };
  for (const auto& o : overrides) {
    const char* value = std::getenv(o.name);
    if (value == nullptr) continue;
    if (!acceptable_override_address(value)) {
      return Error::format("invalid {}: only https or loopback http addresses are allowed", o.name);
    }
    *o.target = value;
  }
  if (const char* name = std::getenv("RAVO_SMOKE_NPM_MIRROR_NAME"); name != nullptr && *name) {
    ctx.settings.npm_mirror_short_name = name;
  }
  return ctx;
}

}  // namespace ravo::local_daemon
