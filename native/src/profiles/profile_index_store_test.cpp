/*
 * Exercises loading, saving and backup listing of the profile index against real files in a scoped
 * data root. Most tests put a file in place by hand or through a save, take the registry guard,
 * and compare the returned value or error text with what is left on disk. The same two-entry index
 * exists as text and as a value, so that saving and loading can be checked against each other. The
 * registry lock is process-wide and not re-entrant, so a test or inner block takes it once and
 * releases it at scope end, before the next one locks.
 */
#include "profiles/profile_index_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "profiles/profile_test_fixtures.h"

namespace ravo::profiles {
namespace {

using ravo::testing::read_file;
using ravo::testing::write_file;
using testing::inode_of;
using testing::mode_of;
using testing::names_with_prefix;
using testing::ScopedDataRoot;

// The digits after the prefix are seconds and have no fixed width. The rest is a lower-case
// version 4 UUID, whose third group starts with 4 and whose fourth starts with 8, 9, a or b.
const std::regex kBackupName(
    R"(^index\.corrupt-[0-9]+-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.json$)");

constexpr const char* kTwoProfiles = R"({
  "schema_version": 1,
  "active_profile_id": "b",
  "profiles": [
    {
      "profileId": "a",
      "serverUrl": "https://a.example",
      "username": "ann",
      "networkId": "n1",
      "displayName": null,
      "requiresReauth": false,
      "createdAt": 10,
      "updatedAt": 11
    },
    {
      "profileId": "b",
      "serverUrl": "http://b.example",
      "username": "",
      "networkId": null,
      "displayName": "B \u0001 é",
      "requiresReauth": true,
      "createdAt": 20,
      "updatedAt": 21
    }
  ]
})";

// The value behind kTwoProfiles. Here \x01 is a single control byte, which the save has to escape.
// schema_version is left at its default, which must be 1 for the golden text to match.
ProfileIndex two_profiles() {
  ProfileIndex index;
  index.active_profile_id = "b";
  index.profiles.push_back({"a", "https://a.example", "ann", "n1", std::nullopt, false, 10, 11});
  index.profiles.push_back({"b", "http://b.example", "", std::nullopt, "B \x01 é", true, 20, 21});
  return index;
}

// The guard is returned by value, so the caller's variable holds the lock until its scope ends.
// Calling this twice in one scope would abort in debug builds and hang otherwise.
ProfileRegistryGuard lock() {
  return lock_profile_registry(kProfileRegistryPoisonedText).release_value();
}

TEST(ProfileIndexStore, SaveWritesTheGoldenFormatAndTheMarkerBesideProfiles) {
  ScopedDataRoot root;
  auto guard = lock();
  ASSERT_TRUE(save_profile_index(guard, two_profiles()).ok());
  EXPECT_EQ(ravo::testing::read_file(root.index()), kTwoProfiles);
  // Unlike the index text, the marker ends with a newline.
  EXPECT_EQ(ravo::testing::read_file(root.root() / "schema.json"),
            "{\n  \"schema_version\": 1,\n  \"storage\": \"quillora-app-profiles\"\n}\n");
  EXPECT_FALSE(std::filesystem::exists(root.profiles() / "schema.json"));
  // The save itself creates both directories, so these modes are its own doing: owner-only
  // directories and an owner-only file.
  EXPECT_EQ(mode_of(root.root()), 0700u);
  EXPECT_EQ(mode_of(root.profiles()), 0700u);
  EXPECT_EQ(mode_of(root.index()), 0600u);

  auto loaded = load_profile_index(guard);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, two_profiles());
}

// An absent active id is written as null rather than left out.
TEST(ProfileIndexStore, EmptyIndexIsWrittenWithNullAndAnEmptyList) {
  ScopedDataRoot root;
  auto guard = lock();
  ASSERT_TRUE(save_profile_index(guard, ProfileIndex{}).ok());
  EXPECT_EQ(ravo::testing::read_file(root.index()),
            "{\n  \"schema_version\": 1,\n  \"active_profile_id\": null,\n  \"profiles\": []\n}");
}

// Loading must have no side effects: even the data root directory is still absent afterwards.
TEST(ProfileIndexStore, MissingIndexIsEmptyAndCreatesNothing) {
  ScopedDataRoot root;
  auto guard = lock();
  auto loaded = load_profile_index(guard);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, ProfileIndex{});
  EXPECT_FALSE(std::filesystem::exists(root.root()));
}

TEST(ProfileIndexStore, DataRootFailureIsPassedOn) {
  ScopedDataRoot root;
  // With both variables gone there is no home directory from which to derive the data root, and
  // load and save must report the same text.
  root.env().unset("HOME").unset("USERPROFILE");
  auto guard = lock();
  EXPECT_EQ(load_profile_index(guard).error(), "home directory unavailable");
  EXPECT_EQ(save_profile_index(guard, ProfileIndex{}).error(), "home directory unavailable");
}

// Files that are readable but not an index are moved aside; the load gives
// the empty index.
TEST(ProfileIndexStore, UnreadableIndexesAreMovedAsideOnce) {
  // createdAt is the only fault here. The good entry also leaves out networkId, displayName and
  // requiresReauth, which are optional.
  const std::string entry_without_created_at =
      R"({"profileId":"b","serverUrl":"u","username":"","updatedAt":1})";
  const std::string good_entry =
      R"({"profileId":"a","serverUrl":"u","username":"","createdAt":1,"updatedAt":1})";
  // One fault per case. A bad second entry rejects the whole file, so the good first entry must
  // not survive alone. An explicit null for requiresReauth is rejected although leaving the key
  // out is accepted.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"second entry lacks createdAt",
       R"({"schema_version":1,"profiles":[)" + good_entry + "," + entry_without_created_at + "]}"},
      {"profiles twice", R"({"schema_version":1,"profiles":[],"profiles":[]})"},
      {"trailing text", R"({"schema_version":1,"profiles":[]} x)"},
      {"requiresReauth null",
       R"({"schema_version":1,"profiles":[{"profileId":"a","serverUrl":"u","username":"","requiresReauth":null,"createdAt":1,"updatedAt":1}]})"},
      {"negative createdAt",
       R"({"schema_version":1,"profiles":[{"profileId":"a","serverUrl":"u","username":"","createdAt":-1,"updatedAt":1}]})"},
      {"float schema version", R"({"schema_version":1.0,"profiles":[]})"},
      {"not JSON", "not json"},
      {"empty file", ""},
      {"missing schema_version", R"({"profiles":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedDataRoot root;
    // Fixes the seconds that go into the backup's name, so the prefix checked below is known
    // exactly.
    testing::FakeProfileClock clock(1700000000);
    std::filesystem::create_directories(root.profiles());
    ravo::testing::write_file(root.index(), c.text);
    auto guard = lock();
    auto loaded = load_profile_index(guard);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, ProfileIndex{});
    EXPECT_FALSE(std::filesystem::exists(root.index()));
    auto backups = names_with_prefix(root.profiles(), "index.corrupt-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(backups[0], kBackupName)) << backups[0];
    EXPECT_TRUE(backups[0].starts_with("index.corrupt-1700000000-"));
    // The backup keeps the bytes unchanged, so a user's data can still be recovered from it.
    EXPECT_EQ(ravo::testing::read_file(root.profiles() / backups[0]), c.text);

    // The first load moved the file away, so the second finds no index and must not make another
    // backup.
    auto again = load_profile_index(guard);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(names_with_prefix(root.profiles(), "index.corrupt-").size(), 1u);
    EXPECT_TRUE(list_corrupt_index_backups(root.profiles().string()).ok());
  }
}

// Some departures from the written format are accepted on loading and disappear with the next
// save, because the save writes from the struct and not from the old text.
TEST(ProfileIndexStore, LenientReadsLoadAndAreNormalisedBySave) {
  ScopedDataRoot root;
  std::filesystem::create_directories(root.profiles());
  // Missing requiresReauth and active_profile_id, an unknown key at both
  // levels, schema version 7.
  ravo::testing::write_file(
      root.index(), R"({"schema_version":7,"extra":1,"profiles":[{"profileId":"a","serverUrl":"u",)"
                    R"("username":"x","createdAt":1,"updatedAt":2,"other":[1]}]})");
  auto guard = lock();
  auto loaded = load_profile_index(guard);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // A version other than 1 is neither rejected nor reset by a load, and the save below writes the
  // 7 back.
  EXPECT_EQ(loaded->schema_version, 7u);
  EXPECT_EQ(loaded->active_profile_id, std::nullopt);
  ASSERT_EQ(loaded->profiles.size(), 1u);
  EXPECT_FALSE(loaded->profiles[0].requires_reauth);

  ASSERT_TRUE(save_profile_index(guard, *loaded).ok());
  const std::string saved = ravo::testing::read_file(root.index());
  EXPECT_NE(saved.find("\"schema_version\": 7"), std::string::npos);
  EXPECT_NE(saved.find("\"requiresReauth\": false"), std::string::npos);
  // Unknown keys have no place in ProfileIndex, so a load followed by a save drops them.
  EXPECT_EQ(saved.find("extra"), std::string::npos);
  EXPECT_EQ(saved.find("other"), std::string::npos);
}

// Errors here must leave the path untouched and make no backup, in contrast to files that can be
// read but do not parse as an index.
TEST(ProfileIndexStore, FilesThatCannotBeReadAreErrorsAndStay) {
  {
    SCOPED_TRACE("not UTF-8");
    ScopedDataRoot root;
    std::filesystem::create_directories(root.profiles());
    // The byte 0xff never occurs in UTF-8. The JSON around it is well formed, so the encoding
    // alone decides between an error and a backup.
    ravo::testing::write_file(root.index(),
                              "{\"schema_version\":1,\"profiles\":[],\"x\":\"\xff\"}");
    auto guard = lock();
    EXPECT_EQ(load_profile_index(guard).error(), "stream did not contain valid UTF-8");
    EXPECT_TRUE(std::filesystem::exists(root.index()));
    EXPECT_TRUE(names_with_prefix(root.profiles(), "index.corrupt-").empty());
  }
  {
    SCOPED_TRACE("index is a directory");
    ScopedDataRoot root;
    std::filesystem::create_directories(root.index());
    auto guard = lock();
    EXPECT_EQ(load_profile_index(guard).error(), "Is a directory (os error 21)");
    EXPECT_TRUE(std::filesystem::is_directory(root.index()));
    EXPECT_TRUE(names_with_prefix(root.profiles(), "index.corrupt-").empty());
  }
  {
    // Only a missing file means "no index": a save after a passing ELOOP
    // would replace an index it never saw.
    SCOPED_TRACE("index is a symlink to itself");
    ScopedDataRoot root;
    std::filesystem::create_directories(root.profiles());
    // The relative target is resolved inside "profiles" and so names the link itself; following it
    // fails with ELOOP, which is number 40 on Linux.
    std::filesystem::create_symlink("index.json", root.index());
    auto guard = lock();
    EXPECT_EQ(load_profile_index(guard).error(), "Too many levels of symbolic links (os error 40)");
    EXPECT_TRUE(names_with_prefix(root.profiles(), "index.corrupt-").empty());
  }
  {
    SCOPED_TRACE("profiles is a regular file");
    ScopedDataRoot root;
    std::filesystem::create_directories(root.root());
    // Looking up a path below a regular file fails with ENOTDIR, which counts as "no index" just
    // as a missing file does.
    ravo::testing::write_file(root.profiles(), "x");
    auto guard = lock();
    auto loaded = load_profile_index(guard);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, ProfileIndex{});
  }
}

TEST(ProfileIndexStore, ClockBeforeEpochKeepsTheCorruptFile) {
  ScopedDataRoot root;
  testing::FakeProfileClock clock(0);
  // Half a second before the epoch would become 0 if cut to whole seconds, and 0 would pass as a
  // valid time. The load must fail all the same.
  clock.set_time(std::chrono::system_clock::time_point{} - std::chrono::milliseconds(500));
  std::filesystem::create_directories(root.profiles());
  // Incomplete JSON, so the load needs a backup name. Without a timestamp there is none, and the
  // file stays where it was.
  ravo::testing::write_file(root.index(), "{");
  auto guard = lock();
  EXPECT_EQ(load_profile_index(guard).error(), "second time provided was later than self");
  EXPECT_TRUE(std::filesystem::exists(root.index()));
}

TEST(ProfileIndexStore, SaveFailures) {
  {
    SCOPED_TRACE("schema.json is a non-empty directory: the new index is in place");
    ScopedDataRoot root;
    // A directory stands where the marker belongs, so the second write fails after the first has
    // succeeded.
    std::filesystem::create_directories(root.root() / "schema.json" / "x");
    auto guard = lock();
    auto saved = save_profile_index(guard, two_profiles());
    ASSERT_TRUE(saved.is_error());
    EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
    EXPECT_EQ(ravo::testing::read_file(root.index()), kTwoProfiles);
  }
  {
    SCOPED_TRACE("profiles is a regular file");
    ScopedDataRoot root;
    std::filesystem::create_directories(root.root());
    ravo::testing::write_file(root.profiles(), "x");
    auto guard = lock();
    auto saved = save_profile_index(guard, two_profiles());
    ASSERT_TRUE(saved.is_error());
    // The marker must not appear when the index could not be written.
    EXPECT_FALSE(std::filesystem::exists(root.root() / "schema.json"));
  }
}

TEST(ProfileIndexStore, BackupListingKeepsMatchingUtf8NamesInByteOrder) {
  ravo::testing::TempDir dir;
  // Four of these must be left out: "index.json" and "xindex..." lack the prefix, ".txt" is the
  // wrong ending, and \xff is not UTF-8.
  for (const char* name :
       {"index.corrupt-2-b.json", "index.corrupt-10-a.json", "index.json", "index.corrupt-1.txt",
        "index.corrupt-\xff.json", "xindex.corrupt-1.json"}) {
    ravo::testing::write_file(dir / name, "");
  }
  // Only the name counts, so a directory that matches is listed too.
  std::filesystem::create_directories(dir / "index.corrupt-dir.json");
  auto names = list_corrupt_index_backups(dir.str());
  ASSERT_TRUE(names.ok());
  // Byte order is not numeric order: "10" comes before "2" because '1' sorts before '2'.
  EXPECT_EQ(*names, (std::vector<std::string>{"index.corrupt-10-a.json", "index.corrupt-2-b.json",
                                              "index.corrupt-dir.json"}));
  EXPECT_EQ(list_corrupt_index_backups((dir / "missing").string()).error(),
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ravo::profiles
