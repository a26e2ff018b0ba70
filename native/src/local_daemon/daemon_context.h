// Where the installation downloads from and how long it waits: compiled-in
// production values, with loopback overrides honoured only in self-test mode.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "common/result.h"

namespace ravo::local_daemon {

struct DaemonDownloadSettings {
  std::array<std::string, 2> node_dist_bases;
  std::string node_website;
  std::string npm_mirror_registry;
  std::string npm_mirror_short_name;
  std::string cli_archive_url;     // empty: this build pins no archive
  std::string cli_archive_sha256;  // fixed at build time, never overridable
  std::string platform_word;
  std::string arch_word;

  static DaemonDownloadSettings production();
};

struct DaemonTimings {
  std::uint64_t npm_timeout_s = 600;
  std::uint64_t cli_timeout_s = 30;
  std::uint64_t init_timeout_s = 90;
  std::uint64_t probe_timeout_s = 20;
  std::uint64_t start_timeout_s = 20;
  std::chrono::milliseconds online_wait{90000};
  std::chrono::milliseconds online_poll{2000};
  std::chrono::milliseconds stop_wait{5000};
  long hub_request_timeout_ms = 10000;
  long shasums_timeout_ms = 60000;
  long node_archive_timeout_ms = 600000;
  long cli_archive_timeout_ms = 60000;
};

struct DaemonContext {
  DaemonDownloadSettings settings;
  DaemonTimings timings;

  // Production settings with the self-test overrides applied; an override
  // that is not https or loopback http is an error.
  static Result<DaemonContext> current();
};

// https://…, or http:// to 127.0.0.1, localhost or [::1]; no blank or
// control byte anywhere.
bool acceptable_override_address(std::string_view value);

}  // namespace ravo::local_daemon
