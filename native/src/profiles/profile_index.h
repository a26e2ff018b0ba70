// The records of the profile registry file "profiles/index.json": the index
// and one entry per Hub account. No token is ever part of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/read.h"

namespace ravo::profiles {

// A lookup by id that found no entry.
inline constexpr std::string_view kProfileNotFoundText = "profile not found";

struct ProfileMetadata {
  std::string profile_id;
  std::string server_url;  // without trailing "/"
  std::string username;
  std::optional<std::string> network_id;
  std::optional<std::string> display_name;
  bool requires_reauth = false;  // a missing key reads as false, null is refused
  std::uint64_t created_at = 0;  // Unix seconds
  std::uint64_t updated_at = 0;
  friend bool operator==(const ProfileMetadata&, const ProfileMetadata&) = default;
};

struct ProfileIndex {
  std::uint32_t schema_version = 1;  // kept as loaded; only a session save sets 1
  std::optional<std::string> active_profile_id;
  std::vector<ProfileMetadata> profiles;  // in the order of their last save
  friend bool operator==(const ProfileIndex&, const ProfileIndex&) = default;
};

const json::RecordSpec<ProfileMetadata>& json_spec(json::Tag<ProfileMetadata>);
const json::RecordSpec<ProfileIndex>& json_spec(json::Tag<ProfileIndex>);

// The index as JSON in the written key order, absent values as null. Built
// from the records, so keys of a hand-edited file do not survive a save.
nlohmann::ordered_json profile_index_to_json(const ProfileIndex& index);

// The first entry whose id equals `id` byte for byte.
ProfileMetadata* find_profile(ProfileIndex& index, std::string_view id);
const ProfileMetadata* find_profile(const ProfileIndex& index, std::string_view id);

// Removes every entry with this id, keeping the others in order.
void remove_profile_record(std::vector<ProfileMetadata>& profiles, std::string_view id);

}  // namespace ravo::profiles
