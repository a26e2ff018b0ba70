/*
 * Holds the updates found so far under a resource id and runs their checks, downloads and installs
 * as blocking tasks through the hooks. An update is entered by remember, used by run, possibly
 * several times, and removed by forget. The mutex guards the map and the staged update of each
 * entry; the slow work is done without it. Tasks capture this, so the service must outlive them.
 */
#include "updater/updater_service.h"

#include "common/json/dom.h"

namespace ravo::updater {

// Leaves either unsupported_ set or layout_ filled. check and run test unsupported_ first, which
// is what allows their tasks to dereference layout_.
UpdaterService::UpdaterService(const std::filesystem::path& executable, UpdaterSettings settings,
                               std::string running_version, Hooks hooks)
    : settings_(std::move(settings)), running_version_(std::move(running_version)),
      hooks_(std::move(hooks)) {
  if (!settings_.built_in()) {
    unsupported_ = std::string(kUnsupportedPrefix) + std::string(kNothingBuiltIn);
    return;
  }
  auto layout = probe_install_layout(executable);
  if (!layout.ok()) {
    unsupported_ = std::string(kUnsupportedPrefix) + layout.error();
    return;
  }
  layout_ = layout.release_value();
}

void UpdaterService::check(long timeout_ms, Found found) {
  if (unsupported_) return found(Error(*unsupported_));
  hooks_.run_blocking([this, timeout_ms, found = std::move(found)]() mutable {
    // An install waiting for its restart is not offered again.
    auto baseline = parse_release_version(running_version_);
    if (!baseline.ok()) return found(baseline.release_error());
    if (auto installed = installed_version(layout_->root)) {
      auto v = parse_release_version(*installed);
      // The baseline is only ever raised: running 0.2.700 with 0.2.765 installed compares against
      // 0.2.765. An installed version that is older or does not parse leaves the running one in
      // place.
      if (v.ok() && compare_versions(*v, *baseline) > 0) baseline = v.release_value();
    }
    found(check_for_update(settings_, *baseline, timeout_ms, hooks_.log));
  });
}

UpdaterService::Json UpdaterService::remember(std::uint32_t rid, const std::string& view,
                                              UpdateManifest manifest) {
  // The answer is built before the manifest is moved into the entry below, because its fields must
  // not be read after that. currentVersion is the running version, even if a newer one is already
  // installed.
  Json answer = Json::object();
  answer["rid"] = rid;
  answer["currentVersion"] = running_version_;
  answer["version"] = manifest.version_text;
  answer["notes"] = json::optional_text_value(manifest.notes);
  answer["pubDate"] = json::optional_text_value(manifest.pub_date);
  answer["manifest"] = manifest.raw;
  auto pending = std::make_shared<Pending>();
  pending->view = view;
  pending->manifest = std::move(manifest);
  std::lock_guard lock(mutex_);
  pending_[rid] = std::move(pending);
  return answer;
}

void UpdaterService::forget(std::uint32_t rid) {
  // Declared outside the locked block so that, if this is the last reference, the entry and its
  // staging are destroyed after the mutex is released.
  std::shared_ptr<Pending> dropped;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return;
    dropped = std::move(it->second);
    pending_.erase(it);
  }
  // A running download or install holds its own reference and finishes; the
  // staging goes with the last one.
}

void UpdaterService::download(const std::string& view, std::uint32_t rid, Reply reply) {
  run(view, rid, Steps::kDownload, std::move(reply));
}
void UpdaterService::install(const std::string& view, std::uint32_t rid, Reply reply) {
  run(view, rid, Steps::kInstall, std::move(reply));
}
void UpdaterService::download_and_install(const std::string& view, std::uint32_t rid, Reply reply) {
  run(view, rid, Steps::kBoth, std::move(reply));
}

void UpdaterService::run(const std::string& view, std::uint32_t rid, Steps steps, Reply reply) {
  if (unsupported_) return reply(Error(*unsupported_));
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    // An id that belongs to another view is treated like an unknown one, and both get the same
    // error.
    if (it != pending_.end() && it->second->view == view) pending = it->second;
  }
  if (!pending) return reply(Error::format("invalid resource id {}", rid));

  // The task holds its own reference to the entry, so forget can remove it from the map meanwhile.
  hooks_.run_blocking([this, view, rid, steps, pending, reply = std::move(reply)]() mutable {
    UpdateInstaller installer(*layout_, settings_);
    std::unique_ptr<StagedUpdate> staged;
    if (steps != Steps::kInstall) {
      auto events = [&](std::string_view event, Json data) {
        if (!hooks_.emit) return;
        Json payload = {{"event", std::string(event)}, {"data", std::move(data)}};
        // For rid 7 the event name is "updater:download:7", which keeps the progress of parallel
        // downloads apart.
        hooks_.emit(view, fmt::format("updater:download:{}", rid), json::dump_compact(payload));
      };
      auto result = installer.download(pending->manifest, events);
      if (!result.ok()) return reply(result.release_error());
      staged = result.release_value();
    }
    if (steps == Steps::kDownload) {
      std::lock_guard lock(mutex_);
      pending->staged = std::move(staged);
      return reply(Json());
    }
    if (!staged) {
      std::lock_guard lock(mutex_);
      // Moving the staged update out leaves the entry empty, so a second install, even after a
      // failed one, answers kNotDownloaded until a new download has finished. With kBoth the
      // update just downloaded is used directly and never stored in the entry.
      staged = std::move(pending->staged);
    }
    if (!staged) return reply(Error(kNotDownloaded));
    auto installed = installer.install(std::move(staged));
    if (!installed.ok()) return reply(installed.release_error());
    reply(Json());
  });
}

}  // namespace ravo::updater
