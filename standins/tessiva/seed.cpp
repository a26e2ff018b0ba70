/*
 * Creates a new Hub database and fills it with one account, its nodes, their offline sessions and
 * tasks. run_seed checks the arguments before it touches the disk, so a usage error leaves no
 * database behind. It then creates the database, and fill writes the rows through a HubStore,
 * starting with the account because its network id is needed by everything after it. Token files
 * come last, once all rows are in.
 */
#include "seed.h"

#include "common/os_error.h"
#include "common/text.h"
#include "database_open.h"
#include "hub_store.h"
#include "log.h"
#include "password_hash.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace tessiva {

namespace {

struct SeedOptions {
  std::string db;
  std::string hub_version;
  std::string password_file;
  std::string username = "local-admin";
  std::string display_name = "Local workspace";
  std::vector<std::string> nodes;
  std::vector<std::pair<std::string, std::string>> tasks;
  // When unset, no token file is written and no node token is issued.
  std::optional<std::string> token_out;
};

ravo::Result<SeedOptions> parse_seed_args(const std::vector<std::string>& args) {
  SeedOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (i + 1 >= args.size()) return ravo::Error::format("{} needs a value", flag);
    // Options come strictly in pairs, and the value is taken whatever it looks like: "--db --node"
    // sets the path to "--node". A last flag without a value is refused before its name is
    // checked.
    const std::string& value = args[++i];
    if (flag == "--db") {
      options.db = value;
    } else if (flag == "--hub-version") {
      options.hub_version = value;
    } else if (flag == "--admin-password-file") {
      options.password_file = value;
    } else if (flag == "--username") {
      options.username = value;
    } else if (flag == "--display-name") {
      options.display_name = value;
    } else if (flag == "--node") {
      options.nodes.push_back(value);
    } else if (flag == "--task") {
      // Splits at the first '=', so "w=a=b" is task "a=b" for alias "w". "w=" gives an empty task,
      // while "=x" is refused for want of an alias.
      auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return ravo::Error("--task needs ALIAS=CONTENT");
      options.tasks.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (flag == "--token-out") {
      options.token_out = value;
    } else {
      return ravo::Error::format("unknown seed option {}", flag);
    }
  }
  if (options.db.empty()) return ravo::Error("--db is required");
  if (options.hub_version.empty()) return ravo::Error("--hub-version is required");
  if (!parse_release_version(options.hub_version)) {
    return ravo::Error::format("invalid hub version {}", options.hub_version);
  }
  if (options.password_file.empty()) return ravo::Error("--admin-password-file is required");
  return options;
}

ravo::Result<std::string> read_password_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return ravo::Error::format("cannot read the password file: {}", ravo::os_error_text(errno));
  struct stat st {};
  // Checks the open descriptor, not the path, so the file measured is the file read. The size
  // limit also bounds the buffer below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096) {
    ::close(fd);
    return ravo::Error("the password file must be a regular file of at most 4096 bytes");
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  // A read may return less than asked, so the loop goes on until the measured size is filled.
  // Should the file end sooner, the resize below drops the unfilled bytes.
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  if (!ravo::is_valid_utf8(text)) return ravo::Error("the password file is not UTF-8");
  // The newline that editors leave at the end is not part of the password; a file of white space
  // alone counts as empty.
  std::string password(ravo::trim_white_space(text));
  if (password.empty()) return ravo::Error("the password file is empty");
  return password;
}

ravo::Result<void> write_private_file(const std::string& path, const std::string& text) {
  // The mode given to open applies only to a file it creates, so fchmod also narrows one that
  // already existed. O_NOFOLLOW makes a symbolic link at this path an error.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ravo::Error::format("cannot write {}: {}", path, ravo::os_error_text(errno));
  ::fchmod(fd, 0600);
  ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(text.size())) return ravo::Error::format("cannot write {}", path);
  return ravo::ok();
}

// Stops at the first failure and does not remove rows written before it.
ravo::Result<void> fill(HubStore& store, const SeedOptions& options) {
  std::string password = TRY(read_password_file(options.password_file));
  std::string hash = TRY(hash_password(password));
  auto created = TRY(store.register_account(options.username, options.display_name, hash));
  if (!created) return ravo::Error("the user already exists");
  const auto& [account, user_token] = *created;
  std::optional<IssuedToken> node_token;
  for (const auto& alias : options.nodes) {
    auto node = TRY(store.find_or_create_node(account.network_id, alias, std::nullopt));
    TRY(store.upsert_session(SessionUpdate{account.network_id, alias, std::nullopt, "offline",
                                           std::nullopt, std::nullopt, node.node_id}));
    // Only the first node gets a token: with "--node a --node b", node.token belongs to a.
    if (!node_token && options.token_out) {
      node_token = TRY(store.issue_token(account.user_id, TokenKind::node, account.network_id,
                                         node.node_id, "node:" + alias));
    }
  }
  for (const auto& [alias, content] : options.tasks) {
    TRY(store.add_task(account.network_id, alias, options.username, content, "normal"));
  }
  if (options.token_out) {
    // The directory must already exist, since opening a file does not create its parents.
    TRY(write_private_file(*options.token_out + "/user.token", user_token.token));
    if (node_token) TRY(write_private_file(*options.token_out + "/node.token", node_token->token));
  }
  return ravo::ok();
}

}  // namespace

int run_seed(const std::vector<std::string>& args) {
  auto options = parse_seed_args(args);
  if (!options) {
    log_fatal(options.error());
    return 2;
  }
  auto opened = create_hub_database(DatabaseTarget{options->db, options->hub_version, false});
  // A refusal brings its own exit status, which is passed on unchanged.
  if (auto* refusal = std::get_if<DatabaseRefusal>(&opened)) {
    log_fatal(refusal->message);
    return refusal->exit_code;
  }
  auto& database = std::get<OpenedDatabase>(opened);
  HubStore store(*database.database, 10000);
  if (auto filled = fill(store, *options); !filled) {
    log_fatal("seed failed: " + filled.error());
    return 1;
  }
  // The store was built on this database and must not be used after this point.
  database.database.reset();
  log_info(fmt::format("seeded {} as {}", escape_controls(options->db), options->hub_version));
  return 0;
}

}  // namespace tessiva
