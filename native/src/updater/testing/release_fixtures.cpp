/*
 * Builds the inputs for updater tests: archives written entry by entry from plain descriptions,
 * and an install root on disk with one version and a `current` link. The archive writer does not
 * check names or types, so a test can change the good entry list into one that extraction must
 * refuse. The install root can then be read back to see what an update changed.
 */
#include "updater/testing/release_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ravo::updater::testing {
namespace fs = std::filesystem;

namespace {

// Appends one line to the file named by RAVO_TEST_MARK: the script's path, its arguments and its
// session id, which is field 6 of /proc/<pid>/stat. `cut` counts spaces, so the command name in
// field 2 must not contain one.
const char* kLauncherScript = "#!/bin/sh\n"
                              "printf '%s %s sid=%s\\n' \"$0\" \"$*\" \"$(cut -d' ' -f6 "
                              "/proc/$$/stat)\" >> \"$RAVO_TEST_MARK\"\n";

}  // namespace

// There are no entries for `share` or `share/icons`, so unpacking also has to create missing
// parent directories. The icon's bytes include the version, so two releases differ in content.
std::vector<ArchiveEntry> good_release_entries(const std::string& version) {
  std::string top = "quillora-desktop-" + version;
  return {
      {top + "/", AE_IFDIR, 0755, "", false},
      {top + "/bin/", AE_IFDIR, 0755, "", false},
      {top + "/bin/quillora-desktop", AE_IFREG, 0755, kLauncherScript, false},
      {top + "/bin/tessiva", AE_IFREG, 0755, "#!/bin/sh\n", false},
      {top + "/share/icons/app.png", AE_IFREG, 0644, "png " + version, false},
  };
}

void write_release_archive(const fs::path& file, const std::vector<ArchiveEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK) {
    std::fprintf(stderr, "archive: %s\n", archive_error_string(a));
    std::abort();
  }
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.perm);
    // For a hard link `content` is the target, so the entry gets size 0 and no data is written for
    // it below.
    if (e.hard_link) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.content.c_str());
      archive_entry_set_size(entry, 0);
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content.c_str());
      // The size goes into the header, and libarchive takes no more data for the entry than it
      // declares.
      archive_entry_set_size(entry,
                             e.type == AE_IFREG ? static_cast<la_int64_t>(e.content.size()) : 0);
    }
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.hard_link)
      archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// `root_` is built from `dir_`, so `dir_` must stay declared before it in the class.
InstallRoot::InstallRoot() : root_(dir_ / "root") {
  fs::create_directories(executable().parent_path());
  ravo::testing::write_file(executable(), "#!/bin/sh\necho old\n");
  fs::permissions(executable(), fs::perms(0755));
  // The modes are set explicitly so that they do not depend on the umask of the test run.
  for (const fs::path& d : {root_, root_ / "versions"}) fs::permissions(d, fs::perms(0755));
  // The target is relative to the root, and `current_target` returns it in this form,
  // "versions/0.2.764".
  fs::create_directory_symlink("versions/0.2.764", root_ / "current");
}

fs::path InstallRoot::executable() const {
  return root_ / "versions" / "0.2.764" / "bin" / "quillora-desktop";
}

InstallLayout InstallRoot::layout() const { return {root_, "0.2.764"}; }

std::string InstallRoot::current_target() const {
  std::error_code ec;
  // A missing or non-link `current` gives an empty string, because the error code overload does
  // not throw.
  return fs::read_symlink(root_ / "current", ec).string();
}

std::vector<std::string> InstallRoot::entries() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root_, ec))
    names.push_back(e.path().filename().string());
  for (const auto& e : fs::directory_iterator(root_ / "versions", ec)) {
    names.push_back("versions/" + e.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted. A fresh root gives "current",
  // "versions", "versions/0.2.764".
  std::sort(names.begin(), names.end());
  return names;
}

UpdaterSettings loopback_settings(std::vector<std::string> endpoints, std::string public_key) {
  UpdaterSettings settings;
  settings.endpoints = std::move(endpoints);
  settings.public_key = std::move(public_key);
  settings.protocols = "http,https";
  return settings;
}

}  // namespace ravo::updater::testing
