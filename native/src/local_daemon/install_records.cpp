#include "local_daemon/install_records.h"

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "common/text.h"
#include "local_daemon/record_json.h"

namespace ravo::local_daemon {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

void push_install_step(DaemonInstallOutcome& outcome, std::string name, std::string output,
                       bool ok) {
  outcome.steps.push_back(DaemonInstallStep{std::move(name), std::move(output), ok});
}

std::string output_tail(std::string_view text, std::size_t max_chars) {
  std::string_view trimmed = trim_white_space(text);
  // Walk back from the end over whole scalars so that the cut never falls
  // inside a multi-byte sequence.
  std::size_t count = 0;
  std::size_t cut = trimmed.size();
  while (cut > 0) {
    std::size_t start = cut - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(trimmed[start]))) --start;
    if (count == max_chars) {
      return std::string("\u2026") + std::string(trimmed.substr(cut));
    }
    ++count;
    cut = start;
  }
  return std::string(trimmed);
}

std::string format_tool_info(const std::optional<DaemonToolInfo>& tool) {
  if (!tool) return "缺";
  return tool->version.value_or("?") + " (" + tool->path + ")";
}

std::string write_tool_info_json(const std::optional<DaemonToolInfo>& tool) {
  return json::dump_compact(tool_info_value(tool));
}

std::string write_install_outcome_json(const DaemonInstallOutcome& outcome) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const auto& step : outcome.steps) {
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s["name"] = step.name;
    s["ok"] = step.ok;
    s["output"] = step.output;
    steps.push_back(std::move(s));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["ok"] = outcome.ok;
  out["nodeId"] = optional_text_value(outcome.node_id);
  out["steps"] = std::move(steps);
  out["error"] = optional_text_value(outcome.error);
  return json::dump_compact(out);
}

}  // namespace ravo::local_daemon
