// The profile commands over the in-memory secret store and a temporary data
// root: the call log and the files afterwards are the columns of each case.
#include "profiles/profile_commands.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "platform/headless/memory_secret_store.h"
#include "profiles/hub_profile_credentials.h"
#include "profiles/leftover_temporaries.h"
#include "profiles/profile_activation.h"
#include "profiles/profile_files.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_removal.h"
#include "profiles/profile_session.h"
#include "profiles/profile_test_fixtures.h"
#include "profiles/profile_update.h"
#include "profiles/storage_diagnostics.h"
#include "profiles/voice_credentials.h"

namespace ravo::profiles {
namespace {

using platform::headless::MemorySecretStore;
using platform::headless::SecretFault;
using platform::headless::SecretOperation;
using ravo::testing::read_file;
using testing::inode_of;
using testing::ScopedDataRoot;

// Each test gets a new data root, a clock that starts at 1700000000 and its own in-memory store,
// so files, times and keychain calls start from a known state. The helpers give the registry lock
// back before they return, so a command can follow at once.
class ProfileCommandsTest : public ::testing::Test {
 protected:
  // The network id goes in with its spaces, as " net ", so later tests can tell stored text from
  // trimmed text. A save also makes its profile active, so after several saves the last one is
  // active.
  std::string save(std::string_view id, std::string_view url = "https://h",
                   std::string_view token = "tok") {
    auto session = save_desktop_profile(
        store_,
        fmt::format(R"({{"profileId":"{}","serverUrl":"{}","token":"{}","networkId":" net "}})", id,
                    url, token));
    EXPECT_TRUE(session.ok()) << session.error();
    return session.ok() ? *session : std::string();
  }
  // Takes the lock, so it is of no use inside a switch observer, which runs with the lock held;
  // the observers below read the index file as text instead.
  ProfileIndex index() {
    auto guard = lock_profile_registry(kProfileRegistryPoisonedText).release_value();
    return load_profile_index(guard).release_value();
  }
  // Lets a test set up states by hand, such as an active id that no entry has.
  void store_index(const ProfileIndex& idx) {
    auto guard = lock_profile_registry(kProfileRegistryPoisonedText).release_value();
    ASSERT_TRUE(save_profile_index(guard, idx).ok());
  }
  bool touched(std::string_view account) {
    for (const std::string& call : store_.calls()) {
      if (call.ends_with(" " + std::string(account))) return true;
    }
    return false;
  }

  ScopedDataRoot root_;
  testing::FakeProfileClock clock_{1700000000};
  MemorySecretStore store_;
};

TEST_F(ProfileCommandsTest, ListAndLoad) {
  const std::string a = save("a");
  save("b");
  auto listed = list_desktop_profiles();
  ASSERT_TRUE(listed.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // list keeps the order of saving: "a" comes first although "b" is active.
  EXPECT_EQ(listed->rfind(
                R"({"schema_version":1,"active_profile_id":"b","profiles":[{"profileId":"a",)", 0),
            0u)
      << *listed;
  EXPECT_EQ(*load_desktop_profile(store_, "a"), a);
  EXPECT_EQ(index().active_profile_id, "b") << "loading does not switch";
  EXPECT_EQ(load_desktop_profile(store_, "zz").error(), "profile not found");
  // The index entry stays and only the token goes, so the lookup succeeds and the error comes from
  // the keychain read.
  ASSERT_TRUE(store_.remove("hub-profile-a").ok());
  EXPECT_EQ(load_desktop_profile(store_, "a").error(), "No matching entry found in secure storage");
}

// The steps build on one another: an empty store, an item that cannot be parsed, a good item, then
// a second load that finds the imported profile active.
TEST_F(ProfileCommandsTest, LegacyImport) {
  const std::string legacy =
      R"({"profileId":"old-id","serverUrl":"https://legacy/","token":"lt","username":"lu"})";
  {
    SCOPED_TRACE("nothing to import: null, nothing created");
    auto active = load_active_desktop_profile(store_);
    ASSERT_TRUE(active.ok());
    EXPECT_EQ(*active, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(root_.root()));
  }
  {
    SCOPED_TRACE("a non-JSON item is the reader's text and stays");
    ASSERT_TRUE(store_.set("active-hub-session", "nope").ok());
    auto active = load_active_desktop_profile(store_);
    ASSERT_TRUE(active.is_error());
    // Matches only part of the parser's message, so its wording and the exact column are left
    // open.
    EXPECT_NE(active.error().find(" at line 1 column "), std::string::npos) << active.error();
    EXPECT_EQ(store_.peek("active-hub-session"), "nope");
  }
  {
    SCOPED_TRACE("first start: a new id, active, item deleted");
    ASSERT_TRUE(store_.set("active-hub-session", legacy).ok());
    auto active = load_active_desktop_profile(store_);
    ASSERT_TRUE(active.ok()) << active.error();
    ASSERT_TRUE(active->has_value());
    auto session = read_profile_session_output(**active).release_value();
    // The item's own "old-id" is not kept: the imported profile gets a newly made UUID.
    EXPECT_TRUE(std::regex_match(session.profile_id, testing::kUuidV4));
    EXPECT_EQ(session.server_url, "https://legacy");
    EXPECT_EQ(session.token, "lt");
    EXPECT_EQ(index().active_profile_id, session.profile_id);
    EXPECT_EQ(store_.peek("active-hub-session"), std::nullopt);

    SCOPED_TRACE("second call: the same session, the legacy account not touched");
    // Marks the end of the log so far, because the first load did use the legacy account and only
    // the calls after it count.
    const auto calls = store_.calls().size();
    auto again = load_active_desktop_profile(store_);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *active);
    for (std::size_t i = calls; i < store_.calls().size(); ++i) {
      EXPECT_EQ(store_.calls()[i].find("active-hub-session"), std::string::npos);
    }
  }
}

TEST_F(ProfileCommandsTest, LegacyImportWithProfilesButNoActiveOne) {
  save("a");
  ProfileIndex idx = index();
  // With "a" still listed, this separates "no active profile" from "no profiles": the import has
  // to add an entry, not start a new list.
  idx.active_profile_id.reset();
  store_index(idx);
  ASSERT_TRUE(store_.set("active-hub-session", R"({"serverUrl":"https://l","token":"lt"})").ok());
  // A failing deletion of the legacy item still answers the session.
  store_.inject(SecretOperation::kRemove, SecretFault::error("Platform secure storage failure: x"));
  auto active = load_active_desktop_profile(store_);
  ASSERT_TRUE(active.ok()) << active.error();
  const ProfileIndex after = index();
  ASSERT_EQ(after.profiles.size(), 2u);
  // The import goes after "a", so the new profile is at position 1 and has become the active one.
  EXPECT_EQ(after.active_profile_id, after.profiles[1].profile_id);
}

TEST_F(ProfileCommandsTest, LegacyImportAfterACorruptIndex) {
  std::filesystem::create_directories(root_.profiles());
  // Not valid JSON, so the index is moved aside and the load goes on without an active id, which
  // leads it to the import.
  ravo::testing::write_file(root_.index(), "{broken");
  ASSERT_TRUE(store_.set("active-hub-session", R"({"serverUrl":"https://l","token":"lt"})").ok());
  auto active = load_active_desktop_profile(store_);
  ASSERT_TRUE(active.ok()) << active.error();
  EXPECT_TRUE(active->has_value());
  EXPECT_EQ(testing::names_with_prefix(root_.profiles(), "index.corrupt-").size(), 1u);
}

TEST_F(ProfileCommandsTest, ActiveProfileFailureIsTheAnswer) {
  save("a");
  {
    SCOPED_TRACE("a dangling active id without a legacy item: null");
    ProfileIndex idx = index();
    // No entry has this id, so the load goes on to the import, which finds no item and answers
    // null.
    idx.active_profile_id = "gone";
    store_index(idx);
    EXPECT_EQ(*load_active_desktop_profile(store_), std::nullopt);
  }
  {
    SCOPED_TRACE("missing token of the active profile: no legacy fallback");
    ProfileIndex idx = index();
    idx.active_profile_id = "a";
    store_index(idx);
    // A usable legacy item is put in place on purpose: if the load did fall back, it would succeed
    // and the test would notice.
    ASSERT_TRUE(store_.set("active-hub-session", R"({"serverUrl":"https://l","token":"lt"})").ok());
    ASSERT_TRUE(store_.remove("hub-profile-a").ok());
    const auto calls = store_.calls().size();
    EXPECT_EQ(load_active_desktop_profile(store_).error(),
              "No matching entry found in secure storage");
    for (std::size_t i = calls; i < store_.calls().size(); ++i) {
      EXPECT_EQ(store_.calls()[i].find("active-hub-session"), std::string::npos);
    }
  }
}

TEST_F(ProfileCommandsTest, RemoveUnknownIdRewritesNothing) {
  save("a");
  // An atomic save renames a new file over the old one, which changes the inode. An equal inode
  // therefore shows that nothing was written, where equal contents would not.
  const ino_t inode = inode_of(root_.index());
  int closes = 0;
  testing::ScopedProfileSwitchObserver observer([&] { ++closes; });
  EXPECT_TRUE(remove_desktop_profile(store_, "zz").ok());
  EXPECT_EQ(inode_of(root_.index()), inode);
  EXPECT_EQ(closes, 0);
}

TEST_F(ProfileCommandsTest, RemoveActiveOfThreeHandsActiveToTheFirstOther) {
  save("a");
  save("b");
  save("c");
  ProfileIndex idx = index();
  // The saves left "c" active. Choosing the middle profile makes the first other one, "a", differ
  // from the next in the list, "c".
  idx.active_profile_id = "b";
  store_index(idx);
  // Puts a file in the folder, so the removal has to delete a folder that is not empty.
  ravo::testing::write_file(root_.profiles() / "b" / "windows.json", "{}");

  struct Snapshot {
    std::string index;
    bool token;
    bool dir;
    bool guard_held;
  };
  std::vector<Snapshot> snapshots;
  // Records the state at the very moment of closing, which the final state could not show: the
  // order of the steps is what is tested here.
  testing::ScopedProfileSwitchObserver observer([&] {
    snapshots.push_back(
        {ravo::testing::read_file(root_.index()), store_.peek("hub-profile-b").has_value(),
         std::filesystem::exists(root_.profiles() / "b"), profile_registry_held_by_this_thread()});
  });
  ASSERT_TRUE(remove_desktop_profile(store_, "b").ok());
  const ProfileIndex after = index();
  ASSERT_EQ(after.profiles.size(), 2u);
  EXPECT_EQ(after.active_profile_id, "a");
  EXPECT_EQ(store_.peek("hub-profile-b"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(root_.profiles() / "b"));

  // Connections close after token and directory are gone, before the save.
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_NE(snapshots[0].index.find("\"profileId\": \"b\""), std::string::npos);
  EXPECT_FALSE(snapshots[0].token);
  EXPECT_FALSE(snapshots[0].dir);
  EXPECT_TRUE(snapshots[0].guard_held);

  ASSERT_TRUE(remove_desktop_profile(store_, "a").ok());
  ASSERT_TRUE(remove_desktop_profile(store_, "c").ok());
  // With the last entry gone there is no other profile to hand the active place to, so the id is
  // cleared.
  EXPECT_EQ(index().active_profile_id, std::nullopt);
}

TEST_F(ProfileCommandsTest, RemoveFailures) {
  save("a");
  {
    SCOPED_TRACE("a hand-edited id is refused before any removal");
    ProfileIndex idx = index();
    // Joined to the profiles folder, this id would name the data root itself, so it has to be
    // refused before anything is deleted.
    idx.profiles.push_back({"..", "https://x", "", {}, {}, false, 1, 1});
    store_index(idx);
    EXPECT_EQ(remove_desktop_profile(store_, "..").error(), "invalid profile id");
    EXPECT_TRUE(std::filesystem::exists(root_.profiles() / "a"));
  }
  {
    SCOPED_TRACE("a keychain failure changes nothing");
    store_.inject(SecretOperation::kRemove,
                  SecretFault::error("Platform secure storage failure: keyring is locked"));
    EXPECT_EQ(remove_desktop_profile(store_, "a").error(),
              "Platform secure storage failure: keyring is locked");
    // The token goes first, so when the keychain refuses, the entry is still listed and the
    // removal can be tried again.
    EXPECT_NE(find_profile(index(), "a"), nullptr);
    store_.clear_faults();
  }
  {
    SCOPED_TRACE("a missing token counts as deleted");
    // The store reports an absent item as false, not as an error, so the removal goes on and drops
    // the entry.
    ASSERT_TRUE(store_.remove("hub-profile-a").ok());
    EXPECT_TRUE(remove_desktop_profile(store_, "a").ok());
    EXPECT_EQ(find_profile(index(), "a"), nullptr);
  }
  // No such entry was ever saved here: the refusal depends on the id alone, not on the index.
  EXPECT_EQ(remove_desktop_profile(store_, "local-workspace").error(),
            "local workspace cannot be removed as a normal account; use the explicit local-data "
            "reset flow");
}

TEST_F(ProfileCommandsTest, Update) {
  save("a", "https://old");
  // Gives the profile a name and another address first, so the first row has to replace both.
  ASSERT_TRUE(update_desktop_profile("a", "https://old", "Name").ok());
  const struct {
    const char* name;
    std::string url;
    std::optional<std::string> display_name;
    std::string error;  // empty: success
    std::string stored_url;
    std::optional<std::string> stored_name;
  } cases[] = {
      {"trims and strips slashes", " \u00a0https://h.example//\u3000", "  Mine ", "",
       "https://h.example", "Mine"},
      {"null clears the name", "http://x", std::nullopt, "", "http://x", std::nullopt},
      {"blank clears the name", "http://x", " \t", "", "http://x", std::nullopt},
      {"upper-case scheme", "HTTPS://h", "n", "invalid server url", "http://x", std::nullopt},
      {"nothing left", " / ", "n", "invalid server url", "http://x", std::nullopt},
      {"other scheme", "ftp://h", "n", "invalid server url", "http://x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Later than the creation time by 500 seconds, so the checks after the loop can tell the two
    // stamps apart: an update moves updated_at and leaves created_at.
    clock_.set(1700000500);
    auto result = update_desktop_profile("a", c.url, c.display_name);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
    const ProfileIndex after = index();
    const ProfileMetadata& p = after.profiles.back();
    EXPECT_EQ(p.server_url, c.stored_url);
    EXPECT_EQ(p.display_name, c.stored_name);
  }
  const ProfileMetadata p = index().profiles.back();
  EXPECT_EQ(p.updated_at, 1700000500u);
  EXPECT_EQ(p.created_at, 1700000000u);
  // An update touches neither the network id, spaces included, nor the token in the keychain.
  EXPECT_EQ(p.network_id, " net ");
  EXPECT_EQ(store_.peek("hub-profile-a"), "tok");

  // The id is unknown as well, yet the address error is the answer: the address is checked before
  // the profile is looked up.
  EXPECT_EQ(update_desktop_profile("zz", "nope", std::nullopt).error(), "invalid server url");
  EXPECT_EQ(update_desktop_profile("zz", "https://h", std::nullopt).error(), "profile not found");
  EXPECT_EQ(update_desktop_profile("local-workspace", "https://h", std::nullopt).error(),
            "local workspace address is managed by the app");
}

// "b" was saved last and is active, so an update of "a" that activated or reordered would show in
// one of the two checks.
TEST_F(ProfileCommandsTest, UpdateDoesNotMoveOrActivate) {
  save("a");
  save("b");
  ASSERT_TRUE(update_desktop_profile("a", "https://z", std::nullopt).ok());
  const ProfileIndex idx = index();
  EXPECT_EQ(idx.profiles[0].profile_id, "a");
  EXPECT_EQ(idx.active_profile_id, "b");
}

TEST_F(ProfileCommandsTest, MarkKeepsUpdatedAtAndTheNextSaveClearsIt) {
  save("a");
  // Moved on by 900 seconds, so a mark that stamped the entry would be seen in updated_at.
  clock_.set(1700000900);
  ASSERT_TRUE(mark_profile_requires_reauth("a", true).ok());
  EXPECT_TRUE(index().profiles[0].requires_reauth);
  EXPECT_EQ(index().profiles[0].updated_at, 1700000000u);
  EXPECT_EQ(mark_profile_requires_reauth("zz", true).error(), "profile not found");
  // A save brings a new token, so the mark set for the old one no longer applies.
  save("a");
  EXPECT_FALSE(index().profiles[0].requires_reauth);
}

TEST_F(ProfileCommandsTest, SwitchSavesThenClosesConnections) {
  const std::string a = save("a");
  save("b");
  // Sets the mark before the switch, so the comparison below can show that switching does not
  // clear it.
  ASSERT_TRUE(mark_profile_requires_reauth("a", true).ok());
  const ProfileIndex before = index();
  std::vector<std::string> snapshots;
  testing::ScopedProfileSwitchObserver observer([&] {
    EXPECT_TRUE(profile_registry_held_by_this_thread());
    snapshots.push_back(ravo::testing::read_file(root_.index()));
  });
  auto switched = switch_active_profile(store_, "a");
  ASSERT_TRUE(switched.ok()) << switched.error();
  EXPECT_EQ(*switched, a);
  ASSERT_EQ(snapshots.size(), 1u);
  // The file already names "a" when the observer runs: a connection opened just after the closing
  // belongs to the new profile.
  EXPECT_NE(snapshots[0].find("\"active_profile_id\": \"a\""), std::string::npos);
  ProfileIndex after = index();
  EXPECT_EQ(after.active_profile_id, "a");
  // Puts back the one field that may differ, so comparing the whole index covers all the others at
  // once.
  after.active_profile_id = before.active_profile_id;
  EXPECT_EQ(after, before) << "order, requiresReauth and updatedAt untouched";

  SCOPED_TRACE("failed switches change nothing and close nothing");
  // The entry of "b" stays without its token, so the switch finds the profile and then fails on
  // its session, before anything is saved.
  ASSERT_TRUE(store_.remove("hub-profile-b").ok());
  EXPECT_EQ(switch_active_profile(store_, "b").error(),
            "No matching entry found in secure storage");
  EXPECT_EQ(switch_active_profile(store_, "zz").error(), "profile not found");
  EXPECT_EQ(index().active_profile_id, "a");
  EXPECT_EQ(snapshots.size(), 1u);
}

TEST_F(ProfileCommandsTest, Diagnostics) {
  {
    SCOPED_TRACE("fresh root");
    auto text = desktop_storage_diagnostics();
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(
        *text,
        fmt::format("{{\n  \"root\": \"{}\",\n  \"schema_version\": 1,\n  \"profile_count\": 0,\n"
                    "  \"active_profile_id\": null,\n  \"corrupt_backups\": []\n}}",
                    root_.root().string()));
    // Diagnostics on a fresh system report the root's path without creating it.
    EXPECT_FALSE(std::filesystem::exists(root_.root()));
  }
  {
    SCOPED_TRACE("a corrupt index lists its own backup");
    std::filesystem::create_directories(root_.profiles());
    // The index is loaded, and so moved aside, before the backups are listed: the backup made by
    // this very call is in its answer.
    ravo::testing::write_file(root_.index(), "[");
    auto text = desktop_storage_diagnostics();
    ASSERT_TRUE(text.ok()) << text.error();
    const auto backups = testing::names_with_prefix(root_.profiles(), "index.corrupt-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(text->find("\"corrupt_backups\": [\n    \"" + backups[0] + "\"\n  ]"),
              std::string::npos)
        << *text;
  }
}

TEST_F(ProfileCommandsTest, CredentialLookup) {
  save("a", "  https://a/ ", " tok-a ");
  save("b", "https://b", "tok-b");
  // The second row trims the caller's "  n2 " to "n2", which wins over the profile's own network.
  // In the third a blank network id counts as none, so the stored " net " is used and trimmed to
  // "net".
  const struct {
    const char* name;
    std::optional<std::string_view> profile_id;
    std::optional<std::string_view> network_id;
    std::optional<HubProfileCredentials> expected;
  } cases[] = {
      {"blank id: the active profile", " ", std::nullopt,
       HubProfileCredentials{"b", "https://b", "tok-b", "net"}},
      {"no id: the active profile", std::nullopt, "  n2 ",
       HubProfileCredentials{"b", "https://b", "tok-b", "n2"}},
      {"named, trimmed url and token", " a ", " ",
       HubProfileCredentials{"a", "https://a", "tok-a", "net"}},
      {"unknown id does not fall back", "zz", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_profile_hub_credentials(store_, c.profile_id, c.network_id), c.expected);
  }
  ASSERT_TRUE(mark_profile_requires_reauth("b", true).ok());
  // "a" would still be usable, but the lookup does not go looking for another profile when the
  // active one needs a new sign-in.
  EXPECT_EQ(resolve_profile_hub_credentials(store_, std::nullopt, std::nullopt), std::nullopt);
  // The item exists but holds only spaces: trimmed, it is empty and counts as no token.
  ASSERT_TRUE(store_.set("hub-profile-a", "   ").ok());
  EXPECT_EQ(resolve_profile_hub_credentials(store_, "a", std::nullopt), std::nullopt);
  ASSERT_TRUE(store_.set("hub-profile-a", "t").ok());
  // The lookup has no way to report an error, so a keychain failure gives the same empty answer as
  // a missing token.
  store_.inject(SecretOperation::kGet, SecretFault::error("Platform secure storage failure: x"));
  EXPECT_EQ(resolve_profile_hub_credentials(store_, "a", std::nullopt), std::nullopt);
  store_.clear_faults();

  ProfileIndex idx = index();
  // The blank network id shows in the last check, where it comes out as no value and not as an
  // empty string.
  idx.profiles[0].network_id = " ";
  idx.profiles[0].server_url = "ftp://a";
  store_index(idx);
  EXPECT_EQ(resolve_profile_hub_credentials(store_, "a", std::nullopt), std::nullopt);
  // Only the scheme differs from the lookup before, so the "ftp" address alone accounts for that
  // empty answer.
  idx.profiles[0].server_url = "http://a";
  store_index(idx);
  EXPECT_EQ(resolve_profile_hub_credentials(store_, "a", std::nullopt),
            (HubProfileCredentials{"a", "http://a", "t", std::nullopt}));
}

TEST_F(ProfileCommandsTest, VoiceCredentials) {
  EXPECT_EQ(*load_voice_credentials(store_), std::nullopt);
  // 8192 bytes is the largest size accepted. With 8193 and the empty text below, both ends of the
  // range are tested.
  EXPECT_TRUE(save_voice_credentials(store_, std::string(8192, 'v')).ok());
  EXPECT_EQ(*load_voice_credentials(store_), std::string(8192, 'v'));
  const auto calls = store_.calls().size();
  EXPECT_EQ(save_voice_credentials(store_, std::string(8193, 'v')).error(),
            "voice credentials payload size out of range");
  EXPECT_EQ(save_voice_credentials(store_, "").error(),
            "voice credentials payload size out of range");
  EXPECT_EQ(store_.calls().size(), calls) << "refused before the keychain";
  EXPECT_TRUE(clear_voice_credentials(store_).ok());
  // The second call finds no item and still succeeds, so clearing can be repeated; a real keychain
  // error, as injected below, is passed on.
  EXPECT_TRUE(clear_voice_credentials(store_).ok());
  EXPECT_EQ(*load_voice_credentials(store_), std::nullopt);
  store_.inject(SecretOperation::kRemove, SecretFault::error("Platform secure storage failure: x"));
  EXPECT_EQ(clear_voice_credentials(store_).error(), "Platform secure storage failure: x");
}

// A store whose writes throw, to unwind through the registry guard.
class ThrowingSecretStore final : public platform::SecretStore {
 public:
  // Reads answer "no item" without throwing, so the exception can come only from a write.
  Result<std::optional<std::string>> get(std::string_view) override {
    return std::optional<std::string>();
  }
  Result<void> set(std::string_view, std::string_view) override {
    throw std::runtime_error("boom");
  }
  Result<bool> remove(std::string_view) override { return false; }
};

TEST_F(ProfileCommandsTest, APoisonedLockRefusesEveryProfileCommand) {
  // The poison lasts beyond the command that caused it, as the refusals below show. Declared
  // first, this leaves scope after every other local of the test.
  testing::PoisonReset heal;
  save("a");
  ThrowingSecretStore throwing;
  // The command already holds the registry guard when the store throws, and the exception leaving
  // through the guard is what poisons the lock.
  EXPECT_THROW((void)save_desktop_profile(throwing, R"({"serverUrl":"s","token":"t"})"),
               std::runtime_error);

  const std::string poisoned = "profile registry lock poisoned";
  EXPECT_EQ(save_desktop_profile(store_, R"({"serverUrl":"s","token":"t"})").error(), poisoned);
  EXPECT_EQ(list_desktop_profiles().error(), poisoned);
  EXPECT_EQ(load_desktop_profile(store_, "a").error(), poisoned);
  EXPECT_EQ(load_active_desktop_profile(store_).error(), poisoned);
  EXPECT_EQ(switch_active_profile(store_, "a").error(), poisoned);
  EXPECT_EQ(update_desktop_profile("a", "https://h", std::nullopt).error(), poisoned);
  EXPECT_EQ(remove_desktop_profile(store_, "a").error(), poisoned);
  EXPECT_EQ(mark_profile_requires_reauth("a", true).error(), poisoned);
  EXPECT_EQ(desktop_storage_diagnostics().error(), poisoned);
  EXPECT_EQ(remove_leftover_temporaries().error(), poisoned);
  // The two file commands report the same condition in a text of their own, so the two wordings
  // must not be merged.
  EXPECT_EQ(read_desktop_profile_file("a", "x.json").error(), "profile store lock poisoned");
  EXPECT_EQ(write_desktop_profile_file("a", "x.json", "{}").error(), "profile store lock poisoned");
  // This lookup answers nothing where the commands give an error text, so its callers cannot tell
  // a poisoned lock from a missing profile.
  EXPECT_EQ(resolve_profile_hub_credentials(store_, "a", std::nullopt), std::nullopt);
  // The local workspace is refused before the lock is taken, so its own text is the answer even
  // now.
  EXPECT_EQ(remove_desktop_profile(store_, "local-workspace").error(),
            "local workspace cannot be removed as a normal account; use the explicit local-data "
            "reset flow");
  EXPECT_EQ(update_desktop_profile("local-workspace", "https://h", std::nullopt).error(),
            "local workspace address is managed by the app");
  // Voice credentials do not belong to the registry and do not take its lock, so they keep
  // working.
  EXPECT_TRUE(save_voice_credentials(store_, "{}").ok());
  EXPECT_EQ(*load_voice_credentials(store_), "{}");
}

// Runs a save, a switch, a profile file write and the diagnostics with a token that is easy to
// search for, then looks through the files they left.
TEST_F(ProfileCommandsTest, NoTokenReachesAnyFile) {
  save("a", "https://h", "secret-token-a");
  ASSERT_TRUE(store_.set("active-hub-session", "x").ok());
  ASSERT_TRUE(switch_active_profile(store_, "a").ok());
  ASSERT_TRUE(write_desktop_profile_file("a", "w.json", "{}").ok());
  ASSERT_TRUE(desktop_storage_diagnostics().ok());
  // Walks the whole data root instead of a list of known names, so a file added to it later by one
  // of these commands is searched too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.root())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ravo::testing::read_file(entry.path()).find("secret-token-a"), std::string::npos)
        << entry.path();
  }
}

}  // namespace
}  // namespace ravo::profiles
