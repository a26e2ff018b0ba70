/*
 * Turns environment pairs into a Knobs value, and a Knobs value into short text for the start log.
 * process_environment copies the process's variables into pairs; read_knobs takes such a list as
 * an argument, so it works as well on one built by hand. It skips names without the prefix and
 * passes most values to a small parser for their type. The first bad value or unknown name ends
 * the read with an error, so a caller gets a complete Knobs or none. No state is kept between
 * calls.
 */
#include "knobs.h"

#include "requirement_store.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string_view>

extern char** environ;

namespace tessiva {

namespace {

constexpr std::string_view kPrefix = "TESSIVA_STANDIN_";

// Accepts a plain decimal from 0 to max, both included: with max 255, "255" passes and "256"
// fails. from_chars takes no leading space or plus sign and stops at the first character that is
// not a digit, so the end check is what refuses "10ms". A number too large for int64_t sets ec,
// and "-5" parses but falls to the sign check.
ravo::Result<int64_t> read_count(std::string_view name, std::string_view value, int64_t max) {
  int64_t number = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || number < 0 ||
      number > max) {
    // The message names the knob and leaves its value out.
    return ravo::Error::format("invalid value for {}{}", kPrefix, name);
  }
  return number;
}

// Only the exact texts "1" and "0" count; "true" or an empty value is an error, not a quiet false.
ravo::Result<bool> read_flag(std::string_view name, std::string_view value) {
  if (value == "1") return true;
  if (value == "0") return false;
  return ravo::Error::format("invalid value for {}{}", kPrefix, name);
}

// Serves both REGISTER and LOGIN, hence the name argument for the message. No text maps to
// BootstrapFault::none; leaving the variable unset is how to get it.
ravo::Result<BootstrapFault> read_bootstrap_fault(std::string_view name, std::string_view value) {
  if (value == "409") return BootstrapFault::conflict;
  if (value == "500") return BootstrapFault::server_error;
  if (value == "badjson") return BootstrapFault::badjson;
  if (value == "notoken") return BootstrapFault::notoken;
  if (value == "okfalse") return BootstrapFault::okfalse;
  return ravo::Error::format("invalid value for {}{}", kPrefix, name);
}

ravo::Result<HealthFault> read_health_fault(std::string_view value) {
  if (value == "notok") return HealthFault::notok;
  if (value == "503") return HealthFault::http503;
  if (value == "badjson") return HealthFault::badjson;
  if (value == "nook") return HealthFault::nook;
  if (value == "dupkey") return HealthFault::dupkey;
  if (value == "noversion") return HealthFault::noversion;
  if (value == "hang") return HealthFault::hang;
  return ravo::Error::format("invalid value for {}HEALTH", kPrefix);
}

// Refusing the empty value means an optional filled from here holds at least one character.
ravo::Result<std::string> read_text(std::string_view name, std::string_view value) {
  if (value.empty()) return ravo::Error::format("invalid value for {}{}", kPrefix, name);
  return std::string(value);
}

// One day, 24 * 60 * 60 * 1000, the largest value the millisecond knobs accept.
constexpr int64_t kDayMs = 86'400'000;

}  // namespace

std::vector<std::pair<std::string, std::string>> process_environment() {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    // Only the first '=' splits, so "A=b=c" becomes the name "A" with the value "b=c".
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    pairs.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return pairs;
}

// Starts from the defaults in Knobs and overwrites what the list names. If a name comes twice, the
// later pair wins.
ravo::Result<Knobs> read_knobs(
    const std::vector<std::pair<std::string, std::string>>& environment) {
  Knobs knobs;
  for (const auto& [full_name, value] : environment) {
    std::string_view full(full_name);
    // substr stops at the end of a short name, so one shorter than the prefix just compares
    // unequal.
    if (full.substr(0, kPrefix.size()) != kPrefix) continue;
    std::string_view name = full.substr(kPrefix.size());
    if (name == "REPORT_VERSION") {
      knobs.report_version = TRY(read_text(name, value));
    } else if (name == "REPORT_API_VERSION") {
      knobs.report_api_version = TRY(read_text(name, value));
    } else if (name == "REPORT_SECURITY") {
      knobs.report_security = TRY(read_text(name, value));
    } else if (name == "HEALTH") {
      knobs.health = TRY(read_health_fault(value));
    } else if (name == "READY_AFTER_MS") {
      knobs.ready_after_ms = TRY(read_count(name, value, kDayMs));
    } else if (name == "IGNORE_SIGTERM") {
      knobs.ignore_sigterm = TRY(read_flag(name, value));
    } else if (name == "EXIT_AFTER_MS") {
      knobs.exit_after_ms = TRY(read_count(name, value, kDayMs));
    } else if (name == "EXIT_CODE") {
      // The bound of 255 makes the cast to int lossless.
      knobs.exit_code = static_cast<int>(TRY(read_count(name, value, 255)));
    } else if (name == "FAIL_MIGRATION") {
      knobs.fail_migration = TRY(read_flag(name, value));
    } else if (name == "REGISTER") {
      knobs.register_fault = TRY(read_bootstrap_fault(name, value));
    } else if (name == "LOGIN") {
      knobs.login_fault = TRY(read_bootstrap_fault(name, value));
    } else if (name == "ONLINE_WINDOW_MS") {
      knobs.online_window_ms = TRY(read_count(name, value, kDayMs));
    } else if (name == "IDLE_TIMEOUT_DAYS") {
      // The field defaults to 30, so an empty optional here means "never expires", not "not set".
      // "0" is a count like any other.
      if (value == "none") {
        knobs.idle_timeout_days.reset();
      } else {
        knobs.idle_timeout_days = TRY(read_count(name, value, 36500));
      }
    } else if (name == "TEST_API") {
      knobs.test_api = TRY(read_flag(name, value));
    } else if (name == "MCP_REPLY") {
      // MCP_REPLY, TASK_META and VAULT_KEY each take a single word that switches away from the
      // default. Anything else is an error, and the default has no spelling of its own.
      if (value != "sse") return ravo::Error::format("{} must be sse", full_name);
      knobs.mcp_reply_sse = true;
    } else if (name == "AGENT_DEPARTMENTS") {
      knobs.agent_departments = TRY(read_flag(name, value));
    } else if (name == "TASK_META") {
      if (value != "drop") return ravo::Error::format("{} must be drop", full_name);
      knobs.drop_task_meta = true;
    } else if (name == "TURN_TOOLS") {
      knobs.turn_tools = TRY(read_flag(name, value));
    } else if (name == "VAULT_KEY") {
      if (value != "absent") return ravo::Error::format("{} must be absent", full_name);
      knobs.vault_key_absent = true;
    } else if (name == "CAPABILITIES") {
      // The false turns exceptions off: bad JSON comes back as a discarded value, which the next
      // line tests. Only the outer array is checked, and the text is stored as given rather than
      // written out again from the parsed value.
      auto parsed = nlohmann::json::parse(value, nullptr, false);
      if (parsed.is_discarded() || !parsed.is_array()) {
        return ravo::Error::format("{} must be a JSON array", full_name);
      }
      knobs.capabilities = std::string(value);
    } else if (name == "REQ_CAPABILITIES") {
      auto parsed = nlohmann::json::parse(value, nullptr, false);
      if (parsed.is_discarded() || !parsed.is_array()) {
        return ravo::Error::format("{} must be a JSON array", full_name);
      }
      knobs.req_capabilities = std::string(value);
    } else if (name == "REQ_LEGACY") {
      knobs.req_legacy = TRY(read_flag(name, value));
    } else if (name == "STATS_NOW") {
      auto ms = parse_iso_ms(value);
      if (!ms) return ravo::Error::format("{} must be an ISO time", full_name);
      knobs.stats_now_ms = *ms;
    } else if (name == "READY_FILE") {
      knobs.ready_file = TRY(read_text(name, value));
    } else {
      // Failing here keeps a misspelt knob from being ignored while a test believes it is active.
      return ravo::Error::format("unknown knob {}", full_name);
    }
  }
  return knobs;
}

// Compares fields with their defaults, so a knob set explicitly to its default, such as
// ONLINE_WINDOW_MS=10000, does not appear. Some entries carry the value and others only the name.
std::string Knobs::describe() const {
  std::string out;
  auto add = [&out](std::string_view item) {
    if (!out.empty()) out += ' ';
    out += item;
  };
  if (report_version) add("REPORT_VERSION=" + *report_version);
  if (report_api_version) add("REPORT_API_VERSION=" + *report_api_version);
  if (report_security) add("REPORT_SECURITY=" + *report_security);
  if (capabilities) add("CAPABILITIES");
  if (mcp_reply_sse) add("MCP_REPLY=sse");
  if (drop_task_meta) add("TASK_META=drop");
  if (turn_tools) add("TURN_TOOLS");
  if (vault_key_absent) add("VAULT_KEY=absent");
  // This flag is on by default, so the off state is the one reported.
  if (!agent_departments) add("AGENT_DEPARTMENTS=0");
  if (health != HealthFault::none) add("HEALTH");
  if (ready_after_ms > 0) add("READY_AFTER_MS=" + std::to_string(ready_after_ms));
  if (ignore_sigterm) add("IGNORE_SIGTERM");
  // Tests whether the optional is filled, not its number, so a delay of 0 is shown too. The exit
  // code is printed only beside a delay.
  if (exit_after_ms) {
    add("EXIT_AFTER_MS=" + std::to_string(*exit_after_ms) +
        " EXIT_CODE=" + std::to_string(exit_code));
  }
  if (fail_migration) add("FAIL_MIGRATION");
  if (register_fault != BootstrapFault::none) add("REGISTER");
  if (login_fault != BootstrapFault::none) add("LOGIN");
  // The 10000 here and the 30 below repeat the defaults in knobs.h; change them together, or the
  // log reports untouched knobs as set.
  if (online_window_ms != 10000) add("ONLINE_WINDOW_MS=" + std::to_string(online_window_ms));
  if (idle_timeout_days != std::optional<int64_t>(30)) {
    add("IDLE_TIMEOUT_DAYS=" + (idle_timeout_days ? std::to_string(*idle_timeout_days) : "none"));
  }
  if (test_api) add("TEST_API");
  if (req_capabilities) add("REQ_CAPABILITIES");
  if (req_legacy) add("REQ_LEGACY");
  if (ready_file) add("READY_FILE");
  if (stats_now_ms) add("STATS_NOW");
  return out.empty() ? "none" : out;
}

}  // namespace tessiva
