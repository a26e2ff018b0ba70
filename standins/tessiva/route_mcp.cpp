// POST /mcp: stateless JSON-RPC 2.0 with the tool nodes call,
// `report_status`, and the node lifecycle tools people call. Tool refusals are HTTP 200 with
// "isError":true and a text that starts with the refusal code.
#include "mcp_agy_login.h"
#include "mcp_node_adopt.h"
#include "mcp_node_config.h"
#include "mcp_node_create.h"
#include "mcp_node_lifecycle.h"
#include "mcp_node_secrets.h"
#include "mcp_opencode_catalog.h"
#include "mcp_send_message.h"
#include "node_relay.h"
#include "route_helpers.h"
#include "routes.h"

#include <atomic>

namespace tessiva {

namespace {

// Set once when the routes are added (TESSIVA_STANDIN_MCP_REPLY=sse).
std::atomic<bool> reply_as_event_stream{false};

// JSON-RPC answers, results and errors alike, leave through here with HTTP 200, so the choice
// between plain JSON and an event stream is made in one place. The bare 202 for a notification and
// the refusals written by authenticate do not pass through it.
void send_rpc(httplib::Response& res, const Json& message) {
  if (!reply_as_event_stream.load()) return reply_json(res, 200, message);
  res.status = 200;
  // The whole message must fit on one `data:` line, since a raw line break would end the field
  // early. Compact JSON has none: breaks inside strings are escaped. The empty line at the end
  // completes the event.
  res.set_content("event: message\ndata: " + compact_json(message) + "\n\n", "text/event-stream");
}

void reply_rpc(httplib::Response& res, const Json& id, Json result) {
  send_rpc(res, Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

// For failures of the protocol itself: bad JSON, a bad envelope or an unknown method. A tool that
// refuses its caller answers through reply_rpc with a tool_result instead, so a client sees
// "error" in the one case and "result" in the other.
void reply_rpc_error(httplib::Response& res, const Json& id, int code, std::string_view message) {
  send_rpc(
      res,
      Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", Json{{"code", code}, {"message", message}}}});
}

Json tool_result(std::string text, bool is_error) {
  return Json{{"content", Json::array({Json{{"type", "text"}, {"text", std::move(text)}}})},
              {"isError", is_error}};
}

// Joins code and detail into one text, for example "alias_mismatch: the alias is not the token's
// own node". Clients can match on the part before the colon, so changing a code changes the
// interface.
Json tool_refusal(std::string_view code, std::string_view detail) {
  return tool_result(std::string(code) + ": " + std::string(detail), true);
}

// The argument as text when it is a string of at most `limit` characters;
// none when absent or null; an error text otherwise.
ravo::Result<std::optional<std::string>> short_text(const Json& args, std::string_view name,
                                                    bool required) {
  // Expects `args` to be an object; report_status checks that first. Null counts as absent, so a
  // required argument sent as null is reported as missing.
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) {
    if (required) return ravo::Error("missing argument " + std::string(name));
    return std::optional<std::string>();
  }
  if (!it->is_string()) return ravo::Error("argument " + std::string(name) + " must be a string");
  const std::string& text = it->get_ref<const std::string&>();
  if (required && text.empty()) return ravo::Error("empty argument " + std::string(name));
  // The limit is 128 characters, not bytes: 128 three-byte characters take 384 bytes and still
  // pass. An empty string is refused only for a required argument; an optional one comes back as
  // an empty text, which differs from none.
  if (utf8_length(text) > 128) return ravo::Error("argument " + std::string(name) + " is too long");
  return std::optional<std::string>(text);
}

Json report_status(HubContext& ctx, const Principal& who, const Json& args) {
  if (!args.is_object()) return tool_refusal("invalid_arguments", "arguments must be an object");
  auto alias = short_text(args, "alias", true);
  auto network_id = short_text(args, "network_id", true);
  auto status = short_text(args, "status", true);
  auto agent = short_text(args, "agent", false);
  auto resume_id = short_text(args, "resume_id", false);
  // All five results are checked before one is opened, and the first failure in this order is the
  // one reported. After the loop `**alias`, `**network_id` and `**status` are valid, because a
  // required argument never yields none; `*agent` and `*resume_id` may still be empty.
  for (const auto* field : {&alias, &network_id, &status, &agent, &resume_id}) {
    if (!*field) return tool_refusal("invalid_arguments", field->error());
  }
  if (who.kind == TokenKind::user) {
    return tool_refusal("network_token_required",
                        "report_status needs a node token, not an account-wide token");
  }
  if (who.network_id != **network_id) {
    return tool_refusal("network_mismatch", "the token belongs to another network");
  }
  HubStore& store = *ctx.store.load();
  std::optional<std::string> own_alias;
  // A token without a node leaves own_alias empty. An empty optional differs from every string, so
  // such a token ends in alias_mismatch below and cannot report for any node.
  if (who.node_id) {
    auto found = store.node_alias(*who.node_id);
    if (!found) return tool_refusal("internal_error", "storage failure");
    own_alias = *found;
  }
  if (own_alias != **alias) {
    return tool_refusal("alias_mismatch", "the alias is not the token's own node");
  }
  // The alias and network written here have just been matched against the token, so a node can
  // only update its own session. The update must stay after those checks.
  auto saved = store.upsert_session(SessionUpdate{**network_id, **alias, *agent, **status,
                                                  std::nullopt, *resume_id, who.node_id});
  if (!saved) return tool_refusal("internal_error", "storage failure");
  Json reply{{"ok", true}, {"alias", **alias}, {"network_id", **network_id}, {"status", **status}};
  return tool_result(compact_json(reply), false);
}

// Works in layers: caller, JSON, envelope, then method. Authentication comes first, so an
// unauthenticated request gets an HTTP error and not a JSON-RPC one. Errors found before an id can
// be read carry a null id. An array, and with it a JSON-RPC batch, is refused with -32600.
void handle_mcp(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto parsed = parse_request_body(req.body);
  if (!parsed) return reply_rpc_error(res, nullptr, -32700, "parse error");
  const Json message = Json(*parsed);
  if (!message.is_object()) return reply_rpc_error(res, nullptr, -32600, "invalid request");
  // The key has to be looked for first, because `[]` on a const Json requires it to exist.
  Json id = message.contains("id") ? message["id"] : Json(nullptr);
  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    return reply_rpc_error(res, id, -32600, "invalid request");
  }
  const std::string& name = method->get_ref<const std::string&>();
  // What makes a notification is the missing key, not a null value: `"id": null` is still
  // answered. This return comes before the dispatch, so a "tools/call" without an id runs no tool.
  if (!message.contains("id")) {
    // A notification: nothing to answer.
    res.status = 202;
    return;
  }
  if (name == "initialize") {
    return reply_rpc(
        res, id,
        Json{{"protocolVersion", "2025-03-26"},
             {"capabilities", Json{{"tools", Json::object()}}},
             {"serverInfo", Json{{"name", "tessiva"}, {"version", ctx.settings.hub_version}}}});
  }
  if (name == "tools/list") {
    Json schema{{"type", "object"},
                {"properties", Json{{"agent", Json{{"type", "string"}}},
                                    {"alias", Json{{"type", "string"}}},
                                    {"network_id", Json{{"type", "string"}}},
                                    {"resume_id", Json{{"type", "string"}}},
                                    {"status", Json{{"type", "string"}}}}},
                {"required", Json::array({"alias", "network_id", "status"})}};
    Json tools = Json::array({Json{{"name", "report_status"},
                                   {"description", "Report a node's status"},
                                   {"inputSchema", schema}}});
    for (auto& tool : node_lifecycle_tool_list()) tools.push_back(std::move(tool));
    tools.push_back(provider_snapshot_tool_entry());
    tools.push_back(create_node_tool_entry());
    tools.push_back(adopt_node_tool_entry());
    tools.push_back(update_node_config_tool_entry());
    for (auto& tool : node_relay_tool_list()) tools.push_back(std::move(tool));
    for (auto& tool : opencode_catalog_tool_list()) tools.push_back(std::move(tool));
    for (auto& tool : agy_login_tool_list()) tools.push_back(std::move(tool));
    // The same knob guards the call further down. Both must change together, or the list would
    // offer a tool that the call answers with "unknown tool".
    if (ctx.settings.knobs.turn_tools) tools.push_back(send_message_tool_entry());
    return reply_rpc(res, id, Json{{"tools", std::move(tools)}});
  }
  if (name == "tools/call") {
    // Missing or misshapen params do not fail here: the name becomes an empty string and the
    // arguments an empty object. Arguments that are present are passed on whatever their JSON
    // type, so a handler has to check the shape itself, as report_status does.
    Json params = message.contains("params") ? message["params"] : Json::object();
    std::string tool = params.is_object() && params.contains("name") && params["name"].is_string()
                           ? params["name"].get<std::string>()
                           : std::string();
    Json args = params.is_object() && params.contains("arguments") ? params["arguments"]
                                                                   : Json::object();
    if (is_node_lifecycle_tool(tool)) {
      auto answer = node_lifecycle_call(ctx, *who, tool, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    if (tool == kAdoptNodeTool) {
      auto answer = adopt_node_call(ctx, *who, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    if (tool == kUpdateNodeConfigTool) {
      auto answer = update_node_config_call(ctx, *who, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    if (tool == kCreateNodeTool) {
      auto answer = create_node_call(ctx, *who, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    // A login's result is read through the rules-result tool too: the login
    // handler knows its own request ids and comes first.
    if (is_agy_login_call(tool, args)) {
      auto answer = agy_login_call(ctx, *who, tool, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    if (is_node_relay_tool(tool)) {
      auto answer = node_relay_call(ctx, *who, tool, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    if (is_opencode_catalog_tool(tool)) {
      auto answer = opencode_catalog_call(ctx, *who, tool, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    if (tool == kProviderSnapshotTool) {
      auto answer = provider_snapshot_call(ctx, *who, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    if (tool == kSendMessageTool && ctx.settings.knobs.turn_tools) {
      auto answer = send_message_call(ctx, *who, args);
      return reply_rpc(res, id, tool_result(std::move(answer.text), answer.is_error));
    }
    // An unknown tool is a tool result with isError set, while an unknown method gets the protocol
    // error -32601 at the end.
    if (tool != "report_status") return reply_rpc(res, id, tool_result("unknown tool", true));
    return reply_rpc(res, id, report_status(ctx, *who, args));
  }
  reply_rpc_error(res, id, -32601, "method not found");
}

}  // namespace

// The handler keeps a reference to `ctx`, which must outlive the server. The reply format is read
// from the settings once, here, so a later change of the knob has no effect on running routes.
void add_mcp_routes(httplib::Server& http, HubContext& ctx) {
  reply_as_event_stream.store(ctx.settings.knobs.mcp_reply_sse);
  http.Post("/mcp", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_mcp(ctx, req, res);
  });
  http.Get("/mcp", [](const httplib::Request&, httplib::Response& res) {
    reply_error(res, 405, "method not allowed");
  });
}

}  // namespace tessiva
