// What waits for a person in a network (replies, node alerts, skill
// approvals, failed tasks), served from a snapshot the tests seed per
// network and caller. A `kind` query filters the items but not the counts;
// a test may switch the kind filter off (any kind query is then 400) or
// replace the body verbatim to show a broken Hub. GETs carry the shared
// strong ETag, so a repeat read with it is a 304.
#include "route_helpers.h"
#include "routes.h"

#include <charconv>
#include <map>
#include <mutex>

namespace tessiva {

namespace {

struct Snapshot {
  Json items = Json::array();
  Json counts = Json::object();
  std::optional<int64_t> total;
  bool kind_supported = true;
  std::optional<Json> raw;
};

std::mutex snapshots_mutex;
std::map<std::string, Snapshot> snapshots;  // network + user

std::string snapshot_key(const std::string& network, const std::string& user) {
  return network + "\n" + user;
}

// The Hub's plural count field of a kind.
const char* count_field(std::string_view kind) {
  if (kind == "reply") return "replies";
  if (kind == "alert") return "alerts";
  if (kind == "approval") return "approvals";
  if (kind == "failed_task") return "failed_tasks";
  return nullptr;
}

void handle_needs_you(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = raw_query_value(req, "network_id");
  if (!network || network->empty()) return reply_error(res, 400, "network_id required");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, *network)) return reply_error(res, 403, "forbidden");
  int64_t limit = 30;
  if (auto text = raw_query_value(req, "limit")) {
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), limit);
    if (ec != std::errc() || end != text->data() + text->size())
      return reply_error(res, 400, "invalid limit");
    limit = std::clamp<int64_t>(limit, 1, 50);
  }
  auto kind = raw_query_value(req, "kind");
  if (kind && !count_field(*kind)) return reply_error(res, 400, "invalid kind");
  Snapshot snap;
  {
    std::lock_guard lock(snapshots_mutex);
    auto it = snapshots.find(snapshot_key(*network, who->user_id));
    if (it != snapshots.end()) snap = it->second;
  }
  if (kind && !snap.kind_supported) return reply_error(res, 400, "kind not supported");
  if (snap.raw) return reply_json(res, 200, *snap.raw);
  Json counts = Json::object();
  int64_t sum = 0;
  for (const char* k : {"reply", "alert", "approval", "failed_task"}) {
    const char* field = count_field(k);
    int64_t n = 0;
    if (snap.counts.contains(field) && snap.counts[field].is_number_integer())
      n = snap.counts[field];
    else
      for (const auto& item : snap.items) n += item.value("kind", std::string()) == k ? 1 : 0;
    counts[field] = n;
    sum += n;
  }
  Json items = Json::array();
  for (const auto& item : snap.items) {
    if (kind && item.value("kind", std::string()) != *kind) continue;
    if (static_cast<int64_t>(items.size()) >= limit) break;
    items.push_back(item);
  }
  reply_ok(res, Json{{"total", snap.total.value_or(sum)}, {"counts", counts}, {"items", items}});
}

// Test-only: {network_id, items, counts?, total?, kind_supported?, raw?}
// for the caller.
void handle_standin_needs_you(HubContext& ctx, const httplib::Request& req,
                              httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return reply_error(res, 400, "object body required");
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  Snapshot snap;
  if (body->contains("items")) {
    if (!(*body)["items"].is_array()) return reply_error(res, 400, "items must be an array");
    snap.items = (*body)["items"];
  }
  if (body->contains("counts")) {
    if (!(*body)["counts"].is_object()) return reply_error(res, 400, "counts must be an object");
    snap.counts = (*body)["counts"];
  }
  if (body->contains("total") && (*body)["total"].is_number_integer())
    snap.total = (*body)["total"].get<int64_t>();
  snap.kind_supported = body->value("kind_supported", true);
  if (body->contains("raw")) snap.raw = (*body)["raw"];
  std::lock_guard lock(snapshots_mutex);
  snapshots[snapshot_key(*network, who->user_id)] = std::move(snap);
  reply_ok(res, Json::object());
}

}  // namespace

void add_needs_you_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/needs-you", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_needs_you(ctx, req, res);
  });
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/needs-you", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_standin_needs_you(ctx, req, res);
  });
}

}  // namespace tessiva
