// The release manifest the update addresses serve:
//   {"version", "notes"?, "pub_date"?,
//    "platforms": {"linux-x86_64": {"url", "signature"}, …}}
// `signature` is the Base64 of the whole ".minisig" file. Unknown fields and
// other platforms' entries are kept as they are, for the interface.
#pragma once

#include "common/result.h"
#include "updater/release_version.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace ravo::updater {

inline constexpr std::string_view kPlatformKey = "linux-x86_64";

struct UpdateManifest {
  std::string version_text;  // as written
  ReleaseVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;
  std::string signature;
  nlohmann::ordered_json raw;  // the object as received
};

// Faults, with `url` the address the manifest came from:
//   "invalid update manifest from {url}: {reader message}"
//   "update manifest from {url} has no linux-x86_64 download"
//   "update address must use https: {download url}"   (when `https_only`)
Result<UpdateManifest> read_update_manifest(std::string_view body, std::string_view url,
                                            bool https_only);

}  // namespace ravo::updater
