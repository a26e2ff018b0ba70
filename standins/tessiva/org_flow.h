// The live flow of work in a network: the tasks of the last minutes between
// two different parties (the scheduler's left out), newest first, with the
// sender → receiver edges and a cursor that a later read passes as `since`
// to get only what is newer.
#pragma once

#include "hub_store.h"

#include <optional>
#include <string>

namespace tessiva {

struct LiveFlowQuery {
  std::string network_id;
  int64_t window_minutes = 15;
  int64_t limit = 80;
  // "created_at|task_id" of the newest event a client holds.
  std::optional<std::string> since;
};

// {events, edges, window_minutes, cursor}
ravo::Result<Json> live_flow(HubStore& store, const LiveFlowQuery& query);

}  // namespace tessiva
