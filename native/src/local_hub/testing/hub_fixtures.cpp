/*
 * Gives tests a Hub in various conditions: started through the supervisor, started directly on the
 * same database, seeded with data, or replaced by a corrupt file, a handwritten lock or an
 * unrelated process. Seeding leaves the admin password in the env's keychain, so a later
 * supervised start with that env can find it. Supervisor answers arrive as text and become
 * records, with failures reported through EXPECT rather than thrown.
 */
#include "local_hub/testing/hub_fixtures.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "local_hub/admin_password.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_hub_supervisor.h"
#include "storage/file_helpers.h"
#include "testing/run_binary.h"

extern char** environ;

namespace ravo::local_hub::testing {

namespace {

// Taken by value because posix_spawn wants writable char pointers, and these point into the
// strings until the call returns. It does no PATH search, so the first argument has to be a path.
pid_t spawn_argv(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The record of a command's answer, expected to be there and readable.
LocalHubResult expect_local_hub_result(const Result<std::string>& text) {
  EXPECT_TRUE(text.ok()) << text.error();
  // EXPECT_TRUE records the failure but does not return, so this check keeps an error from being
  // dereferenced.
  if (!text.ok()) return {};
  auto result = read_local_hub_result(*text);
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? *result : LocalHubResult{};
}

}  // namespace

LocalHubResult start_local_hub_ok(HubTestEnv& env) {
  return expect_local_hub_result(ensure_local_hub_running(env.secrets()));
}

LocalHubResult local_hub_status_ok() { return expect_local_hub_result(local_hub_status()); }

std::string corrupt_database_bytes() {
  std::string bytes = "not-a-sqlite-database";
  // Appended as a single char because a NUL inside the literal would cut the string short there;
  // 21 + 1 + 25 bytes make 47.
  bytes += '\0';
  bytes += "corrupt-local-hub-fixture";
  return bytes;
}

Result<std::string> seed_local_hub_data(HubTestEnv& env, std::string_view version,
                                        const std::vector<std::string>& extra) {
  const std::string password = TRY(generate_local_admin_password());
  TRY(storage::create_private_dir(env.paths().data_dir));
  const std::string password_file = env.root() + "/../seed-password";
  ravo::testing::write_file(password_file, password);
  std::vector<std::string> argv = {built_tessiva_exe(),     "seed",          "--db",
                                   env.paths().database,    "--hub-version", std::string(version),
                                   "--admin-password-file", password_file};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const auto run = TRY(ravo::testing::run_binary(argv));
  if (run.exit_code() != 0) return Error::format("tessiva seed failed: {}{}", run.out, run.err);
  // Stored only after the seed has succeeded, so a failed run leaves the keychain as it was.
  TRY(env.secrets().set(kBootstrapPasswordAccount, password));
  return password;
}

Result<std::unique_ptr<tessiva::testing::TessivaProcess>> start_harness_hub(
    HubTestEnv& env, std::uint16_t port, std::string_view version,
    std::vector<std::pair<std::string, std::string>> knobs) {
  tessiva::testing::TessivaOptions options;
  options.db_path = env.paths().database;
  options.uploads_dir = env.paths().uploads;
  options.work_dir = env.root() + "/..";
  options.port = port;
  options.env = std::move(knobs);
  // Only a version other than the pinned one is passed on the command line.
  if (version != kPinnedHubVersion) options.args = {"--hub-version", std::string(version)};
  return tessiva::testing::TessivaProcess::start(options);
}

pid_t spawn_sleeper() { return spawn_argv({"/bin/sleep", "300"}); }

pid_t reaped_child_pid() {
  pid_t pid = spawn_argv({"/bin/true"});
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

void write_lock_bytes(const HubTestEnv& env, std::string_view bytes) {
  (void)storage::create_private_dir(env.paths().hub_dir);
  ravo::testing::write_file(env.paths().lock, std::string(bytes));
}

std::int64_t last_spawned_hub_pid(const HubTestEnv& env) {
  std::error_code ec;
  if (!std::filesystem::exists(env.paths().log, ec)) return 0;
  const std::string log = ravo::testing::read_file(env.paths().log);
  constexpr std::string_view kTag = "tessiva[";
  // The last tag wins, since a restarted Hub may have added lines after its predecessor's.
  const auto at = log.rfind(kTag);
  if (at == std::string::npos) return 0;
  std::int64_t pid = 0;
  // Stops at the first non-digit: for "tessiva[4182]" the value grows 4, 41, 418, 4182. Without a
  // digit it stays 0.
  for (std::size_t i = at + kTag.size(); i < log.size() && log[i] >= '0' && log[i] <= '9'; ++i) {
    pid = pid * 10 + (log[i] - '0');
  }
  return pid;
}

Result<std::string> login_token(const std::string& endpoint, const std::string& password) {
  httplib::Client client(endpoint);
  nlohmann::json body = {{"username", "local-admin"}, {"password", password}};
  auto res = client.Post("/api/auth/login", body.dump(), "application/json");
  if (!res) return Error("login request failed");
  // With exceptions turned off, a body that is not JSON yields a discarded value, which fails
  // is_object and ends in the error below.
  auto reply = nlohmann::json::parse(res->body, nullptr, false);
  if (res->status != 200 || !reply.is_object() || !reply.contains("token")) {
    return Error::format("login answered {}: {}", res->status, res->body);
  }
  return reply["token"].get<std::string>();
}

int auth_me_status(const std::string& endpoint, const std::string& token) {
  httplib::Client client(endpoint);
  auto res = client.Get("/api/auth/me", {{"Authorization", "Bearer " + token}});
  // -1 means that no HTTP response came, which no status code can be confused with.
  return res ? res->status : -1;
}

}  // namespace ravo::local_hub::testing
