/*
 * Checks a call's arguments, records the call, then answers from the target's status row without
 * contacting an agent. Recording comes after validation but before the lookup, so tests also see
 * calls to unknown aliases, though not malformed ones. The record is a process-wide list behind
 * one mutex, shared by the tool and the test routes that read and clear it.
 */
#include "mcp_send_message.h"

#include "route_helpers.h"

#include <mutex>

namespace tessiva {

namespace {

constexpr std::size_t kMaxMessageBytes = 65536;
constexpr std::size_t kCallsKept = 200;

// Guards calls, which concurrent tool calls append to while the test routes read or clear it.
std::mutex calls_mutex;
std::vector<Json> calls;

void remember(Json call) {
  std::lock_guard lock(calls_mutex);
  calls.push_back(std::move(call));
  // Drops the oldest entry once the limit is passed: the 201st call pushes out the first, leaving
  // 200.
  if (calls.size() > kCallsKept) calls.erase(calls.begin());
}

// Refusals here are flagged as errors and carry plain text, such as "alias_not_found: no such
// agent in your networks", not a JSON body.
ToolAnswer refusal(std::string_view code, std::string_view detail) {
  return ToolAnswer{std::string(code) + ": " + std::string(detail), true};
}

// The target's status row in the caller's networks, if it has one.
std::optional<Json> session_of(HubContext& ctx, const Principal& who, const std::string& alias) {
  // A failed store read gives the same empty result as an alias that is not there, so the caller
  // reports alias_not_found for both.
  auto networks = ctx.store.load()->networks_of(who.user_id);
  if (!networks) return std::nullopt;
  auto sessions = ctx.store.load()->list_sessions(*networks);
  if (!sessions) return std::nullopt;
  for (const auto& s : *sessions) {
    if (s.value("alias", std::string()) == alias) return s;
  }
  return std::nullopt;
}

}  // namespace

Json send_message_tool_entry() {
  Json schema{{"type", "object"},
              {"properties",
               Json{{"alias", Json{{"type", "string"}}},
                    {"message", Json{{"type", "string"}}},
                    {"steer", Json{{"type", "boolean"}}},
                    {"control", Json{{"type", "string"}, {"enum", Json::array({"interrupt"})}}}}},
              {"required", Json::array({"alias"})}};
  return Json{{"name", kSendMessageTool},
              {"description", "Send a message into an agent's running turn, or interrupt it"},
              {"inputSchema", schema}};
}

ToolAnswer send_message_call(HubContext& ctx, const Principal& who, const Json& args) {
  if (!args.is_object()) return refusal("invalid_arguments", "arguments must be an object");
  auto alias = args.find("alias");
  if (alias == args.end() || !alias->is_string() || alias->get<std::string>().empty() ||
      utf8_length(alias->get<std::string>()) > 128) {
    return refusal("invalid_arguments", "alias must be non-empty text");
  }
  std::string message;
  // For the three optional arguments an explicit null counts as absent; a value of the wrong type
  // is refused rather than ignored.
  if (auto it = args.find("message"); it != args.end() && !it->is_null()) {
    // This limit is in bytes, while the alias above is measured with utf8_length.
    if (!it->is_string() || it->get<std::string>().size() > kMaxMessageBytes)
      return refusal("invalid_arguments", "message must be text");
    message = it->get<std::string>();
  }
  bool steer = false;
  if (auto it = args.find("steer"); it != args.end() && !it->is_null()) {
    if (!it->is_boolean()) return refusal("invalid_arguments", "steer must be true or false");
    steer = it->get<bool>();
  }
  std::string control;
  if (auto it = args.find("control"); it != args.end() && !it->is_null()) {
    if (!it->is_string() || it->get<std::string>() != "interrupt")
      return refusal("invalid_arguments", "control must be \"interrupt\"");
    control = "interrupt";
  }
  // An interrupt needs no message. If both are given, the message is recorded but the answer below
  // is the interrupt's.
  if (control.empty() && message.empty()) return refusal("invalid_arguments", "message required");
  const std::string target = alias->get<std::string>();
  // Must stay ahead of the lookup, or calls refused from here on would be missing from the list
  // tests read.
  remember(Json{{"alias", target},
                {"message", message},
                {"steer", steer},
                {"control", control.empty() ? Json(nullptr) : Json(control)},
                {"from", who.username},
                {"at", iso_time(now_ms())}});
  auto session = session_of(ctx, who, target);
  if (!session) return refusal("alias_not_found", "no such agent in your networks");
  if (!control.empty()) {
    // A row without the field counts as unable to interrupt.
    if (!session->value("turn_interrupt", false))
      return refusal("interrupt_unsupported", "the agent's runtime cannot interrupt");
    switch (standin_interrupt_answer(ctx)) {
      case InterruptAnswer::Refuse:
        return refusal("interrupt_failed", "the node did not take the interrupt");
      case InterruptAnswer::Ack:
        return ToolAnswer{
            compact_json(Json{{"ok", true}, {"control", "interrupt"}, {"interrupted", true}}),
            false};
      // Leaves the switch for the reply below, which is ok but has no interrupted field, so a
      // caller can tell an unconfirmed interrupt from an acknowledged one.
      case InterruptAnswer::NoAck: break;
    }
    return ToolAnswer{compact_json(Json{{"ok", true}, {"control", "interrupt"}}), false};
  }
  // A steer the target cannot take is still ok, but reported as missed and not queued. Without
  // steer the field is not consulted and the message is queued.
  if (steer && !session->value("turn_steer", false))
    return ToolAnswer{compact_json(Json{{"ok", true}, {"delivered", "missed"}}), false};
  return ToolAnswer{compact_json(Json{{"ok", true}, {"queued", true}}), false};
}

void add_standin_mcp_message_routes(httplib::Server& http, HubContext& ctx) {
  // Without the test API neither route is registered, though calls are still recorded.
  if (!ctx.settings.knobs.test_api) return;
  http.Get("/api/standin/mcp-messages",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             if (!authenticate_user(ctx, req, res)) return;
             std::lock_guard lock(calls_mutex);
             reply_ok(res, Json{{"messages", calls}});
           });
  http.Delete("/api/standin/mcp-messages",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                if (!authenticate_user(ctx, req, res)) return;
                // Takes the same lock as remember, so a clear cannot overlap a call being added.
                std::lock_guard lock(calls_mutex);
                calls.clear();
                reply_ok(res, Json::object());
              });
}

}  // namespace tessiva
