/*
 * Runs the installer end to end on a temporary root whose `current` starts at versions/0.2.764.
 * publish() packs, signs and serves a release over loopback HTTP, and download_and_install() takes
 * its manifest through both installer steps. Tests of refused updates compare root_entries() and
 * the link before and after, so any leftover shows up. The last test kills child processes in the
 * middle of an install and starts the launcher after each kill.
 */
#include "updater/update_installer.h"

#include "hub_http/loopback_test_servers.h"
#include "testing/run_binary.h"
#include "updater/relaunch.h"
#include "updater/testing/minisign_keys.h"
#include "updater/testing/release_fixtures.h"
#include "updater/update_signature.h"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <random>

namespace ravo::updater {
namespace {
namespace fs = std::filesystem;

using hub_http::testing::LoopbackHttpServer;
using ravo::testing::read_file;
using ravo::testing::TempDir;
using testing::ArchiveEntry;
using testing::InstallRoot;
using testing::MinisignKey;

// Signatures and installer settings must come from the same pair, so it is made once, at the first
// call, and kept until the process ends.
const MinisignKey& key() {
  static const MinisignKey* k = new MinisignKey;
  return *k;
}

// Holds copies, because the name arrives as a string_view that need not outlive the callback.
struct Event {
  std::string name;
  nlohmann::ordered_json data;
};

// Serves one artifact at /a.tar.gz, whole or chunked.
class UpdateInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/a.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::string body;
      bool chunked = false;
      {
        // Copied under the lock, so a test can publish the next release without disturbing an
        // answer on its way.
        std::lock_guard lock(mutex_);
        body = served_;
        chunked = chunked_;
      }
      if (!chunked) {
        res.set_content(body, "application/gzip");
        return;
      }
      // The provider runs after this handler has returned, so the bytes need an owner that lives
      // as long as the provider.
      auto shared = std::make_shared<std::string>(body);
      res.set_chunked_content_provider("application/gzip",
                                       [shared](size_t offset, httplib::DataSink& sink) {
                                         // offset is the number of bytes already sent. A body of
                                         // 2500 bytes goes out as 1000, 1000 and 500, and the next
                                         // call, at offset 2500, ends it. No total length is
                                         // announced this way.
                                         if (offset >= shared->size()) {
                                           sink.done();
                                           return true;
                                         }
                                         size_t n = std::min<size_t>(1000, shared->size() - offset);
                                         sink.write(shared->data() + offset, n);
                                         return true;
                                       });
    });
    server_.start();
  }

  // Builds, signs and serves `entries` as version `version`.
  UpdateManifest publish(const std::string& version, const std::vector<ArchiveEntry>& entries,
                         const std::string& signed_version = "") {
    // The signature is made from this file and not from served_, so later changes to the served
    // bytes leave it as it was. A signed_version gives a genuine signature whose trusted comment
    // names another release than the manifest does.
    fs::path file = dir_ / ("release-" + version + ".tar.gz");
    testing::write_release_archive(file, entries);
    {
      std::lock_guard lock(mutex_);
      served_ = read_file(file);
    }
    UpdateManifest m;
    m.version_text = version;
    m.version = parse_release_version(version).value();
    m.download_url = server_.url("/a.tar.gz");
    m.signature = key().sign(
        file, expected_trusted_comment(signed_version.empty() ? version : signed_version));
    return m;
  }
  // Replaces the bytes without signing anew, for instance to put the good archive back after
  // serve_tampered().
  void serve(std::string bytes) {
    std::lock_guard lock(mutex_);
    served_ = std::move(bytes);
  }
  // Flips one bit in the middle of what is served: bytes the signature no
  // longer covers.
  void serve_tampered() {
    std::lock_guard lock(mutex_);
    // The size stays the same, so neither a length check nor the cap can be what catches the
    // change.
    served_[served_.size() / 2] = static_cast<char>(served_[served_.size() / 2] ^ 1);
  }

  // A new installer each time loses nothing: it holds only the layout and the settings, while the
  // state of an update lives on disk and in the StagedUpdate.
  UpdateInstaller installer() {
    return UpdateInstaller(root_.layout(), testing::loopback_settings({}, key().public_key()));
  }

  // The first failing step's error is returned, so a test cannot tell from the call alone which
  // step refused. Without an events vector the notifications are dropped.
  Result<void> download_and_install(const UpdateManifest& m, std::vector<Event>* events = nullptr) {
    auto inst = installer();
    auto staged = TRY(inst.download(m, [&](std::string_view name, nlohmann::ordered_json data) {
      if (events) events->push_back({std::string(name), std::move(data)});
    }));
    return inst.install(std::move(staged));
  }

  // The root's names without the lock file, which may stay.
  std::vector<std::string> root_entries() {
    auto names = root_.entries();
    std::erase(names, ".update.lock");
    return names;
  }

  TempDir dir_;
  InstallRoot root_;
  LoopbackHttpServer server_;
  std::mutex mutex_;
  std::string served_;
  bool chunked_ = false;
};

TEST_F(UpdateInstallerTest, ValidUpdateSwitchesCurrentAndReportsProgress) {
  // Both rounds share one root. The second starts with `current` on 0.2.765, while the running
  // version is still 0.2.764.
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with length");
    chunked_ = chunked;
    std::string version = chunked ? "0.2.766" : "0.2.765";
    auto entries = testing::good_release_entries(version);
    // Large enough for several writes.
    entries.push_back({"quillora-desktop-" + version + "/share/blob", AE_IFREG, 0644,
                       std::string(300000, 'x') + version, false});
    auto m = publish(version, entries);
    std::vector<Event> events;
    auto result = download_and_install(m, &events);
    ASSERT_TRUE(result.ok()) << result.error();

    EXPECT_EQ(root_.current_target(), "versions/" + version);
    struct stat st {};
    fs::path launcher = root_.root() / "current" / "bin" / "quillora-desktop";
    // stat follows `current`, so this checks the file that the new link leads to.
    ASSERT_EQ(::stat(launcher.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR));
    EXPECT_EQ(read_file(root_.root() / "current" / "share" / "icons" / "app.png"),
              "png " + version);
    EXPECT_TRUE(fs::exists(root_.executable())) << "the running version is kept";
    // The relaunch after it starts the new version.
    EXPECT_EQ(fs::canonical(relaunch_target(root_.executable())),
              fs::canonical(root_.root() / "versions" / version / "bin" / "quillora-desktop"));
    for (const auto& name : root_.entries()) EXPECT_FALSE(name.starts_with(".staging-")) << name;

    // Started, at least one Progress and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().name, "Started");
    if (chunked) {
      EXPECT_TRUE(events.front().data["contentLength"].is_null());
    } else {
      EXPECT_EQ(events.front().data["contentLength"], served_.size());
    }
    std::uint64_t sum = 0;
    // Skips the first and last event: with five events it looks at 1, 2 and 3.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].name, "Progress");
      sum += events[i].data["chunkLength"].get<std::uint64_t>();
    }
    // Equal sums show that the bytes still pending when the transfer ended were reported as well.
    EXPECT_EQ(sum, served_.size());
    EXPECT_EQ(events.back().name, "Finished");
  }
}

TEST_F(UpdateInstallerTest, RejectedUpdatesChangeNothing) {
  // Taken before any download, without the lock file that the first one creates.
  auto before = root_entries();
  auto m = publish("0.2.765", testing::good_release_entries("0.2.765"));

  serve_tampered();
  auto result = download_and_install(m);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "update signature is invalid: file signature does not verify");
  EXPECT_EQ(root_entries(), before);
  EXPECT_EQ(root_.current_target(), "versions/0.2.764");

  // An older genuine artifact under a manifest naming a newer version.
  auto older = publish("0.2.999", testing::good_release_entries("0.2.700"), "0.2.700");
  result = download_and_install(older);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("update signature is invalid: trusted comment names"))
      << result.error();
  EXPECT_EQ(root_entries(), before);

  // m still carries a well-formed signature, so the run gets as far as the request and fails on
  // the status.
  m.download_url = server_.url("/missing.tar.gz");
  result = download_and_install(m);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), server_.url("/missing.tar.gz") + " answered 404 Not Found");
  EXPECT_EQ(root_entries(), before);
}

// Beside the running 0.2.764: an older version no one runs and an installed
// 0.2.765 waiting for the restart. Only a release that verified and installed
// may clear what is not needed any more.
TEST_F(UpdateInstallerTest, OlderVersionsGoOnlyOnceAnUpdateIsInstalled) {
  for (const char* version : {"0.2.700", "0.2.765"}) {
    // A launcher script is enough here, since these versions are only listed, never started.
    fs::path exe = root_.root() / "versions" / version / "bin" / "quillora-desktop";
    fs::create_directories(exe.parent_path());
    ravo::testing::write_file(exe, "#!/bin/sh\n");
  }
  // Makes 0.2.765 the installed version while the layout still counts 0.2.764 as running, so the
  // sweep meets a running and a previous version that differ.
  fs::remove(root_.root() / "current");
  fs::create_directory_symlink("versions/0.2.765", root_.root() / "current");
  auto before = root_entries();

  auto m = publish("0.2.766", testing::good_release_entries("0.2.766"));
  // Saved so that the second attempt differs from the first only in the flipped bit.
  std::string good = served_;
  serve_tampered();
  auto result = download_and_install(m);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "update signature is invalid: file signature does not verify");
  // The list includes the entries below versions/, so this also shows that 0.2.700 survived the
  // failed update.
  EXPECT_EQ(root_entries(), before);
  EXPECT_EQ(root_.current_target(), "versions/0.2.765");

  serve(good);
  result = download_and_install(m);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(root_.current_target(), "versions/0.2.766");
  // 0.2.764 stays as the running version, 0.2.765 as the one `current` named before and 0.2.766 as
  // the new one; 0.2.700 matches none of these and is gone.
  EXPECT_EQ(root_entries(), (std::vector<std::string>{"current", "versions", "versions/0.2.764",
                                                      "versions/0.2.765", "versions/0.2.766"}));
}

TEST_F(UpdateInstallerTest, OversizedArtifactIsRefused) {
  auto m = publish("0.2.765", testing::good_release_entries("0.2.765"));
  auto settings = testing::loopback_settings({}, key().public_key());
  settings.max_artifact_bytes = 100;
  UpdateInstaller small(root_.layout(), settings);
  // With a length the cap refuses the announced size before any byte is written; chunked, no size
  // is known and the count of received bytes has to trip it. Both ways must give the same text.
  for (bool chunked : {false, true}) {
    chunked_ = chunked;
    auto staged = small.download(m, {});
    ASSERT_FALSE(staged.ok());
    EXPECT_EQ(staged.error(), "update download exceeds 100 bytes");
  }
}

TEST_F(UpdateInstallerTest, SecondInstallWhileOneRunsGetsTheLockText) {
  auto m = publish("0.2.765", testing::good_release_entries("0.2.765"));
  auto inst = installer();
  auto first = inst.download(m, {});
  ASSERT_TRUE(first.ok()) << first.error();
  // first still holds its StagedUpdate and with it the lock. flock ties a lock to one open of the
  // file, so a second open conflicts even inside the same process.
  auto second = installer().download(m, {});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), kUpdateBusy);
  // Moving the staged update into install() is what ends its hold on the lock.
  ASSERT_TRUE(inst.install(first.release_value()).ok());
  // The lock is released with the install.
  auto third =
      installer().download(publish("0.2.766", testing::good_release_entries("0.2.766")), {});
  EXPECT_TRUE(third.ok()) << third.error();
}

TEST_F(UpdateInstallerTest, HostileArchivesAreRefusedBeforeAnythingEscapes) {
  const std::string top = "quillora-desktop-0.2.765";
  fs::path sentinel = dir_ / "sentinel";
  fs::create_directory(sentinel);
  // Puts the bad entry after two good ones, so unpacking has already begun when it is met.
  auto with = [&](ArchiveEntry extra) {
    auto entries = testing::good_release_entries("0.2.765");
    entries.insert(entries.begin() + 2, std::move(extra));
    return entries;
  };
  struct Case {
    std::string name;
    std::vector<ArchiveEntry> entries;
    std::string text;
  };
  // In an ArchiveEntry the fourth value is the content or, for a link, its target, and the last
  // one marks a hard link. The final case replaces the whole list, because there the fault is an
  // entry that is absent.
  std::vector<Case> cases = {
      {"dot-dot", with({top + "/../../sentinel/x", AE_IFREG, 0644, "x", false}),
       "update archive rejected: entry `" + top +
           "/../../sentinel/x` has an empty, \".\" or \"..\" component"},
      {"absolute", with({sentinel.string() + "/x", AE_IFREG, 0644, "x", false}),
       "update archive rejected: entry `" + sentinel.string() + "/x` is not a relative path"},
      {"symlink", with({top + "/bin/bad", AE_IFLNK, 0777, sentinel.string(), false}),
       "update archive rejected: entry `" + top +
           "/bin/bad` is neither a regular file nor a directory"},
      {"hard link", with({top + "/bin/hard", AE_IFREG, 0644, "/etc/passwd", true}),
       "update archive rejected: entry `" + top +
           "/bin/hard` is neither a regular file nor a directory"},
      {"fifo", with({top + "/bin/pipe", AE_IFIFO, 0644, "", false}),
       "update archive rejected: entry `" + top +
           "/bin/pipe` is neither a regular file nor a directory"},
      {"wrong top directory", with({"other/x", AE_IFREG, 0644, "x", false}),
       "update archive rejected: entry `other/x` is not under `" + top + "/`"},
      {"control byte", with({top + "/a\nb", AE_IFREG, 0644, "x", false}),
       "update archive rejected: entry `" + top + "/a\nb` has a control character"},
      {"missing executable",
       {{top + "/", AE_IFDIR, 0755, "", false}, {top + "/bin/tessiva", AE_IFREG, 0755, "", false}},
       "update archive rejected: entry `" + top +
           "/bin/quillora-desktop` is missing or not executable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = root_entries();
    // publish() signs these archives like good ones, so the signature passes and the refusal has
    // to come from the unpacking.
    auto result = download_and_install(publish("0.2.765", c.entries));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.text);
    // The dot-dot, absolute and symlink cases point at this directory, so a file in it would mean
    // that an entry got out of the staging.
    EXPECT_TRUE(fs::is_empty(sentinel));
    EXPECT_EQ(root_.current_target(), "versions/0.2.764");
    EXPECT_EQ(root_entries(), before);
  }
}

TEST_F(UpdateInstallerTest, SetuidBitIsDropped) {
  auto entries = testing::good_release_entries("0.2.765");
  entries[2].perm = 04755;
  ASSERT_TRUE(download_and_install(publish("0.2.765", entries)).ok());
  struct stat st {};
  ASSERT_EQ(::stat((root_.root() / "current/bin/quillora-desktop").c_str(), &st), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits, so 04755 in the archive must
  // arrive as plain 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A child installs the next version each round and is killed at a random
// moment within the time a whole install takes; the installation must work
// after every round.
TEST_F(UpdateInstallerTest, KillDuringInstallLeavesAWorkingVersion) {
  // n counts up from 0.2.765: release(0) is 0.2.765 and release(40) is 0.2.805. The 20 files of
  // 100000 bytes add 2000000 bytes to unpack, which widens the time in which a kill can land.
  auto release = [&](int n) {
    std::string version = "0.2." + std::to_string(765 + n);
    auto entries = testing::good_release_entries(version);
    for (int i = 0; i < 20; ++i) {
      entries.push_back({fmt::format("quillora-desktop-{}/share/part{}", version, i), AE_IFREG,
                         0644, std::string(100000, static_cast<char>('a' + i)), false});
    }
    return publish(version, entries);
  };
  // The quicker of two whole installs: a flush of the disk makes one slow now and then.
  long whole_us = 0;
  // 0 and 100 give 0.2.765 and 0.2.865, outside the 0.2.766 to 0.2.805 of the rounds, so no round
  // finds its version already installed.
  for (int n : {0, 100}) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(download_and_install(release(n)).ok());
    long us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
    whole_us = whole_us == 0 ? us : std::min(whole_us, us);
  }
  std::mt19937 random(12345);
  // The floor of 200 keeps the upper bound above the lower one even if an install were measured as
  // shorter than 100 microseconds.
  std::uniform_int_distribution<long> delay_us(100, std::max<long>(200, whole_us));
  int killed = 0;
  for (int round = 1; round <= 40; ++round) {
    // Published before the fork: the server's threads exist only in the parent, and the child
    // downloads from there.
    auto m = release(round);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must leave through _exit, or it would go on into the parent's remaining rounds
      // and tear down the fixture.
      auto r = download_and_install(m);
      ::_exit(r.ok() ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ::kill(pid, SIGKILL);
    // A child that finished before the signal stays waitable, so waitpid then reports its exit and
    // the round does not count as killed.
    int status = 0;
    ::waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status) ? 1 : 0;

    std::string target = root_.current_target();
    fs::path launcher = root_.root() / "current" / "bin" / "quillora-desktop";
    // Every release of this test has a part19, the last file in its archive, so its full size
    // speaks for a complete tree whichever version `current` names.
    ASSERT_EQ(read_file(root_.root() / "current" / "share" / "part19").size(), 100000u) << target;
    // Starting the launcher shows that the version works, which a look at the files alone would
    // not.
    auto run = ravo::testing::run_binary(
        {launcher.string()},
        std::vector<std::string>{"RAVO_TEST_MARK=/dev/null", "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(run.ok()) << target;
    ASSERT_TRUE(run->exited() && run->exit_code() == 0) << target << " " << run->err;
  }
  // Most rounds are cut short somewhere between the request and the swap.
  EXPECT_GT(killed, 0);
  // The sweep cleans what the kills left, and the lock is free.
  auto final = publish("0.3.0", testing::good_release_entries("0.3.0"));
  auto result = download_and_install(final);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(root_.current_target(), "versions/0.3.0");
}

}  // namespace
}  // namespace ravo::updater
