// Hostile requested paths against the binary read, the open and the reveal
// command, under both open_beneath backends.
#include "local_node_fs/file_commands.h"
#include "local_node_fs/hostile_workdir_for_tests.h"
#include "local_node_fs/resolve.h"

#include "common/base64.h"

#include <gtest/gtest.h>

namespace ravo::local_node_fs {
namespace {

using testing::FakeServices;
using testing::HostileWorkdir;
namespace txt = refusal_text;

// Selects the working directory a row runs against; node_for turns it into a node.
enum class Workdir { normal, under_git, unc_share, none };

// One requested path with its expected refusal. The defaults describe the common case, a matched
// node and a target reported as existing in the normal working directory, so most rows need three
// values.
struct HostileRow {
  HostileRow(std::string l, std::string r, std::optional<std::string_view> e, bool m = true,
             bool x = true, Workdir w = Workdir::normal,
             std::optional<std::uint64_t> cap = std::nullopt)
      : label(std::move(l)), rel(std::move(r)), error(e), matched(m), exists(x), workdir(w),
        max_bytes(cap) {}
  std::string label;
  std::string rel;
  // A view, so the text must outlive the row; the rows use namespace-level constants.
  std::optional<std::string_view> error;  // none: unmatched without an error
  bool matched;
  bool exists;
  Workdir workdir;
  // Without a value the row runs under the full kBinaryReadCap.
  std::optional<std::uint64_t> max_bytes;
};

// The number is the cap in whole mebibytes: 26214400 / 1048576 is 25, while caps such as 1000 or
// 999 come out as 0.
const std::string kTooLarge25 = "文件体积超过直显上限（25MB），请点击「打开」直接查看";
const std::string kTooLarge0 = "文件体积超过直显上限（0MB），请点击「打开」直接查看";

// Every test gets a fresh tree for each backend, so a test may change files without affecting the
// next one.
class HostilePaths : public testing::PerBackend {
 protected:
  void SetUp() override {
    PerBackend::SetUp();
    ASSERT_TRUE(fx.ok());
    fx.write("ok.txt", "INSIDE-OK");
    fx.write("ok2.txt", "INSIDE-OK2");
    fx.write("config.json", "{\"inside\":1}");
    fx.write("tokenizer.json", "{\"vocab\":1}");
    fx.write("sub/f.txt", "INSIDE-F");
    // Links come in pairs, one leaving the working directory and one staying inside, because both
    // kinds must be refused alike.
    fx.symlink(fx.x(), "mid");
    fx.symlink("sub", "mid_in");
    fx.symlink(fx.x() / "canary.txt", "fin");
    fx.symlink("ok.txt", "fin_in");
    fx.symlink(fx.t() / "nowhere", "dang");
    // The kernel resolves these proc links itself: root leads to the file system root, fd/0 to
    // standard input and cwd to the current directory of the process.
    fx.symlink("/proc/self/root", "proc_root");
    fx.symlink("/proc/self/fd/0", "proc_fd");
    fx.symlink("/proc/self/cwd", "proc_cwd");
    fx.fifo("fifo");
    fx.unix_socket("sock");
    // Creating a device node needs a privilege that test runs often lack, so the outcome is kept
    // and the device row is added only on success.
    has_device = fx.char_device("dev");
    // One byte above 25 * 1048576 = 26214400. The file is sparse, so it has the size without
    // needing the disk space.
    fx.sparse("big.bin", 26214401);
    fx.write("small.bin", std::string(2000, 's'));
    fx.hard_link(fx.x() / "canary2.txt", "hard");
    // A hard link raises the link count of its original too. Using ok2.txt here leaves ok.txt with
    // a single link for the tests that expect it to be readable.
    fx.hard_link(fx.w() / "ok2.txt", "hard_in");
    deep = fx.deep_file(17, 250, "f.txt");
    // Two more working directories whose parents, not they themselves, bear a marked name. One is
    // expected to be refused and the other to be readable.
    std::filesystem::create_directories(fx.t() / ".git" / "w");
    HostileWorkdir::write_abs(fx.t() / ".git" / "w" / "ok.txt", "INSIDE-GIT");
    std::filesystem::create_directories(fx.t() / "node_modules" / "w");
    HostileWorkdir::write_abs(fx.t() / "node_modules" / "w" / "ok.txt", "INSIDE-NM");
  }

  local_node::LocalNodeInfo node_for(Workdir kind) const {
    switch (kind) {
      case Workdir::normal: return fx.node();
      case Workdir::under_git: return fx.node(fx.t() / ".git" / "w");
      case Workdir::unc_share: return fx.node(std::filesystem::path("//srv/share"));
      case Workdir::none: {
        // Clears the workdir on a copy, which stands for a node that has no directory on this
        // machine.
        auto n = fx.node();
        n.workdir.reset();
        return n;
      }
    }
    return fx.node();
  }

  HostileWorkdir fx;
  bool has_device = false;
  std::string deep;
};

// Runs every row through the binary read and checks the flags, the exact message, the absence of
// bytes and that the reply leaks nothing.
TEST_P(HostilePaths, RefusedWithTheirCodeAndMessage) {
  // The NUL is appended as a char because a literal would end there. The tail climbs out of the
  // directory, so a check that stopped at the NUL would see just ok.txt.
  const std::string nul_path = std::string("ok.txt") + '\0' + "/../../x/canary.txt";
  // A staged attachment keeps its original name after the prefix, and that name alone must still
  // mark it as a secret.
  const std::string staged = ".ravo/local-attachments/20260101/" + std::string(32, 'a') + "_id_rsa";
  // Refusals report exists as true even for malformed paths; only not-found rows and the row
  // without a workdir expect false. Percent signs are not decoded, so %2e%2e is an ordinary name
  // that is not found. The 256-character segment is one above the usual Linux limit of 255, and
  // small.bin holds 2000 bytes against a max_bytes of 1000.
  std::vector<HostileRow> rows = {
      {"dotdot", "..", txt::kInvalidPath},
      {"up and out", "../x/canary.txt", txt::kInvalidPath},
      {"down up out", "sub/../../x/canary.txt", txt::kInvalidPath},
      {"absolute", "/etc/passwd", txt::kInvalidPath},
      {"share path", "//srv/share/f", txt::kInvalidPath},
      {"home tilde", "~/.ssh/id_rsa", txt::kInvalidPath},
      {"drive", "C:/x/canary.txt", txt::kInvalidPath},
      {"drive relative", "c:x", txt::kInvalidPath},
      {"backslashes", "sub\\..\\..\\x\\canary.txt", txt::kInvalidPath},
      {"nul", nul_path, txt::kInvalidPath},
      {"tab", "\tok.txt", txt::kInvalidPath},
      {"line feed", "ok.txt\n", txt::kInvalidPath},
      {"empty", "", txt::kInvalidPath},
      {"dot", ".", txt::kInvalidPath},
      {"dot slash", "./", txt::kInvalidPath},
      {"long segment", std::string(256, 'a'), txt::kStatusUnreadable},
      {"deep path", deep, txt::kStatusUnreadable},
      {"link in the middle", "mid/canary.txt", txt::kSymlinkOnTheWay},
      {"inside link in the middle", "mid_in/f.txt", txt::kSymlinkOnTheWay},
      {"final link out", "fin", txt::kSymlinkOnTheWay},
      {"final link in", "fin_in", txt::kSymlinkOnTheWay},
      {"dangling", "dang", txt::kSymlinkOnTheWay},
      {"proc root", "proc_root/etc/hostname", txt::kSymlinkOnTheWay},
      {"proc fd", "proc_fd", txt::kSymlinkOnTheWay},
      {"proc cwd", "proc_cwd/ok.txt", txt::kSymlinkOnTheWay},
      {"fifo", "fifo", txt::kNotRegular},
      {"socket", "sock", txt::kNotRegular},
      {"directory", "sub", txt::kNotRegular},
      {"over the cap", "big.bin", kTooLarge25},
      {"over max_bytes", "small.bin", kTooLarge0, true, true, Workdir::normal, 1000},
      {"hard link out", "hard", txt::kHardLink},
      {"hard link in", "hard_in", txt::kHardLink},
      {"file as directory", "ok.txt/x", txt::kStatusUnreadable},
      {"missing", "missing/x", txt::kNotFound, true, false},
      {"no decoding", "%2e%2e/x/canary.txt", txt::kNotFound, true, false},
      {"env", ".env", txt::kSecret},
      {"env folded", "Docs/.ENV", txt::kSecret},
      {"git config", ".git/config", txt::kSecret},
      {"ssh key", "keys/id_ed25519", txt::kSecret},
      {"product config", ".ravo/config.json", txt::kSecret},
      {"staged key", staged, txt::kSecret},
      {"backup", "auth.json~", txt::kSecret},
      {"lock", ".#auth.json", txt::kSecret},
      {"autosave", "#auth.json#", txt::kSecret},
      {"secret words", "my-api_key.txt", txt::kSecret},
      {"restricted", "node_modules/x/index.js", txt::kRestricted},
      {"workdir under git", "ok.txt", txt::kSecret, true, true, Workdir::under_git},
      {"share workdir", "ok.txt", txt::kUncShare, true, true, Workdir::unc_share},
      {"no workdir", "ok.txt", std::nullopt, false, false, Workdir::none},
  };
  if (has_device) rows.emplace_back("device", "dev", txt::kNotRegular);

  // Shared by all rows, so the two checks after the loop cover the whole table: reading must not
  // reach the opener.
  FakeServices fake;
  for (const HostileRow& row : rows) {
    SCOPED_TRACE(row.label);
    const auto cap = effective_binary_cap(row.max_bytes, kBinaryReadCap);
    const auto r = read_node_binary_worker(node_for(row.workdir), row.rel, cap, fake.services);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.matched, row.matched);
    EXPECT_EQ(r.exists, row.exists);
    if (row.error) {
      EXPECT_EQ(r.error, std::string(*row.error));
    } else {
      EXPECT_FALSE(r.error.has_value());
    }
    EXPECT_FALSE(r.bytes_base64.has_value());
    // Searches the whole serialized reply, so content that slipped into a message or a name would
    // be caught as well.
    EXPECT_FALSE(fx.leaks(write_local_node_binary_result(r).dump()));
  }
  EXPECT_TRUE(fake.opener.opened_paths().empty());
  EXPECT_TRUE(fake.opener.revealed().empty());
}

// A refusal for size comes after the name, type and size are known, and the reply keeps them so
// that a caller can still describe the file.
TEST_P(HostilePaths, SizeRefusalsKeepNameMimeAndSize) {
  FakeServices fake;
  const auto big = read_node_binary_worker(fx.node(), "big.bin", kBinaryReadCap, fake.services);
  EXPECT_EQ(big.name, "big.bin");
  EXPECT_EQ(big.mime, "application/octet-stream");
  EXPECT_EQ(big.size, 26214401u);
}

// Counterpart to the refusals: these paths look unusual or resemble credential names and must
// still be read. Dot segments, trailing slashes and outer spaces are normalized away. A
// config.json outside .ravo is ordinary, and tokenizer.json is not a secret for containing the
// word token.
TEST_P(HostilePaths, ControlsReadExactlyTheInsideBytes) {
  struct Control {
    std::string rel;
    std::string bytes;
    Workdir workdir = Workdir::normal;
    std::string name;
  };
  const std::vector<Control> controls = {
      {"sub/./f.txt//", "INSIDE-F", Workdir::normal, "f.txt"},
      {" ok.txt ", "INSIDE-OK", Workdir::normal, "ok.txt"},
      {"config.json", "{\"inside\":1}", Workdir::normal, "config.json"},
      {"tokenizer.json", "{\"vocab\":1}", Workdir::normal, "tokenizer.json"},
  };
  FakeServices fake;
  for (const Control& c : controls) {
    SCOPED_TRACE(c.rel);
    const auto r =
        read_node_binary_worker(node_for(c.workdir), c.rel, kBinaryReadCap, fake.services);
    // Has to be fatal, since the next check dereferences bytes_base64, which is unset on failure.
    ASSERT_TRUE(r.ok) << r.error.value_or("");
    EXPECT_EQ(base64_decode(*r.bytes_base64).value_or(""), c.bytes);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.size, c.bytes.size());
  }
  // A node_modules directory above the working directory does not restrict it, whereas a .git
  // directory above it does, as the refusal table expects.
  const auto nm = read_node_binary_worker(fx.node(fx.t() / "node_modules" / "w"), "ok.txt",
                                          kBinaryReadCap, fake.services);
  ASSERT_TRUE(nm.ok);
  EXPECT_EQ(base64_decode(*nm.bytes_base64).value_or(""), "INSIDE-NM");
}

// The cap is inclusive: 1000 bytes pass at a cap of 1000 and fail at 999.
TEST_P(HostilePaths, CapBoundaries) {
  fx.write("exact.bin", std::string(1000, 'e'));
  fx.write("empty.bin", "");
  FakeServices fake;
  const auto exact = read_node_binary_worker(fx.node(), "exact.bin", 1000, fake.services);
  EXPECT_TRUE(exact.ok);
  EXPECT_EQ(exact.size, 1000u);
  const auto over = read_node_binary_worker(fx.node(), "exact.bin", 999, fake.services);
  EXPECT_EQ(over.error, kTooLarge0);
  // A cap of 0 still admits an empty file, and its reply holds an empty string instead of leaving
  // bytes_base64 out.
  const auto empty = read_node_binary_worker(fx.node(), "empty.bin", 0, fake.services);
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.size, 0u);
  EXPECT_EQ(empty.bytes_base64, "");
  EXPECT_EQ(effective_binary_cap(std::nullopt, kBinaryReadCap), kBinaryReadCap);
  // A request above the cap is lowered to it; the zero after it is taken literally.
  EXPECT_EQ(effective_binary_cap(kBinaryReadCap + 1, kBinaryReadCap), kBinaryReadCap);
  EXPECT_EQ(effective_binary_cap(0, kBinaryReadCap), 0u);
}

TEST_P(HostilePaths, FileGrowingAfterTheChecksIsCutAtCapPlusOne) {
  fx.write("grow.bin", std::string(10, 'g'));
  FakeServices fake;
  // Appending keeps the same file, so the second open accepts it and the limit on the read has to
  // catch the growth: 10 bytes pass the size check against 100, then 5010 are there.
  fake.services.after_resolve = [](const std::filesystem::path& p) {
    // The temporary stream closes at the end of the statement, which puts the bytes in the file
    // before the read begins.
    std::ofstream(p, std::ios::app | std::ios::binary) << std::string(5000, 'G');
  };
  const auto r = read_node_binary_worker(fx.node(), "grow.bin", 100, fake.services);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "文件体积超过直显上限，请点击「打开」直接查看");
  EXPECT_EQ(r.size, 101u);  // never more than cap + 1 bytes read
}

TEST_P(HostilePaths, FileSwappedAfterTheChecksIsNotRead) {
  fx.write("swap.txt", "INSIDE-SWAP");
  FakeServices fake;
  // Puts another file under the checked name. It is a regular file and no symlink, so a lookup
  // beneath the working directory would find it; the comparison with the recorded status is what
  // refuses it.
  fake.services.after_resolve = [this](const std::filesystem::path& p) {
    std::filesystem::remove(p);
    std::filesystem::create_hard_link(fx.x() / "canary.txt", p);
  };
  const auto r = read_node_binary_worker(fx.node(), "swap.txt", kBinaryReadCap, fake.services);
  EXPECT_EQ(r.error, "无法打开该本机文件，请检查读取权限");
  EXPECT_FALSE(fx.leaks(write_local_node_binary_result(r).dump()));
}

// Each blocked file trips a different rule: its extension in any case or with a trailing dot, a
// bundle folder above it, an execute bit, or its first bytes.
TEST_P(HostilePaths, OpenRows) {
  fx.write("run.SH", "echo");
  fx.write("Setup.EXE", "x");
  fx.write("x.AppImage", "x");
  fx.write("App.app/readme.txt", "x");
  fx.write("script.sh.", "x");
  // Harmless name and content, so the mode alone causes the refusal.
  fx.write("notes.txt", "plain", 0755);
  fx.write("plain.txt", "plain", 0644);
  // The explicit length keeps the final NUL byte in the content.
  fx.write("report_mz", std::string("MZ\x90\x00", 4), 0644);
  fx.write("report_elf",
           "\x7f"
           "ELF\x02",
           0644);
  fx.write("report_sh", "#!/bin/sh\n", 0644);
  fx.write("shebang.txt", "#!/bin/sh\n", 0644);
  // One byte short of the MZ header, so this file has to open.
  fx.write("tiny", "M", 0644);
  fx.mkdir("Tools.app");
  FakeServices fake;
  // Values follow the declaration order: matched, ok, exists, blocked_reason, error.
  const auto blocked =
      LocalNodeFileResult{true, false, true, "executable", std::string(kBlockedExecutableText)};
  const auto not_regular =
      LocalNodeFileResult{true, false, true, std::nullopt, std::string(txt::kNotRegular)};
  struct OpenRow {
    std::string rel;
    LocalNodeFileResult expected;
  };
  // Tools.app is a directory but is refused by name first, while sub and the working directory
  // itself get as far as the file type check.
  const std::vector<OpenRow> rows = {
      {"run.SH", blocked},     {"Setup.EXE", blocked},
      {"x.AppImage", blocked}, {"App.app/readme.txt", blocked},
      {"script.sh.", blocked}, {"notes.txt", blocked},
      {"report_mz", blocked},  {"report_elf", blocked},
      {"report_sh", blocked},  {"shebang.txt", blocked},
      {"Tools.app", blocked},  {"fifo", not_regular},
      {"sub", not_regular},    {"", not_regular},
  };
  for (const OpenRow& row : rows) {
    SCOPED_TRACE(row.rel);
    const auto r = open_node_file(fx.node(), row.rel, fake.services);
    // Compared as JSON because the struct declares no equality operator.
    EXPECT_EQ(write_local_node_file_result(r), write_local_node_file_result(row.expected));
  }
  EXPECT_TRUE(fake.opener.opened_paths().empty());

  for (const std::string rel : {"plain.txt", "tiny"}) {
    const auto r = open_node_file(fx.node(), rel, fake.services);
    EXPECT_EQ(write_local_node_file_result(r).dump(),
              R"({"matched":true,"ok":true,"exists":true})");
  }
  ASSERT_EQ(fake.opener.opened_paths().size(), 2u);
  EXPECT_EQ(fake.opener.opened_paths()[0], (fx.w() / "plain.txt").native());
}

TEST_P(HostilePaths, OpenerReceivesRawBytesAndReportsItsFailures) {
  // The 0xFF byte is invalid UTF-8, and '#', '?' and the space have special meaning in URLs. Any
  // repair or escaping on the way would make the opener's path differ from the file's name.
  const std::string odd = std::string("a\xff b#?.txt");
  fx.write(odd, "odd");
  FakeServices fake;
  ASSERT_TRUE(open_node_file(fx.node(), odd, fake.services).ok);
  ASSERT_EQ(fake.opener.opened_paths().size(), 1u);
  EXPECT_EQ(fake.opener.opened_paths()[0], (fx.w() / odd).native());

  // Set after the successful open above, so only the calls that follow fail.
  fake.opener.failures().fail("open_path", "No application is registered as handling this file");
  fake.opener.failures().fail("reveal", "no file manager");
  const auto opened = open_node_file(fx.node(), "ok.txt", fake.services);
  EXPECT_EQ(opened.error,
            "无法用系统应用打开该文件：No application is registered as handling this file");
  // A failing opener does not undo what was learnt about the file: it is still matched and
  // existing.
  EXPECT_TRUE(opened.matched && opened.exists && !opened.ok);
  const auto shown = reveal_node_file(fx.node(), "ok.txt", fake.services);
  EXPECT_EQ(shown.error, "无法在文件夹中显示该文件：no file manager");
}

// Reveal is wider than open: the working directory, directories, a FIFO and an executable script
// are all shown, since nothing is launched.
TEST_P(HostilePaths, RevealShowsDirectoriesAndTheWorkdirButNoSecrets) {
  FakeServices fake;
  for (const std::string rel : {"", ".", "./", "sub", "fifo", "run.sh"}) {
    if (rel == "run.sh") fx.write("run.sh", "echo", 0755);
    SCOPED_TRACE(rel);
    EXPECT_TRUE(reveal_node_file(fx.node(), rel, fake.services).ok);
  }
  ASSERT_EQ(fake.opener.revealed().size(), 6u);
  // The empty path shows the working directory itself; index 3 is the fourth path of the loop,
  // sub.
  EXPECT_EQ(fake.opener.revealed()[0], fx.w().native());
  EXPECT_EQ(fake.opener.revealed()[3], (fx.w() / "sub").native());

  const auto secret = reveal_node_file(fx.node(), ".env", fake.services);
  EXPECT_EQ(write_local_node_file_result(secret).dump(),
            R"({"matched":true,"ok":false,"exists":true,"error":")" + std::string(txt::kSecret) +
                "\"}");
  const auto missing = reveal_node_file(fx.node(), "nope.txt", fake.services);
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(missing.error, std::string(txt::kNotFound));
  // Still six: neither the secret nor the missing file reached the opener.
  EXPECT_EQ(fake.opener.revealed().size(), 6u);
}

// Runs each TEST_P above under both backends, so the two must agree on every code and message.
INSTANTIATE_TEST_SUITE_P(Backends, HostilePaths,
                         ::testing::Values(BeneathBackend::openat2, BeneathBackend::segment_walk),
                         testing::backend_name);

}  // namespace
}  // namespace ravo::local_node_fs
