// The agents' own team tree of a network, and the team each node is in.
#include "hub_store.h"

namespace tessiva {

// Stores a network's teams in agent_teams and the membership of nodes in node_teams, and reads
// both back as a flat list whose parent_id values form the tree. Each method takes the guard and
// then asks extended_locked, whose check for the task_sends table stands for the team tables too.
// Without them a read gives an empty list and a delete succeeds, while the two methods that store
// something return an error. Changes run in a transaction.
ravo::Result<Json> HubStore::agent_teams(const std::string& network_id) {
  auto guard = db_.lock();
  Json teams = Json::array();
  if (!TRY(extended_locked())) return teams;
  auto stmt =
      TRY(db_.prepare("SELECT team_id, name, parent_id, sort, owner_user_id, lead FROM agent_teams "
                      "WHERE network_id = ?1 ORDER BY sort, name, team_id"));
  stmt.bind(1, network_id);
  while (TRY(stmt.step())) {
    auto owner = stmt.optional_text(4);
    teams.push_back(
        Json{{"id", stmt.text(0)},
             {"name", stmt.text(1)},
             {"parent_id", stmt.optional_text(2) ? Json(*stmt.optional_text(2)) : Json()},
             {"sort", stmt.integer(3)},
             {"owner", owner ? Json{{"user_id", *owner}} : Json()},
             {"lead", stmt.optional_text(5) ? Json(*stmt.optional_text(5)) : Json()},
             {"members", Json::array()}});
  }
  // The LEFT JOIN keeps a membership whose node row is gone; its alias then reads as empty text.
  auto members = TRY(db_.prepare(
      "SELECT t.team_id, t.node_id, COALESCE(n.alias, '') FROM node_teams t "
      "LEFT JOIN nodes n ON n.node_id = t.node_id WHERE t.network_id = ?1 ORDER BY t.node_id"));
  members.bind(1, network_id);
  while (TRY(members.step())) {
    for (auto& team : teams) {
      // A membership whose team_id is not among the teams read above matches nothing and is left
      // out.
      if (team["id"] == members.text(0)) {
        team["members"].push_back(Json{{"node_id", members.text(1)},
                                       {"alias", members.text(2)},
                                       {"display_name", members.text(2)}});
      }
    }
  }
  return teams;
}

// Stores the whole team, not a patch: on an existing id every column is overwritten, so leaving
// out parent_id moves the team to the top level and leaving out sort sets it to 0.
ravo::Result<void> HubStore::put_agent_team(const std::string& network_id, const Json& team) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates agent teams");
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO agent_teams (network_id, team_id, name, parent_id, sort, owner_user_id, lead) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (network_id, team_id) DO UPDATE SET "
      "name = excluded.name, parent_id = excluded.parent_id, sort = excluded.sort, "
      "owner_user_id = excluded.owner_user_id, lead = excluded.lead"));
  // A missing key, a null or a value that is not a string all become NULL in the table.
  auto text_or_none = [&](const char* key) {
    return team.contains(key) && team[key].is_string()
               ? std::optional<std::string>(team[key].get<std::string>())
               : std::nullopt;
  };
  auto owner = team.contains("owner") && team["owner"].is_object()
                   ? std::optional<std::string>(team["owner"].value("user_id", std::string()))
                   : std::nullopt;
  stmt.bind(1, network_id)
      .bind(2, team.value("id", std::string()))
      .bind(3, team.value("name", std::string()))
      .bind(4, text_or_none("parent_id"))
      .bind(5, team.value("sort", int64_t{0}))
      .bind(6, owner)
      .bind(7, text_or_none("lead"));
  TRY(stmt.run());
  TRY(transaction.commit());
  return ravo::ok();
}

// Team and memberships go in one transaction, so no node is left in a deleted team. Teams that
// name it as their parent are not changed, and an unknown id is no error.
ravo::Result<void> HubStore::delete_agent_team(const std::string& network_id,
                                               const std::string& team_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::ok();
  auto transaction = TRY(db_.begin());
  for (const char* sql : {"DELETE FROM agent_teams WHERE network_id = ?1 AND team_id = ?2",
                          "DELETE FROM node_teams WHERE network_id = ?1 AND team_id = ?2"}) {
    auto stmt = TRY(db_.prepare(sql));
    stmt.bind(1, network_id).bind(2, team_id);
    TRY(stmt.run());
  }
  TRY(transaction.commit());
  return ravo::ok();
}

// A node is in at most one team per network: moving it from team a to b updates its single row.
// Passing no team takes it out.
ravo::Result<void> HubStore::set_node_team(const std::string& network_id,
                                           const std::string& node_id,
                                           const std::optional<std::string>& team_id) {
  auto guard = db_.lock();
  if (!TRY(extended_locked())) return ravo::Error("the database predates agent teams");
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      team_id ? "INSERT INTO node_teams (network_id, node_id, team_id) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (network_id, node_id) DO UPDATE SET team_id = excluded.team_id"
              : "DELETE FROM node_teams WHERE network_id = ?1 AND node_id = ?2"));
  stmt.bind(1, network_id).bind(2, node_id);
  // The DELETE text has no third parameter, so the team is bound only for the insert.
  if (team_id) stmt.bind(3, *team_id);
  TRY(stmt.run());
  TRY(transaction.commit());
  return ravo::ok();
}

}  // namespace tessiva
