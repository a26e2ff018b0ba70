// What the updater talks to and trusts: the manifest addresses, the minisign
// key, the protocols allowed and the input limits. The product's values come
// from the build (update_build_config.h); only tests build other ones, with
// loopback http and a CA file of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ravo::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // tried in order
  std::string public_key;              // Base64 of the minisign key file
  // curl protocol list for requests and redirects: "https" in the product.
  std::string protocols = "https";
  std::string ca_file;  // empty: the system's trust store
  std::uint64_t max_manifest_bytes = 1u << 20;
  std::uint64_t max_artifact_bytes = 1ull << 30;
  std::uint64_t max_unpacked_bytes = 4ull << 30;
  std::uint64_t max_entries = 100000;

  bool https_only() const { return protocols == "https"; }
  bool built_in() const { return !endpoints.empty() && !public_key.empty(); }
};

// The product's settings; empty endpoints and key in developer builds.
UpdaterSettings product_updater_settings();

}  // namespace ravo::updater
