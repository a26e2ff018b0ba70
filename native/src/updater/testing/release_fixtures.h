// Release archives built entry by entry (so hostile ones can be made), a
// per-user install root holding 0.2.764, and settings that let the updater
// talk to loopback http.
#pragma once

#include "testing/temp_dir.h"
#include "updater/install_layout.h"
#include "updater/updater_settings.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ravo::updater::testing {

struct ArchiveEntry {
  std::string name;
  mode_t type = 0100000;  // AE_IFREG
  mode_t perm = 0644;
  std::string content;  // a file's bytes, or a link's target
  bool hard_link = false;
};

std::vector<ArchiveEntry> good_release_entries(const std::string& version);

// Writes a pax .tar.gz of `entries` to `file`.
void write_release_archive(const std::filesystem::path& file,
                           const std::vector<ArchiveEntry>& entries);

// <dir>/root/versions/0.2.764/bin/quillora-desktop and current -> it.
class InstallRoot {
 public:
  InstallRoot();
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path executable() const;
  InstallLayout layout() const;
  // The target of `current`, as written.
  std::string current_target() const;
  std::vector<std::string> entries() const;  // names in the root and versions/

 private:
  ravo::testing::TempDir dir_;
  std::filesystem::path root_;
};

UpdaterSettings loopback_settings(std::vector<std::string> endpoints, std::string public_key);

}  // namespace ravo::updater::testing
