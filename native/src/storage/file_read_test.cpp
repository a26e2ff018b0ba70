/*
 * Checks read_up_to, read_file_bytes and read_utf8_file on real files in a TempDir, with contents
 * long enough to make the buffer grow. Errors are compared as whole texts, so a change in wording
 * fails here too.
 */
#include "storage/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/unique_fd.h"
#include "testing/temp_dir.h"

namespace ravo::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Larger than every buffer the readers start with, so growing is exercised.
std::string big_text() {
  std::string text;
  // Numbered lines make a lost, repeated or misplaced block show up as a difference, which a run
  // of one character would hide.
  for (int i = 0; text.size() < 300 * 1024; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(ReadUpTo, StopsAtTheLimitOrTheEnd) {
  TempDir tmp;
  const std::string text = big_text();
  write_file(tmp / "f", text);
  // The limits fall on both sides of the file's size: one byte less cuts the text, one more
  // changes nothing. A hint of 10 is far too small and must not shorten the result.
  const struct {
    std::size_t limit;
    std::size_t hint;
    std::size_t expected;
  } cases[] = {
      {0, 0, 0},
      {4, 4, 4},
      {text.size(), 0, text.size()},
      {text.size() - 1, text.size(), text.size() - 1},
      {text.size() + 1, 10, text.size()},
      {std::string::npos, 0, text.size()},
  };
  for (const auto& c : cases) {
    // Opened anew for each case, since reading moves the descriptor's offset.
    UniqueFd fd(::open((tmp / "f").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    Result<std::string> bytes = read_up_to(fd.get(), c.limit, c.hint);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, text.substr(0, c.expected)) << c.limit << " " << c.hint;
  }
}

TEST(ReadFileBytes, WholeFileOrTheSystemsText) {
  TempDir tmp;
  // The NUL must not end the contents, and the byte 0xff, never valid in UTF-8, must pass because
  // this reader does not check the encoding.
  const std::string text = big_text() + std::string("\0\xff", 2);
  write_file(tmp / "f", text);
  fs::create_symlink(tmp / "f", tmp / "link");
  fs::create_directory(tmp / "dir");
  EXPECT_EQ(*read_file_bytes((tmp / "f").string()), text);
  EXPECT_EQ(*read_file_bytes((tmp / "link").string()), text);
  // Opening a directory for reading succeeds; it is the read that fails with this text.
  EXPECT_EQ(read_file_bytes((tmp / "dir").string()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file_bytes((tmp / "missing").string()).error(),
            "No such file or directory (os error 2)");
}

TEST(ReadUtf8File, MissingIsNoneAndOtherFailuresAreTexts) {
  TempDir tmp;
  const std::string text = big_text() + "é";
  write_file(tmp / "text", text);
  // 0xe9 opens a three-byte sequence in UTF-8, and here nothing follows it.
  write_file(tmp / "latin1", "caf\xe9");
  write_file(tmp / "file", "x");
  fs::create_directory(tmp / "dir");
  EXPECT_EQ(*read_utf8_file((tmp / "text").string()), text);
  // The star unwraps the Result, so a missing file is a success holding an empty optional.
  EXPECT_EQ(*read_utf8_file((tmp / "missing").string()), std::nullopt);

  const std::pair<std::string, std::string> failures[] = {
      {(tmp / "latin1").string(), "stream did not contain valid UTF-8"},
      {(tmp / "dir").string(), "Is a directory (os error 21)"},
      {(tmp / "file/x").string(), "Not a directory (os error 20)"},
      {(tmp / "text").string() + std::string("\0x", 2),
       "file name contained an unexpected NUL byte"},
  };
  for (const auto& [path, error] : failures) {
    Result<std::optional<std::string>> read = read_utf8_file(path);
    ASSERT_FALSE(read.ok()) << path;
    EXPECT_EQ(read.error(), error) << path;
  }
}

}  // namespace
}  // namespace ravo::storage
