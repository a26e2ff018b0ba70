#include "node_logs/log_watch_registry.h"

#include <algorithm>

namespace ravo::node_logs {

LogWatchRegistry& LogWatchRegistry::shared() {
  static auto* registry = new LogWatchRegistry();
  return *registry;
}

void LogWatchRegistry::stop_entry(Entry& entry) {
  if (entry.stop) entry.stop->store(true);
  // Dropping a watcher is one eventfd write: nothing blocks under the lock.
  entry.watcher = DirWatcher();
}

Result<void> LogWatchRegistry::insert(const std::string& watch_id, DirWatcher watcher,
                                      StopFlag stop) {
  auto [guard, poisoned] = mutex_.lock();
  if (poisoned) return Error(kWatchRegistryPoisonedText);
  while (entries_.size() >= kMaxLogWatches) {
    // On equal serials (never, in practice) the first in map order goes.
    auto oldest = std::min_element(
        entries_.begin(), entries_.end(),
        [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; });
    stop_entry(oldest->second);
    entries_.erase(oldest);
  }
  Entry entry{std::move(watcher), std::move(stop), next_serial_++};
  if (auto it = entries_.find(watch_id); it != entries_.end()) {
    stop_entry(it->second);
    it->second = std::move(entry);
  } else {
    entries_.emplace(watch_id, std::move(entry));
  }
  return ok();
}

void LogWatchRegistry::remove(const std::string& watch_id) {
  auto [guard, poisoned] = mutex_.lock();
  if (poisoned) return;
  auto it = entries_.find(watch_id);
  if (it == entries_.end()) return;
  stop_entry(it->second);
  entries_.erase(it);
}

void LogWatchRegistry::attach_dir(const std::string& watch_id, const StopFlag& stop,
                                  const std::filesystem::path& dir) {
  auto [guard, poisoned] = mutex_.lock();
  if (poisoned) return;
  auto it = entries_.find(watch_id);
  if (it == entries_.end() || it->second.stop != stop) return;
  (void)it->second.watcher.add_dir(dir);
}

std::size_t LogWatchRegistry::size() {
  auto [guard, poisoned] = mutex_.lock();  // only the keys are read: std::map keeps them whole
  return entries_.size();
}

bool LogWatchRegistry::contains(const std::string& watch_id) {
  auto [guard, poisoned] = mutex_.lock();  // only the keys are read: std::map keeps them whole
  return entries_.count(watch_id) != 0;
}

}  // namespace ravo::node_logs
