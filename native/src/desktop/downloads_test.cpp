/*
 * Runs save_download and download_dir against a real file system inside a temporary directory. The
 * fixture points HOME at a fake home and passes an account lookup that leads to a second
 * directory, so the path returned shows which source was used. The tests cover naming and
 * numbering, chosen targets, refused payloads and paths, and the choice of folder from HOME, the
 * account and user-dirs.dirs. Most of them check both the answered path and what is, or is not, on
 * disk afterwards.
 */
#include "desktop/downloads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Every test runs in a fake home; the account lookup is always injected so
// that no test can reach the real home's Downloads folder.
class SaveDownload : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME is removed because a value from the surrounding session would send the lookup
  // to a user-dirs.dirs outside the fake home.
  SaveDownload() {
    fs::create_directories(home());
    env_.set("HOME", home().string()).unset("XDG_CONFIG_HOME");
  }

  fs::path home() const { return tmp_ / "home"; }
  fs::path downloads() const { return home() / "Downloads"; }
  // The fixture does not create this directory; it appears only when a save falls back to the
  // account's home.
  fs::path account_home() const { return tmp_ / "account"; }

  AccountHomeLookup account_lookup() const {
    // The path is captured by value, so the lookup holds no reference to the fixture.
    return [dir = account_home().string()] { return std::optional<std::string>(dir); };
  }

  Result<std::string> save(std::string_view name, std::string_view base64,
                           const std::optional<std::string>& target = std::nullopt) {
    return save_download(name, base64, target, account_lookup());
  }

  void user_dirs(const std::string& contents) {
    fs::create_directories(home() / ".config");
    write_file(home() / ".config/user-dirs.dirs", contents);
  }

  // Members are destroyed in reverse order, so env_ goes before the directory its HOME value
  // points into.
  TempDir tmp_;
  ScopedEnv env_;
};

// The plain name and number 2 are taken, so the third attempt succeeds. "YQ==" is base64 for "a".
TEST_F(SaveDownload, NumbersAfterTakenNames) {
  fs::create_directories(downloads());
  write_file(downloads() / "report.pdf", "one");
  write_file(downloads() / "report (2).pdf", "two");
  Result<std::string> path = save("report.pdf", "YQ==");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (downloads() / "report (3).pdf").string());
  EXPECT_EQ(read_file(*path), "a");
  EXPECT_EQ(read_file(downloads() / "report.pdf"), "one");
}

TEST_F(SaveDownload, FileNameFromTheProposedName) {
  struct Case {
    std::string name;
    std::vector<std::string> taken;
    std::string written;
  };
  // "taken" lists files created beforehand, and "written" is the name expected after them. The
  // bytes e3 80 80 are an ideographic space, showing that trimming goes beyond ASCII, and c2 85 is
  // a control character outside ASCII that is removed from the middle of a name.
  const Case cases[] = {
      {"photo.png", {}, "photo.png"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
      {".env", {".env"}, ".env (2)"},
      {"notes.", {"notes."}, "notes (2)."},
      {"noext", {"noext", "noext (2)"}, "noext (3)"},
      {"../../etc/passwd", {}, "passwd"},
      {"C:\\Users\\a\\b.txt", {}, "b.txt"},
      {"dir/", {}, "download"},
      {"   ", {}, "download"},
      {"\x01\x02", {"download"}, "download (2)"},
      {"..", {}, "download"},
      {".", {}, "download"},
      {"", {}, "download"},
      {" \t report.pdf\xe3\x80\x80", {}, "report.pdf"},
      {"a\x07"
       "b.txt",
       {},
       "ab.txt"},
      {"\x01 \x02"
       "ab",
       {},
       " ab"},  // the blank sits between controls: not trimmed
      {"x\xc2\x85y", {}, "xy"},
      {"\xe6\x8a\xa5\xe5\x91\x8a.pdf", {}, "\xe6\x8a\xa5\xe5\x91\x8a.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    // Each row starts with an empty folder; files left by an earlier row would shift the
    // numbering.
    fs::remove_all(downloads());
    fs::create_directories(downloads());
    for (const std::string& t : c.taken) write_file(downloads() / t, "taken");
    Result<std::string> path = save(c.name, "YWI=");
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, (downloads() / c.written).string());
    EXPECT_EQ(read_file(downloads() / c.written), "ab");
  }
}

// Exclusive creation reports EEXIST for a symbolic link, even a dangling one, and for a directory,
// so both names count as taken. That the link's target still does not exist proves nothing was
// written through it.
TEST_F(SaveDownload, NeverFollowsOrReplacesWhatIsThere) {
  fs::create_directories(downloads());
  const fs::path elsewhere = tmp_ / "elsewhere.txt";
  fs::create_symlink(elsewhere, downloads() / "x.txt");  // dangling
  fs::create_directory(downloads() / "y.txt");

  Result<std::string> x = save("x.txt", "YQ==");
  ASSERT_TRUE(x.ok()) << x.error();
  EXPECT_EQ(*x, (downloads() / "x (2).txt").string());
  EXPECT_FALSE(fs::exists(elsewhere));

  Result<std::string> y = save("y.txt", "YQ==");
  ASSERT_TRUE(y.ok()) << y.error();
  EXPECT_EQ(*y, (downloads() / "y (2).txt").string());
}

TEST_F(SaveDownload, AfterEveryNumberThePidNameAndThenRefusal) {
  fs::create_directories(downloads());
  write_file(downloads() / "r.pdf", "0");
  // With the plain name this occupies all 9999 ordinary candidates, leaving only the one with the
  // process id.
  for (int n = 2; n <= 9999; ++n)
    write_file(downloads() / ("r (" + std::to_string(n) + ").pdf"), "0");

  const fs::path pid_name = downloads() / ("r-" + std::to_string(::getpid()) + ".pdf");
  Result<std::string> first = save("r.pdf", "YQ==");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, pid_name.string());
  EXPECT_EQ(read_file(pid_name), "a");

  // The process id is the same on the second save, so its name is now taken too and no candidate
  // remains.
  Result<std::string> second = save("r.pdf", "YWI=");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "write failed: File exists (os error 17)");
  EXPECT_EQ(read_file(pid_name), "a");
}

TEST_F(SaveDownload, BadPayloadWritesNothing) {
  // "YQ" lacks its padding, and symbol 10 is the newline. In "YR==" the R (ASCII 82) has the value
  // 17, binary 010001; with two padding signs only its top two bits carry data, and the lower four
  // have to be zero.
  const std::pair<std::string, std::string> cases[] = {
      {"YQ", "bad payload: Invalid padding"},
      {"YQ==\n", "bad payload: Invalid symbol 10, offset 4."},
      {"YR==", "bad payload: Invalid last symbol 82, offset 1."},
  };
  for (const auto& [payload, error] : cases) {
    // Each payload is tried with and without a target, as the two destinations create different
    // things on disk.
    for (const std::optional<std::string>& target :
         {std::optional<std::string>(), std::optional<std::string>((tmp_ / "t.bin").string())}) {
      Result<std::string> r = save("a.bin", payload, target);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), error);
    }
  }
  // Even the folder is missing, which shows that decoding fails before any directory is created.
  EXPECT_FALSE(fs::exists(downloads()));
  EXPECT_FALSE(fs::exists(tmp_ / "t.bin"));

  // An empty payload is valid base64 for zero bytes and still creates a file.
  Result<std::string> empty = save("empty.bin", "");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(fs::exists(*empty));
  EXPECT_EQ(fs::file_size(*empty), 0u);
}

TEST_F(SaveDownload, TargetPathIsWrittenInPlace) {
  // An existing file is replaced, keeping its mode, with no numbering.
  const fs::path existing = tmp_ / "picked.txt";
  // The old contents are longer than the new "ab", so a missing truncation would leave a visible
  // tail.
  write_file(existing, "previous, longer contents");
  ::chmod(existing.c_str(), 0640);
  Result<std::string> r = save("ignored.txt", "YWI=", existing.string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, existing.string());
  EXPECT_EQ(read_file(existing), "ab");
  struct stat st {};
  ::stat(existing.c_str(), &st);
  // Mode 0666 with a umask cannot give this result by way of a newly created file under the usual
  // 022, so 0640 shows that the existing file was reused.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Missing directories are created.
  const std::string nested = (tmp_ / "new/dirs/file.bin").string();
  r = save("ignored", "YQ==", nested);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, nested);
  EXPECT_EQ(read_file(nested), "a");
  // Neither save with a target may create the Downloads folder as a side effect.
  EXPECT_FALSE(fs::exists(downloads()));

  // Blank, null or absent: the Downloads folder.
  for (const std::optional<std::string>& blank :
       {std::optional<std::string>(), std::optional<std::string>("  "),
        std::optional<std::string>("\xe3\x80\x80\t")}) {
    r = save("blank.txt", "YQ==", blank);
    ASSERT_TRUE(r.ok()) << r.error();
    // The same name is saved three times, so the later files get numbers; only the folder is
    // compared.
    EXPECT_EQ(fs::path(*r).parent_path(), downloads());
  }
}

TEST_F(SaveDownload, TargetPathIsNotTrimmedAndRelativeToTheCurrentDirectory) {
  const fs::path old_cwd = fs::current_path();
  // Relative targets resolve against the current directory, so it is moved into the temporary one
  // first.
  fs::current_path(tmp_.path());
  Result<std::string> leading_blank = save("n", "YQ==", std::string(" /tmp/x"));
  Result<std::string> bare = save("n", "YWI=", std::string("bare.txt"));
  // Restored before the assertions, because a failing ASSERT leaves the test at once and would
  // keep the changed directory for later tests.
  fs::current_path(old_cwd);

  ASSERT_TRUE(leading_blank.ok()) << leading_blank.error();
  EXPECT_EQ(*leading_blank, " /tmp/x");
  // The leading space makes the path relative: its first component is a directory named with a
  // single blank, not the root.
  EXPECT_EQ(read_file(tmp_ / " /tmp/x"), "a");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_EQ(*bare, "bare.txt");
  EXPECT_EQ(read_file(tmp_ / "bare.txt"), "ab");
}

TEST_F(SaveDownload, TargetPathFailures) {
  write_file(tmp_ / "file", "x");
  fs::create_directory(tmp_ / "dir");
  struct Case {
    std::string target;
    std::string error;
  };
  // The explicit lengths keep the bytes after the NUL, where a plain literal would end. With
  // "file" a regular file, creating it as a directory gives "File exists", while creating
  // "file/sub" below it gives "Not a directory".
  const Case cases[] = {
      // The truncated path would be a different file: refused.
      {(tmp_ / "cut").string() + std::string("\0.txt", 5),
       "write failed: file name contained an unexpected NUL byte"},
      {(tmp_ / "sub").string() + std::string("\0/x.txt", 7),
       "write failed: file name contained an unexpected NUL byte"},
      // A directory that cannot be created: the operating system's text alone.
      {(tmp_ / "file/x.txt").string(), "File exists (os error 17)"},
      {(tmp_ / "file/sub/x.txt").string(), "Not a directory (os error 20)"},
      {(tmp_ / "dir").string(), "write failed: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    Result<std::string> r = save("n", "YQ==", c.target);
    ASSERT_FALSE(r.ok()) << c.target;
    EXPECT_EQ(r.error(), c.error);
  }
  // These are the names that would appear if a path were cut at its NUL.
  EXPECT_FALSE(fs::exists(tmp_ / "cut"));
  EXPECT_FALSE(fs::exists(tmp_ / "sub"));
  EXPECT_FALSE(fs::exists(downloads()));
}

// The home is a regular file here, so creating Downloads beneath it fails, and the error arrives
// without the "write failed: " prefix.
TEST_F(SaveDownload, FolderThatCannotBeCreated) {
  fs::remove_all(home());
  write_file(home(), "a file where the home should be");
  Result<std::string> r = save("a.txt", "YQ==");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST_F(SaveDownload, EmptyHomeUsesTheAccountHome) {
  env_.set("HOME", "");
  fs::path old_cwd = fs::current_path();
  // If an empty HOME were used as it is, the result would be a relative "Downloads"; running
  // inside the temporary directory makes that detectable by the check below.
  fs::current_path(tmp_.path());
  Result<std::string> r = save("a.txt", "YQ==");
  fs::current_path(old_cwd);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (account_home() / "Downloads/a.txt").string());
  EXPECT_FALSE(fs::exists(tmp_ / "Downloads"));

  env_.unset("HOME");
  r = save("b.txt", "YQ==");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (account_home() / "Downloads/b.txt").string());
}

// A lookup that finds nothing and one that finds an empty home must end in the same error, from
// saving and from download_dir alike.
TEST_F(SaveDownload, NoHomeAtAll) {
  env_.set("HOME", "");
  for (const AccountHomeLookup& lookup :
       {AccountHomeLookup([] { return std::optional<std::string>(); }),
        AccountHomeLookup([] { return std::optional<std::string>(""); })}) {
    Result<std::string> r = save_download("a.txt", "YQ==", std::nullopt, lookup);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "no download dir: unknown path");
    EXPECT_EQ(download_dir(lookup).error(), "no download dir: unknown path");
  }
}

TEST_F(SaveDownload, XdgDownloadFolder) {
  const std::string h = home().string();
  const fs::path absolute = tmp_ / "abs dl";
  struct Case {
    const char* what;
    std::optional<std::string> user_dirs;  // nullopt: no file
    std::string folder;
  };
  // The rows that name the home in any spelling, a relative path or another variable fall back to
  // "Downloads". The last row also covers blanks around "=", a trailing slash that is dropped and
  // a final line without a newline.
  const Case cases[] = {
      {"no user-dirs.dirs", std::nullopt, h + "/Downloads"},
      {"translated",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/\xe4\xb8\x8b\xe8\xbd\xbd\"\n",
       h + "/\xe4\xb8\x8b\xe8\xbd\xbd"},
      {"disabled as the home", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", h + "/Downloads"},
      {"disabled as bare $HOME", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", h + "/Downloads"},
      {"home spelled out", "XDG_DOWNLOAD_DIR=\"" + h + "/\"\n", h + "/Downloads"},
      {"absolute", "XDG_DOWNLOAD_DIR=\"" + absolute.string() + "\"\n", absolute.string()},
      {"relative is ignored", "XDG_DOWNLOAD_DIR=\"dl\"\n", h + "/Downloads"},
      {"other variable", "XDG_DOWNLOAD_DIRS=\"$HOME/x\"\n", h + "/Downloads"},
      {"$HOMEX is no home", "XDG_DOWNLOAD_DIR=\"$HOMEX/y\"\n", h + "/Downloads"},
      {"blanks and last wins",
       "  XDG_DOWNLOAD_DIR = \"$HOME/one\"\n\tXDG_DOWNLOAD_DIR=\"$HOME/two/\"", h + "/two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file of the previous row, so the row without one really runs without it.
    fs::remove_all(home() / ".config");
    if (c.user_dirs) user_dirs(*c.user_dirs);
    Result<std::string> dir = download_dir(account_lookup());
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(*dir, c.folder);
    Result<std::string> saved = save("f.txt", "YQ==");
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(*saved, c.folder + "/f.txt");
    // Several rows share one folder; a file left there would turn the next answer into "f
    // (2).txt".
    fs::remove(*saved);
  }
}

TEST_F(SaveDownload, XdgConfigHomeOnlyWhenAbsolute) {
  const fs::path config = tmp_ / "config";
  fs::create_directories(config);
  write_file(config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/from-config-home\"\n");
  // The two files name different folders, so the answer tells which one was read.
  user_dirs("XDG_DOWNLOAD_DIR=\"$HOME/from-dot-config\"\n");

  env_.set("XDG_CONFIG_HOME", config.string());
  EXPECT_EQ(*download_dir(account_lookup()), (home() / "from-config-home").string());
  env_.set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(*download_dir(account_lookup()), (home() / "from-dot-config").string());
  env_.set("XDG_CONFIG_HOME", "");
  EXPECT_EQ(*download_dir(account_lookup()), (home() / "from-dot-config").string());
}

TEST_F(SaveDownload, NonUtf8FolderIsAnsweredLossy) {
  // The byte ff cannot occur in UTF-8, so the answered path carries U+FFFD in its place and no
  // longer names the file; the contents are therefore read through the raw path.
  const std::string raw_home = (tmp_ / "h").string() + "\xff";
  env_.set("HOME", raw_home);
  Result<std::string> r = save("a.txt", "YQ==");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (tmp_ / "h").string() + "\xef\xbf\xbd/Downloads/a.txt");
  EXPECT_EQ(read_file(raw_home + "/Downloads/a.txt"), "a");
}

}  // namespace
}  // namespace ravo::desktop
