// The task board's rows: one JSON object per task beside the columns the
// queries need (sequence number, update time in milliseconds, archive and
// deletion marks), and an event per change.
#pragma once

#include "database.h"
#include "hub_store.h"

#include <optional>
#include <string>
#include <vector>

namespace tessiva {

struct StoredRequirement {
  std::string id;
  std::string network_id;
  int64_t seq = 0;
  Json row;
  int64_t updated_at_ms = 0;
  bool archived = false;
  std::optional<int64_t> deleted_at_ms;
};

class RequirementStore {
 public:
  explicit RequirementStore(Database& db) : db_(db) {}

  // Every row of the network, deleted ones included, oldest first.
  ravo::Result<std::vector<StoredRequirement>> rows(const std::string& network_id);
  ravo::Result<std::optional<StoredRequirement>> find(const std::string& id);
  // A new row with a fresh id and the network's next number; a repeated
  // (network, client id) answers the row that exists instead.
  ravo::Result<StoredRequirement> insert(const std::string& network_id, Json row,
                                         const std::optional<std::string>& client_id);
  // Stores the row as given, its update time set to now.
  // `updated_at_text` replaces the row's shown change time (test seeding);
  // the change cursor still moves to now.
  ravo::Result<StoredRequirement> save(
      const std::string& id, Json row,
      const std::optional<std::string>& updated_at_text = std::nullopt);
  ravo::Result<void> add_event(const std::string& network_id, const std::string& requirement_id,
                               const std::string& kind, const std::optional<std::string>& field,
                               const Json& old_value, const Json& new_value,
                               const std::string& actor,
                               std::optional<int64_t> at_ms = std::nullopt);
  // Events of a network, newest first (then the higher id), from `since_ms`
  // on and, for an older page, before the (time, id) of `before`.
  ravo::Result<Json> events(const std::string& network_id,
                            const std::optional<std::string>& requirement_id,
                            std::optional<std::pair<int64_t, int64_t>> before, int64_t since_ms,
                            int64_t limit);

 private:
  Database& db_;
};

// "YYYY-MM-DDTHH:MM:SS[.fff]Z" (or "+00:00") as epoch milliseconds.
std::optional<int64_t> parse_iso_ms(std::string_view text);

}  // namespace tessiva
