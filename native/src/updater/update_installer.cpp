/*
 * Brings a signed release archive into an installation in two steps. download() fills a
 * StagedUpdate, which owns the lock, the staging directory and the open artifact; install() takes
 * that object over, unpacks through the same descriptor, moves the tree under versions/ and swaps
 * the `current` link. The lock is held from before the first sweep until the StagedUpdate is
 * destroyed, so the two steps count as one run to other processes.
 */
#include "updater/update_installer.h"

#include "common/os_error.h"
#include "updater/release_extraction.h"
#include "updater/update_fetch.h"
#include "updater/update_signature.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace ravo::updater {
namespace fs = std::filesystem;

namespace {

// Reads errno, so it must directly follow the failed call.
Error os_failure(std::string_view what) {
  return Error::format("{}: {}", what, os_error_text(errno));
}

// Staging directories left by runs that did not finish. Runs under the lock,
// so no other download is using them.
void sweep_staging(const InstallLayout& layout) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(layout.root, ec)) {
    if (e.path().filename().string().starts_with(".staging-")) fs::remove_all(e.path(), ec);
  }
}

// Version directories no one runs any more, once a verified release is in
// place: an answer that never verifies must not cost the user a version.
// Runs under the lock, so no other install is using them.
void sweep_versions(const InstallLayout& layout, const std::optional<std::string>& previous,
                    const std::string& installed) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(layout.root / "versions", ec)) {
    std::string name = e.path().filename().string();
    // Up to three names stay. With 0.2.764 running, `current` on 0.2.765 and 0.2.766 just
    // installed, those three are kept and 0.2.700 is removed.
    if (name == layout.running_version || name == installed || (previous && name == *previous)) {
      continue;
    }
    fs::remove_all(e.path(), ec);
  }
}

}  // namespace

StagedUpdate::~StagedUpdate() {
  // -1 and an empty path mean not acquired, so an object from a download that failed early
  // releases only what it got. The staging goes while the lock is still held; otherwise another
  // run could be sweeping the same directory.
  if (artifact_fd_ >= 0) ::close(artifact_fd_);
  if (!staging_.empty()) {
    std::error_code ec;
    fs::remove_all(staging_, ec);
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

UpdateInstaller::UpdateInstaller(InstallLayout layout, UpdaterSettings settings)
    : layout_(std::move(layout)), settings_(std::move(settings)) {}

Result<std::unique_ptr<StagedUpdate>> UpdateInstaller::download(const UpdateManifest& manifest,
                                                                const DownloadEvents& events) {
  // Everything about the signature that can be checked before the transfer.
  auto key = TRY(parse_update_key(settings_.public_key));
  auto signature = TRY(parse_update_signature(manifest.signature));

  std::unique_ptr<StagedUpdate> staged(new StagedUpdate);
  staged->version_ = manifest.version.normalised;
  fs::path lock_path = layout_.root / ".update.lock";
  // The lock belongs to the open file, not to the file's existence, so a lock file left by a
  // killed run blocks no one.
  staged->lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (staged->lock_fd_ < 0) return os_failure("could not write the update");
  if (::flock(staged->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Error(kUpdateBusy);
    return os_failure("could not write the update");
  }
  // Must come before mkdtemp, or it would remove this run's own directory.
  sweep_staging(layout_);

  std::string templ = (layout_.root / ".staging-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) return os_failure("could not write the update");
  staged->staging_ = templ;
  if (::chmod(templ.c_str(), 0700) != 0) return os_failure("could not write the update");
  fs::path file = staged->staging_ / "update.tar.gz";
  // Opened for reading too, because install() unpacks through this descriptor.
  staged->artifact_fd_ =
      ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (staged->artifact_fd_ < 0 || ::fchmod(staged->artifact_fd_, 0600) != 0) {
    return os_failure("could not write the update");
  }

  using Clock = std::chrono::steady_clock;
  ArtifactHasher hasher;
  std::uint64_t pending = 0;
  auto last_flush = Clock::now();
  UpdateFetch fetch;
  fetch.url = manifest.download_url;
  fetch.connect_timeout_ms = 10000;
  // timeout_ms stays 0, so a long download may go on while it moves, and this guard ends a stalled
  // one.
  fetch.low_speed_guard = true;
  fetch.max_body_bytes = settings_.max_artifact_bytes;
  fetch.too_large_text =
      fmt::format("update download exceeds {} bytes", settings_.max_artifact_bytes);
  fetch.on_head = [&](std::optional<std::uint64_t> length) -> Result<void> {
    nlohmann::ordered_json data;
    data["contentLength"] = length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json();
    if (events) events("Started", std::move(data));
    return {};
  };
  // write may take only part: of 1000 bytes it may accept 600, which are hashed and counted before
  // the loop offers the other 400. The hash therefore covers exactly the bytes written, in order.
  fetch.on_body = [&](std::string_view bytes) -> Result<void> {
    while (!bytes.empty()) {
      ssize_t n = ::write(staged->artifact_fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return os_failure("could not write the update");
      hasher.update(bytes.substr(0, static_cast<size_t>(n)));
      pending += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    // Limits progress to about ten events a second; bytes in between add up in pending, and the
    // rest is reported after the transfer.
    if (Clock::now() - last_flush >= std::chrono::milliseconds(100)) {
      if (events) events("Progress", {{"chunkLength", pending}});
      pending = 0;
      last_flush = Clock::now();
    }
    return {};
  };
  TRY(fetch_for_update(fetch, settings_));
  if (pending > 0 && events) events("Progress", {{"chunkLength", pending}});
  if (::fsync(staged->artifact_fd_) != 0) return os_failure("could not write the update");

  // The expected comment names the manifest's version, so a genuine signature of another release
  // fails too. `Finished` is sent only after this check.
  TRY(verify_update_signature(key, signature, hasher.finish(),
                              expected_trusted_comment(manifest.version.normalised)));
  if (events) events("Finished", nlohmann::ordered_json::object());
  return staged;
}

// Owns staged, so an early return also removes the staging and frees the lock.
Result<void> UpdateInstaller::install(std::unique_ptr<StagedUpdate> staged) {
  std::error_code ec;
  fs::path staging = fs::canonical(staged->staging_, ec);
  if (ec) return Error::format("could not write the update: {}", ec.message());
  TRY(extract_release(staged->artifact_fd_, staging, staged->version_,
                      {settings_.max_unpacked_bytes, settings_.max_entries}));

  int root_fd = ::open(layout_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return os_failure("could not install the update");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{root_fd};
  // The new files must be on disk before `current` names them.
  if (::syncfs(root_fd) != 0) return os_failure("could not install the update");

  const std::string version_rel = "versions/" + staged->version_;
  fs::path version_dir = layout_.root / version_rel;
  // Read before the swap, since afterwards `current` names the new version.
  const auto previous = installed_version(layout_.root);
  if (previous == staged->version_) {
    return Error::format("version {} is already installed", staged->version_);
  }
  fs::remove_all(version_dir, ec);  // left over from an interrupted install
  // Gives a path such as `.staging-Ab12Cd/tree`, relative to root_fd. Both sides are canonical, so
  // a symlink on the way to the root does not distort it.
  fs::path tree_rel = fs::relative(staging / "tree", fs::canonical(layout_.root, ec), ec);
  if (::renameat(root_fd, tree_rel.c_str(), root_fd, version_rel.c_str()) != 0) {
    return os_failure("could not install the update");
  }
  // symlinkat cannot replace an existing link, so the new one is made under a spare name and
  // renamed over `current`. A name left by a killed run gives EEXIST and another is tried; an
  // empty name after the loop means all 100 attempts met a taken one.
  std::string link_name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    link_name = fmt::format(".current-{:06x}", static_cast<unsigned>(::random()) & 0xffffff);
    if (::symlinkat(version_rel.c_str(), root_fd, link_name.c_str()) == 0) break;
    if (errno != EEXIST) return os_failure("could not install the update");
    link_name.clear();
  }
  if (link_name.empty()) return os_failure("could not install the update");
  if (::renameat(root_fd, link_name.c_str(), root_fd, "current") != 0) {
    // Kept because unlinkat may overwrite errno before os_failure reads it.
    int saved = errno;
    ::unlinkat(root_fd, link_name.c_str(), 0);
    errno = saved;
    return os_failure("could not install the update");
  }
  if (::fsync(root_fd) != 0) return os_failure("could not install the update");
  sweep_versions(layout_, previous, staged->version_);
  staged.reset();  // removes staging, releases the lock
  return {};
}

}  // namespace ravo::updater
