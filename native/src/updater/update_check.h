// The update check: the manifest addresses in order, within one deadline,
// and the no-downgrade rule.
#pragma once

#include "common/result.h"
#include "updater/release_version.h"
#include "updater/update_manifest.h"
#include "updater/updater_settings.h"

#include <functional>
#include <optional>
#include <string>

namespace ravo::updater {

inline constexpr long kDefaultCheckTimeoutMs = 20000;

using UpdaterLog = std::function<void(const std::string& line)>;

// The manifest of a version newer than `baseline`, or nullopt when the first
// valid manifest names no newer one. The next address is tried only after a
// failure (transport, non-2xx, too large, bad manifest); each gets the
// remaining time divided by the addresses left. When all fail the call fails
// with the last one's text, or "update check timed out after {ms} ms" when the
// deadline ran out. Each failure is logged "[updater] endpoint {n} failed: …".
Result<std::optional<UpdateManifest>> check_for_update(const UpdaterSettings& settings,
                                                       const ReleaseVersion& baseline,
                                                       long timeout_ms, const UpdaterLog& log);

}  // namespace ravo::updater
