// The self-tests' own requests to a Hub under test: one blocking request on
// a connection of its own (30 s overall, loopback never through a proxy),
// the bearer token in "Authorization", JSON bodies as "application/json".
//
// Failure texts carry neither headers nor bodies, so no token or password
// can reach a failure line.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace ravo::selftest {

struct CheckReply {
  int status = 0;
  std::string body;
};

bool is_success_status(int status);

// "401 Unauthorized"; "299 <unknown status code>" for a code without a
// standard reason phrase.
std::string status_with_reason(int status);

// A query value placed into the URL text: unreserved characters stay as
// they are, everything else is percent-encoded.
std::string check_query_value(std::string_view value);

using ExtraHeaders = std::vector<std::pair<std::string, std::string>>;

Result<CheckReply> check_get(const std::string& url, std::string_view bearer);
Result<CheckReply> check_delete(const std::string& url, std::string_view bearer);
// The body is written compact; nlohmann::json keeps its keys in ascending
// byte order at every level.
Result<CheckReply> check_post_json(const std::string& url, std::string_view bearer,
                                   const nlohmann::json& body, const ExtraHeaders& extra = {});

// The body as a JSON value; a body that is not JSON gives the strict reader's
// "{message} at line {line} column {column}".
Result<nlohmann::ordered_json> read_json_body(const CheckReply& reply);

// GET "{server}/api/auth/me" with the token: success for a 2xx status, else
// "profile authentication returned {status}".
Result<void> check_profile_authentication(std::string_view server_url, std::string_view token);

// The string member `key` of an object; none for a non-object, a missing key
// or a value of another type.
std::optional<std::string> string_member(const nlohmann::ordered_json& value, std::string_view key);

}  // namespace ravo::selftest
