/*
 * Converts profile sessions between structs and JSON text. Reading goes through json::read_text
 * with a record spec per type, while writing builds the object member by member. The two
 * directions share no list of members, so a new field has to be added to both the spec and the
 * serializer.
 */
#include "lib/profile_session.h"

#include "common/json/dom.h"

namespace ravo {

const json::RecordSpec<ProfileSessionInput>& json_spec(json::Tag<ProfileSessionInput>) {
  using namespace json;
  using S = ProfileSessionInput;
  // Built once, on the first call, and deliberately never deleted, so the reference stays valid
  // even for code that runs during static destruction.
  static const RecordSpec<S>& spec = *new RecordSpec<S>{
      .expecting = "struct ProfileSessionInput",
      .fields = {field<&S::profile_id>("profileId"), field<&S::server_url>("serverUrl"),
                 field<&S::token>("token"), field<&S::network_id>("networkId"),
                 field<&S::username>("username"), field<&S::display_name>("displayName")}};
  return spec;
}

const json::RecordSpec<ProfileSessionOutput>& json_spec(json::Tag<ProfileSessionOutput>) {
  using namespace json;
  using S = ProfileSessionOutput;
  static const RecordSpec<S>& spec = *new RecordSpec<S>{
      .expecting = "struct ProfileSessionOutput",
      .fields = {field<&S::profile_id>("profileId"), field<&S::server_url>("serverUrl"),
                 field<&S::token>("token"), field<&S::network_id>("networkId"),
                 field<&S::username>("username"), field<&S::display_name>("displayName")}};
  return spec;
}

Result<ProfileSessionInput> read_profile_session_input(std::string_view text) {
  return json::read_text<ProfileSessionInput>(text);
}

Result<ProfileSessionOutput> read_profile_session_output(std::string_view text) {
  return json::read_text<ProfileSessionOutput>(text);
}

namespace {

// An absent value is written as null and its key stays in the object; a present but empty string
// is written as "".
nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// ordered_json keeps insertion order, so the order of these assignments is the order of the
// members in the text.
std::string serialize_profile_session_input(const ProfileSessionInput& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["profileId"] = optional_text(s.profile_id);
  out["serverUrl"] = s.server_url;
  out["token"] = s.token;
  out["networkId"] = optional_text(s.network_id);
  out["username"] = optional_text(s.username);
  out["displayName"] = optional_text(s.display_name);
  return json::dump_compact(out);
}

// Unlike the input form, profileId and username are plain strings here and cannot come out as
// null.
std::string serialize_profile_session(const ProfileSessionOutput& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["profileId"] = s.profile_id;
  out["serverUrl"] = s.server_url;
  out["token"] = s.token;
  out["networkId"] = optional_text(s.network_id);
  out["username"] = s.username;
  out["displayName"] = optional_text(s.display_name);
  return json::dump_compact(out);
}

}  // namespace ravo
