// Tags registered in a board's catalog. Tags that only appear on tasks are
// not stored here; the catalog route adds them from the task rows.
#include "hub_store.h"

namespace tessiva {

// Returns an array sorted by name, empty when the network has no tags. Parent and color are
// present in each entry, as null when the column is NULL.
ravo::Result<Json> HubStore::list_tags(const std::string& network_id) {
  auto guard = db_.lock();
  auto stmt = TRY(db_.prepare(
      "SELECT name, parent, color, registered FROM tags WHERE network_id = ?1 ORDER BY name"));
  stmt.bind(1, network_id);
  Json out = Json::array();
  while (TRY(stmt.step())) {
    Json tag{{"name", stmt.text(0)}, {"registered", stmt.integer(3) != 0}};
    auto parent = stmt.optional_text(1);
    auto color = stmt.optional_text(2);
    tag["parent"] = parent ? Json(*parent) : Json(nullptr);
    tag["color"] = color ? Json(*color) : Json(nullptr);
    out.push_back(std::move(tag));
  }
  return out;
}

// Inserts the tag or replaces the one with the same network and name. The replacement is complete:
// storing a tag with a color and then again without one sets its color back to NULL.
ravo::Result<void> HubStore::put_tag(const std::string& network_id, const Json& tag) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare(
      "INSERT INTO tags (network_id, name, parent, color, registered) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT (network_id, name) DO UPDATE SET parent = excluded.parent, color = "
      "excluded.color, "
      "registered = excluded.registered"));
  stmt.bind(1, network_id).bind(2, tag.value("name", ""));
  // A key that is missing or holds something other than a string gives nullopt, which is bound as
  // NULL.
  auto text_of = [&tag](const char* key) -> std::optional<std::string> {
    if (tag.contains(key) && tag[key].is_string()) return tag[key].get<std::string>();
    return std::nullopt;
  };
  stmt.bind(3, text_of("parent")).bind(4, text_of("color"));
  // A tag counts as registered unless it says otherwise. It is stored as 1 or 0, and list_tags
  // turns it back into a boolean.
  stmt.bind(5, int64_t{tag.value("registered", true) ? 1 : 0});
  TRY(stmt.run());
  TRY(transaction.commit());
  return {};
}

// Removing a name that is not there succeeds as well, since the number of deleted rows is not
// looked at.
ravo::Result<void> HubStore::remove_tag(const std::string& network_id, const std::string& name) {
  auto guard = db_.lock();
  auto transaction = TRY(db_.begin());
  auto stmt = TRY(db_.prepare("DELETE FROM tags WHERE network_id = ?1 AND name = ?2"));
  stmt.bind(1, network_id).bind(2, name);
  TRY(stmt.run());
  TRY(transaction.commit());
  return {};
}

}  // namespace tessiva
