/*
 * Maps the registry records to and from JSON and looks entries up by id. Reading is driven by the
 * two field tables, while writing goes through a separate hand-written function, so a new field
 * has to be added in both places under the same key. The lookup and removal helpers work on the
 * records in memory and do not touch the disk.
 */
#include "profiles/profile_index.h"

#include <algorithm>

#include "common/json/dom.h"

namespace ravo::profiles {

const json::RecordSpec<ProfileMetadata>& json_spec(json::Tag<ProfileMetadata>) {
  using namespace json;
  // Built on first use and deliberately never freed, so the reference stays usable even while
  // other statics are destroyed at exit.
  static const RecordSpec<ProfileMetadata>& spec = *new RecordSpec<ProfileMetadata>{
      .expecting = "struct ProfileMetadata",
      .fields = {field<&ProfileMetadata::profile_id>("profileId"),
                 field<&ProfileMetadata::server_url>("serverUrl"),
                 field<&ProfileMetadata::username>("username"),
                 field<&ProfileMetadata::network_id>("networkId"),
                 field<&ProfileMetadata::display_name>("displayName"),
                 field_or_default<&ProfileMetadata::requires_reauth>("requiresReauth"),
                 field<&ProfileMetadata::created_at>("createdAt"),
                 field<&ProfileMetadata::updated_at>("updatedAt")}};
  return spec;
}

// The keys here are snake_case while those of the entries are camelCase; both spellings are part
// of the file format.
const json::RecordSpec<ProfileIndex>& json_spec(json::Tag<ProfileIndex>) {
  using namespace json;
  static const RecordSpec<ProfileIndex>& spec = *new RecordSpec<ProfileIndex>{
      .expecting = "struct ProfileIndex",
      .fields = {field<&ProfileIndex::schema_version>("schema_version"),
                 field<&ProfileIndex::active_profile_id>("active_profile_id"),
                 field<&ProfileIndex::profiles>("profiles")}};
  return spec;
}

// ordered_json keeps keys in insertion order, so the order of these assignments is the order in
// the file.
nlohmann::ordered_json profile_index_to_json(const ProfileIndex& index) {
  nlohmann::ordered_json profiles = nlohmann::ordered_json::array();
  for (const ProfileMetadata& p : index.profiles) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["profileId"] = p.profile_id;
    entry["serverUrl"] = p.server_url;
    entry["username"] = p.username;
    entry["networkId"] = json::optional_text_value(p.network_id);
    entry["displayName"] = json::optional_text_value(p.display_name);
    entry["requiresReauth"] = p.requires_reauth;
    entry["createdAt"] = p.created_at;
    entry["updatedAt"] = p.updated_at;
    profiles.push_back(std::move(entry));
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["schema_version"] = index.schema_version;
  out["active_profile_id"] = json::optional_text_value(index.active_profile_id);
  out["profiles"] = std::move(profiles);
  return out;
}

// The pointer leads into the vector, so adding or removing entries can leave it dangling. Null
// means no entry has the id.
ProfileMetadata* find_profile(ProfileIndex& index, std::string_view id) {
  for (ProfileMetadata& p : index.profiles) {
    if (p.profile_id == id) return &p;
  }
  return nullptr;
}

const ProfileMetadata* find_profile(const ProfileIndex& index, std::string_view id) {
  for (const ProfileMetadata& p : index.profiles) {
    if (p.profile_id == id) return &p;
  }
  return nullptr;
}

// `id` must not view a string held in `profiles`: erase_if moves later entries over removed ones
// while it is still comparing. An id that matches nothing leaves the list as it was.
void remove_profile_record(std::vector<ProfileMetadata>& profiles, std::string_view id) {
  std::erase_if(profiles, [&](const ProfileMetadata& p) { return p.profile_id == id; });
}

}  // namespace ravo::profiles
