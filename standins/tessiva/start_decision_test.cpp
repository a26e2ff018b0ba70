// Which databases the Hub creates, opens, migrates or refuses, run through the
// built binary; a refused file must stay byte for byte as it was.
#include "seed.h"
#include "testing/temp_dir.h"
#include "testing/tessiva_process.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

namespace tessiva {
namespace {

using nlohmann::json;
using ravo::testing::read_file;
using ravo::testing::TempDir;
using ravo::testing::write_file;
using testing::TessivaOptions;
using testing::TessivaProcess;

// seed() writes this to the password file with a newline after it and login() sends it bare, so
// the logins below work only while both use this one text.
constexpr const char* kPassword = "seeded-password-0001";

// GoogleTest builds a new fixture for each test, so every test starts in its own directory. A test
// makes hub.db there with seed(), exec() or write_file(), then starts the Hub on it with
// options(), directly or through refused_start(). Tests that loop over several databases share one
// directory and have to remove hub.db between passes.
class StartDecision : public ::testing::Test {
 protected:
  std::string db() const { return (dir_ / "hub.db").string(); }

  // Makes a database as the given Hub version would have left it. The extra arguments go after the
  // fixed ones. A failed ASSERT in here ends only this helper, and the calling test carries on.
  void seed(const std::string& version, std::vector<std::string> extra = {}) {
    write_file(dir_ / "password", std::string(kPassword) + "\n");
    std::vector<std::string> args{"--db",
                                  db(),
                                  "--hub-version",
                                  version,
                                  "--admin-password-file",
                                  (dir_ / "password").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(run_seed(args), 0);
  }

  // sqlite3_open creates a missing file, so after a remove() this builds a new database from the
  // SQL alone. The handle is closed again before the Hub is started on the file.
  void exec(const std::string& sql) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
  }

  TessivaOptions options(std::vector<std::string> args = {},
                         std::vector<std::pair<std::string, std::string>> env = {}) {
    TessivaOptions o;
    o.db_path = db();
    o.work_dir = dir_.str();
    o.args = std::move(args);
    o.env = std::move(env);
    return o;
  }

  // Starts a Hub that must refuse; returns its exit status.
  int refused_start(TessivaOptions o) {
    // The Hub is expected to exit instead of serving, so start() must hand back the process
    // without waiting for it to be ready.
    o.wait_ready = false;
    auto hub = TessivaProcess::start(o);
    EXPECT_TRUE(hub.ok());
    // A Hub still running after ten seconds gives no code: the check below fails and the caller
    // gets -1, which matches none of the expected statuses 3, 4 and 5.
    auto code = (*hub)->wait(std::chrono::seconds(10));
    EXPECT_TRUE(code.has_value());
    // Kept in the fixture because the process object ends with this method, while the tests search
    // and print the log afterwards.
    last_log_ = (*hub)->log();
    return code.value_or(-1);
  }

  TempDir dir_;
  std::string last_log_;
};

// Signs in as the seeded admin and returns the session token. No reply or a status other than 200
// gives nullopt, and the body is parsed only after a 200.
std::optional<std::string> login(int port) {
  httplib::Client client("127.0.0.1", port);
  auto reply = client.Post("/api/auth/login",
                           json{{"username", "local-admin"}, {"password", kPassword}}.dump(),
                           "application/json");
  if (!reply || reply->status != 200) return std::nullopt;
  return json::parse(reply->body)["token"].get<std::string>();
}

// No reply gives a null value, and a body that is not JSON gives a discarded one. The status is
// not looked at, so the JSON of an error reply comes back like any other.
json get(int port, const std::string& path, const std::string& token) {
  httplib::Client client("127.0.0.1", port);
  auto reply = client.Get(path.c_str(), httplib::Headers{{"Authorization", "Bearer " + token}});
  return reply ? json::parse(reply->body, nullptr, false) : json();
}

// Two passes, first with no file and then with one of zero bytes; both must count as a new
// database, not as a corrupt one.
TEST_F(StartDecision, CreatesAMissingOrEmptyDatabaseWithPrivateModes) {
  for (bool empty_file : {false, true}) {
    // Without this the second pass would find the first pass's database. On the first pass there
    // is nothing to remove, which is no error.
    std::filesystem::remove(db());
    if (empty_file) write_file(db(), "");
    auto hub = TessivaProcess::start(options());
    ASSERT_TRUE(hub.ok()) << hub.error();
    EXPECT_NE((*hub)->log().find("database: created"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(db().c_str(), &st), 0);
    // Only a file the Hub made itself shows the mode it chooses; the empty one was made by
    // write_file. The mask 0777 drops the file type bits from st_mode.
    if (!empty_file) {
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    (*hub)->term();
    // A clean stop exits with 0, and waiting for it ensures the process is gone before the next
    // pass removes its database.
    EXPECT_EQ((*hub)->wait(std::chrono::seconds(2)), std::optional<int>(0));
  }
}

// For each case the file is made, its bytes and modification time are noted, and the Hub is
// started and must exit with a log line saying why. Status 3 stands for a file that is not a
// usable Hub database, 4 for one written by a newer Hub.
TEST_F(StartDecision, RefusesUnusableForeignAndNewerFilesWithoutTouchingThem) {
  struct Case {
    const char* what;
    std::function<void()> make;
    int exit_code;
    const char* log_text;
  };
  // Each case gets one check further than the one before: not SQLite at all, SQLite without a meta
  // table, meta without the version row, a version that does not parse, and one that parses but is
  // newer.
  const std::vector<Case> cases = {
      {"47-byte corrupt file",
       [&] {
         // The NUL is added as a separate char because one inside a literal would end the string
         // there. The length is 21 + 1 + 25 = 47 bytes.
         write_file(dir_ / "hub.db",
                    std::string("not-a-sqlite-database") + '\0' + "corrupt-local-hub-fixture");
       },
       3, "is not a usable SQLite database (file is not a database)"},
      {"foreign database", [&] { exec("CREATE TABLE users (id INTEGER);"); }, 3, "no meta table"},
      {"meta without hub_version",
       [&] {
         exec("CREATE TABLE meta (key TEXT, value TEXT); INSERT INTO meta VALUES ('x','y');");
       },
       3, "no hub_version"},
      {"garbage hub_version",
       [&] {
         exec("CREATE TABLE meta (key TEXT, value TEXT); "
              "INSERT INTO meta VALUES ('hub_version','garbage');");
       },
       3, "unparsable hub_version"},
      {"newer database", [&] { seed("0.9.0-preview.129"); }, 4,
       "database was written by tessiva 0.9.0-preview.129; refusing to downgrade"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed before each case: the two meta cases both run CREATE TABLE meta, which fails on a
    // table that exists, and the seed refuses an existing file.
    std::filesystem::remove(db());
    c.make();
    std::string before = read_file(db());
    struct stat st_before {};
    ::stat(db().c_str(), &st_before);
    EXPECT_EQ(refused_start(options()), c.exit_code);
    EXPECT_NE(last_log_.find(c.log_text), std::string::npos) << last_log_;
    EXPECT_EQ(read_file(db()), before);
    struct stat st_after {};
    ::stat(db().c_str(), &st_after);
    // Rewriting the file with the same bytes would pass the content check, so the time must match
    // too, down to the nanoseconds.
    EXPECT_EQ(st_before.st_mtim.tv_sec, st_after.st_mtim.tv_sec);
    EXPECT_EQ(st_before.st_mtim.tv_nsec, st_after.st_mtim.tv_nsec);
    // SQLite keeps a rollback journal beside the database during a write transaction, so one left
    // here would show that the Hub had begun to write.
    EXPECT_FALSE(std::filesystem::exists(db() + "-journal"));
  }
}

TEST_F(StartDecision, MigratesAnOlderDatabaseKeepingAccountsNodesAndTasks) {
  seed("0.9.0-preview.127", {"--node", "previous-version-node", "--task",
                             "previous-version-node=previous-version-task"});
  std::string before = read_file(db());
  auto hub = TessivaProcess::start(options());
  ASSERT_TRUE(hub.ok()) << hub.error();
  EXPECT_NE((*hub)->log().find("database: migrated from 0.9.0-preview.127"), std::string::npos);
  // The migration works on the file itself, so its bytes must have changed.
  EXPECT_NE(read_file(db()), before);

  auto token = login((*hub)->port());
  ASSERT_TRUE(token);
  auto status = get((*hub)->port(), "/api/status", *token);
  ASSERT_EQ(status["sessions"].size(), 1u);
  EXPECT_EQ(status["sessions"][0]["alias"], "previous-version-node");
  auto tasks = get((*hub)->port(), "/api/tasks?network_id=", *token);
  ASSERT_EQ(tasks["tasks"].size(), 1u);
  EXPECT_EQ(tasks["tasks"][0]["content"], "previous-version-task");
  // The columns schema 2 adds to older tables arrived too.
  auto me = get((*hub)->port(), "/api/auth/me", *token);
  EXPECT_EQ(me["networks"][0]["agent_access"], "granted");
  EXPECT_TRUE(me["user"]["avatar_url"].is_null());
  // So did the sign-in tables: the seed's token is listed without a use, the
  // login's with one.
  auto sessions = get((*hub)->port(), "/api/auth/sessions", *token);
  ASSERT_EQ(sessions["sessions"].size(), 2u) << sessions.dump();
  EXPECT_TRUE(sessions["sessions"][0]["last_used_at"].is_null());
  EXPECT_TRUE(sessions["sessions"][1]["last_used_at"].is_string());
  // This request carries the login's token, which makes the second session the current one.
  EXPECT_TRUE(sessions["sessions"][1]["is_current"]);
  // The send memory arrived with the migration: a repeat is dropped.
  httplib::Client client("127.0.0.1", (*hub)->port());
  httplib::Headers auth{{"Authorization", "Bearer " + *token}};
  std::string send =
      R"({"alias":"previous-version-node","task":"t","meta":{"client_request_id":"r1"}})";
  // (The seeded node is offline: its task is queued, a 2xx.)
  EXPECT_EQ(client.Post("/api/task", auth, send, "application/json")->status / 100, 2);
  EXPECT_EQ(client.Post("/api/task", auth, send, "application/json")->status, 429);
  (*hub)->term();
  // The Hub must have ended before the test opens the database, so that everything it wrote is
  // there and it holds no lock.
  ASSERT_EQ((*hub)->wait(std::chrono::seconds(2)), std::optional<int>(0));

  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // Three subqueries in one row let a single step read them all: the migration was audited once,
  // the stored version is now the running Hub's, and one migration is recorded.
  sqlite3_prepare_v2(handle,
                     "SELECT (SELECT count(*) FROM audit_log WHERE action = 'hub_migrated'), "
                     "(SELECT value FROM meta WHERE key = 'hub_version'), "
                     "(SELECT count(*) FROM migrations)",
                     -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), "0.9.0-preview.128");
  EXPECT_EQ(sqlite3_column_int(stmt, 2), 1);
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
}

// The environment variable makes the migration fail with status 5. The next start, without it,
// must still log a migration from preview.127, so the failed run may not have stored the new
// version.
TEST_F(StartDecision, AFailedMigrationExits5AfterWritingAndTheNextStartCompletesIt) {
  seed("0.9.0-preview.127", {"--node", "n1"});
  std::string before = read_file(db());
  EXPECT_EQ(refused_start(options({}, {{"TESSIVA_STANDIN_FAIL_MIGRATION", "1"}})), 5);
  // Changed bytes show that the failure came after something was written, which is the harder
  // state to recover from.
  EXPECT_NE(read_file(db()), before);
  auto hub = TessivaProcess::start(options());
  ASSERT_TRUE(hub.ok()) << hub.error();
  EXPECT_NE((*hub)->log().find("database: migrated from 0.9.0-preview.127"), std::string::npos);
  // The seeded account must have come through both the failed and the completed run.
  EXPECT_TRUE(login((*hub)->port()));
}

// A Hub told to be the version that wrote the database opens it without migrating, so the log says
// opened and the old schema stays in use.
TEST_F(StartDecision, AnOlderHubVersionRunsOnItsOwnSeed) {
  seed("0.9.0-preview.127", {"--node", "previous-version-node", "--token-out", dir_.str()});
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "user.token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto hub = TessivaProcess::start(options({"--hub-version", "0.9.0-preview.127"}));
  ASSERT_TRUE(hub.ok()) << hub.error();
  EXPECT_NE((*hub)->log().find("database: opened"), std::string::npos);
  httplib::Client client("127.0.0.1", (*hub)->port());
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(json::parse(health->body)["version"], "0.9.0-preview.127");
  // The seed's --token-out directory holds one token for the user and one for the node; each goes
  // into the header as read, and the Hub must tell the two kinds apart.
  std::string node_token = read_file(dir_ / "node.token");
  EXPECT_EQ(get((*hub)->port(), "/api/auth/me", node_token)["token_kind"], "node");
  EXPECT_EQ(get((*hub)->port(), "/api/auth/me", read_file(dir_ / "user.token"))["token_kind"],
            "user");
  // A schema 1 database has no send memory; sends still land.
  httplib::Headers auth{{"Authorization", "Bearer " + read_file(dir_ / "user.token")}};
  // The same body as in the migration test, where the second send gets 429. Here both must get a
  // 2xx although they share the id r1.
  std::string send =
      R"({"alias":"previous-version-node","task":"t","meta":{"client_request_id":"r1"}})";
  EXPECT_EQ(client.Post("/api/task", auth, send, "application/json")->status / 100, 2);
  EXPECT_EQ(client.Post("/api/task", auth, send, "application/json")->status / 100, 2);
}

// Status 3 and the unchanged text show that the seed stopped before writing. The password file is
// supplied so that a missing one cannot be the reason.
TEST_F(StartDecision, SeedNeverOverwritesAFixture) {
  write_file(dir_ / "hub.db", "already here");
  write_file(dir_ / "password", kPassword);
  EXPECT_EQ(run_seed({"--db", db(), "--hub-version", "0.9.0-preview.127", "--admin-password-file",
                      (dir_ / "password").string()}),
            3);
  EXPECT_EQ(read_file(db()), "already here");
}

}  // namespace
}  // namespace tessiva
