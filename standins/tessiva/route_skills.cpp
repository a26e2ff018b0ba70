// The network's skills catalogue and installing skills on nodes. A skill
// starts pending until an owner approves it; an install or uninstall is a
// request the simulated node moves pending → in_progress → done, one step
// per read, so a client's wait sees every state.
#include "context_state.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <regex>
#include <tuple>

namespace tessiva {

namespace {

// One install or uninstall as its node works through it. `op` is the route's verb, `subject` the
// skill's slug, and `reads` counts the status reads already answered; that count alone decides
// which state the next read reports.
struct SkillRequest {
  std::string network_id;
  std::string node_id;
  std::string op;
  std::string subject;
  int reads = 0;
};

// Shared by all handlers in this file and by all networks of a Hub, so each lookup must also
// compare `network_id` or `node_id`. `mutex` guards both maps.
struct SkillState {
  std::mutex mutex;
  std::map<std::string, Json> skills;  // by id
  std::map<std::string, SkillRequest> requests;
};

// Hands back a mutable reference even from a const context, so callers lock `mutex` before they
// touch either map.
SkillState& state_of(const HubContext& ctx) { return context_state<SkillState>(ctx); }

// One leading letter or digit plus up to 63 more characters, so 1 to 64 in all: "pdf-tools" and
// "a.b_2" pass, while "", "-x" and "Pdf" fail. The regex is static, so it is compiled once rather
// than on each call.
bool valid_slug(const std::string& slug) {
  static const std::regex form(R"(^[a-z0-9][a-z0-9._-]{0,63}$)");
  return std::regex_match(slug, form);
}

// The caller together with the network the request acts on. `owner` holds for that network only.
struct Member {
  Principal who;
  std::string network_id;
  bool owner = false;
};

// Resolves caller, network and role in that order. An empty result means the reply is already
// written, so handlers just return. They call it before locking the skill state, which keeps store
// lookups outside the mutex.
std::optional<Member> member(HubContext& ctx, const httplib::Request& req, httplib::Response& res,
                             const std::optional<Json>& body = std::nullopt) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return std::nullopt;
  std::optional<std::string> wanted = raw_query_value(req, "network_id");
  // The query string wins over the body; the body's `network_id` counts only when the query has
  // none or an empty one, and a value that is not a string is ignored.
  if ((!wanted || wanted->empty()) && body && body->contains("network_id") &&
      (*body)["network_id"].is_string()) {
    wanted = (*body)["network_id"].get<std::string>();
  }
  // An empty id from either source is treated as no id at all, so `target_network` never sees "".
  if (wanted && wanted->empty()) wanted.reset();
  auto network = target_network(ctx, *who, wanted, res);
  if (!network) return std::nullopt;
  auto role = ctx.store.load()->member_role(*network, who->user_id);
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  // A caller without any role compares unequal to "owner" and so ends up as an ordinary member
  // here, not as an error.
  return Member{*who, *network, *role == std::optional<std::string>("owner")};
}

// Works on a copy, so the stored skill keeps its content. Only a GET of a single skill returns the
// content; list, create, patch and review replies go through here.
Json summary_of(const Json& skill) {
  Json out = skill;
  out.erase("content");
  return out;
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto m = member(ctx, req, res);
  if (!m) return;
  // Only the exact value "1" switches this on; "true" does not.
  const bool pending = raw_query_value(req, "include_pending") == std::optional<std::string>("1");
  auto query = raw_query_value(req, "query").value_or("");
  SkillState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  Json skills = Json::array();
  int pending_count = 0;
  for (const auto& [id, s] : state.skills) {
    if (s["network_id"] != m->network_id) continue;
    const bool is_pending = s["status"] == "pending";
    // Counted before the visibility and query filters: an owner who asks without `include_pending`
    // in a network with three pending skills gets none of them listed but a `pending_count` of 3.
    if (is_pending) ++pending_count;
    // A member who is not an owner may send `include_pending=1`; the flag then has no effect and
    // pending skills stay out of the list.
    if (is_pending && !(pending && m->owner)) continue;
    // A case-sensitive substring match on name or slug; one hit is enough.
    if (!query.empty() && s["name"].get<std::string>().find(query) == std::string::npos &&
        s["slug"].get<std::string>().find(query) == std::string::npos) {
      continue;
    }
    skills.push_back(summary_of(s));
  }
  // Ids are random: the list reads in one order on every read.
  std::stable_sort(skills.begin(), skills.end(), [](const Json& a, const Json& b) {
    // Slug first, then version, both compared as text, so version "10.0" comes before "9.0". The
    // ties hold references, so no strings are copied per comparison.
    return std::tie(a["slug"].get_ref<const std::string&>(),
                    a["version"].get_ref<const std::string&>()) <
           std::tie(b["slug"].get_ref<const std::string&>(),
                    b["version"].get_ref<const std::string&>());
  });
  Json reply{{"reviewer", m->owner}, {"skills", std::move(skills)}};
  if (m->owner) reply["pending_count"] = pending_count;
  reply_ok(res, std::move(reply));
}

void handle_create(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  // The body is read first because it may carry the `network_id` that `member` needs.
  auto m = member(ctx, req, res, *body);
  if (!m) return;
  auto name = string_field(*body, "name");
  auto slug = string_field(*body, "slug");
  auto version = string_field(*body, "version");
  auto content = string_field(*body, "content");
  if (!name || name->empty() || !slug || !valid_slug(*slug) || !version || version->empty() ||
      !content || content->empty()) {
    return reply_error(res, 400, "invalid_skill");
  }
  SkillState& state = state_of(ctx);
  // Held from the duplicate check to the insert; otherwise two simultaneous creates of the same
  // slug and version could both find nothing and both be stored.
  std::lock_guard lock(state.mutex);
  for (const auto& [id, s] : state.skills) {
    // Status plays no part, so a pending or rejected skill also occupies its slug and version. The
    // same pair may exist in another network.
    if (s["network_id"] == m->network_id && s["slug"] == *slug && s["version"] == *version) {
      return reply_error(res, 409, "skill_version_exists");
    }
  }
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return reply_internal(res, uuid.error());
  const std::string id = "skl_" + *uuid;
  Json skill{{"id", id},
             {"network_id", m->network_id},
             {"name", *name},
             {"slug", *slug},
             {"version", *version},
             {"description", body->value("description", "")},
             {"content", *content},
             {"status", m->owner ? "active" : "pending"},
             {"auto_sync_network", body->value("auto_sync_network", false)},
             {"created_by", m->who.username},
             {"created_at", iso_time(now_ms())}};
  state.skills[id] = skill;
  reply_ok(res, Json{{"skill", summary_of(skill)}});
}

// GET /api/skills/{id}, PATCH /api/skills/{id}, POST /api/skills/{id}/review.
void handle_skill(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto segments = raw_segments_after(req, "/api/skills/");
  const bool review = segments.size() == 2 && segments[1] == "review" && req.method == "POST";
  // Accepts one segment for GET and PATCH, or exactly `{id}/review` for POST. The checks below
  // rely on `segments[0]` being there.
  if (!(segments.size() == 1 && req.method != "POST") && !review) {
    return reply_error(res, 404, "not_found");
  }
  std::optional<Json> body;
  if (req.method != "GET") {
    body = read_json_body(req, res);
    if (!body) return;
  }
  auto m = member(ctx, req, res, body);
  if (!m) return;
  SkillState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto it = state.skills.find(segments[0]);
  // A skill of another network gets the same 404 as an unknown id, so the reply does not reveal
  // that it exists.
  if (it == state.skills.end() || it->second["network_id"] != m->network_id) {
    return reply_error(res, 404, "skill_not_found");
  }
  Json& skill = it->second;
  // Answered ahead of the owner check; everything after that check changes the stored skill
  // through the reference.
  if (req.method == "GET") return reply_ok(res, Json{{"skill", skill}});
  if (!m->owner) return reply_error(res, 403, "skill_admin_required");
  if (review) {
    const std::string decision = body->value("decision", "");
    if (decision != "approve" && decision != "reject")
      return reply_error(res, 400, "invalid_decision");
    skill["status"] = decision == "approve" ? "active" : "rejected";
    if (body->contains("review_note")) skill["review_note"] = (*body)["review_note"];
  } else {
    // Only keys present in the body change anything, and other keys are ignored. Slug and version
    // cannot be altered here, which keeps the uniqueness established at creation.
    if (body->contains("auto_sync_network"))
      skill["auto_sync_network"] = (*body)["auto_sync_network"];
    if (body->contains("status")) skill["status"] = (*body)["status"];
  }
  reply_ok(res, Json{{"skill", summary_of(skill)}});
}

// POST /api/nodes/{n}/skills/install|uninstall, GET …/skills/requests/{id}.
void handle_node_skills(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto segments = raw_segments_after(req, "/api/nodes/");
  const bool read = req.method == "GET";
  // The length test comes first so that the index reads stay in range. A read needs four segments,
  // `{n}/skills/requests/{id}`, and a write three, ending in the verb.
  if (segments.size() < 3 || segments[1] != "skills" ||
      (read && (segments.size() != 4 || segments[2] != "requests")) ||
      (!read &&
       (segments.size() != 3 || (segments[2] != "install" && segments[2] != "uninstall")))) {
    return reply_error(res, 404, "not_found");
  }
  std::optional<Json> body;
  if (!read) {
    body = read_json_body(req, res);
    if (!body) return;
  }
  auto m = member(ctx, req, res, body);
  if (!m) return;
  auto home = ctx.store.load()->node_network(segments[0]);
  if (!home) return reply_internal(res, home.error());
  // An unknown node has no network and fails this comparison too, so it looks the same as a node
  // that belongs elsewhere.
  if (*home != std::optional<std::string>(m->network_id))
    return reply_error(res, 404, "node_not_found");
  SkillState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  if (read) {
    auto it = state.requests.find(segments[3]);
    // The node was matched to the caller's network above, so tying the request to the node also
    // ties it to the network.
    if (it == state.requests.end() || it->second.node_id != segments[0]) {
      return reply_error(res, 404, "request_not_found");
    }
    static const char* const kSteps[] = {"pending", "in_progress", "done"};
    SkillRequest& r = it->second;
    // Reads 0, 1 and 2 give pending, in_progress and done; the clamp keeps every later read at
    // done instead of running past the array.
    const std::string status = kSteps[std::min(r.reads, 2)];
    // The GET itself advances the request, so two clients polling one id share the steps and each
    // may miss a state.
    ++r.reads;
    Json reply{{"request_id", segments[3]}, {"status", status}, {"error", nullptr}};
    if (status == "done") reply["result"] = r.op + "ed " + r.subject;
    return reply_ok(res, std::move(reply));
  }
  // Placed after the read branch: any member may poll a request, but only an owner may start one.
  if (!m->owner) return reply_error(res, 403, "skill_admin_required");
  std::string subject;
  if (segments[2] == "install") {
    auto it = state.skills.find(body->value("skill_id", ""));
    if (it == state.skills.end() || it->second["network_id"] != m->network_id) {
      return reply_error(res, 404, "skill_not_found");
    }
    // Install names a skill by id and uninstall by slug; both end up storing the slug. Uninstall
    // checks only the slug's form, not whether the catalogue has it.
    subject = it->second["slug"];
  } else {
    subject = body->value("slug", "");
    if (!valid_slug(subject)) return reply_error(res, 400, "invalid_slug");
  }
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return reply_internal(res, uuid.error());
  const std::string id = "skr_" + *uuid;
  // Nothing but the request is recorded; the catalogue entry stays as it was.
  state.requests[id] = SkillRequest{m->network_id, segments[0], segments[2], subject, 0};
  reply_ok(res, Json{{"request_id", id}, {"status", "pending"}});
}

}  // namespace

// The handlers capture `ctx` by reference, so it must outlive the server.
void add_skill_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/skills", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  http.Post("/api/skills", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_create(ctx, req, res);
  });
  http.Get(R"(/api/skills/[^/]+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_skill(ctx, req, res);
  });
  http.Patch(R"(/api/skills/[^/]+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_skill(ctx, req, res);
  });
  http.Post(
      R"(/api/skills/[^/]+/review)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_skill(ctx, req, res); });
  http.Post(R"(/api/nodes/[^/]+/skills/(install|uninstall))",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_node_skills(ctx, req, res);
            });
  http.Get(R"(/api/nodes/[^/]+/skills/requests/[^/]+)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_node_skills(ctx, req, res);
           });
}

}  // namespace tessiva
