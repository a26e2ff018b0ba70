/*
 * Reads the index of reply attachments in a node's working directory and returns its usable
 * entries grouped by task. read_local_node_reply_attachments runs the preamble, then
 * read_reply_index_worker checks each path step, opens and reads the file, validates its header
 * and filters the entries through accept_element. A missing directory or index is an empty
 * success, a refused check is a matched result with an error, and a failed preamble gives the
 * default result. write_reply_index_result turns the outcome into JSON. The checks must come
 * before the open, which is tied to the status they obtained.
 */
#include "local_node_fs/reply_index.h"

#include "common/path_prefix.h"
#include "common/text.h"
#include "local_ipc/node_frame_values.h"
#include "local_ipc/normalize_relative_path.h"
#include "local_node_fs/beneath.h"
#include "local_node_fs/node_preamble.h"
#include "local_node_fs/path_rules.h"
#include "local_node_fs/resolve.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace ravo::local_node_fs {

namespace fs = std::filesystem;
using local_ipc::bool_member;
using local_ipc::member;
using local_ipc::string_member;
using local_ipc::u64_member;
using nlohmann::json;

namespace {

// Must name the same file as the path the worker builds step by step, because the open compares it
// with the status taken there.
constexpr std::string_view kIndexRel = ".ravo/local-attachments/reply-index.json";

constexpr std::string_view kUncWorkdir = "已拦截 UNC 网络共享工作目录";
constexpr std::string_view kCannotCheck = "无法检查本机回复附件索引权限";
constexpr std::string_view kSymlink = "本机回复附件索引路径存在符号链接，已拒绝读取";
constexpr std::string_view kParentOdd = "本机附件索引父目录异常，已拒绝读取";
constexpr std::string_view kNotRegular = "本机回复附件索引不是普通文件，已拒绝读取";
// The size is spelled out in the text, so it has to be kept in step with kReplyIndexLimit, which
// the checks use.
constexpr std::string_view kTooLarge = "本机回复附件索引超过 512 KiB 上限，已拒绝读取";
constexpr std::string_view kCannotLocate = "无法定位本机回复附件索引";
constexpr std::string_view kOutside = "本机回复附件索引超出节点工作目录安全边界";
constexpr std::string_view kHardLink = "本机回复附件索引存在硬链接或无法确认链接数，已拒绝读取";
constexpr std::string_view kCannotOpen = "无法打开本机回复附件索引";
constexpr std::string_view kReadFailed = "读取本机回复附件索引失败";
constexpr std::string_view kBadJson = "本机回复附件索引 JSON 格式无效";
constexpr std::string_view kBadVersion = "本机回复附件索引版本不受支持";
constexpr std::string_view kNodeMismatch = "本机回复附件索引 node_id 与目标节点不匹配";

// Sets matched because the node was found; the error concerns its index.
LocalReplyIndexResult node_file_error_result(std::string_view message) {
  LocalReplyIndexResult r;
  r.matched = true;
  r.error = std::string(message);
  return r;
}

LocalReplyIndexResult empty_success() {
  LocalReplyIndexResult r;
  r.matched = r.ok = true;
  return r;
}

bool has_ascii_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and count them
    // as controls.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

std::optional<std::string> trimmed_text(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string(trim_white_space(value.get_ref<const std::string&>()));
}

// Turns one array element into an entry, or drops it without an error so that one bad element does
// not cost the rest. Owner and path are mandatory; a bad id, name or MIME type merely falls back
// or stays absent.
std::optional<ReplyAttachmentEntry> accept_element(const json& element, const std::string& node_id,
                                                   const std::string& workdir_text,
                                                   std::set<std::string>& seen_paths) {
  if (!element.is_object()) return std::nullopt;
  const std::string* owner = string_member(element, "local_node_id");
  if (owner == nullptr || trim_white_space(*owner) != node_id) return std::nullopt;
  const std::string* rel = string_member(element, "local_rel_path");
  if (rel == nullptr) return std::nullopt;
  auto path = local_ipc::normalize_relative_path(*rel);
  if (!path || path->empty()) return std::nullopt;
  // The index is file content, so its paths pass the same name rules as other node files; both
  // "secret" and "skipped" paths are dropped.
  if (detect_secret_path(*path, workdir_text) || hidden_reason_for_path(*path, workdir_text)) {
    return std::nullopt;
  }
  // The first accepted element for a path wins. Inserting after the checks means a rejected
  // element does not block a later valid one with the same path.
  if (!seen_paths.insert(*path).second) return std::nullopt;

  ReplyAttachmentEntry entry;
  if (const std::string* id = string_member(element, "file_id"))
    entry.file_id = reply_attachment_file_id(*id);
  if (const std::string* name = string_member(element, "name")) {
    const std::string t(trim_white_space(*name));
    if (!t.empty() && !has_ascii_control(t)) entry.name = t;
  }
  // Without a usable name the last path component serves: "docs/a.txt" gives "a.txt". This has to
  // happen before the path is moved into the entry.
  if (entry.name.empty()) {
    const std::size_t slash = path->rfind('/');
    entry.name = slash == std::string::npos ? *path : path->substr(slash + 1);
  }
  if (const std::string* mime = string_member(element, "mime")) {
    const std::string t(trim_white_space(*mime));
    if (!t.empty() && t.size() <= 100 && !has_ascii_control(t)) entry.mime = t;
  }
  entry.size = u64_member(element, "size");
  // When the flag is absent, an entry without a usable file id is taken to exist only locally.
  entry.local_only = bool_member(element, "local_only").value_or(!entry.file_id.has_value());
  entry.local_rel_path = std::move(*path);
  entry.local_node_id = node_id;
  return entry;
}

// One component's own status: go_on (with the status) when it may be used.
enum class Step { go_on, missing, refused };
struct StepOutcome {
  Step step;
  std::string_view message;
  struct stat status {};
};

StepOutcome check_component(const fs::path& path, bool want_directory) {
  StepOutcome out{Step::go_on, {}, {}};
  // lstat reports a link itself instead of its target, which lets the next test see it. The link
  // test comes first because a link is neither a directory nor a regular file and would otherwise
  // get the wrong message.
  if (::lstat(path.c_str(), &out.status) != 0) {
    if (is_not_found_error(errno)) return {Step::missing, {}, {}};
    return {Step::refused, kCannotCheck, {}};
  }
  if (S_ISLNK(out.status.st_mode)) return {Step::refused, kSymlink, {}};
  if (want_directory && !S_ISDIR(out.status.st_mode)) return {Step::refused, kParentOdd, {}};
  if (!want_directory && !S_ISREG(out.status.st_mode)) return {Step::refused, kNotRegular, {}};
  return out;
}

}  // namespace

// None means no filtering. A list holding nothing but blanks also gives none, so it selects all
// tasks; [" t1 ", ""] selects just "t1".
std::optional<std::set<std::string>> task_id_filter(
    const std::optional<std::vector<std::string>>& ids) {
  if (!ids) return std::nullopt;
  std::set<std::string> out;
  for (const std::string& id : *ids) {
    const std::string_view t = trim_white_space(id);
    if (!t.empty()) out.emplace(t);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> reply_attachment_file_id(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string t(trim_white_space(*text));
  // The length is counted after trimming. "local_12345" fits the length and the character set, so
  // its prefix has to be refused separately.
  if (t.size() < 8 || t.size() > 64 || t.starts_with("local_")) return std::nullopt;
  for (const char c : t) {
    const bool okc = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
    if (!okc) return std::nullopt;
  }
  return t;
}

// The ordered JSON type keeps keys in the order they are set here. Absent optional values are left
// out instead of written as null, while "tasks" is present even beside an error.
nlohmann::ordered_json write_reply_index_result(const LocalReplyIndexResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["matched"] = result.matched;
  out["ok"] = result.ok;
  nlohmann::ordered_json tasks = nlohmann::ordered_json::object();
  for (const auto& [task, entries] : result.tasks) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ReplyAttachmentEntry& e : entries) {
      nlohmann::ordered_json item = nlohmann::ordered_json::object();
      item["type"] = "file";
      if (e.file_id) item["file_id"] = *e.file_id;
      item["name"] = e.name;
      if (e.mime) item["mime"] = *e.mime;
      if (e.size) item["size"] = *e.size;
      item["local_rel_path"] = e.local_rel_path;
      item["local_node_id"] = e.local_node_id;
      item["local_only"] = e.local_only;
      list.push_back(std::move(item));
    }
    tasks[task] = std::move(list);
  }
  out["tasks"] = std::move(tasks);
  if (result.error) out["error"] = *result.error;
  return out;
}

LocalReplyIndexResult read_reply_index_worker(
    const local_node::LocalNodeInfo& node, const std::string& node_id,
    const std::optional<std::vector<std::string>>& task_ids) {
  if (!node.workdir) return {};
  const fs::path& workdir = *node.workdir;
  if (is_unc_path(workdir.native())) return node_file_error_result(kUncWorkdir);
  const std::string wanted(trim_white_space(node_id));

  const fs::path product = workdir / ".ravo";
  const fs::path staging = product / "local-attachments";
  // The parents are checked one by one because lstat on the full path would follow links in the
  // earlier components.
  for (const fs::path* dir : {&product, &staging}) {
    const StepOutcome step = check_component(*dir, /*want_directory=*/true);
    if (step.step == Step::missing) return empty_success();
    if (step.step == Step::refused) return node_file_error_result(step.message);
  }
  const fs::path index = staging / "reply-index.json";
  const StepOutcome file = check_component(index, /*want_directory=*/false);
  if (file.step == Step::missing) return empty_success();
  if (file.step == Step::refused) return node_file_error_result(file.message);
  // Refuses an oversized file before opening it; the size is tested again after the read, since
  // the file can grow in between.
  if (static_cast<std::uint64_t>(file.status.st_size) > kReplyIndexLimit) {
    return node_file_error_result(kTooLarge);
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(index, ec);
  if (ec) return node_file_error_result(kCannotLocate);
  if (!path_is_within(canonical, workdir) || is_unc_path(canonical.native())) {
    return node_file_error_result(kOutside);
  }
  if (file.status.st_nlink >= 2) return node_file_error_result(kHardLink);

  // same_as ties the opened file to the one checked above, in case the path was replaced
  // meanwhile. O_NONBLOCK keeps the open from waiting if a FIFO now stands there.
  auto fd = open_beneath(workdir, kIndexRel, O_RDONLY | O_NONBLOCK,
                         FileExpectation::same_as(file.status));
  if (fd.is_error()) return node_file_error_result(kCannotOpen);
  auto bytes =
      read_up_to(fd->get(), kReplyIndexLimit + 1, static_cast<std::size_t>(file.status.st_size));
  fd->reset();
  if (bytes.is_error()) return node_file_error_result(kReadFailed);
  if (bytes->size() > kReplyIndexLimit) return node_file_error_result(kTooLarge);

  // A std::map object: tasks are visited in ascending byte order of their keys.
  const json doc = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return node_file_error_result(kBadJson);
  const json* version = doc.is_object() ? member(doc, "version") : nullptr;
  // The parser stores a plain 1 as unsigned, so 1.0, -1 and the string "1" are all refused.
  if (version == nullptr || !version->is_number_unsigned() || version->get<std::uint64_t>() != 1) {
    return node_file_error_result(kBadVersion);
  }
  const json* index_node = member(doc, "node_id");
  // A node_id that is not a string gives an empty optional, which differs from every wanted id and
  // ends as a mismatch.
  if (index_node == nullptr || trimmed_text(*index_node) != wanted) {
    return node_file_error_result(kNodeMismatch);
  }

  const auto filter = task_id_filter(task_ids);
  const std::string workdir_text = workdir_slash_text(workdir);
  LocalReplyIndexResult result = empty_success();
  const json* tasks = member(doc, "tasks");
  // From here on, malformed parts are skipped and the result stays a success.
  if (tasks == nullptr || !tasks->is_object()) return result;
  for (const auto& [key, value] : tasks->items()) {
    // Counts tasks already kept, so filtered or empty ones do not use up the limit. With more
    // tasks than allowed, those with the lowest keys remain.
    if (result.tasks.size() >= kReplyIndexMaxTasks) break;
    const std::string task(trim_white_space(key));
    if (task.empty() || (filter && filter->count(task) == 0)) continue;
    if (!value.is_object()) continue;
    const json* attachments = member(value, "attachments");
    if (attachments == nullptr || !attachments->is_array()) continue;
    // Renewed for each task, so the same path may appear under two tasks but not twice in one.
    std::set<std::string> seen;
    std::vector<ReplyAttachmentEntry> entries;
    std::size_t looked = 0;
    for (const json& element : *attachments) {
      // Counts elements looked at, including rejected ones, which bounds the work on a long array
      // of useless elements.
      if (looked++ >= kReplyIndexElementsPerTask) break;
      if (auto entry = accept_element(element, wanted, workdir_text, seen)) {
        entries.push_back(std::move(*entry));
      }
    }
    if (!entries.empty()) result.tasks[task] = std::move(entries);
  }
  return result;
}

LocalReplyIndexResult read_local_node_reply_attachments(const ReadLocalReplyIndexRequest& req,
                                                        const NodeFsServices& services) {
  const auto node = run_preamble(session_fields_of(req), services);
  if (!node) return {};
  return read_reply_index_worker(*node, req.node_id, req.task_ids);
}

}  // namespace ravo::local_node_fs
