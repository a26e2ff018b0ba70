/*
 * Checks parent_of, create_private_dir, write_all and write_file_atomically on real files,
 * comparing exact modes, contents and error texts. Each test that touches files works in its own
 * TempDir, and leftover_temporaries counts what a write left beside its target. The umask and the
 * current directory belong to the whole process, so tests change them through ScopedUmask and
 * ScopedCwd, whose destructors put the old value back. The last test kills a forked writer again
 * and again and expects one whole document in the target each time.
 */
#include "storage/file_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace ravo::storage {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Permission bits plus setuid, setgid and sticky. A failed stat gives 0, so a missing file fails
// an expected 0600 or 0700.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Names in `dir` starting with ".write-": the temporary files of unfinished writes.
int leftover_temporaries(const fs::path& dir) {
  int count = 0;
  std::error_code ec;
  // A directory that cannot be opened gives the end iterator and so a count of 0.
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().rfind(".write-", 0) == 0) ++count;
  return count;
}

class ScopedUmask {
 public:
  // umask() sets the new mask and returns the old one, so one call both saves and changes it.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

class ScopedCwd {
 public:
  // old_ is initialised before the body runs, so it holds the directory from before the change.
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() {
    std::error_code ec;
    // The error_code overload does not throw for a directory that has since gone; an exception
    // leaving a destructor would end the process.
    fs::current_path(old_, ec);
  }

 private:
  fs::path old_;
};

TEST(ParentOf, IgnoresTrailingSeparators) {
  // No parent (nullopt) differs from an empty one: "/" has none, while the bare name "a" has "".
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt}, {"/", std::nullopt}, {"///", std::nullopt}, {"a", ""},    {"a/", ""},
      {"/a", "/"},        {"/a/", "/"},        {"//a", "/"},          {"a/b", "a"}, {"a//b", "a"},
      {"a/b/", "a"},      {"a/b//", "a"},      {"/x/y/z", "/x/y"},    {"./a", "."}, {"../a", ".."},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(parent_of(path), parent) << "'" << path << "'";
}

TEST(CreatePrivateDir, SetsTheDirectoryItselfTo0700) {
  TempDir tmp;
  // Fixes the mode of plainly created directories whatever the caller's umask is: 0777 without 022
  // is 0755.
  ScopedUmask umask(022);

  // Starts at 0755, so the 0700 below shows that a directory already there is tightened, not just
  // accepted.
  fs::path existing = tmp / "existing";
  fs::create_directory(existing);
  ::chmod(existing.c_str(), 0755);
  ASSERT_TRUE(create_private_dir(existing.string()).ok());
  EXPECT_EQ(mode_of(existing), 0700u);

  fs::path nested = tmp / "a/b/c";
  ASSERT_TRUE(create_private_dir(nested.string()).ok());
  EXPECT_EQ(mode_of(nested), 0700u);
  EXPECT_EQ(mode_of(tmp / "a"), 0755u);  // ancestors keep the umask's mode
  EXPECT_EQ(mode_of(tmp / "a/b"), 0755u);

  // Trailing and doubled separators name the same directory.
  ASSERT_TRUE(create_private_dir((tmp / "d//e/").string()).ok());
  EXPECT_EQ(mode_of(tmp / "d/e"), 0700u);
}

TEST(CreatePrivateDir, Failures) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  struct Case {
    std::string path;
    std::string error;
  };
  // The NUL case needs the string constructor with a length; from a plain literal the text would
  // end before the NUL.
  const Case cases[] = {
      {(tmp / "file").string(), "File exists (os error 17)"},
      {(tmp / "file/sub").string(), "Not a directory (os error 20)"},
      {(tmp / "file/sub/deeper").string(), "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
      {(tmp / "nul").string() + std::string("\0x", 2),
       "file name contained an unexpected NUL byte"},
  };
  for (const Case& c : cases) {
    Result<void> r = create_private_dir(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error) << c.path;
  }
  // A path cut at its NUL would have created "nul".
  EXPECT_FALSE(fs::exists(tmp / "nul"));
}

TEST(CreatePrivateDir, ReadOnlyAncestor) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  TempDir tmp;
  fs::create_directory(tmp / "ro");
  ::chmod((tmp / "ro").c_str(), 0500);
  // Mode 0500 lets the owner list and enter "ro" but not add entries, so creating "new" is what
  // fails.
  Result<void> r = create_private_dir((tmp / "ro/new/leaf").string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");
  // An existing directory below a read-only one is still fine.
  ::chmod((tmp / "ro").c_str(), 0700);
  // Creating "kept" needs the write bit, which is given back just for this step.
  fs::create_directory(tmp / "ro/kept");
  ::chmod((tmp / "ro").c_str(), 0500);
  EXPECT_TRUE(create_private_dir((tmp / "ro/kept").string()).ok());
}

TEST(WriteAll, WritesEveryByteOrTheSystemsText) {
  // A pipe takes at most its buffer per write: the rest needs more writes.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // 1 MiB is more than a pipe holds by default, so the writer blocks until someone reads; hence
  // the second thread.
  const std::string bytes(1 << 20, 'w');
  std::string drained;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
      drained.append(buffer, static_cast<std::size_t>(n));
    }
  });
  // EXPECT rather than ASSERT: returning here would destroy a thread that is still joinable, which
  // terminates the process.
  EXPECT_TRUE(write_all(ends[1], bytes).ok());
  ::close(ends[1]);
  // The reader stops at end of file, which comes only after the write end is closed. Joining
  // before that close would wait forever.
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(drained, bytes);

  TempDir tmp;
  write_file(tmp / "f", "x");
  // Writing to a descriptor opened only for reading fails with EBADF, a failure that needs no full
  // disk.
  const int read_only = ::open((tmp / "f").c_str(), O_RDONLY | O_CLOEXEC);
  Result<void> r = write_all(read_only, "y");
  ::close(read_only);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Bad file descriptor (os error 9)");
}

TEST(WriteFileAtomically, CreatesMissingParentsAndPrivateModes) {
  TempDir tmp;
  ScopedUmask umask(022);
  fs::path target = tmp / "p/q/state.json";
  ASSERT_TRUE(write_file_atomically(target.string(), "{\"a\":1}").ok());
  EXPECT_EQ(read_file(target), "{\"a\":1}");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(tmp / "p/q"), 0700u);
  EXPECT_EQ(mode_of(tmp / "p"), 0755u);
  EXPECT_EQ(leftover_temporaries(tmp / "p/q"), 0);

  // Empty contents still replace the file; they are not taken as nothing to do.
  ASSERT_TRUE(write_file_atomically(target.string(), "").ok());
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(read_file(target), "");
}

TEST(WriteFileAtomically, ReplacesAndResetsModes) {
  TempDir tmp;
  fs::path dir = tmp / "d";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0755);
  fs::path target = dir / "f";
  // The old text is longer, so overwriting in place without truncating would leave a visible tail.
  write_file(target, "old contents, longer than the new ones");
  ::chmod(target.c_str(), 0644);

  ASSERT_TRUE(write_file_atomically(target.string(), "new").ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(mode_of(dir), 0700u);

  // A umask that would strip the owner's write bit still gives 0600.
  ScopedUmask umask(0277);
  // Under umask 0277 a file created with 0600 gets only 0400, so the mode has to be set apart from
  // the creation.
  ASSERT_TRUE(write_file_atomically((dir / "masked").string(), "m").ok());
  EXPECT_EQ(mode_of(dir / "masked"), 0600u);
  EXPECT_EQ(leftover_temporaries(dir), 0);
}

TEST(WriteFileAtomically, PathsWithoutParentOrWithNul) {
  // Paths that are empty or only separators have no parent directory to write in.
  for (const char* path : {"", "/", "//"}) {
    Result<void> r = write_file_atomically(path, "x");
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error(), "invalid profile path");
  }

  TempDir tmp;
  std::string with_nul = (tmp / "a").string() + std::string("\0b", 2);
  Result<void> r = write_file_atomically(with_nul, "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "file name contained an unexpected NUL byte");
  // Neither "a", the path up to the NUL, nor a temporary file may appear.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(WriteFileAtomically, BareFileNameFailsBeforeCreatingAnything) {
  TempDir tmp;
  // Declared after tmp and so destroyed first: the process has left the directory before tmp's
  // destructor runs.
  ScopedCwd cwd(tmp.path());
  // parent_of gives "" for a bare name, and create_private_dir refuses "" with this same error
  // text.
  Result<void> r = write_file_atomically("f", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(WriteFileAtomically, FailedRenameRemovesTheTemporaryFile) {
  TempDir tmp;
  // A file cannot be renamed over a directory, so the failure comes at the final step, when the
  // new contents are already written.
  fs::create_directories(tmp / "target/inside");
  Result<void> r = write_file_atomically((tmp / "target").string(), "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(leftover_temporaries(tmp.path()), 0);
  EXPECT_TRUE(fs::is_directory(tmp / "target/inside"));
}

TEST(WriteFileAtomically, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
  TempDir tmp;
  TempDir outside;
  write_file(outside / "kept", "outside");
  fs::create_directory(tmp / "d");
  fs::create_symlink(outside / "kept", tmp / "d" / "f");
  // Following this link would create "missing" in the other directory, which the check after the
  // loop would notice.
  fs::create_symlink(outside / "missing", tmp / "d" / "dangling");
  for (const char* name : {"f", "dangling"}) {
    ASSERT_TRUE(write_file_atomically((tmp / "d" / name).string(), "new").ok()) << name;
    EXPECT_FALSE(fs::is_symlink(tmp / "d" / name)) << name;
    EXPECT_EQ(read_file(tmp / "d" / name), "new") << name;
  }
  EXPECT_EQ(read_file(outside / "kept"), "outside");
  EXPECT_FALSE(fs::exists(outside / "missing"));
  EXPECT_EQ(leftover_temporaries(tmp / "d"), 0);
}

TEST(WriteFileAtomically, WriteStoppedHalfWayKeepsTheOldContents) {
  TempDir tmp;
  fs::path target = tmp / "profiles.json";
  write_file(target, "old");
  // A file-size limit stands in for a full disk: the write stops short.
  Result<std::string> answer = testing::with_fsize_limit(4096, [&] {
    // 64 KiB against a limit of 4096 bytes. The write's outcome travels as a string in the value,
    // so a failed answer is not the write's own error.
    Result<void> r = write_file_atomically(target.string(), std::string(64 * 1024, 'n'));
    return r.ok() ? std::string("ok") : r.error();
  });
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "File too large (os error 27)");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(leftover_temporaries(tmp.path()), 0);
}

TEST(WriteFileAtomically, KillNineNeverLeavesATornTarget) {
  TempDir tmp;
  const std::string target = (tmp / "state.json").string();
  // Different lengths and bytes: a torn or truncated file matches neither.
  const std::string first = "{\"doc\":\"" + std::string(48 * 1024, 'a') + "\"}";
  // The lengths are 49,162 and 81,930 bytes: 10 bytes of JSON around 48 and 80 KiB of filler.
  const std::string second = "{\"doc\":\"" + std::string(80 * 1024, 'b') + "\"}";
  ASSERT_TRUE(write_file_atomically(target, first).ok());

  // A random delay lets the kill land at different points of a write from round to round.
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delay_ms(1, 20);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(9);
  int rounds = 0;
  bool saw_first = false, saw_second = false;
  // Ends after 300 rounds or nine seconds, whichever comes first. The check for 100 rounds below
  // keeps a slow machine from passing on a handful of kills.
  for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never leaves this loop, so it cannot run on into the test's own code. It writes
      // second at i = 0, then first, and so on.
      for (unsigned i = 0;; ++i) (void)write_file_atomically(target, i % 2 ? first : second);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    // Once the child is reaped no writer is left, so the target cannot change while it is read.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    const std::string now = read_file(target);
    ASSERT_TRUE(now == first || now == second)
        << "round " << rounds << ": torn target of " << now.size() << " bytes";
    saw_first |= now == first;
    // The target starts as first, so only second proves that a child completed a replacement.
    saw_second |= now == second;
  }
  EXPECT_GE(rounds, 100);
  EXPECT_TRUE(saw_first && saw_second) << "the writer never got to replace the target";
}

}  // namespace
}  // namespace ravo::storage
