/*
 * Finds a Node.js whose version is supported and, failing that, downloads one into the daemon's
 * own directory. choose_node_runtime tries the login shell's node, then the private one, then
 * download_private_node, which goes through the configured servers until one succeeds. For each
 * server, download_from picks the archive from the checksum list, verifies its digest, inspects
 * the listing, unpacks and moves the result into place. That order matters: nothing is written
 * before the digest matches. Progress gathers in a log that ends up in the install step shown to
 * the user.
 */
#include "local_daemon/private_node_download.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/os_error.h"
#include "common/sha256.h"
#include "common/text.h"
#include "local_daemon/child_spawn.h"
#include "local_daemon/daemon_paths.h"
#include "local_daemon/http_body.h"
#include "local_daemon/private_tools.h"
#include "local_daemon/release_version.h"
#include "local_daemon/terminal_text.h"
#include "storage/file_helpers.h"

namespace ravo::local_daemon {

namespace {

constexpr const char* kTar = "/bin/tar";

// The returned views point into line, so its text must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool digits(std::string_view s) {
  // Refusing an empty part keeps out names such as node-v22..0.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// node-v<digits>.<digits>.<digits>-<platform>-<arch>.tar.gz exactly.
bool official_archive_name(std::string_view name, std::string_view platform,
                           std::string_view arch) {
  std::string ending = "-" + std::string(platform) + "-" + std::string(arch) + ".tar.gz";
  if (!name.starts_with("node-v") || !name.ends_with(ending)) return false;
  // For node-v22.13.0-linux-x64.tar.gz the prefix takes 6 characters and the ending 17 of the 30,
  // which leaves the 7 of "22.13.0".
  std::string_view version = name.substr(6, name.size() - 6 - ending.size());
  auto d1 = version.find('.');
  if (d1 == std::string_view::npos) return false;
  auto d2 = version.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  return digits(version.substr(0, d1)) && digits(version.substr(d1 + 1, d2 - d1 - 1)) &&
         digits(version.substr(d2 + 1));
}

Result<std::string> fetch(const std::string& url, long timeout_ms) {
  hub_http::HttpRequest request;
  request.url = url;
  request.timeout_ms = timeout_ms;
  // The checksums come from the same server as the archive: only TLS all the
  // way makes them worth checking.
  request.keep_https = true;
  return request_body(request);
}

void remove_all_quietly(const std::string& path) {
  // The error code keeps remove_all from throwing. A missing path is fine.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

Result<DaemonToolInfo> download_from(const DaemonContext& ctx, const std::string& base,
                                     std::string& log) {
  const auto& s = ctx.settings;
  std::string shasums = TRY(fetch(base + "/SHASUMS256.txt", ctx.timings.shasums_timeout_ms));
  auto entry = select_node_archive(shasums, s.platform_word, s.arch_word);
  if (!entry) {
    return Error::format("SHASUMS256.txt 里没有 {}-{} 的安装包", s.platform_word, s.arch_word);
  }
  log += fmt::format("下载 {}/{}\n", base, entry->file_name);
  std::string bytes =
      TRY(fetch(base + "/" + entry->file_name, ctx.timings.node_archive_timeout_ms));
  std::string actual = sha256_hex(bytes);
  // Compared while the archive is still only in memory; on a mismatch the caller moves on to the
  // next server.
  if (actual != entry->sha256) {
    return Error::format("{} SHA256 不符:期望 {},实际 {}", entry->file_name, entry->sha256, actual);
  }
  log += fmt::format("SHA256 校验通过({} 字节)\n", bytes.size());
  std::string dir = TRY(daemon_dir());
  TRY(storage::create_private_dir(dir));
  std::string archive = join_path(dir, "node-download.tar.gz");
  TRY(storage::write_file_atomically(archive, bytes));
  // clear alone may keep the capacity; shrink_to_fit asks for the memory back before tar runs.
  bytes.clear();
  bytes.shrink_to_fit();
  // Cuts the 7 characters of ".tar.gz", which select_node_archive has guaranteed:
  // node-v22.13.0-linux-x64 remains, the directory the archive is expected to create.
  std::string unpack_name = entry->file_name.substr(0, entry->file_name.size() - 7);
  std::string unpack_dir = join_path(dir, unpack_name);
  // Clears leftovers of an earlier attempt, whose files would otherwise mix with the new ones.
  remove_all_quietly(unpack_dir);
  // Listing first: a member outside the unpack directory could replace the
  // private tool or the daemon's configuration.
  auto listing = run_direct({kTar, "-tzf", archive});
  if (!listing.ok()) return listing.release_error();
  if (WIFEXITED(listing->wait_status) && WEXITSTATUS(listing->wait_status) == 0 &&
      !archive_listing_stays_inside(listing->out, unpack_name)) {
    ::unlink(archive.c_str());
    return Error::format("{} 的目录结构不符合预期", entry->file_name);
  }
  // Without --no-same-owner, tar run as root would give the files the owners recorded in the
  // archive.
  auto unpack = run_direct({kTar, "--no-same-owner", "-xzf", archive, "-C", dir});
  if (!unpack.ok()) return unpack.release_error();
  ::unlink(archive.c_str());
  if (!WIFEXITED(unpack->wait_status) || WEXITSTATUS(unpack->wait_status) != 0) {
    return Error("tar 解压失败:" + exit_status_text(unpack->wait_status));
  }
  std::string node_dir = TRY(private_node_dir());
  // rename cannot replace a directory that has contents, so the old copy goes first.
  remove_all_quietly(node_dir);
  if (::rename(unpack_dir.c_str(), node_dir.c_str()) != 0) {
    return Error("放置私有 Node 失败:" + os_error_text(errno));
  }
  // Read back from its final place, so success is reported only for a node that yields its
  // information there.
  auto placed = read_private_node_info();
  if (!placed) return Error("解压后的 node 无法执行");
  return *placed;
}

}  // namespace

// The first fitting line wins. Of the digest only the length is checked here; a wrong one fails
// the comparison in download_from.
std::optional<ShasumsEntry> select_node_archive(std::string_view shasums, std::string_view platform,
                                                std::string_view arch) {
  for (auto line : split_lines(shasums)) {
    auto words = words_of(line);
    if (words.size() < 2) continue;
    if (words[0].size() != 64 || !official_archive_name(words[1], platform, arch)) continue;
    return ShasumsEntry{std::string(words[0]), std::string(words[1])};
  }
  return std::nullopt;
}

// Each member must be the unpack directory or lie below it, with an optional leading "./". For
// "node-v1", the members "node-v1/" and "./node-v1/bin/node" pass, while "/node-v1/x" and
// "node-v1/../x" do not.
bool archive_listing_stays_inside(std::string_view listing, std::string_view unpack_dir) {
  bool any = false;
  for (auto member : split_lines(listing)) {
    if (member.empty()) continue;
    any = true;
    if (member.front() == '/') return false;
    std::string_view rest = member;
    if (rest.starts_with("./")) rest.remove_prefix(2);
    if (!rest.starts_with(unpack_dir)) return false;
    std::string_view after = rest.substr(unpack_dir.size());
    // A shared prefix is not enough: with "node-v1", the member "node-v10/x" leaves "0/x" and is
    // refused.
    if (!after.empty() && after.front() != '/') return false;
    // No ".." component anywhere.
    std::size_t i = 0;
    // The bound includes size() so that a trailing slash gives one last empty part, for which
    // substr is still valid.
    while (i <= member.size()) {
      auto slash = member.find('/', i);
      std::string_view part =
          member.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
      if (part == "..") return false;
      if (slash == std::string_view::npos) break;
      i = slash + 1;
    }
  }
  // A listing without members is refused too.
  return any;
}

// The log keeps the failure of each server tried, but the returned error carries only the last.
Result<DaemonToolInfo> download_private_node(const DaemonContext& ctx, std::string& log) {
  std::string last_error;
  for (const auto& base : ctx.settings.node_dist_bases) {
    auto placed = download_from(ctx, base, log);
    if (placed.ok()) return placed;
    last_error = placed.error();
    log += fmt::format("{}: {}\n", base, last_error);
  }
  return Error("私有 Node 下载失败:" + last_error);
}

Result<StepFlow> choose_node_runtime(const DaemonContext& ctx,
                                     const std::optional<DaemonToolInfo>& login_node,
                                     const std::optional<DaemonToolInfo>& private_node,
                                     DaemonInstallOutcome& outcome, NodeChoice& choice) {
  std::string program;
  // The branch dereferences version, so it relies on node_version_supported being false for an
  // empty one; the same holds for the private node below.
  if (login_node && node_version_supported(login_node->version)) {
    push_install_step(outcome, "Node.js",
                      fmt::format("用系统的 {} ({})", *login_node->version, login_node->path),
                      true);
    program = login_node->path;
  } else if (private_node && node_version_supported(private_node->version)) {
    push_install_step(outcome, "Node.js",
                      fmt::format("用私有的 {} ({})", *private_node->version, private_node->path),
                      true);
    program = private_node->path;
  } else {
    std::string log;
    auto placed = download_private_node(ctx, log);
    constexpr const char* kStep = "下载私有 Node 22(不动系统)";
    if (!placed.ok()) {
      // The step is recorded before the failure is returned, so the user sees the tail of the log
      // as well as the final message.
      push_install_step(outcome, kStep, output_tail(log, 1500), false);
      return fail_installation(outcome, placed.error() + "。也可以自己装 Node.js ≥ 22.13(" +
                                            ctx.settings.node_website + ")后再点一次。");
    }
    log += fmt::format("私有 Node {} 就绪:{}", placed->version.value_or("?"), placed->path);
    push_install_step(outcome, kStep, output_tail(log, 1500), true);
    program = placed->path;
  }
  // npm is expected beside the chosen node: /usr/bin/node leads to /usr/bin/npm. choice is filled
  // before that check, so callers should use it only after kContinue.
  choice.bin_dir = storage::parent_of(program).value_or("");
  choice.npm_path = join_path(choice.bin_dir, "npm");
  // With an error code exists does not throw, and a path that cannot be examined counts as
  // missing.
  std::error_code ec;
  // A dangling link counts as no npm.
  if (!std::filesystem::exists(choice.npm_path, ec)) {
    return fail_installation(outcome, fmt::format("{} 里没有 npm", choice.bin_dir));
  }
  return StepFlow::kContinue;
}

}  // namespace ravo::local_daemon
