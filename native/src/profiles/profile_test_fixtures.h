// Test fixtures of the profile registry (test binaries only; header-only so
// that nothing of it reaches the product library).
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "profiles/profile_clock.h"
#include "profiles/profile_registry_lock.h"
#include "profiles/profile_switch_observer.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::profiles::testing {

// A profile id as the registry makes them: a lower-case UUID version 4.
inline const std::regex kUuidV4(
    R"(^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)");

// A fresh HOME, so that the data root is "{tmp}/.ravo/app", with the
// self-test variables unset (or the self-test gate open on a root of its own).
class ScopedDataRoot {
 public:
  enum class Mode { kHome, kSelfTest };
  explicit ScopedDataRoot(Mode mode = Mode::kHome) {
    env_.set("HOME", dir_.str());
    if (mode == Mode::kSelfTest) {
      root_ = dir_.path() / "smoke-root";
      env_.set("RAVO_PACKAGED_SMOKE", "1").set("RAVO_PACKAGED_SMOKE_ROOT", root_.string());
    } else {
      root_ = dir_.path() / ".ravo" / "app";
      env_.unset("RAVO_PACKAGED_SMOKE").unset("RAVO_PACKAGED_SMOKE_ROOT");
    }
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path profiles() const { return root_ / "profiles"; }
  std::filesystem::path index() const { return root_ / "profiles" / "index.json"; }
  ravo::testing::ScopedEnv& env() { return env_; }

 private:
  ravo::testing::TempDir dir_;
  ravo::testing::ScopedEnv env_;
  std::filesystem::path root_;
};

// Fixes the profile clock at `seconds` (or any time point) until destroyed.
class FakeProfileClock {
 public:
  explicit FakeProfileClock(std::int64_t seconds) { set(seconds); }
  ~FakeProfileClock() { set_profile_clock_for_testing({}); }
  void set(std::int64_t seconds) {
    set_time(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
  }
  void set_time(std::chrono::system_clock::time_point tp) {
    set_profile_clock_for_testing([tp] { return tp; });
  }
};

// Heals the process-wide registry lock after a test that poisons it.
struct PoisonReset {
  ~PoisonReset() { clear_profile_registry_poison_for_testing(); }
};

// Registers `observe` as the profile switch observer for the life of the
// fixture.
class ScopedProfileSwitchObserver {
 public:
  explicit ScopedProfileSwitchObserver(std::function<void()> observe) {
    slot() = std::move(observe);
    previous_ = set_profile_switch_observer(&call);
  }
  ~ScopedProfileSwitchObserver() {
    set_profile_switch_observer(previous_);
    slot() = nullptr;
  }

 private:
  static std::function<void()>& slot() {
    static std::function<void()> f;
    return f;
  }
  static void call() noexcept {
    if (slot()) slot()();
  }
  ProfileSwitchObserver previous_ = nullptr;
};

// The inode proves "not rewritten": every atomic write renames a new file in.
inline ino_t inode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names in `dir` that begin with `prefix`.
inline std::vector<std::string> names_with_prefix(const std::filesystem::path& dir,
                                                  std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  return names;
}

}  // namespace ravo::profiles::testing
