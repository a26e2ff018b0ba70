/*
 * Runs the update commands end to end against a local release server and an install root on disk,
 * checking replies, emitted events and the version the install root points to. Each test builds a
 * service through the fixture, calls check for a manifest, hands it to remember under a resource
 * id, and then downloads or installs by that id. Blocking work runs inline, so a command's reply
 * has arrived by the time the call returns. The last test covers copies that cannot update, which
 * must answer without a request.
 */
#include "updater/updater_service.h"

#include "updater/testing/minisign_keys.h"
#include "updater/testing/release_fixtures.h"
#include "updater/testing/release_server.h"

#include <gtest/gtest.h>

namespace ravo::updater {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A release server (/latest.json and /a.tar.gz) and a service over an
// install root, with the blocking work run inline.
class UpdaterServiceTest : public ::testing::Test {
 protected:
  // An empty `key` selects the key the release server signs with, so the update verifies. The word
  // "none" is a marker that leaves the settings without a key, which makes built_in() false.
  std::unique_ptr<UpdaterService> service(const fs::path& exe, std::string key = "") {
    auto settings = testing::loopback_settings({server_.url("/latest.json")},
                                               key.empty() ? key_.public_key() : key);
    if (key == "none") settings.public_key.clear();
    UpdaterService::Hooks hooks;
    hooks.run_blocking = [](UniqueTask task) { task(); };
    hooks.emit = [this](const std::string& view, std::string name, std::string payload) {
      // Flattens an event to "view name kind", for example "main updater:download:7 Started", so
      // one string comparison covers the receiver, the id and the order.
      events_.push_back(view + " " + name + " " + Json::parse(payload)["event"].get<std::string>());
    };
    return std::make_unique<UpdaterService>(exe, settings, "0.2.764", hooks);
  }

  // Works only while run_blocking is inline: the answer is read as soon as `call` returns, and a
  // reply still pending would leave the optional empty.
  static Result<Json> wait(const std::function<void(UpdaterService::Reply)>& call) {
    std::optional<Result<Json>> answer;
    call([&](Result<Json> r) { answer.emplace(std::move(r)); });
    return std::move(*answer);
  }
  static Result<std::optional<UpdateManifest>> check(UpdaterService& s) {
    std::optional<Result<std::optional<UpdateManifest>>> answer;
    s.check(5000, [&](auto r) { answer.emplace(std::move(r)); });
    return std::move(*answer);
  }

  testing::MinisignKey key_;
  ravo::testing::TempDir dir_;
  testing::InstallRoot root_;
  // Built from key_, so it has to be declared after it; members are initialised in declaration
  // order.
  testing::SignedReleaseServer server_{key_, "0.2.765", {{"version", "v0.2.765"}}};
  std::vector<std::string> events_;
};

TEST_F(UpdaterServiceTest, CheckThenDownloadAndInstall) {
  auto s = service(root_.executable());
  ASSERT_FALSE(s->unsupported());
  auto found = check(*s);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_TRUE(found->has_value());
  Json answer = s->remember(7, "main", std::move(**found));
  EXPECT_EQ(answer["rid"], 7);
  EXPECT_EQ(answer["currentVersion"], "0.2.764");
  // The answer repeats the manifest's own spelling with its "v", while the version directory
  // checked further down has none.
  EXPECT_EQ(answer["version"], "v0.2.765");
  EXPECT_TRUE(answer["notes"].is_null());
  EXPECT_TRUE(answer["pubDate"].is_null());
  EXPECT_EQ(answer["manifest"]["platforms"]["linux-x86_64"]["url"], server_.url("/a.tar.gz"));

  // The refused call must leave the entry intact, because "main" uses the same id 7 successfully
  // afterwards.
  auto other = wait([&](auto reply) { s->download_and_install("tray-panel", 7, reply); });
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), "invalid resource id 7");
  auto early = wait([&](auto reply) { s->install("main", 7, reply); });
  ASSERT_FALSE(early.ok());
  EXPECT_EQ(early.error(), kNotDownloaded);

  auto done = wait([&](auto reply) { s->download_and_install("main", 7, reply); });
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(done->is_null());
  EXPECT_EQ(root_.current_target(), "versions/0.2.765");
  // Three is the minimum: Started, at least one event between, and Finished. The number in the
  // middle is left open.
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_.front(), "main updater:download:7 Started");
  EXPECT_EQ(events_.back(), "main updater:download:7 Finished");

  // Installed and awaiting the restart: not offered again, no download.
  int before = server_.requests();
  auto again = check(*s);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(again->has_value());
  // The single extra request is the manifest; the artifact is not fetched again.
  EXPECT_EQ(server_.requests(), before + 1);
}

TEST_F(UpdaterServiceTest, SeparateDownloadThenInstall) {
  auto s = service(root_.executable());
  auto found = check(*s);
  ASSERT_TRUE(found.ok() && found->has_value());
  s->remember(3, "main", std::move(**found));
  ASSERT_TRUE(wait([&](auto reply) { s->download("main", 3, reply); }).ok());
  // Downloading only stages the update, so the current target moves no earlier than install.
  EXPECT_EQ(root_.current_target(), "versions/0.2.764");
  ASSERT_TRUE(wait([&](auto reply) { s->install("main", 3, reply); }).ok());
  EXPECT_EQ(root_.current_target(), "versions/0.2.765");
}

TEST_F(UpdaterServiceTest, ClosingADownloadedUpdateRemovesItsStaging) {
  auto s = service(root_.executable());
  auto found = check(*s);
  ASSERT_TRUE(found.ok() && found->has_value());
  s->remember(3, "main", std::move(**found));
  ASSERT_TRUE(wait([&](auto reply) { s->download("main", 3, reply); }).ok());
  s->forget(3);
  for (const auto& name : root_.entries()) EXPECT_FALSE(name.starts_with(".staging-")) << name;
  auto gone = wait([&](auto reply) { s->install("main", 3, reply); });
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "invalid resource id 3");
}

TEST_F(UpdaterServiceTest, UnsupportedCopiesAnswerEveryCommandWithoutNetwork) {
  struct Case {
    std::string name;
    fs::path exe;
    std::string key;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"no key built in", root_.executable(), "none", std::string(kNothingBuiltIn)},
      {"system copy", "/usr/bin/quillora-desktop", "", std::string(kNotPerUser)},
      {"build tree", dir_ / "build/bin/quillora-desktop", "", std::string(kNotPerUser)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = service(c.exe, c.key);
    const std::string text = std::string(kUnsupportedPrefix) + c.reason;
    EXPECT_EQ(s->unsupported(), text);
    auto found = check(*s);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), text);
    // Id 1 was never remembered, so getting the unsupported text instead of "invalid resource id
    // 1" shows that this refusal comes first.
    for (auto call : {&UpdaterService::download, &UpdaterService::install,
                      &UpdaterService::download_and_install}) {
      auto r = wait([&](auto reply) { ((*s).*call)("main", 1, reply); });
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), text);
    }
  }
  EXPECT_EQ(server_.requests(), 0);
}

}  // namespace
}  // namespace ravo::updater
