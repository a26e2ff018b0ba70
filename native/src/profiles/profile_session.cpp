/*
 * Turns session records into JSON text and back. Reading is driven by a field table per record,
 * the json_spec overloads told apart by their tag type, while writing lists the keys by hand. A
 * field added to a struct must therefore go into both its table and its serializer, or it is lost
 * on the way.
 */
#include "profiles/profile_session.h"

#include "common/json/dom.h"

namespace ravo::profiles {

const json::RecordSpec<ProfileSessionInput>& json_spec(json::Tag<ProfileSessionInput>) {
  using namespace json;
  using S = ProfileSessionInput;
  // Built on the first call and never destroyed, so the reference stays valid even for code
  // running during process exit.
  static const RecordSpec<S>& spec = *new RecordSpec<S>{
      .expecting = "struct ProfileSessionInput",
      .fields = {field<&S::profile_id>("profileId"), field<&S::server_url>("serverUrl"),
                 field<&S::token>("token"), field<&S::network_id>("networkId"),
                 field<&S::username>("username"), field<&S::display_name>("displayName")}};
  return spec;
}

// The keys match the input table, but profileId and username are plain strings in this struct and
// so must be present.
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

std::string serialize_profile_session_input(const ProfileSessionInput& s) {
  // ordered_json keeps insertion order, so the order of these assignments is the order in the
  // text; plain nlohmann::json would sort the keys.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["profileId"] = json::optional_text_value(s.profile_id);
  out["serverUrl"] = s.server_url;
  out["token"] = s.token;
  out["networkId"] = json::optional_text_value(s.network_id);
  out["username"] = json::optional_text_value(s.username);
  out["displayName"] = json::optional_text_value(s.display_name);
  return json::dump_compact(out);
}

std::string serialize_profile_session(const ProfileSessionOutput& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["profileId"] = s.profile_id;
  out["serverUrl"] = s.server_url;
  out["token"] = s.token;
  out["networkId"] = json::optional_text_value(s.network_id);
  out["username"] = s.username;
  out["displayName"] = json::optional_text_value(s.display_name);
  return json::dump_compact(out);
}

}  // namespace ravo::profiles
