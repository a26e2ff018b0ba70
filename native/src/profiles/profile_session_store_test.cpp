/*
 * Checks how a signed-in session is read, stored and given back: the JSON reader and writer alone,
 * then the upsert under the registry lock, then the loading of one session from given metadata.
 * The upsert tests run on a temporary data root, a fixed clock and an in-memory secret store.
 * Failing one step and looking at what the others left behind pins the order of a save: input and
 * clock checks, then the token, then the files, then the read-back of the token.
 */
#include "profiles/profile_session_store.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/headless/memory_secret_store.h"
#include "profiles/profile_index_store.h"
#include "profiles/profile_test_fixtures.h"

namespace ravo::profiles {
namespace {

using platform::headless::MemorySecretStore;
using platform::headless::SecretFault;
using platform::headless::SecretOperation;
using ravo::testing::read_file;
using testing::inode_of;
using testing::ScopedDataRoot;

// Unwraps the result at once, so it fits only tests in which the registry lock can be taken and is
// not poisoned.
ProfileRegistryGuard lock() {
  return lock_profile_registry(kProfileRegistryPoisonedText).release_value();
}

// The helpers take the registry lock for one call and release it on return, so a test must not
// hold a guard of its own while it calls them.
class UpsertTest : public ::testing::Test {
 protected:
  Result<std::string> upsert(std::string_view json) {
    auto guard = lock();
    return upsert_desktop_profile(guard, store_, json);
  }
  ProfileIndex index() {
    auto guard = lock();
    return load_profile_index(guard).release_value();
  }
  // Declared first, so HOME already points at the temporary directory when the other members are
  // built and is put back only after they are gone.
  ScopedDataRoot root_;
  testing::FakeProfileClock clock_{1700000000};
  MemorySecretStore store_;
};

TEST(ProfileSessionRecords, ReaderTextsAndCompactForms) {
  // The reader's position convention: the column of the last byte read.
  EXPECT_EQ(read_profile_session_input(R"({"serverUrl":"x"})").error(),
            "missing field `token` at line 1 column 17");
  // With start position 0, rfind can match only at the beginning, so 0 means "starts with"; the
  // position at the end of the text is left open.
  EXPECT_EQ(read_profile_session_input(R"({"serverUrl":"x","token":null})")
                .error()
                .rfind("invalid type: null, expected a string", 0),
            0u);
  EXPECT_EQ(read_profile_session_input("[]").error(),
            "invalid type: sequence, expected struct ProfileSessionInput at line 1 column 1");
  EXPECT_NE(read_profile_session_input("\"x\"").error().find("expected struct ProfileSessionInput"),
            std::string::npos);
  // A repeated known field is an error, whereas the unknown field "extra" below is skipped.
  EXPECT_NE(read_profile_session_input(R"({"serverUrl":"x","token":"t","token":"u"})")
                .error()
                .find("duplicate field `token`"),
            std::string::npos);

  // An empty profileId must survive as "" and not turn into null: null asks for a new id, while ""
  // is refused as invalid by the upsert.
  auto input =
      read_profile_session_input(R"({"serverUrl":"s","token":"t","profileId":"","extra":1})");
  ASSERT_TRUE(input.ok()) << input.error();
  EXPECT_EQ(input->profile_id, "");
  EXPECT_EQ(
      serialize_profile_session_input(*input),
      R"({"profileId":"","serverUrl":"s","token":"t","networkId":null,"username":null,"displayName":null})");

  // The empty username and the null networkId sit side by side to show that the writer keeps them
  // apart and the reader restores both.
  const ProfileSessionOutput out{"p", "https://h", "t", std::nullopt, "", std::nullopt};
  const std::string text = serialize_profile_session(out);
  EXPECT_EQ(
      text,
      R"({"profileId":"p","serverUrl":"https://h","token":"t","networkId":null,"username":"","displayName":null})");
  EXPECT_EQ(*read_profile_session_output(text), out);
  EXPECT_NE(read_profile_session_output("[]").error().find("struct ProfileSessionOutput"),
            std::string::npos);
}

// The profile "first" is saved beforehand because with an empty index the new entry would be
// active and last in any case.
TEST_F(UpsertTest, NewProfileGetsAUuidBecomesActiveAndLast) {
  ASSERT_TRUE(upsert(R"({"profileId":"first","serverUrl":"https://a","token":"t0"})").ok());
  auto session = upsert(R"({"serverUrl":"https://h","token":"tok"})");
  ASSERT_TRUE(session.ok()) << session.error();
  auto out = read_profile_session_output(*session).release_value();
  EXPECT_TRUE(std::regex_match(out.profile_id, testing::kUuidV4)) << out.profile_id;
  // A username missing from the input comes back as "", while networkId and displayName come back
  // as null. The doubled braces are fmt escapes for single ones.
  EXPECT_EQ(*session, fmt::format(R"({{"profileId":"{}","serverUrl":"https://h","token":"tok",)"
                                  R"("networkId":null,"username":"","displayName":null}})",
                                  out.profile_id));
  const ProfileIndex idx = index();
  EXPECT_EQ(idx.active_profile_id, out.profile_id);
  // Fatal on a wrong size, because back() on an empty list is undefined.
  ASSERT_EQ(idx.profiles.size(), 2u);
  EXPECT_EQ(idx.profiles.back().profile_id, out.profile_id);
  EXPECT_EQ(idx.profiles.back().created_at, 1700000000u);
  EXPECT_EQ(store_.peek("hub-profile-" + out.profile_id), "tok");
  EXPECT_EQ(testing::mode_of(root_.profiles() / out.profile_id), 0700u);
  EXPECT_EQ(ravo::testing::read_file(root_.index()).find("tok"), std::string::npos)
      << "no token on disk";
}

// A save under a known id is an update that also reorders: the list goes from a, b to b, a. Only
// the creation time is carried over from the old entry; the reauth mark is cleared because a new
// token has arrived.
TEST_F(UpsertTest, ResaveKeepsCreatedAtResetsReauthMovesToEndOverwritesToken) {
  ASSERT_TRUE(upsert(R"({"profileId":"a","serverUrl":"https://a","token":"old"})").ok());
  ASSERT_TRUE(upsert(R"({"profileId":"b","serverUrl":"https://b","token":"tb"})").ok());
  {
    // The inner scope drops the guard before the next upsert, which takes the same lock.
    auto guard = lock();
    auto idx = load_profile_index(guard).release_value();
    // Index 0 is "a" here, since it was saved first and "b" was put behind it.
    idx.profiles[0].requires_reauth = true;
    ASSERT_TRUE(save_profile_index(guard, idx).ok());
  }
  // Moving the clock on by 100 seconds is what tells a kept created_at from a renewed updated_at.
  clock_.set(1700000100);
  ASSERT_TRUE(
      upsert(R"({"profileId":"a","serverUrl":"https://a2","token":"new","username":"u"})").ok());
  const ProfileIndex idx = index();
  ASSERT_EQ(idx.profiles.size(), 2u);
  EXPECT_EQ(idx.profiles[0].profile_id, "b");
  const ProfileMetadata& a = idx.profiles[1];
  EXPECT_EQ(a.profile_id, "a");
  EXPECT_EQ(a.created_at, 1700000000u);
  EXPECT_EQ(a.updated_at, 1700000100u);
  EXPECT_FALSE(a.requires_reauth);
  EXPECT_EQ(a.server_url, "https://a2");
  EXPECT_EQ(a.username, "u");
  EXPECT_EQ(idx.active_profile_id, "a");
  EXPECT_EQ(store_.peek("hub-profile-a"), "new");
}

TEST_F(UpsertTest, ServerUrlLosesTrailingSlashesOnly) {
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {{"https://h///", "https://h"},
               {" https://h", " https://h"},
               {"ftp://h/", "ftp://h"},
               {"/", ""}};
  for (const auto& c : cases) {
    // Each pass saves the same id again, so back() below is the entry just written.
    auto session =
        upsert(fmt::format(R"({{"profileId":"p","serverUrl":"{}","token":"t"}})", c.given));
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_EQ(read_profile_session_output(*session)->server_url, c.stored);
    EXPECT_EQ(index().profiles.back().server_url, c.stored);
  }
}

// One good profile is saved first, so that there is an index whose text and inode can be compared
// after each refusal.
TEST_F(UpsertTest, RefusalsWriteNothing) {
  ASSERT_TRUE(upsert(R"({"profileId":"keep","serverUrl":"https://k","token":"t"})").ok());
  const std::string before = ravo::testing::read_file(root_.index());
  const ino_t inode = inode_of(root_.index());
  const struct {
    const char* name;
    std::string json;
    std::string error;
  } cases[] = {
      {"empty id", R"({"profileId":"","serverUrl":"s","token":"t"})", "invalid profile id"},
      {"id with a blank", R"({"profileId":"a b","serverUrl":"s","token":"t"})",
       "invalid profile id"},
      {"id ..", R"({"profileId":"..","serverUrl":"s","token":"t"})", "invalid profile id"},
      {"no token", R"({"profileId":"x","serverUrl":"s"})",
       "missing field `token` at line 1 column 33"},
      {"not JSON", "nope", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto calls_before = store_.calls().size();
    auto result = upsert(c.json);
    ASSERT_TRUE(result.is_error());
    // An empty expected text means that only the failure counts, not the parser's wording.
    if (!c.error.empty()) {
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(store_.calls().size(), calls_before) << "no keychain access";
    EXPECT_EQ(read_file(root_.index()), before);
    // Equal text alone would also pass after a rewrite with the same content; the inode rules that
    // out.
    EXPECT_EQ(inode_of(root_.index()), inode);
    // The count also shows that no directory was made for the refused id and no temporary file was
    // left.
    EXPECT_EQ(testing::names_with_prefix(root_.profiles(), "").size(), 2u) << "index.json and keep";
  }
}

// A time one second before the epoch has no unsigned value in seconds. It must fail before the
// first side effect: no keychain call is logged and not even the data root is created.
TEST_F(UpsertTest, ClockBeforeEpochWritesNothing) {
  clock_.set_time(std::chrono::system_clock::time_point{} - std::chrono::seconds(1));
  EXPECT_EQ(upsert(R"({"profileId":"p","serverUrl":"s","token":"t"})").error(),
            "second time provided was later than self");
  EXPECT_TRUE(store_.calls().empty());
  EXPECT_FALSE(std::filesystem::exists(root_.root()));
}

// The two halves fail on either side of the index write. A refused token write leaves no index,
// whereas a token that cannot be read back returns an error although the profile is already saved
// and active.
TEST_F(UpsertTest, KeychainFailuresLeaveTheIndexOrTheirTrace) {
  {
    SCOPED_TRACE("the keychain refuses the write");
    store_.inject(SecretOperation::kSet, SecretFault::error("Platform secure storage failure: no"));
    EXPECT_EQ(upsert(R"({"profileId":"p","serverUrl":"s","token":"t"})").error(),
              "Platform secure storage failure: no");
    EXPECT_FALSE(std::filesystem::exists(root_.index()));
    store_.clear_faults();
  }
  {
    // A store that silently kept nothing is caught by the read-back; the
    // index is saved by then.
    SCOPED_TRACE("the token cannot be read back");
    store_.inject(SecretOperation::kSet, SecretFault::missing());
    EXPECT_EQ(upsert(R"({"profileId":"p","serverUrl":"s","token":"t"})").error(),
              "No matching entry found in secure storage");
    // The call failed, yet the entry stays; the index is not rolled back.
    EXPECT_EQ(index().active_profile_id, "p");
    store_.clear_faults();
  }
}

// The token is written before the profile's files, so it is still in the keychain when they cannot
// be created.
TEST_F(UpsertTest, DirectoryFailureComesAfterTheTokenIsStored) {
  // The root has to exist first, because the plain file is put directly into it.
  std::filesystem::create_directories(root_.root());
  ravo::testing::write_file(root_.profiles(), "x");  // "profiles" is a regular file
  auto result = upsert(R"({"profileId":"p","serverUrl":"s","token":"t"})");
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error(), "Not a directory (os error 20)");
  EXPECT_EQ(store_.peek("hub-profile-p"), "t");
}

TEST_F(UpsertTest, LoadSessionMapsAMissingItem) {
  // Held for the whole test, which is why the index and upsert helpers are not used here.
  auto guard = lock();
  // The profile is never saved: the session is built from the metadata passed in plus the token.
  // The set reauth mark does not stop the load. The metadata lists username before network id, the
  // output the other way round, so "u" and "n" change places below.
  const ProfileMetadata p{"p", "https://h", "u", "n", "d", true, 1, 2};
  EXPECT_EQ(load_profile_session(guard, store_, p).error(),
            "No matching entry found in secure storage");
  ASSERT_TRUE(store_.set("hub-profile-p", "t").ok());
  EXPECT_EQ(*load_profile_session(guard, store_, p),
            (ProfileSessionOutput{"p", "https://h", "t", "n", "u", "d"}));
  // A store failure must keep its own text and not be turned into the one for a missing item.
  store_.inject(SecretOperation::kGet,
                SecretFault::error("Platform secure storage failure: keyring is locked"));
  EXPECT_EQ(load_profile_session(guard, store_, p).error(),
            "Platform secure storage failure: keyring is locked");
  // The id is checked here too, although it comes from metadata and not from user input.
  const ProfileMetadata bad{"..", "https://h", "u", {}, {}, false, 1, 2};
  EXPECT_EQ(load_profile_session(guard, store_, bad).error(), "invalid profile id");
}

}  // namespace
}  // namespace ravo::profiles
