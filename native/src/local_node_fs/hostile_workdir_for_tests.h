// Test fixtures of the node-file tests: a working directory W with a
// neighbour X outside it that holds canary files, builders for every kind of
// hostile entry, and services whose seams are all fakes.
//
// Header-only so that nothing of it reaches the module library.
#pragma once

#include "common/base64.h"
#include "local_node/local_node_info.h"
#include "local_node_fs/beneath.h"
#include "local_node_fs/node_fs_services.h"
#include "local_node_fs/resource_command.h"
#include "local_node_fs/staging.h"
#include "platform/headless/recording_opener.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

namespace ravo::local_node_fs::testing {

namespace fs = std::filesystem;

// Takes one random_device draw per digit, and the remainder by 16 picks the character, so a draw
// of 26 gives "a".
inline std::string random_hex(std::size_t digits) {
  std::random_device rd;
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < digits; ++i) out.push_back(kHex[rd() % 16]);
  return out;
}

// Every path below X, for the "nothing created outside" check.
inline std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  // Links to directories are listed but not entered, so the walk stays below root. The error_code
  // forms end the walk on a failure instead of throwing: a missing root gives an empty set.
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    out.insert(it->path().native());
  }
  return out;
}

// Owns one temporary tree T with W and X side by side, so "../x" leads out of W. Check ok() first:
// when the directory could not be made, the paths are empty and no canary is written. Copying is
// deleted because the destructor removes the tree.
class HostileWorkdir {
 public:
  HostileWorkdir() {
    // Directly in /tmp: a socket path must stay below 108 bytes.
    std::string pattern = "/tmp/nodefs-XXXXXX";
    // mkdtemp writes the final name into the pattern itself. Returning here leaves t_ empty, which
    // both ok() and the destructor test.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    t_ = fs::canonical(pattern);
    w_ = t_ / "w";
    x_ = t_ / "x";
    fs::create_directories(w_);
    fs::create_directories(x_ / "dir");
    canary_ = "CANARY-" + random_hex(16);
    canary2_ = "CANARY2-" + random_hex(16);
    write_abs(x_ / "canary.txt", canary_);
    write_abs(x_ / "canary2.txt", canary2_);
    // The file name is itself a string leaks() looks for, so a listing of this folder is caught
    // even when no content is read.
    write_abs(x_ / "dir" / "canary-entry", canary_);
    // Taken last: any earlier and new_outside() would report the fixture's own files as additions.
    outside_at_start_ = tree_of(x_);
  }
  ~HostileWorkdir() {
    std::error_code ec;
    if (!t_.empty()) {
      // Make every folder writable again so removal cannot fail half-way.
      for (auto it = fs::recursive_directory_iterator(t_, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // chmod follows links, so without the is_symlink test a planted link would change the mode
        // of a folder outside the tree. The mode is set before increment() opens the folder, which
        // lets the walk enter one left at 0000.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
      }
      fs::remove_all(t_, ec);
    }
  }
  HostileWorkdir(const HostileWorkdir&) = delete;
  HostileWorkdir& operator=(const HostileWorkdir&) = delete;

  bool ok() const { return !t_.empty(); }
  const fs::path& t() const { return t_; }
  const fs::path& w() const { return w_; }
  const fs::path& x() const { return x_; }
  const std::string& canary() const { return canary_; }
  const std::string& canary2() const { return canary2_; }

  local_node::LocalNodeInfo node(std::optional<fs::path> workdir = std::nullopt) const {
    local_node::LocalNodeInfo info;
    info.root = t_;
    info.node_dir = t_;
    info.workdir = workdir.value_or(w_);
    // Only canary_ is declared secret; canary2_ is left out, so a test can tell the two apart.
    info.secret_values = {canary_};
    return info;
  }

  static void write_abs(const fs::path& path, const std::string& content, mode_t mode = 0644) {
    fs::create_directories(path.parent_path());
    {
      // The inner block closes the stream before the chmod, so a mode such as 0000 cannot stop the
      // write. The chmod also makes the mode exact whatever the umask.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
    }
    ::chmod(path.c_str(), mode);
  }
  void write(const std::string& rel, const std::string& content, mode_t mode = 0644) const {
    // rel must be relative: joining a path with a leading slash would replace W.
    write_abs(w_ / rel, content, mode);
  }
  void mkdir(const std::string& rel) const { fs::create_directories(w_ / rel); }
  void symlink(const fs::path& target, const std::string& rel) const {
    fs::create_directories((w_ / rel).parent_path());
    // The target is stored as given and need not exist; a relative one resolves from the link's
    // own folder. ASSERT_EQ leaves only this helper, so the calling test runs on after a failure.
    ASSERT_EQ(::symlink(target.c_str(), (w_ / rel).c_str()), 0) << rel;
  }
  // The parent folder must already exist, unlike for write() and symlink(), which create it.
  void fifo(const std::string& rel) const { ASSERT_EQ(::mkfifo((w_ / rel).c_str(), 0644), 0); }
  void unix_socket(const std::string& rel) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (w_ / rel).native();
    // The strict bound leaves room for the terminating NUL: a 108-byte field takes a path of at
    // most 107 bytes.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // bind() creates the entry, and it stays in the folder after the descriptor is closed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  bool char_device(const std::string& rel) const {
    // Making a device node usually needs privileges, so a refusal is returned to the caller
    // instead of failing the test.
    return ::mknod((w_ / rel).c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  }
  void hard_link(const fs::path& existing, const std::string& rel) const {
    ASSERT_EQ(::link(existing.c_str(), (w_ / rel).c_str()), 0) << rel;
  }
  void sparse(const std::string& rel, off_t size) const {
    const int fd = ::open((w_ / rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the size without writing data, so a file above the 200 MiB staging limit takes hardly
    // any disk space.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  }
  // `depth` nested directories of `width` bytes each, holding `file`;
  // returns the relative path of the file.
  std::string deep_file(int depth, std::size_t width, const std::string& file) const {
    std::string rel;
    // Descends by descriptor, one segment per call, because the whole path may exceed PATH_MAX: 20
    // levels of 250 bytes make 5020 bytes, over 4096.
    int dir = ::open(w_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string segment(width, 'd');
    for (int i = 0; i < depth; ++i) {
      ::mkdirat(dir, segment.c_str(), 0755);
      // The child is opened before its parent is closed, since openat resolves the name against
      // the parent.
      const int next = ::openat(dir, segment.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      dir = next;
      rel += segment + "/";
    }
    const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)::write(fd, "deep", 4);
      ::close(fd);
    }
    ::close(dir);
    return rel + file;
  }

  // Nothing was added below X since the fixture was made.
  std::set<std::string> new_outside() const {
    std::set<std::string> now = tree_of(x_);
    std::set<std::string> added;
    for (const auto& p : now) {
      // Compares path names only, so changed contents and removed entries do not show.
      if (outside_at_start_.count(p) == 0) added.insert(p);
    }
    return added;
  }
  void remember_outside() { outside_at_start_ = tree_of(x_); }

  // True when any of the texts holds a canary.
  bool leaks(std::string_view text) const {
    // A plain substring search: base64 text has to be decoded before it is passed in.
    return text.find(canary_) != std::string_view::npos ||
           text.find(canary2_) != std::string_view::npos ||
           text.find("canary-entry") != std::string_view::npos;
  }

 private:
  fs::path t_, w_, x_;
  std::string canary_, canary2_;
  std::set<std::string> outside_at_start_;
};

// Services without a Hub: every session is admitted, `node` is the located
// node, the opener records, the clock is manual and the UUID fixed.
struct FakeServices {
  explicit FakeServices(std::optional<local_node::LocalNodeInfo> located = std::nullopt)
      : node(std::move(located)) {
    // The lambdas capture this and read the fields when called, so a test may change home, allow,
    // node or now after construction. It is also why copying is deleted: a copy's lambdas would
    // still use the first object.
    services.home = [this] { return home; };
    services.authorize = [this](std::string_view, std::string_view, std::string_view,
                                const std::optional<std::string>&,
                                const std::optional<std::string>&) {
      local_node::NodeAccessDecision d;
      d.allowed = allow;
      return d;
    };
    services.locate = [this](std::string_view, const std::optional<std::string>&,
                             const local_node::NodeLookup&) {
      ++locate_calls;
      return node;
    };
    services.opener = [this](OpenerAction action, const std::string& path) {
      return action == OpenerAction::reveal ? opener.reveal(path) : opener.open_path(path);
    };
    services.clock = [this] { return now; };
    // Ignores the time it is given, so a test that moves now must set date as well.
    services.local_date = [this](std::uint64_t) { return date; };
    services.uuid = [this]() -> Result<std::string> {
      // Queued values are handed out front first; once the queue is empty, each call gives 32
      // fresh random digits.
      if (!uuids.empty()) {
        std::string next = uuids.front();
        uuids.erase(uuids.begin());
        return next;
      }
      return random_hex(32);
    };
    // Each instance brings its own table and cache, so tests do not see one another's entries.
    services.sessions = &sessions;
    services.cache = &cache;
  }
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  std::optional<local_node::LocalNodeInfo> node;
  std::optional<std::string> home;
  bool allow = true;
  int locate_calls = 0;
  std::uint64_t now = 1'767'225'600;  // 2026-01-01
  std::string date = "20260101";
  std::vector<std::string> uuids;
  platform::headless::RecordingOpener opener;
  StagingSessions sessions;
  ResourceResultCache cache;
  NodeFsServices services;
};

// Runs each test of a suite once per backend of open_beneath.
class PerBackend : public ::testing::TestWithParam<BeneathBackend> {
 protected:
  // A derived fixture with its own SetUp or TearDown must call these, or the backend is not chosen
  // or stays forced for later tests.
  void SetUp() override { force_beneath_backend(GetParam()); }
  void TearDown() override { force_beneath_backend(std::nullopt); }
};

// Supplies the test name suffix. Every value but openat2 maps to "segment_walk", so a third
// backend needs its own name, as gtest rejects duplicates.
inline std::string backend_name(const ::testing::TestParamInfo<BeneathBackend>& info) {
  return info.param == BeneathBackend::openat2 ? "openat2" : "segment_walk";
}

}  // namespace ravo::local_node_fs::testing
