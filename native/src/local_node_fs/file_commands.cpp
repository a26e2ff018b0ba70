/*
 * Carries out reveal, open and binary read for one file of a local node. Each command runs the
 * preamble to find the node, then hands the relative path to a worker; without a node the result
 * stays all false with no error. A worker resolves the path, applies its own rules, and opens the
 * target again to confirm that it is still the checked file before the opener or the reader uses
 * it. Refusals and failures are returned as result records, which the two writers turn into JSON
 * without the unset fields.
 */
#include "local_node_fs/file_commands.h"

#include "common/base64.h"
#include "local_node_fs/beneath.h"
#include "local_node_fs/node_preamble.h"
#include "local_node_fs/path_rules.h"

#include <fmt/format.h>

#include <fcntl.h>

#include <algorithm>
#include <array>

namespace ravo::local_node_fs {

namespace {

// Tested against every component of a path, so a file within a bundle is refused too. The array
// length is written out: a count above the number of entries would leave empty strings at the end,
// and those match an empty extension.
constexpr std::array<std::string_view, 10> kBundleExtensions = {
    "app", "pkg", "mpkg", "kext", "scptd", "action", "bundle", "plugin", "workflow", "prefpane"};

// Entries are lower case without a dot, because listed compares exact text. The same form is
// expected from file_extension_of, as run.SH has to be refused.
constexpr std::array<std::string_view, 21> kMacExtensions = {
    "app",     "pkg",     "dmg",      "scpt",     "mpkg",     "tool",      "kext",
    "scptd",   "macho",   "dylib",    "action",   "webloc",   "bundle",    "plugin",
    "command", "inetloc", "workflow", "terminal", "prefpane", "osascript", "applescript"};

constexpr std::array<std::string_view, 43> kWindowsExtensions = {
    "exe",       "msi", "msp",         "msu",    "bat",       "cmd",     "com",
    "scr",       "pif", "ps1",         "psm1",   "psd1",      "ps1xml",  "vbs",
    "vbe",       "js",  "jse",         "wsf",    "wsh",       "msc",     "lnk",
    "url",       "hta", "cpl",         "inf",    "ins",       "isp",     "reg",
    "dll",       "ocx", "sys",         "drv",    "scf",       "sct",     "shb",
    "shs",       "chm", "application", "gadget", "appref-ms", "diagcab", "settingcontent-ms",
    "library-ms"};

constexpr std::array<std::string_view, 40> kUnixExtensions = {
    "sh",   "bash", "zsh", "csh", "tcsh", "ksh", "fish", "dash",    "desktop", "appimage",
    "run",  "bin",  "elf", "out", "so",   "deb", "rpm",  "flatpak", "snap",    "jar",
    "jnlp", "war",  "ear", "py",  "pyc",  "pyo", "pyw",  "rb",      "pl",      "pm",
    "php",  "lua",  "tcl", "awk", "sed",  "mjs", "cjs",  "ts",      "tsx",     "jsx"};

// A name without an extension is in no list.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const std::optional<std::string>& ext) {
  return ext && std::find(list.begin(), list.end(), *ext) != list.end();
}

// These texts pass through fmt::runtime, which skips the compile-time check. The placeholders must
// therefore agree with the arguments by hand, or formatting throws when the message is needed.
constexpr std::string_view kRevealFailed = "无法在文件夹中显示该文件：{}";
constexpr std::string_view kOpenFailed = "无法用系统应用打开该文件：{}";
constexpr std::string_view kTooLarge = "文件体积超过直显上限（{}MB），请点击「打开」直接查看";
constexpr std::string_view kGrew = "文件体积超过直显上限，请点击「打开」直接查看";
constexpr std::string_view kCannotOpen = "无法打开该本机文件，请检查读取权限";
constexpr std::string_view kReadFailed = "读取本机文件失败，请重试";

LocalNodeFileResult unmatched_file_result() { return {}; }

// For failures after the path was resolved, hence matched and exists are both true.
LocalNodeFileResult failed(std::string message) {
  LocalNodeFileResult r;
  r.matched = true;
  r.exists = true;
  r.error = std::move(message);
  return r;
}

// Goes through file_result_of so that blocked_reason is set in one place.
LocalNodeFileResult blocked_executable() {
  return file_result_of(
      {std::string(refusal_code::kBlockedExecutable), std::string(kBlockedExecutableText)});
}

LocalNodeFileResult succeeded() {
  LocalNodeFileResult r;
  r.matched = r.ok = r.exists = true;
  return r;
}

// Dereferences the optional unchecked. Call it only after resolve_node_file has accepted the node.
const std::filesystem::path& workdir_of(const local_node::LocalNodeInfo& node) {
  return *node.workdir;
}

// The checked target opened again beneath the working directory, or the
// refusal of a file that changed after the checks.
Result<UniqueFd> reopen_checked(const local_node::LocalNodeInfo& node, const ResolvedNodeFile& file,
                                int flags) {
  // Looks up rel_path from the working directory instead of using the absolute path, and compares
  // what it finds with the status recorded during the checks.
  return open_beneath(workdir_of(node), file.rel_path, flags,
                      FileExpectation::same_as(file.status));
}

}  // namespace

nlohmann::ordered_json write_local_node_file_result(const LocalNodeFileResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["matched"] = result.matched;
  out["ok"] = result.ok;
  out["exists"] = result.exists;
  if (result.blocked_reason) out["blocked_reason"] = *result.blocked_reason;
  if (result.error) out["error"] = *result.error;
  return out;
}

// An over-sized file still reports name, mime and size beside its error; bytes_base64 appears only
// on success.
nlohmann::ordered_json write_local_node_binary_result(const LocalNodeBinaryResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["matched"] = result.matched;
  out["ok"] = result.ok;
  out["exists"] = result.exists;
  if (result.name) out["name"] = *result.name;
  if (result.mime) out["mime"] = *result.mime;
  if (result.size) out["size"] = *result.size;
  if (result.bytes_base64) out["bytes_base64"] = *result.bytes_base64;
  if (result.error) out["error"] = *result.error;
  return out;
}

// An unmatched refusal drops its message and returns the default record. For the other codes
// exists is false only for kNotFound, so an invalid path such as ".." yields matched true, ok
// false, exists true.
LocalNodeFileResult file_result_of(const NodePathRefusal& refusal) {
  LocalNodeFileResult r;
  if (refusal.code == refusal_code::kUnmatched) return r;
  r.matched = true;
  r.exists = refusal.code != refusal_code::kNotFound;
  r.error = refusal.message;
  if (refusal.code == refusal_code::kBlockedExecutable) r.blocked_reason = "executable";
  return r;
}

bool blocked_by_extension(std::string_view canonical_rel_path) {
  const std::vector<std::string> components = [&] {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Running up to start == size is valid for substr and yields an empty piece, which is dropped.
    // For "a/b" the pieces are [0,1) and [2,3), then start is 4 and the loop ends.
    while (start <= canonical_rel_path.size()) {
      std::size_t end = canonical_rel_path.find_first_of("/\\", start);
      if (end == std::string_view::npos) end = canonical_rel_path.size();
      const std::string_view seg = canonical_rel_path.substr(start, end - start);
      if (!seg.empty() && seg != ".") out.emplace_back(seg);
      start = end + 1;
    }
    return out;
  }();
  for (const std::string& c : components) {
    if (listed(kBundleExtensions, file_extension_of(c))) return true;
  }
  // The working directory itself has no components, and back() on an empty vector is undefined.
  // The caller's file type check then refuses it.
  if (components.empty()) return false;
  const auto ext = file_extension_of(components.back());
  return listed(kMacExtensions, ext) || listed(kWindowsExtensions, ext) ||
         listed(kUnixExtensions, ext);
}

// The ELF literal is split because \x7f followed by E would be read as one longer hex escape.
// Input shorter than a prefix does not match, so an empty file or a lone "M" passes.
bool has_executable_header(std::string_view first_bytes) {
  return first_bytes.starts_with("\x7f"
                                 "ELF") ||
         first_bytes.starts_with("MZ") || first_bytes.starts_with("#!");
}

// Zero is a real limit, not a missing one: it admits just empty files. With a cap of 26214400, a
// request for 1000 gives 1000 and a request for 26214401 gives 26214400.
std::uint64_t effective_binary_cap(std::optional<std::uint64_t> max_bytes, std::uint64_t cap) {
  return (max_bytes && *max_bytes < cap) ? *max_bytes : cap;
}

// Directories and the working directory are accepted, and the executable rules of open_node_file
// do not apply, since the file is shown and not launched.
LocalNodeFileResult reveal_node_file(const local_node::LocalNodeInfo& node,
                                     std::string_view rel_path, const NodeFsServices& services) {
  auto resolution = resolve_node_file(node, rel_path, /*allow_root_and_dirs=*/true);
  if (auto* refusal = std::get_if<NodePathRefusal>(&resolution)) return file_result_of(*refusal);
  const auto& file = std::get<ResolvedNodeFile>(resolution);
  // O_PATH needs no read permission on the target and does not wait on a FIFO, which is enough to
  // confirm its identity.
  if (reopen_checked(node, file, O_PATH).is_error()) return file_result_of(file_gone_error(0));
  auto shown = services.opener(OpenerAction::reveal, simplified_path_text(file.path.native()));
  if (shown.is_error()) return failed(fmt::format(fmt::runtime(kRevealFailed), shown.error()));
  return succeeded();
}

LocalNodeFileResult open_node_file(const local_node::LocalNodeInfo& node, std::string_view rel_path,
                                   const NodeFsServices& services) {
  auto resolution = resolve_node_file(node, rel_path, /*allow_root_and_dirs=*/true);
  if (auto* refusal = std::get_if<NodePathRefusal>(&resolution)) return file_result_of(*refusal);
  const auto& file = std::get<ResolvedNodeFile>(resolution);
  // The name is judged before the file type, so a directory called Tools.app is reported as a
  // blocked executable and not as a non-regular file.
  if (blocked_by_extension(file.rel_path)) return blocked_executable();
  if (!S_ISREG(file.status.st_mode)) {
    return file_result_of(
        {std::string(refusal_code::kForbidden), std::string(refusal_text::kNotRegular)});
  }
  // Any execute bit counts, whether for owner, group or others: 0755 & 0111 is non-zero, 0644 &
  // 0111 is zero.
  if ((file.status.st_mode & 0111) != 0) return blocked_executable();
  // The desktop picks a handler by content when the name does not decide it,
  // so executable content is refused whatever the name says.
  auto fd = reopen_checked(node, file, O_RDONLY | O_NONBLOCK);
  if (fd.is_error()) return file_result_of(file_gone_error(0));
  // Four bytes cover the longest known header, the ELF one.
  auto head = read_up_to(fd->get(), 4, 4);
  if (head.is_error()) return file_result_of(file_gone_error(0));
  if (has_executable_header(*head)) return blocked_executable();
  // The path's own bytes: replacing invalid UTF-8 would name another file.
  auto opened = services.opener(OpenerAction::open, simplified_path_text(file.path.native()));
  if (opened.is_error()) return failed(fmt::format(fmt::runtime(kOpenFailed), opened.error()));
  return succeeded();
}

// Fills the record step by step, so an early return keeps what is known so far; ok is set last,
// together with the bytes.
LocalNodeBinaryResult read_node_binary_worker(const local_node::LocalNodeInfo& node,
                                              std::string_view rel_path, std::uint64_t cap,
                                              const NodeFsServices& services) {
  LocalNodeBinaryResult r;
  auto resolution = resolve_node_file(node, rel_path, /*allow_root_and_dirs=*/false);
  if (auto* refusal = std::get_if<NodePathRefusal>(&resolution)) {
    if (refusal->code == refusal_code::kUnmatched) return r;
    r.matched = true;
    r.exists = refusal->code != refusal_code::kNotFound;
    r.error = refusal->message;
    return r;
  }
  const auto& file = std::get<ResolvedNodeFile>(resolution);
  r.matched = true;
  r.exists = true;
  // For "sub/f.txt" the name is "f.txt"; without a slash it is the whole path.
  const std::size_t slash = file.rel_path.rfind('/');
  r.name = slash == std::string::npos ? file.rel_path : file.rel_path.substr(slash + 1);
  r.mime = mime_for_extension(*r.name);
  const auto size = static_cast<std::uint64_t>(file.status.st_size);
  r.size = size;
  if (size > cap) {
    // Whole mebibytes by integer division: 26214400 gives 25, and a cap below 1048576 gives 0.
    r.error = fmt::format(fmt::runtime(kTooLarge), cap / 1048576);
    return r;
  }
  // An optional hook between the checks and the second open. It has to stay in this gap, because
  // tests use it to change the file there.
  if (services.after_resolve) services.after_resolve(file.path);
  // O_NONBLOCK keeps the open from waiting should the name have become a FIFO since the checks.
  auto fd = reopen_checked(node, file, O_RDONLY | O_NONBLOCK);
  if (fd.is_error()) {
    r.error = std::string(kCannotOpen);
    return r;
  }
  // Asks for one byte beyond the cap, which separates a file of exactly the cap from one that
  // grew. With a cap of 100, a file now 5010 bytes long yields 101 and is refused.
  auto bytes =
      read_up_to(fd->get(), static_cast<std::size_t>(cap) + 1, static_cast<std::size_t>(size));
  fd->reset();
  if (bytes.is_error()) {
    r.error = std::string(kReadFailed);
    return r;
  }
  // The count really read replaces the earlier st_size, as the file may have changed in between.
  r.size = bytes->size();
  if (bytes->size() > cap) {
    r.error = std::string(kGrew);
    return r;
  }
  r.bytes_base64 = base64_encode(*bytes);
  r.ok = true;
  return r;
}

LocalNodeFileResult reveal_local_node_file(const LocalNodeFilePathRequest& req,
                                           const NodeFsServices& services) {
  const auto node = run_preamble(session_fields_of(req), services);
  if (!node) return unmatched_file_result();
  return reveal_node_file(*node, req.local_rel_path, services);
}

LocalNodeFileResult open_local_node_file(const LocalNodeFilePathRequest& req,
                                         const NodeFsServices& services) {
  const auto node = run_preamble(session_fields_of(req), services);
  if (!node) return unmatched_file_result();
  return open_node_file(*node, req.local_rel_path, services);
}

LocalNodeBinaryResult read_local_node_binary(const LocalNodeFilePathRequest& req,
                                             const NodeFsServices& services) {
  const auto node = run_preamble(session_fields_of(req), services);
  if (!node) return {};
  // A request can lower the service's cap but not raise it.
  return read_node_binary_worker(*node, req.local_rel_path,
                                 effective_binary_cap(req.max_bytes, services.binary_cap),
                                 services);
}

}  // namespace ravo::local_node_fs
