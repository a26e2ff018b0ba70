// TESSIVA_STANDIN_* variables: ways for tests to make the stand-in misbehave
// on purpose. Read once at start; none of them weakens authentication.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessiva {

enum class HealthFault { none, notok, http503, badjson, nook, dupkey, noversion, hang };
enum class BootstrapFault { none, conflict, server_error, badjson, notoken, okfalse };

struct Knobs {
  std::optional<std::string> report_version;
  std::optional<std::string> report_api_version;
  std::optional<std::string> report_security;
  // The JSON array /health reports as `capabilities`, as given (elements of
  // any type, so clients' filtering shows).
  std::optional<std::string> capabilities;
  HealthFault health = HealthFault::none;
  int64_t ready_after_ms = 0;
  bool ignore_sigterm = false;
  std::optional<int64_t> exit_after_ms;
  int exit_code = 1;
  bool fail_migration = false;
  BootstrapFault register_fault = BootstrapFault::none;
  BootstrapFault login_fault = BootstrapFault::none;
  int64_t online_window_ms = 10000;
  // The task board's capability list (a JSON array), replacing the default.
  std::optional<std::string> req_capabilities;
  // Task rows without the people, issue and tag fields, as an older Hub.
  bool req_legacy = false;
  bool test_api = false;
  // The idle timeout the sign-in list reports; none when sign-ins never
  // expire ("none").
  std::optional<int64_t> idle_timeout_days = 30;
  // Every 200 /mcp reply as an event stream with one "message" event.
  bool mcp_reply_sse = false;
  // AGENT_DEPARTMENTS=0: a Hub that places agents only through their owner
  // (the directory says so, and moving an agent answers 501).
  bool agent_departments = true;
  // TASK_META=drop: an older Hub that ignores a send's `meta` (no stored
  // request id, so no duplicate detection and no `meta_json` in task rows).
  bool drop_task_meta = false;
  // TURN_TOOLS=1: /mcp offers `send_message` (steer into a running turn,
  // interrupt it); without it the Hub is one that cannot, as older ones.
  bool turn_tools = false;
  // VAULT_KEY=absent: a Hub without a vault master key, which stores no value.
  bool vault_key_absent = false;
  std::optional<std::string> ready_file;
  // STATS_NOW: the moment the task statistics count up to (an ISO time), so
  // a page on a fixed clock reads the same days the Hub counts.
  std::optional<int64_t> stats_now_ms;

  // The names of the knobs that are set ("REPORT_VERSION=0.9.0 ..."), for the
  // start log; "none" when nothing is set.
  std::string describe() const;
};

// `environment` holds NAME=VALUE pairs; only TESSIVA_STANDIN_* names are read.
// An unknown knob or a malformed value is an error naming it.
ravo::Result<Knobs> read_knobs(const std::vector<std::pair<std::string, std::string>>& environment);

// The process environment as pairs.
std::vector<std::pair<std::string, std::string>> process_environment();

}  // namespace tessiva
