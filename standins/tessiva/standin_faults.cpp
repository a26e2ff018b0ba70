/*
 * Turns JSON descriptions of faults into rules, hands those rules to the requests they match, and
 * keeps a log of recent requests. parse_fault_rule refuses combinations that make no sense, which
 * leaves each parsed rule to exactly one of the five take functions. Those share take_first, which
 * tries rules in the order they were added and drops a rule once its uses are spent. For the log,
 * note_request returns an entry number that note_tool and note_status later use to complete the
 * entry. One mutex guards both the rules and the log.
 */
#include "standin_faults.h"

namespace tessiva {

using json = nlohmann::json;

// On a refusal the reason is in error and the result is empty. Keys that are not known here are
// ignored.
std::optional<FaultRule> parse_fault_rule(const json& v, std::string& error) {
  if (!v.is_object()) {
    error = "fault rule must be an object";
    return std::nullopt;
  }
  FaultRule rule;
  // An absent key is fine and leaves out unchanged; a value of another type sets error and returns
  // false. The checks below are chained with ||, so the first bad key is the one reported.
  auto text = [&](const char* key, std::string& out) {
    if (!v.contains(key)) return true;
    if (!v[key].is_string()) return (error = std::string(key) + " must be text"), false;
    out = v[key].get<std::string>();
    return true;
  };
  std::string method;
  if (!text("method", method) || !text("path", rule.path) ||
      !text("path_prefix", rule.path_prefix) || !text("content_type", rule.content_type)) {
    return std::nullopt;
  }
  // An empty method is treated like an absent one, and the rule then fits any method.
  if (!method.empty()) rule.method = method;
  // The two sides are equal when both are empty or both are set, and either case is refused.
  if (rule.path.empty() == rule.path_prefix.empty()) {
    error = "exactly one of path and path_prefix";
    return std::nullopt;
  }
  if (v.contains("body_text")) {
    if (!v["body_text"].is_string()) return (error = "body_text must be text"), std::nullopt;
    rule.body_text = v["body_text"].get<std::string>();
  }
  // The type is tested before the value is read, so 1.5 or "3" is reported as out of range and
  // does not throw. Both bounds are allowed values.
  auto number = [&](const char* key, int64_t low, int64_t high, int64_t& out) {
    if (!v.contains(key)) return true;
    if (!v[key].is_number_integer() || v[key].get<int64_t>() < low ||
        v[key].get<int64_t>() > high) {
      return (error = std::string(key) + " out of range"), false;
    }
    out = v[key].get<int64_t>();
    return true;
  };
  // These apply when the key is absent: a rule works once and answers 500. A times of 0 means no
  // limit, see take_first.
  int64_t times = 1, status = 500, delay = 0, body_delay = 0;
  if (!number("times", 0, 1000000, times) || !number("status", 200, 599, status) ||
      !number("delay_ms", 0, 60000, delay) || !number("body_delay_ms", 0, 60000, body_delay)) {
    return std::nullopt;
  }
  // The range checks above make sure that both values fit an int.
  rule.times = static_cast<int>(times);
  rule.status = static_cast<int>(status);
  // A dropped or stalled reply looks like a good one until its body breaks
  // off or stops.
  if ((v.contains("drop") || body_delay > 0) && !v.contains("status")) rule.status = 200;
  rule.delay_ms = delay;
  rule.body_delay_ms = body_delay;
  // Mere presence counts: "drop": false is an error and not a way to switch the fault off.
  if (v.contains("drop")) {
    if (v["drop"] != "after_headers")
      return (error = "drop must be \"after_headers\""), std::nullopt;
    if (body_delay > 0) return (error = "drop and body_delay_ms exclude each other"), std::nullopt;
    rule.drop_after_headers = true;
  }
  if (v.contains("headers")) {
    const json& headers = v["headers"];
    if (!headers.is_object()) return (error = "headers must be an object"), std::nullopt;
    for (const auto& [name, value] : headers.items()) {
      if (name.empty() || !value.is_string())
        return (error = "headers map names to text"), std::nullopt;
      rule.headers[name] = value.get<std::string>();
    }
  }
  if (v.contains("body_has_key")) {
    if (!v["body_has_key"].is_string() || v["body_has_key"].get<std::string>().empty())
      return (error = "body_has_key must be non-empty text"), std::nullopt;
    rule.body_has_key = v["body_has_key"].get<std::string>();
  }
  if (v.contains("after_route")) {
    if (!v["after_route"].is_boolean())
      return (error = "after_route must be true or false"), std::nullopt;
    rule.after_route = v["after_route"].get<bool>();
    // A rule with both would fit take_after_route as well as take_for_body.
    if (rule.after_route && v.contains("body_has_key"))
      return (error = "after_route and body_has_key exclude each other"), std::nullopt;
  }
  if (v.contains("pass")) {
    if (!v["pass"].is_boolean()) return (error = "pass must be true or false"), std::nullopt;
    rule.pass_through = v["pass"].get<bool>();
    // A passing rule just delays the request, so it needs a delay_ms above 0. For status,
    // body_text and headers it is the key that counts, because a status of 500 given outright
    // looks the same as the default.
    if (rule.pass_through && (delay == 0 || rule.body_has_key || rule.after_route ||
                              rule.drop_after_headers || body_delay > 0 || v.contains("status") ||
                              v.contains("body_text") || v.contains("headers")))
      return (error = "pass takes delay_ms and no other fault"), std::nullopt;
  }
  if (v.contains("ignore_fields")) {
    const json& fields = v["ignore_fields"];
    if (!fields.is_array() || fields.empty())
      return (error = "ignore_fields must be a non-empty array"), std::nullopt;
    for (const auto& field : fields) {
      if (!field.is_string() || field.get<std::string>().empty())
        return (error = "ignore_fields names fields"), std::nullopt;
      rule.ignore_fields.push_back(field.get<std::string>());
    }
    // rename_keys is looked up in the JSON because it is parsed further down, and rule.rename_keys
    // is still empty at this point.
    if (rule.body_has_key || rule.after_route || rule.pass_through || rule.drop_after_headers ||
        body_delay > 0 || delay > 0 || v.contains("status") || v.contains("body_text") ||
        v.contains("headers") || v.contains("rename_keys"))
      return (error = "ignore_fields takes the route's own reply and no other fault"), std::nullopt;
  }
  if (v.contains("rename_keys")) {
    const json& keys = v["rename_keys"];
    if (!keys.is_object() || keys.empty())
      return (error = "rename_keys must be a non-empty object"), std::nullopt;
    for (const auto& [from, to] : keys.items()) {
      if (!to.is_string() || from.empty() || to.get<std::string>().empty())
        return (error = "rename_keys maps names to non-empty names"), std::nullopt;
      rule.rename_keys[from] = to.get<std::string>();
    }
    // Two combinations need no test here: ignore_fields was refused above, and pass requires a
    // delay, which this condition rules out.
    if (rule.body_has_key || rule.after_route || rule.drop_after_headers || body_delay > 0 ||
        delay > 0 || v.contains("status") || v.contains("body_text") || v.contains("headers"))
      return (error = "rename_keys takes the route's own reply and no other fault"), std::nullopt;
  }
  return rule;
}

void StandinFaults::add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  // New rules go to the end, so an older rule that fits the same request is used first.
  rules_.push_back(Stored{std::move(rule)});
}

// The request log is left alone; clear_requests empties that.
void StandinFaults::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

// Lists what a rule matches and how often it was used, but not its fault. Rules whose uses are
// spent are already gone from the list.
json StandinFaults::rules_json() const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  for (const Stored& s : rules_) {
    out.push_back(json{{"method", s.rule.method ? json(*s.rule.method) : json(nullptr)},
                       {"path", s.rule.path},
                       {"path_prefix", s.rule.path_prefix},
                       {"times", s.rule.times},
                       {"used", s.used}});
  }
  return out;
}

// Finds the oldest rule that fits the request's method and path as well as the caller's condition,
// and counts one use of it. Search and count happen under one lock, so two requests at once cannot
// both take a rule's last use.
template <typename Fits>
std::optional<FaultRule> StandinFaults::take_first(const httplib::Request& req, Fits fits) {
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    const FaultRule& r = it->rule;
    if (r.method && *r.method != req.method) continue;
    // rfind with position 0 is a test for a prefix. It works on plain text, so "/api" also matches
    // "/apix".
    bool matches = r.path.empty() ? req.path.rfind(r.path_prefix, 0) == 0 : req.path == r.path;
    if (!matches || !fits(r)) continue;
    // The copy must be made before the erase, since r refers to the element that may go.
    FaultRule chosen = r;
    ++it->used;
    // With times = 2 the first use makes used 1 and the rule stays; the second makes it 2 and the
    // rule is erased. The iterator is invalid after that, which the immediate return respects.
    if (r.times != 0 && it->used >= r.times) rules_.erase(it);
    return chosen;
  }
  return std::nullopt;
}

// Rules of the four special kinds are passed over without being counted, so they stay available
// for their own take function.
std::optional<FaultRule> StandinFaults::take(const httplib::Request& req) {
  return take_first(req, [](const FaultRule& r) {
    return !r.body_has_key && r.rename_keys.empty() && !r.after_route && r.ignore_fields.empty();
  });
}

// It is the presence of the key that matters; a null value fits too. A body that is not an object
// fits no rule.
std::optional<FaultRule> StandinFaults::take_for_body(const httplib::Request& req,
                                                      const json& body) {
  return take_first(req, [&](const FaultRule& r) {
    return r.body_has_key && body.is_object() && body.contains(*r.body_has_key);
  });
}

std::optional<FaultRule> StandinFaults::take_rename(const httplib::Request& req) {
  return take_first(req, [](const FaultRule& r) { return !r.rename_keys.empty(); });
}

std::optional<FaultRule> StandinFaults::take_after_route(const httplib::Request& req) {
  return take_first(req, [](const FaultRule& r) { return r.after_route; });
}

std::optional<FaultRule> StandinFaults::take_ignore(const httplib::Request& req) {
  return take_first(req, [](const FaultRule& r) { return !r.ignore_fields.empty(); });
}

// The returned number counts from the first request ever logged, not from the front of the list,
// and so stays valid while old entries drop off. With 10000 entries and none dropped, the next
// request drops entry 0 and gets number 10000, at position 9999.
std::size_t StandinFaults::note_request(const httplib::Request& req, int64_t at_ms) {
  std::lock_guard lock(mutex_);
  std::string query;
  // The text is rebuilt from the parsed parameters, so it can differ from the query as it was
  // sent.
  for (const auto& [key, value] : req.params) {
    if (!query.empty()) query += '&';
    query += key + "=" + value;
  }
  requests_.push_back(json{{"method", req.method},
                           {"path", req.path},
                           {"query", query},
                           {"status", nullptr},
                           {"at", at_ms}});
  if (requests_.size() > 10000) {
    requests_.pop_front();
    ++dropped_;
  }
  return dropped_ + requests_.size() - 1;
}

void StandinFaults::note_tool(std::size_t entry, const httplib::Request& req) {
  if (req.method != "POST" || req.path != "/mcp") return;
  // Parsing without exceptions gives a discarded value for bad JSON, which is no object and ends
  // the method. The lock is taken after the parsing, so a large body does not hold up other
  // requests.
  auto message = json::parse(req.body, nullptr, false);
  if (!message.is_object() || message.value("method", "") != "tools/call") return;
  auto params = message.find("params");
  if (params == message.end() || !params->is_object()) return;
  auto name = params->find("name");
  if (name == params->end() || !name->is_string()) return;
  std::lock_guard lock(mutex_);
  // The entry may have been dropped or cleared in the meantime, and the name is then discarded.
  // The first test also keeps the unsigned subtraction from wrapping around.
  if (entry >= dropped_ && entry - dropped_ < requests_.size())
    requests_[entry - dropped_]["tool"] = *name;
}

// Until this is called the entry's status is null, which marks a request that has not been
// answered yet.
void StandinFaults::note_status(std::size_t entry, int status) {
  std::lock_guard lock(mutex_);
  if (entry >= dropped_ && entry - dropped_ < requests_.size())
    requests_[entry - dropped_]["status"] = status;
}

// An empty path selects the whole log; otherwise the path must be equal, not just a prefix.
json StandinFaults::requests_json(const std::string& path) const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  for (const json& r : requests_)
    if (path.empty() || r["path"] == path) out.push_back(r);
  return out;
}

void StandinFaults::clear_requests() {
  std::lock_guard lock(mutex_);
  // Moving dropped_ on keeps old numbers from pointing at new entries. After five requests and a
  // clear, a late note_status for entry 3 is ignored, and the next request gets number 5.
  dropped_ += requests_.size();
  requests_.clear();
}

}  // namespace tessiva
