/*
 * Copies the endpoints and key fixed at build time into fresh settings; empty endpoint slots are
 * skipped, so built_in() does not count them.
 */
#include "updater/updater_settings.h"

#include "updater/update_build_config.h"

namespace ravo::updater {

UpdaterSettings product_updater_settings() {
  UpdaterSettings settings;
  for (std::string_view endpoint : kUpdateBuildConfig.endpoints) {
    if (!endpoint.empty()) settings.endpoints.emplace_back(endpoint);
  }
  settings.public_key = std::string(kUpdateBuildConfig.public_key);
  return settings;
}

}  // namespace ravo::updater
