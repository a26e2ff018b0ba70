/*
 * Decides whether a session may use a node and, if so, finds that node. run_preamble() authorizes
 * first and locates second, and an AuthorizedSession carries the home directory and config hint
 * from one step to the next. Each refusal, like a node that is not found, ends as nullopt, so the
 * caller cannot tell the reasons apart.
 */
#include "local_node_fs/node_preamble.h"

#include "common/text.h"
#include "local_node/node_identity.h"

namespace ravo::local_node_fs {

std::optional<AuthorizedSession> authorize_session(const NodeSessionFields& fields,
                                                   const NodeFsServices& services) {
  // These local checks come first, so a malformed id or a blank server or token never reaches the
  // home lookup or the authorization call.
  if (local_node::validate_node_id(fields.node_id).is_error()) return std::nullopt;
  if (is_blank(fields.server_url) || is_blank(fields.token)) return std::nullopt;
  AuthorizedSession session;
  // Read once and kept in the session, so that authorization and location work from the same home.
  session.home = services.home();
  const auto decision = services.authorize(fields.server_url, fields.token, fields.node_id,
                                           fields.network_id, session.home);
  if (!decision.allowed) return std::nullopt;
  session.config_hint = decision.hub_config_path;
  return session;
}

std::optional<local_node::LocalNodeInfo> locate_for_session(const NodeSessionFields& fields,
                                                            const AuthorizedSession& session,
                                                            const NodeFsServices& services) {
  local_node::NodeLookup lookup;
  lookup.session.server_url = fields.server_url;
  lookup.session.network_id = fields.network_id;
  lookup.home = session.home;
  return services.locate(fields.node_id, session.config_hint, lookup);
}

std::optional<local_node::LocalNodeInfo> run_preamble(const NodeSessionFields& fields,
                                                      const NodeFsServices& services) {
  const auto session = authorize_session(fields, services);
  if (!session) return std::nullopt;
  return locate_for_session(fields, *session, services);
}

}  // namespace ravo::local_node_fs
