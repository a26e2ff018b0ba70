// Test-only misbehaviour on request (TESSIVA_STANDIN_TEST_API=1): fault rules
// that replace a route's answer, and a log of the requests served (method,
// path, query, status, time; never headers or bodies) that shows whether a
// client sent a request once.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessiva {

struct FaultRule {
  std::optional<std::string> method;
  std::string path;         // exact, or
  std::string path_prefix;  // a prefix
  int times = 1;            // 0: until cleared
  int status = 500;
  std::string content_type = "application/json";
  std::optional<std::string> body_text;
  int64_t delay_ms = 0;       // before the headers
  int64_t body_delay_ms = 0;  // between the body's first byte and the rest
  bool drop_after_headers = false;
  // Set on the replacing reply, e.g. the Location of a redirect.
  std::map<std::string, std::string> headers;
  // Matches only a request whose JSON body has this top-level key (checked
  // once the route has read its body).
  std::optional<std::string> body_has_key;
  // Not a replacement: the route answers, and these top-level keys of its
  // JSON reply are renamed (an older Hub's reply shape).
  std::map<std::string, std::string> rename_keys;
  // The route runs and commits first; then this rule's answer replaces the
  // route's (a request the Hub received whose answer was lost).
  bool after_route = false;
  // Not a replacement either: the request waits delay_ms, then the route
  // answers as usual (a slow Hub, so that two clients' requests overlap).
  bool pass_through = false;
  // Not a replacement: a PATCH of a task leaves these fields as they were and
  // answers the unchanged values (a Hub that cannot edit them).
  std::vector<std::string> ignore_fields;
};

// Reads a rule from its JSON form; the error names the bad field.
std::optional<FaultRule> parse_fault_rule(const nlohmann::json& value, std::string& error);

class StandinFaults {
 public:
  void add(FaultRule rule);
  void clear();
  nlohmann::json rules_json() const;
  // The first replacing rule matching the request, counted as used; rules
  // that need the body or rename keys are left for the two below.
  std::optional<FaultRule> take(const httplib::Request& req);
  // The first body rule matching the request and its parsed body.
  std::optional<FaultRule> take_for_body(const httplib::Request& req, const nlohmann::json& body);
  // The first renaming rule matching the request.
  std::optional<FaultRule> take_rename(const httplib::Request& req);
  // The first after-route rule matching the request.
  std::optional<FaultRule> take_after_route(const httplib::Request& req);
  std::optional<FaultRule> take_ignore(const httplib::Request& req);

  // The log: one entry per request, its status filled in when answered. The
  // number names the entry for good: one dropped or cleared meanwhile takes
  // no status meant for it.
  std::size_t note_request(const httplib::Request& req, int64_t at_ms);
  // A tool call's entry gains the tool's name once its body was read; never
  // its arguments, which may hold what no log should.
  void note_tool(std::size_t entry, const httplib::Request& req);
  void note_status(std::size_t entry, int status);
  nlohmann::json requests_json(const std::string& path) const;
  void clear_requests();

 private:
  mutable std::mutex mutex_;
  struct Stored {
    FaultRule rule;
    int used = 0;
  };
  template <typename Fits>
  std::optional<FaultRule> take_first(const httplib::Request& req, Fits fits);
  std::vector<Stored> rules_;
  std::deque<nlohmann::json> requests_;
  std::size_t dropped_ = 0;  // entries ever removed from the front
};

}  // namespace tessiva
