// The two records in which a signed-in state travels: ProfileSessionInput
// (handed in to be saved) and ProfileSessionOutput (given back, with the
// token read from the keychain). Both are written as compact JSON in field
// order with absent values as null, and read with the strict reader:
//
//   read_profile_session_input("{\"serverUrl\":\"x\"}")
//     → "missing field `token` at line 1 column 17"
//
// These texts carry tokens: never log them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json/read.h"
#include "common/result.h"

namespace ravo::profiles {

struct ProfileSessionInput {
  std::optional<std::string> profile_id;  // absent: a new profile
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::optional<std::string> username;
  std::optional<std::string> display_name;
  friend bool operator==(const ProfileSessionInput&, const ProfileSessionInput&) = default;
};

struct ProfileSessionOutput {
  std::string profile_id;
  std::string server_url;
  std::string token;
  std::optional<std::string> network_id;
  std::string username;
  std::optional<std::string> display_name;
  friend bool operator==(const ProfileSessionOutput&, const ProfileSessionOutput&) = default;
};

const json::RecordSpec<ProfileSessionInput>& json_spec(json::Tag<ProfileSessionInput>);
const json::RecordSpec<ProfileSessionOutput>& json_spec(json::Tag<ProfileSessionOutput>);

Result<ProfileSessionInput> read_profile_session_input(std::string_view text);
Result<ProfileSessionOutput> read_profile_session_output(std::string_view text);

std::string serialize_profile_session_input(const ProfileSessionInput& session);
std::string serialize_profile_session(const ProfileSessionOutput& session);

}  // namespace ravo::profiles
