// The small readers and texts of the supervisor: the lock's owner, the
// contract gate, the configuration file, file-name components and the pids
// that must never be signalled.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/json/read.h"
#include "local_hub/hub_child.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_data_copies.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/ownership_lock.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::local_hub {
namespace {

using ravo::testing::write_file;

TEST(LocalHubLockOwner, OnlyAProcessIdIsAValidOwner) {
  struct Case {
    std::string bytes;
    std::optional<std::int64_t> owner;
  };
  const Case cases[] = {
      {"12345\n", 12345},
      {"  +4242 \n", 4242},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"4294967295", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {"12 34", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {" \n", std::nullopt},
      {"\xFF\xFE", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // ARABIC-INDIC DIGIT ONE is no ASCII digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(parse_lock_owner(c.bytes), c.owner);
  }
}

TEST(LocalHubProcessIds, ValuesOutsideTheProcessIdRangeAreNeverSignalled) {
  // kill(0, …) and kill(-N, …) would signal whole process groups.
  for (std::int64_t pid :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2147483648}, std::int64_t{4294967295}}) {
    SCOPED_TRACE(pid);
    EXPECT_FALSE(process_alive(pid));
    auto killed = kill_process_now(pid);
    ASSERT_TRUE(killed.is_error());
    EXPECT_EQ(killed.error(), fmt::format("invalid process id {}", pid));
  }
  EXPECT_TRUE(process_alive(::getpid()));
  EXPECT_TRUE(process_alive(1)) << "another user's process still counts as alive";
}

TEST(LocalHubContract, VersionIsComparedFirstAndEveryComparisonIsExact) {
  const std::string pinned = pinned_hub_version();
  const std::string mismatch = "local Hub version mismatch: expected " + pinned + ", got ";
  const std::string contract = "local Hub compatibility/security contract mismatch";
  struct Case {
    std::optional<std::string> version, api, security;
    std::string error;  // empty: passes
  };
  const Case cases[] = {
      {pinned, "v3", "secured", ""},
      {std::nullopt, "v2", "open", mismatch + "unknown"},
      {pinned + " ", "v3", "secured", mismatch + pinned + " "},
      {"0.9.0-preview.127", "v3", "secured", mismatch + "0.9.0-preview.127"},
      {pinned, "V3", "secured", contract},
      {pinned, "v3", "Secured", contract},
      {pinned, std::nullopt, "secured", contract},
      {pinned, "v3", std::nullopt, contract},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    HealthPayload health{
        .ok = false, .version = c.version, .api_version = c.api, .security = c.security};
    auto checked = check_local_hub_contract(health);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error();
    } else {
      ASSERT_TRUE(checked.is_error());
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST(LocalHubContract, HealthRepliesAreReadStrictly) {
  struct Case {
    std::string body;
    std::optional<HealthPayload> payload;  // none: unreadable
  };
  const Case cases[] = {
      {R"({"ok":true,"version":"1","api_version":"v3","security":"secured","extra":[1]})",
       HealthPayload{.ok = true, .version = "1", .api_version = "v3", .security = "secured"}},
      {R"({"security":null,"ok":false})", HealthPayload{}},
      {R"({"version":"1"})", std::nullopt},
      {R"({"ok":true,"ok":true})", std::nullopt},
      {R"({"ok":"true"})", std::nullopt},
      {R"({"ok":true,"version":5})", std::nullopt},
      {"ok", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto read = json::read_text<HealthPayload>(c.body);
    if (c.payload) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, *c.payload);
    } else {
      ASSERT_TRUE(read.is_error());
      EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
    }
  }
}

class LocalHubConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("RAVO_PACKAGED_SMOKE", "1").set("RAVO_PACKAGED_SMOKE_ROOT", dir_.str() + "/root");
    config_path_ = dir_.str() + "/root/local-hub/config.json";
  }
  ravo::testing::TempDir dir_;
  ravo::testing::ScopedEnv env_;
  std::string config_path_;
};

TEST_F(LocalHubConfigFile, IsWrittenInTheFixedLayoutAndReadBack) {
  EXPECT_EQ(*read_local_hub_config(), std::nullopt) << "no file: no configuration";
  const LocalHubConfig config = make_local_hub_config(9250, "0.9.0-preview.127");
  ASSERT_TRUE(write_local_hub_config(config).ok());
  EXPECT_EQ(ravo::testing::read_file(config_path_),
            "{\n  \"schemaVersion\": 1,\n  \"enabled\": true,\n  \"host\": \"127.0.0.1\",\n"
            "  \"port\": 9250,\n  \"endpoint\": \"http://127.0.0.1:9250\",\n"
            "  \"hubVersion\": \"0.9.0-preview.127\"\n}");
  EXPECT_EQ(*read_local_hub_config(), config);
  struct stat st {};
  ASSERT_EQ(::stat((dir_.str() + "/root/local-hub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(LocalHubConfigFile, FaultsNameTheRecordAndThePlace) {
  const std::string six =
      R"("schemaVersion":7,"enabled":false,"host":"h","port":1,"endpoint":"e","hubVersion":"v")";
  struct Case {
    std::string text;
    std::string error;  // empty: reads; else a text the fault must contain
  };
  const Case cases[] = {
      {"{" + six + R"(,"other":{"x":1}})", ""},
      {" \t\r\n[7,false,\"h\",1,\"e\",\"v\"]\n", ""},
      {"{" + six + "} x", "trailing characters at line 1 column"},
      {"{" + six + R"(,"port":2})", "duplicate field `port` at line 1"},
      {R"({"enabled":true,"hubVersion":"v"})", "missing field `schemaVersion` at line 1"},
      {R"({"schemaVersion":1,"enabled":true,"host":"h","port":70000,"endpoint":"e","hubVersion":"v"})",
       "expected u16 at line 1"},
      {R"({"schemaVersion":-1,"enabled":true,"host":"h","port":1,"endpoint":"e","hubVersion":"v"})",
       "expected u32 at line 1"},
      {"[1,true]", "struct LocalHubConfig"},
      {"\"text\"", "expected struct LocalHubConfig at line 1"},
  };
  std::filesystem::create_directories(dir_.str() + "/root/local-hub");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(config_path_, c.text);
    auto read = read_local_hub_config();
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << read.error();
      ASSERT_TRUE(read->has_value());
      EXPECT_EQ((*read)->schema_version, 7u) << "any schemaVersion is taken";
    } else {
      ASSERT_TRUE(read.is_error());
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
      EXPECT_EQ(ravo::testing::read_file(config_path_), c.text) << "the file is left as it was";
    }
  }
}

TEST_F(LocalHubConfigFile, ADirectoryInItsPlaceIsAnErrorAndADanglingLinkIsNone) {
  std::filesystem::create_directories(config_path_);
  auto read = read_local_hub_config();
  ASSERT_TRUE(read.is_error());
  EXPECT_TRUE(read.error().starts_with("Is a directory")) << read.error();
  std::filesystem::remove(config_path_);
  std::filesystem::create_symlink(dir_.str() + "/nowhere", config_path_);
  EXPECT_EQ(*read_local_hub_config(), std::nullopt);
}

TEST_F(LocalHubConfigFile, StatusReportsTheFileWhenNothingIsSupervised) {
  auto text = local_hub_status();
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text,
            "{\"state\":\"not_provisioned\",\"endpoint\":\"http://127.0.0.1:9200\",\"port\":9200,"
            "\"hubVersion\":\"" +
                pinned_hub_version() +
                "\",\"pid\":null,\"session\":null,"
                "\"error\":null,\"logsPath\":\"" +
                dir_.str() +
                "/root/local-hub/logs\","
                "\"requiresMigration\":false,\"expectedHubVersion\":\"" +
                pinned_hub_version() + "\"}");
  EXPECT_FALSE(std::filesystem::exists(dir_.str() + "/root/local-hub")) << "status creates nothing";

  for (const std::string& version : {std::string("0.9.0-preview.127"), pinned_hub_version()}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(write_local_hub_config(make_local_hub_config(9233, version)).ok());
    auto status = read_local_hub_result(*local_hub_status());
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->state, "stopped");
    EXPECT_EQ(status->port, 9233);
    EXPECT_EQ(status->hub_version, version);
    EXPECT_EQ(status->requires_migration, version != pinned_hub_version());
  }
}

TEST(LocalHubFileNames, VersionsBecomeSafeFileNameComponents) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"1.0 beta/x", "1.0_beta_x"},
      {"\xC3\xA9", "_"},              // one scalar of two bytes
      {"a\xF0\x9F\x98\x80z", "a_z"},  // one scalar of four bytes
      {"\xFF\xFE", "__"},             // each stray byte on its own
      {"", ""},
      {std::string(kPinnedHubVersion), std::string(kPinnedHubVersion)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sanitize_file_component(c.in), c.out);
  }
}

TEST(LocalHubResultRecord, AllTenKeysAreWrittenInOrderAndReadBack) {
  LocalHubResult r = running_local_hub_result(make_local_hub_config(9201, "x"), 4242, std::nullopt);
  r.logs_path = "/root/\xFFlogs";
  auto text = serialize_local_hub_result(r);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, "{\"state\":\"running\",\"endpoint\":\"http://127.0.0.1:9201\",\"port\":9201,"
                   "\"hubVersion\":\"x\",\"pid\":4242,\"session\":null,\"error\":null,"
                   "\"logsPath\":\"/root/\xEF\xBF\xBDlogs\",\"requiresMigration\":false,"
                   "\"expectedHubVersion\":\"" +
                       pinned_hub_version() + "\"}");
  auto back = read_local_hub_result(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->pid, 4242u);

  auto partial = read_local_hub_result(
      R"({"expectedHubVersion":"e","requiresMigration":true,"logsPath":"l","hubVersion":"h",)"
      R"("port":1,"endpoint":"x","state":"anything","more":{}})");
  ASSERT_TRUE(partial.ok()) << partial.error();
  EXPECT_EQ(partial->state, "anything");
  EXPECT_FALSE(partial->pid.has_value());
  auto missing = read_local_hub_result(R"({"state":"running"})");
  ASSERT_TRUE(missing.is_error());
  EXPECT_NE(missing.error().find("missing field `endpoint`"), std::string::npos) << missing.error();
}

}  // namespace
}  // namespace ravo::local_hub
