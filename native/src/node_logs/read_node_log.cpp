/*
 * Carries out a parsed node-log request and turns the outcome into JSON. A visit on the request
 * variant selects the `run` overload for its type, and a second visit on the reply variant selects
 * the matching `reply_json`. Reading and starting a watch both pass through `granted_node`, so
 * they share one access check. Listing resolves the session itself, and stopping touches only the
 * watch registry.
 */
#include "node_logs/read_node_log.h"

#include "local_node/locate_local_node.h"
#include "local_node/node_identity.h"

namespace ravo::node_logs {

namespace {

using ojson = nlohmann::ordered_json;

// The result points into `text`, so the string must outlive the view.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Starts from an explicit array so that no names give [] and not null, which a default JSON value
// would be.
ojson names_json(const std::vector<std::string>& names) {
  ojson out = ojson::array();
  for (const std::string& name : names) out.push_back(name);
  return out;
}

// Session, grant and node: the located node, or none when any is missing.
std::optional<local_node::LocalNodeInfo> granted_node(const NodeLogContext& context,
                                                      std::string_view node_id,
                                                      const std::optional<std::string>& profile_id,
                                                      const std::optional<std::string>& network_id,
                                                      const std::optional<std::string>& home) {
  const auto session = context.credentials(view_of(profile_id), view_of(network_id));
  if (!session) return std::nullopt;
  // The id is checked before it reaches the authorization or the lookup on disk, so one like
  // "../n1" ends here. The steps below use the validated value, not the raw argument.
  const auto valid_id = local_node::validate_node_id(node_id);
  if (valid_id.is_error()) return std::nullopt;
  const local_node::NodeAccessDecision decision =
      local_node::authorize_local_node(session->server_url, session->token, *valid_id,
                                       session->network_id, home, context.authorization);
  if (!decision.allowed) return std::nullopt;
  // The lookup uses the server and network that were just authorized, and the config path from
  // that decision, so the grant and the node found refer to the same Hub session.
  const local_node::NodeLookup lookup{
      local_node::HubSession{session->server_url, session->network_id}, home, context.euid};
  return local_node::locate_local_node(*valid_id, decision.hub_config_path, lookup);
}

Result<ReadNodeLogReply> run(const NodeLogContext& context, const ReadLogRequest& req,
                             const std::optional<std::string>& home) {
  const LogFilter filter = build_log_filter(req.lines, req.level, req.grep, req.since_ts);
  const auto node = granted_node(context, req.node_id, req.profile_id, req.network_id, home);
  // A refused read is still a successful reply: matched is false and the page is empty. The caller
  // can't tell from it whether the session, the id, the grant or the node was missing.
  if (!node) return ReadNodeLogReply(PageReply{false, {}, context.now_ms()});
  LogPage page = read_log_page(node->logs_dir, node->root, node->secret_values, filter, req.cursor);
  return ReadNodeLogReply(PageReply{true, std::move(page), context.now_ms()});
}

Result<ReadNodeLogReply> run(const NodeLogContext& context, const WatchStartRequest& req,
                             const std::optional<std::string>& home) {
  TRY(check_watch_id(context.watch, req.watch_id));  // before the Hub is asked
  const auto node = granted_node(context, req.node_id, req.profile_id, req.network_id, home);
  // Unlike a read, a refused start is an error, since there is no watch to report.
  if (!node) return Error(kNodeNotVerifiedText);
  // The request has no line count or start time, so the page maximum and no time bound stand in
  // for them.
  LogFilter filter = build_log_filter(kMaxPageLines, req.level, req.grep, std::nullopt);
  WatchStarted started =
      TRY(start_log_watch(context.watch, req.watch_id, *node, std::move(filter)));
  return ReadNodeLogReply(WatchStartedReply{std::move(started.watch_id), std::move(started.files)});
}

Result<ReadNodeLogReply> run(const NodeLogContext& context, const WatchStopRequest& req,
                             const std::optional<std::string>&) {
  // Needs no session or grant, so a watch can still be stopped after the sign-in is gone. The
  // reply repeats the id whether or not a watch was registered under it.
  context.watch.registry->remove(req.watch_id);
  return ReadNodeLogReply(WatchStoppedReply{req.watch_id});
}

Result<ReadNodeLogReply> run(const NodeLogContext& context, const ListAuthorizedRequest& req,
                             const std::optional<std::string>& home) {
  AuthorizedNodesReply reply;
  // Without a session the list stays empty and the call still succeeds.
  if (const auto session = context.credentials(view_of(req.profile_id), view_of(req.network_id))) {
    const ListingSession listing{session->server_url, session->token, session->network_id};
    const std::string scope = local_node::access_scope_key(session->server_url, session->token,
                                                           view_of(session->network_id));
    // The grant cache and clock are the ones `granted_node` authorizes with, so listing and
    // reading work from the same grants.
    const ListingServices services{context.authorization.cache, context.authorized,
                                   context.hub_listing, context.authorization.clock, context.euid};
    reply.nodes = list_authorized(services, listing, scope, home, req.refresh.value_or(false));
  }
  return ReadNodeLogReply(std::move(reply));
}

// Keys are written in the order they are assigned here, so moving an assignment changes the reply
// text.
ojson reply_json(const PageReply& reply) {
  const LogPage& page = reply.page;
  ojson out = ojson::object();
  out["op"] = "read";
  out["matched"] = reply.matched;
  out["files"] = names_json(page.files);
  ojson lines = ojson::array();
  for (const NodeLogLine& line : page.lines) lines.push_back(node_log_line_json(line));
  out["lines"] = std::move(lines);
  out["truncated"] = page.truncated;
  out["matched_count"] = page.matched_count;
  out["has_more"] = page.has_more;
  // Both arms are wrapped in ojson because the conditional needs one common type.
  out["next_cursor"] = page.next_cursor ? ojson(*page.next_cursor) : ojson(nullptr);
  out["now_ts"] = reply.now_ts;
  return out;
}

ojson reply_json(const WatchStartedReply& reply) {
  ojson out = ojson::object();
  out["op"] = "watch_started";
  out["watch_id"] = reply.watch_id;
  out["files"] = names_json(reply.files);
  return out;
}

ojson reply_json(const WatchStoppedReply& reply) {
  ojson out = ojson::object();
  out["op"] = "watch_stopped";
  out["watch_id"] = reply.watch_id;
  return out;
}

ojson reply_json(const AuthorizedNodesReply& reply) {
  ojson nodes = ojson::array();
  for (const AuthorizedNode& node : reply.nodes) nodes.push_back(authorized_node_json(node));
  ojson out = ojson::object();
  out["op"] = "authorized_nodes";
  out["nodes"] = std::move(nodes);
  return out;
}

}  // namespace

Result<ReadNodeLogReply> read_node_log(const NodeLogContext& context,
                                       const ReadNodeLogRequest& request,
                                       const std::optional<std::string>& home) {
  // Overload resolution picks the handler, so a new request type without its own `run` fails to
  // compile.
  return std::visit([&](const auto& req) { return run(context, req, home); }, request);
}

ojson read_node_log_reply_json(const ReadNodeLogReply& reply) {
  return std::visit([](const auto& r) { return reply_json(r); }, reply);
}

}  // namespace ravo::node_logs
