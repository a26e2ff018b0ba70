/*
 * Decides from the path of the running program and the state on disk whether the installation can
 * be replaced. The path is checked by its text first; only then are directory ownership and the
 * current link looked at.
 */
#include "updater/install_layout.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ravo::updater {
namespace fs = std::filesystem;

namespace {

// Uses lstat, so a symlink to a directory does not pass. Mode 0775 fails on its group write bit.
bool owned_and_private(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<std::string> installed_version(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(root / "current", ec))) return std::nullopt;
  fs::path target = fs::read_symlink(root / "current", ec);
  if (ec || target.is_absolute()) return std::nullopt;
  // Exactly two components are accepted: versions/0.2.764 gives 0.2.764, while versions/a/b or
  // versions alone gives none.
  auto it = target.begin();
  if (it == target.end() || *it != "versions") return std::nullopt;
  ++it;
  if (it == target.end()) return std::nullopt;
  std::string name = it->string();
  if (++it != target.end() || name.empty() || name == "." || name == "..") return std::nullopt;
  // The version must be a real directory, not a link to one.
  if (!fs::is_directory(fs::symlink_status(root / "versions" / name, ec))) return std::nullopt;
  return name;
}

Result<InstallLayout> probe_install_layout(const fs::path& executable) {
  const Error refused{std::string(kNotPerUser)};
  fs::path exe = executable.lexically_normal();
  if (!exe.is_absolute() || exe.filename() != kLauncherName) return refused;
  fs::path bin = exe.parent_path();
  if (bin.filename() != "bin") return refused;
  fs::path version_dir = bin.parent_path();
  fs::path versions = version_dir.parent_path();
  if (versions.filename() != "versions") return refused;
  fs::path root = versions.parent_path();
  if (root.empty() || root == root.root_path()) return refused;
  if (!owned_and_private(root) || !owned_and_private(versions)) return refused;
  // Any valid version will do here; after an update, current may name a newer one than the running
  // program.
  if (!installed_version(root)) return refused;
  return InstallLayout{root, version_dir.filename().string()};
}

}  // namespace ravo::updater
