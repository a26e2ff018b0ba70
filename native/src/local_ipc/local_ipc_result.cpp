#include "local_ipc/local_ipc_result.h"

#include "common/text.h"

#include <fmt/format.h>

namespace ravo::local_ipc {

LocalIpcCommandResult local_ipc_unmatched_failure(std::string_view code, std::string_view message) {
  LocalIpcCommandResult r;
  r.code = std::string(code);
  r.error = std::string(message);
  return r;
}

LocalIpcCommandResult local_ipc_discovery_failure(std::string code, std::string message) {
  LocalIpcCommandResult r;
  r.code = std::move(code);
  r.error = std::move(message);
  return r;
}

LocalIpcCommandResult local_ipc_internal_error(std::string_view message) {
  LocalIpcCommandResult r;
  r.matched = true;
  r.code = "internal_error";
  r.error = std::string(message);
  return r;
}

LocalIpcCommandResult local_ipc_matched_failure(LocalIpcError error) {
  LocalIpcCommandResult r;
  r.matched = true;
  r.code = std::move(error.code);
  r.error = std::move(error.message);
  return r;
}

namespace {

void append_escaped(std::string& out, std::string_view valid) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : valid) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  if (is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, to_lossy_utf8(text));
  }
}

void write_optional_bool_field(std::string& out, std::string_view key, bool value) {
  append_json_string(out, key);
  out += value ? ":true" : ":false";
}

void write_local_ipc_capabilities(std::string& out,
                                  const std::optional<LocalIpcCapabilities>& value) {
  out += "\"capabilities\":";
  if (!value) {
    out += "null";
    return;
  }
  out += "{";
  write_optional_bool_field(out, "interrupt", value->interrupt);
  out += ",";
  write_optional_bool_field(out, "stop", value->stop);
  out += ",";
  write_optional_bool_field(out, "steer", value->steer);
  out += ",";
  write_optional_bool_field(out, "localAttachments", value->local_attachments);
  out += "}";
}

namespace {

void text_member(std::string& out, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  out += ",";
  append_json_string(out, key);
  out += ":";
  append_json_string(out, *value);
}

void number_member(std::string& out, std::string_view key,
                   const std::optional<std::uint64_t>& value) {
  if (!value) return;
  out += ",";
  append_json_string(out, key);
  fmt::format_to(std::back_inserter(out), ":{}", *value);
}

void bool_member(std::string& out, std::string_view key, const std::optional<bool>& value) {
  if (!value) return;
  out += ",";
  write_optional_bool_field(out, key, *value);
}

}  // namespace

std::string write_local_ipc_result(const LocalIpcCommandResult& r) {
  std::string out;
  out.reserve(256);
  out += "{";
  write_optional_bool_field(out, "ok", r.ok);
  out += ",";
  write_optional_bool_field(out, "matched", r.matched);
  out += ",";
  write_optional_bool_field(out, "supported", r.supported);
  text_member(out, "code", r.code);
  text_member(out, "reason", r.reason);
  text_member(out, "error", r.error);
  text_member(out, "conn_id", r.conn_id);
  text_member(out, "scope", r.scope);
  text_member(out, "node_id", r.node_id);
  text_member(out, "runtime", r.runtime);
  if (r.capabilities) {
    out += ",";
    write_local_ipc_capabilities(out, r.capabilities);
  }
  bool_member(out, "subscribed", r.subscribed);
  number_member(out, "replay_from_seq", r.replay_from_seq);
  number_member(out, "latest_seq", r.latest_seq);
  text_member(out, "state", r.state);
  text_member(out, "phase", r.phase);
  text_member(out, "active_task_id", r.active_task_id);
  number_member(out, "last_seq", r.last_seq);
  bool_member(out, "interrupted", r.interrupted);
  out += "}";
  return out;
}

}  // namespace ravo::local_ipc
