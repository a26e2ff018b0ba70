// The updater's four commands (check, download, install,
// download_and_install) for the pages, independent of the desktop: network
// and disk work runs through `run_blocking`, download events go to `emit`,
// and every answer comes back through a reply callback on the pool thread.
//
// An update found by `check` is remembered under the resource id the caller
// registered for it, owned by the calling view; another view's id, or one
// that was closed, answers "invalid resource id {rid}".
#pragma once

#include "common/result.h"
#include "common/unique_function.h"
#include "updater/install_layout.h"
#include "updater/update_check.h"
#include "updater/update_installer.h"
#include "updater/updater_settings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ravo::updater {

inline constexpr std::string_view kUnsupportedPrefix = "updater unsupported: ";
inline constexpr std::string_view kNothingBuiltIn = "no update endpoints or key are built in";
inline constexpr std::string_view kNotDownloaded = "the update has not been downloaded";

class UpdaterService {
 public:
  using Json = nlohmann::ordered_json;
  using Reply = std::function<void(Result<Json>)>;
  using Found = std::function<void(Result<std::optional<UpdateManifest>>)>;

  struct Hooks {
    std::function<void(UniqueTask)> run_blocking;
    // (view, event name, payload JSON text)
    std::function<void(const std::string&, std::string, std::string)> emit;
    UpdaterLog log;
  };

  // `executable` is the program's resolved path, read once at start-up.
  UpdaterService(const std::filesystem::path& executable, UpdaterSettings settings,
                 std::string running_version, Hooks hooks);

  // Null when the updater may run, else "updater unsupported: {reason}".
  const std::optional<std::string>& unsupported() const { return unsupported_; }

  // Looks for a newer version than the running and the installed one.
  void check(long timeout_ms, Found found);

  // Keeps `manifest` under `rid` for `view`, and answers the check's
  // {rid, currentVersion, version, notes, pubDate, manifest}.
  Json remember(std::uint32_t rid, const std::string& view, UpdateManifest manifest);

  void download(const std::string& view, std::uint32_t rid, Reply reply);
  void install(const std::string& view, std::uint32_t rid, Reply reply);
  void download_and_install(const std::string& view, std::uint32_t rid, Reply reply);

  // The page closed the resource: a download waiting for its install is
  // dropped with its staging.
  void forget(std::uint32_t rid);

 private:
  struct Pending {
    std::string view;
    UpdateManifest manifest;
    std::unique_ptr<StagedUpdate> staged;
  };
  enum class Steps { kDownload, kInstall, kBoth };
  void run(const std::string& view, std::uint32_t rid, Steps steps, Reply reply);

  std::optional<std::string> unsupported_;
  std::optional<InstallLayout> layout_;
  UpdaterSettings settings_;
  std::string running_version_;
  Hooks hooks_;

  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;  // guarded by mutex_
};

}  // namespace ravo::updater
