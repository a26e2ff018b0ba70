// The board's completion statistics, counted the way the desktop counts
// them from the rows themselves: a done task completes at its completion
// time, else its last change, else its creation, and whatever came from a
// fallback is reported as approximate. Days are the caller's local days;
// the stand-in knows the fixed-offset zones its tests use and refuses the
// others rather than guess.
#include "requirement_store.h"
#include "route_helpers.h"
#include "routes.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>

namespace tessiva {

namespace {

// Every local day has this length because the zones below have one fixed offset.
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kSparkDays = 14;
constexpr size_t kMaxCompleters = 20;

// Minutes to add to UTC; Asia/Kolkata is 330, or 5 h 30 min. One number has to hold for all the
// times being counted, so a zone with daylight saving cannot be added here.
const std::map<std::string, int, std::less<>> kZoneOffsetMinutes = {{"UTC", 0},
                                                                    {"Etc/UTC", 0},
                                                                    {"GMT", 0},
                                                                    {"Asia/Shanghai", 480},
                                                                    {"Asia/Chongqing", 480},
                                                                    {"Asia/Hong_Kong", 480},
                                                                    {"Asia/Taipei", 480},
                                                                    {"Asia/Singapore", 480},
                                                                    {"Asia/Tokyo", 540},
                                                                    {"Asia/Seoul", 540},
                                                                    {"Asia/Kolkata", 330}};

void fail(httplib::Response& res, int status, const std::string& error,
          const std::string& message) {
  reply_json(res, status, Json{{"ok", false}, {"error", error}, {"message", message}});
}

// Hub times with a blank instead of "T", or without a zone, are UTC.
std::optional<int64_t> row_time_ms(const Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  std::string text = it->get<std::string>();
  // Position 10 lies between date and time. "2024-05-01 08:30:00" becomes "2024-05-01T08:30:00",
  // and since that is 19 characters long it then gets the "Z". Text of another length is passed on
  // without one.
  if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
  if (text.size() == 19) text += 'Z';
  return parse_iso_ms(text);
}

// C++ division rounds towards zero, which would put times just before 1970 into day 0. Here -1 ms
// divided by a day gives -1, the day before. b must not be zero.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// "YYYY-MM-DD" of a day number (days since 1970-01-01).
std::string date_text(int64_t day) {
  // The shift makes the count start on 1 March of year 0, so the leap day falls at the end of a
  // counted year. Day 0 becomes 719468, which is era 4 (blocks of 400 years) and day 135080 within
  // it.
  int64_t z = day + 719468;
  int64_t era = floor_div(z, 146097);
  int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. For day 135080 this gives (135080 - 92 + 3 -
  // 0) / 365 = 369, so y is 1969 and doy is 306.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 306 gives mp 10, which is January, and d 1.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year but belong to the next calendar year, so 1969
  // becomes 1970 and day 0 prints as 1970-01-01.
  if (m <= 2) ++y;
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

// Only a non-empty kind with a non-empty string id counts. The object test must come first, since
// value() throws on anything but an object.
bool is_person(const Json& v) {
  return v.is_object() && v.value("kind", "") != "" && v.contains("id") && v["id"].is_string() &&
         !v["id"].get<std::string>().empty();
}

std::optional<int64_t> count_param(const httplib::Request& req, std::string_view name,
                                   int64_t fallback, int64_t lo, int64_t hi) {
  // An absent parameter takes the fallback. One that is present but empty, not a whole number or
  // out of range gives none, which handle_stats answers with 400 rather than cutting it to the
  // limit.
  auto text = raw_query_value(req, name);
  if (!text) return fallback;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc() || end != text->data() + text->size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

// row points into the rows handle_stats has loaded, so a Completion must not outlive them. by is
// null when nobody could be named.
struct Completion {
  const StoredRequirement* row;
  int64_t ms;
  bool approx;
  Json by;
};

std::optional<Completion> completion_of(const StoredRequirement& r) {
  // A task outside "done" has no completion, even if it still carries a completedAt.
  if (r.row.value("column", "") != "done") return std::nullopt;
  // A completedAt that cannot be parsed is treated like a missing one. A done task with none of
  // the three times usable is not counted as completed at all.
  auto given = row_time_ms(r.row, "completedAt");
  auto at = given ? given : row_time_ms(r.row, "updatedAt");
  if (!at) at = row_time_ms(r.row, "createdAt");
  if (!at) return std::nullopt;
  bool given_approx = given && r.row.value("completedAtApprox", false);
  Json by = r.row.value("completed_by", Json());
  bool fallback = false;
  if (!is_person(by)) {
    by = nullptr;
    for (const char* key : {"updated_by", "agent_owner", "owner"}) {
      // When the completion time is itself marked approximate, updated_by is passed over and
      // agent_owner is tried next, then owner.
      if (given_approx && std::string_view(key) == "updated_by") continue;
      Json candidate = r.row.value(key, Json());
      if (is_person(candidate)) {
        by = Json{{"kind", candidate["kind"]}, {"id", candidate["id"]}};
        fallback = true;
        break;
      }
    }
  }
  // An exact time still counts as approximate if the person came from a fallback. If no person was
  // found at all, only the time decides, and by stays null.
  return Completion{&r, *at, !given || given_approx || fallback, by};
}

void handle_stats(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto wanted = raw_query_value(req, "network_id");
  std::optional<std::string> named;
  if (wanted && !wanted->empty()) named = *wanted;
  auto network = target_network(ctx, *who, named, res);
  if (!network) return;

  // The default covers a missing parameter only; "tz=" is looked up as an empty name and refused.
  std::string tz = raw_query_value(req, "tz").value_or("UTC");
  auto zone = kZoneOffsetMinutes.find(tz);
  if (zone == kZoneOffsetMinutes.end()) return fail(res, 400, "invalid_tz", "unknown time zone");
  auto days = count_param(req, "days", 371, 1, 400);
  auto recent_n = count_param(req, "recent", 20, 0, 100);
  if (!days || !recent_n) return fail(res, 400, "invalid_request", "days 1..400, recent 0..100");
  std::optional<int64_t> from;
  if (auto text = raw_query_value(req, "from"); text && !text->empty()) {
    from = parse_iso_ms(*text);
    if (!from) return fail(res, 400, "invalid_from", "from must be an ISO time");
  }
  std::optional<std::string> project;
  if (auto text = raw_query_value(req, "project_id"); text && !text->empty()) project = *text;

  RequirementStore store(ctx.store.load()->database());
  auto rows = store.rows(*network);
  if (!rows) return reply_internal(res, rows.error());

  // The knob pins the clock, so day borders and windows come out the same on every run.
  int64_t now = ctx.settings.knobs.stats_now_ms.value_or(now_ms());
  int64_t offset = int64_t{zone->second} * 60000;
  // The offset is added before rounding down: 20:00 UTC on day 0 is 72000000 ms, plus 28800000 for
  // Asia/Shanghai makes 100800000, which is day 1 there.
  auto day_of = [offset](int64_t ms) { return floor_div(ms + offset, kDayMs); };
  int64_t today = day_of(now);
  // The window includes today: with days 7 and today 100 it runs from 94 to 100.
  int64_t first_day = today - *days + 1;
  int64_t start = from.value_or(INT64_MIN);

  std::vector<int64_t> daily(static_cast<size_t>(*days), 0);
  std::map<std::string, int64_t> by_project;
  bool unfiled = false;
  int64_t unfiled_n = 0;
  struct Completer {
    Json who;
    int64_t n = 0;
    std::vector<int64_t> spark = std::vector<int64_t>(kSparkDays, 0);
  };
  std::map<std::string, Completer> completers;
  std::vector<Completion> in_period;
  int64_t done = 0, done_approx = 0, created = 0, created_done = 0, doing = 0, pool = 0,
          unattributed = 0;
  std::map<std::string, std::array<int64_t, 4>> tags;
  std::array<int64_t, 4> tag_totals{};
  int64_t visible = 0;
  // Any column other than these three lands in slot 3, which the reply calls "abandoned".
  auto column_index = [](const std::string& c) {
    return c == "pool" ? 0 : c == "doing" ? 1 : c == "done" ? 2 : 3;
  };

  for (const auto& r : *rows) {
    if (r.deleted_at_ms) continue;
    Json pid = r.row.value("project_id", Json());
    std::string project_id = pid.is_string() ? pid.get<std::string>() : "";
    if (project && project_id != *project) continue;
    std::string column = r.row.value("column", "pool");
    // Archived tasks are left out of the doing, pool, visible and tag counts, but the creation and
    // completion counts further down still include them.
    if (!r.archived) {
      if (column == "doing") ++doing;
      if (column == "pool") ++pool;
      ++visible;
      int col = column_index(column);
      ++tag_totals[col];
      Json row_tags = r.row.value("tags", Json::array());
      bool any = false;
      if (row_tags.is_array()) {
        for (auto& t : row_tags) {
          if (!t.is_string()) continue;
          // A task counts once for each of its tags, so the tag rows can add up to more than
          // tag_totals, which counts it once. Tasks without a string tag are gathered under the
          // empty key.
          ++tags[t.get<std::string>()][col];
          any = true;
        }
      }
      if (!any) ++tags[""][col];
    }
    auto c = completion_of(r);
    auto created_at = row_time_ms(r.row, "createdAt");
    if (created_at && *created_at >= start && *created_at <= now) {
      ++created;
      // Whether the task is completed matters here, not when, so the rate follows the tasks
      // created in the period.
      if (c) ++created_done;
    }
    // Dropping completions later than now also keeps the index below in range: day cannot exceed
    // today, so day - first_day is at most days - 1.
    if (!c || c->ms > now) continue;
    int64_t day = day_of(c->ms);
    // Counted before the `from` test, so the daily series covers its full window whatever period
    // the totals use.
    if (day >= first_day) ++daily[static_cast<size_t>(day - first_day)];
    if (c->ms < start) continue;
    ++done;
    if (c->approx) ++done_approx;
    if (project_id.empty()) {
      unfiled = true;
      ++unfiled_n;
    } else {
      ++by_project[project_id];
    }
    if (c->by.is_null()) {
      ++unattributed;
    } else {
      // The kind is part of the key, so a user and a node with the same id are ranked separately.
      std::string key = c->by["kind"].get<std::string>() + ":" + c->by["id"].get<std::string>();
      auto& who_done = completers[key];
      who_done.who = c->by;
      ++who_done.n;
      // Today goes into slot 13 and 13 days ago into slot 0. Older completions still count in n
      // but have no place in the spark.
      int64_t back = today - day;
      if (back >= 0 && back < kSparkDays)
        ++who_done.spark[static_cast<size_t>(kSparkDays - 1 - back)];
    }
    in_period.push_back(*c);
  }

  Json daily_json = Json::array();
  // Every day of the window gets an entry, oldest first, including days with a count of 0.
  for (int64_t i = 0; i < *days; ++i) {
    daily_json.push_back(
        Json{{"date", date_text(first_day + i)}, {"n", daily[static_cast<size_t>(i)]}});
  }
  std::vector<std::pair<Json, int64_t>> projects;
  for (auto& [id, n] : by_project) projects.emplace_back(Json(id), n);
  if (unfiled) projects.emplace_back(Json(nullptr), unfiled_n);
  // The map delivers ids in order and the sort is stable, so equal counts stay ordered by id, with
  // the unfiled entry (null id) last among its equals.
  std::stable_sort(projects.begin(), projects.end(),
                   [](auto& a, auto& b) { return a.second > b.second; });
  Json projects_json = Json::array();
  for (auto& [id, n] : projects) projects_json.push_back(Json{{"project_id", id}, {"n", n}});

  std::vector<const Completer*> ranked;
  // The pointers lead into the map, which must not change from here on. The cut to kMaxCompleters
  // happens after ranking, so the highest counts are kept.
  for (auto& [key, c] : completers) ranked.push_back(&c);
  std::stable_sort(ranked.begin(), ranked.end(), [](auto* a, auto* b) { return a->n > b->n; });
  Json completers_json = Json::array();
  for (size_t i = 0; i < ranked.size() && i < kMaxCompleters; ++i) {
    completers_json.push_back(Json{{"kind", ranked[i]->who["kind"]},
                                   {"id", ranked[i]->who["id"]},
                                   {"n", ranked[i]->n},
                                   {"spark", ranked[i]->spark}});
  }

  std::stable_sort(in_period.begin(), in_period.end(),
                   [](const Completion& a, const Completion& b) { return a.ms > b.ms; });
  Json recent = Json::array();
  // recent=0 is allowed and gives an empty list; the totals are not affected.
  for (size_t i = 0; i < in_period.size() && static_cast<int64_t>(i) < *recent_n; ++i) {
    const auto& c = in_period[i];
    recent.push_back(Json{{"id", c.row->id},
                          {"seq", c.row->seq},
                          {"name", c.row->row.value("name", "")},
                          {"project_id", c.row->row.value("project_id", Json())},
                          {"completed_at", iso_time(c.ms)},
                          {"completed_at_approx", c.approx},
                          {"completed_by", c.by},
                          {"archived", c.row->archived}});
  }

  Json tag_rows = Json::array();
  // The empty key sorts first, so the untagged row, sent with a null tag, leads the list if there
  // is one.
  for (auto& [tag, n] : tags) {
    tag_rows.push_back(Json{{"tag", tag.empty() ? Json(nullptr) : Json(tag)},
                            {"pool", n[0]},
                            {"doing", n[1]},
                            {"done", n[2]},
                            {"abandoned", n[3]}});
  }
  // The rate is created_done over created, so 3 of 4 gives 0.75. With nothing created it is null,
  // which avoids dividing by zero and keeps "no data" apart from a rate of 0.
  Json totals{{"done", done},
              {"done_approx", done_approx},
              {"created", created},
              {"created_done", created_done},
              {"completion_rate",
               created ? Json(static_cast<double>(created_done) / static_cast<double>(created))
                       : Json(nullptr)},
              {"doing", doing},
              {"pool", pool}};
  reply_ok(res, Json{{"tz", tz},
                     {"from", from ? Json(iso_time(*from)) : Json(nullptr)},
                     {"totals", totals},
                     {"daily", daily_json},
                     {"by_project", projects_json},
                     {"by_completer", completers_json},
                     {"unattributed", unattributed},
                     {"recent", recent},
                     {"tag_status", Json{{"project_id", project ? Json(*project) : Json(nullptr)},
                                         {"complete", true},
                                         {"include_archived", false},
                                         {"visible", visible},
                                         {"totals", Json{{"pool", tag_totals[0]},
                                                         {"doing", tag_totals[1]},
                                                         {"done", tag_totals[2]},
                                                         {"abandoned", tag_totals[3]}}},
                                         {"rows", tag_rows}}}});
}

}  // namespace

// The handler refers to ctx on each request, so ctx has to outlive the server.
void add_requirement_stats_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/requirements/stats", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_stats(ctx, req, res);
  });
}

}  // namespace tessiva
