// Downloading, verifying and activating an update of a per-user
// installation. The steps keep the old version working at every point: the
// artifact is written into a private staging directory inside the root, its
// signature is checked before anything is unpacked, and the switch is one
// rename of the `current` symlink after the new tree is on disk.
#pragma once

#include "common/result.h"
#include "updater/install_layout.h"
#include "updater/update_manifest.h"
#include "updater/updater_settings.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ravo::updater {

// "Started" {contentLength}, "Progress" {chunkLength}, "Finished" {}.
using DownloadEvents = std::function<void(std::string_view event, nlohmann::ordered_json data)>;

inline constexpr std::string_view kUpdateBusy = "an update is already being installed";

// A verified artifact waiting in its staging directory. Holds the update lock
// until it is installed or dropped; dropping it removes the staging.
class StagedUpdate {
 public:
  ~StagedUpdate();
  StagedUpdate(const StagedUpdate&) = delete;
  StagedUpdate& operator=(const StagedUpdate&) = delete;

  const std::string& version() const { return version_; }

 private:
  friend class UpdateInstaller;
  StagedUpdate() = default;
  int lock_fd_ = -1;
  int artifact_fd_ = -1;
  std::filesystem::path staging_;
  std::string version_;
};

class UpdateInstaller {
 public:
  UpdateInstaller(InstallLayout layout, UpdaterSettings settings);

  // Takes the lock, removes the staging earlier runs left, downloads the
  // manifest's Linux artifact and verifies it. No version directory changes.
  Result<std::unique_ptr<StagedUpdate>> download(const UpdateManifest& manifest,
                                                 const DownloadEvents& events);

  // Unpacks the staged artifact, switches `current` to it and then removes
  // the versions that are neither running nor the one `current` named before.
  Result<void> install(std::unique_ptr<StagedUpdate> staged);

  const InstallLayout& layout() const { return layout_; }

 private:
  InstallLayout layout_;
  UpdaterSettings settings_;
};

}  // namespace ravo::updater
