// What the routes share: JSON replies, bearer authentication, raw query and
// path values, and strict bodies.
#pragma once

#include "hub_server.h"
#include "request_body.h"

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessiva {

// Called before routing: lets an authenticated GET's JSON reply answer
// "If-None-Match" with 304.
void note_conditional_request(const httplib::Request& req);
void reply_json(httplib::Response& res, int status, const Json& body);
// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string http_date(int64_t epoch_ms);
// "2026-01-02T03:04:05.678Z".
std::string iso_time(int64_t epoch_ms);
void reply_error(httplib::Response& res, int status, std::string_view text);
void reply_ok(httplib::Response& res, Json body);

// The token from "Authorization: Bearer ..." (scheme in any case, value
// trimmed); none when missing or malformed.
std::optional<std::string> bearer_token(const httplib::Request& req);

// The caller, or none after answering 401 (or 500). `kinds` lists the token
// kinds the route accepts; another valid kind gets 403.
std::optional<Principal> authenticate(HubContext& ctx, const httplib::Request& req,
                                      httplib::Response& res);
std::optional<Principal> authenticate_user(HubContext& ctx, const httplib::Request& req,
                                           httplib::Response& res);
void reply_unauthorized(httplib::Response& res);

// The networks a caller may see: a user's memberships, or a node or daemon
// token's own network. Empty on a storage error (after answering 500).
std::optional<std::vector<std::string>> visible_networks(HubContext& ctx, const Principal& who,
                                                         httplib::Response& res);
// The visible networks, narrowed by an optional ?network_id= (a foreign one
// answers 403). None after answering.
std::optional<std::vector<std::string>> scoped_networks(HubContext& ctx, const Principal& who,
                                                        const httplib::Request& req,
                                                        httplib::Response& res);
// Where a write lands: `wanted` when the caller may see it (403 otherwise),
// else the caller's personal network (403 when there is none). None after
// answering.
std::optional<std::string> target_network(HubContext& ctx, const Principal& who,
                                          const std::optional<std::string>& wanted,
                                          httplib::Response& res);
// The network a read names in its `network_id` query, which it must name
// (400 network_id_required) and the caller must see (403). None after
// answering.
std::optional<std::string> required_query_network(HubContext& ctx, const Principal& who,
                                                  const httplib::Request& req,
                                                  httplib::Response& res);

// A query value from the raw target, percent-decoded once, "+" read as a
// blank. None when the name is absent.
std::optional<std::string> raw_query_value(const httplib::Request& req, std::string_view name);
// The raw path after `prefix` (without the query), decoded once.
std::string raw_path_after(const httplib::Request& req, std::string_view prefix);
// The raw path's segments after `prefix`, each decoded once, so that an id
// holding an encoded "/" stays one segment.
std::vector<std::string> raw_segments_after(const httplib::Request& req, std::string_view prefix);
std::string percent_decode(std::string_view text, bool plus_is_blank);

// The JSON body of a POST, or none after answering 413, 415 or 400. The
// server's own limit is larger for uploads; JSON bodies keep this one.
void set_json_body_limit(size_t bytes);
// The JSON body of a POST, or none after answering 413, 415 or 400.
std::optional<nlohmann::json> read_json_body(const httplib::Request& req, httplib::Response& res);
// Test API only: a fault rule that needs the request's body answers here, for
// the request this thread is serving. Returns whether it answered.
bool apply_standin_body_fault(const httplib::Request& req, const nlohmann::json& body,
                              httplib::Response& res);

// A storage failure: logged without request data, answered 500.
void reply_internal(httplib::Response& res, const std::string& what);

bool has_control_characters(std::string_view text);
// An absolute path of at most 4096 bytes without control characters.
bool valid_config_path(std::string_view path);
bool contains(const std::vector<std::string>& list, const std::string& value);
// Compact JSON text, invalid UTF-8 replaced.
std::string compact_json(const Json& value);
size_t utf8_length(std::string_view text);
// An account name: 1 to 64 characters, each an ASCII letter or digit, ".",
// "_", "-" or a CJK ideograph (U+4E00 to U+9FFF).
bool valid_username(std::string_view name);
// 8 to 1024 bytes.
bool valid_password(std::string_view password);

// The request's User-Agent, cut to 512 bytes on a character boundary.
std::string user_agent_of(const httplib::Request& req);

// Tags the current request's log line with a token id.
void note_request_token(const std::string& token_id);
// The id noted for the current request ("" when none), cleared.
std::string take_request_token_note();

}  // namespace tessiva
