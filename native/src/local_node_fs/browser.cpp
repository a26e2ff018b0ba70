/*
 * Answers directory listings and text previews of a node's working directory as JSON. Both
 * requests take the same path: normalise the text, judge it by the hidden-path rules, resolve it,
 * judge the resolved path again, take its status, then reopen it with open_beneath and work on
 * that descriptor. A refusal is a reply with "matched" true and a message in "error"; "matched"
 * false means the node has no working directory. File text passes through redact_text_content
 * before it goes into the reply.
 */
#include "local_node_fs/browser.h"

#include "common/text.h"
#include "local_ipc/normalize_relative_path.h"
#include "local_node/redact_secrets.h"
#include "local_node_fs/beneath.h"
#include "local_node_fs/path_rules.h"
#include "local_node_fs/resolve.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ravo::local_node_fs {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

constexpr std::string_view kBadDirPath = "目录路径不合法，仅允许浏览节点工作目录以内的相对路径";
constexpr std::string_view kSecretDir = "该目录属于敏感凭据目录，不允许浏览";
constexpr std::string_view kSkippedDir = "该目录为跳过目录，不允许进入浏览";
constexpr std::string_view kDirMissing = "目标目录不存在或指向工作目录外部（符号链接已拦截）";
constexpr std::string_view kNotADir = "目标不是可浏览的目录，请返回上一级重试";
// Also sent when open_beneath finds that the directory was replaced after its status was taken.
constexpr std::string_view kCannotList = "没有权限读取该目录，请检查本机目录权限";

constexpr std::string_view kBadFilePath = "文件路径不合法，仅允许查看工作目录以内的文件";
constexpr std::string_view kRestrictedFile = "该文件位于禁止进入的目录内，不允许读取";
constexpr std::string_view kFileMissing = "文件不存在或指向工作目录外部（符号链接已拦截）";
constexpr std::string_view kCannotStat = "无法读取该文件信息，请刷新目录后重试";
constexpr std::string_view kNotPreviewable = "该条目不是可预览的普通文件";
// Also covers the refusals of check_opened, such as a file that was swapped or has a second hard
// link.
constexpr std::string_view kCannotOpen = "没有权限打开该文件，请检查本机文件权限";
constexpr std::string_view kReadFailed = "读取文件内容失败，请重试";

// All four keys are present in every reply, in this order, with null for whichever of listing and
// error does not apply.
ojson listing_result(bool matched, ojson listing, std::optional<std::string_view> error) {
  ojson out = ojson::object();
  out["op"] = "list_files";
  out["matched"] = matched;
  out["listing"] = std::move(listing);
  out["error"] = error ? ojson(std::string(*error)) : ojson(nullptr);
  return out;
}

ojson file_result(bool matched, ojson file, std::optional<std::string_view> error) {
  ojson out = ojson::object();
  out["op"] = "read_file";
  out["matched"] = matched;
  out["file"] = std::move(file);
  out["error"] = error ? ojson(std::string(*error)) : ojson(nullptr);
  return out;
}

std::string slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Expects a mode taken without following links; otherwise "symlink" could not come up.
std::string_view type_of(mode_t mode) {
  if (S_ISDIR(mode)) return "dir";
  if (S_ISREG(mode)) return "file";
  if (S_ISLNK(mode)) return "symlink";
  return "other";
}

// Folds ASCII letters only: 'A' (0x41) | 0x20 gives 'a' (0x61). Bytes of multi-byte UTF-8
// characters pass unchanged.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Optional fields are left out rather than written as null, and no_descend appears only when true.
ojson write_entry(const ListingEntry& e) {
  ojson out = ojson::object();
  out["name"] = e.name;
  out["type"] = e.type;
  if (e.size) out["size"] = *e.size;
  if (e.mtime) out["mtime"] = *e.mtime;
  if (e.hidden_reason) out["hidden_reason"] = *e.hidden_reason;
  if (e.no_descend) out["no_descend"] = true;
  return out;
}

// Carries no size, time or content, so the reply tells no more than that the path counts as
// secret.
ojson secret_record(const std::string& path, const std::string& name) {
  ojson file = ojson::object();
  file["path"] = path;
  file["name"] = name;
  file["kind"] = "secret";
  file["hidden_reason"] = "secret";
  return file;
}

// `content` is passed for kind "text" only. An empty string is still written, so an empty file
// differs from one without a preview.
ojson preview_record(const std::string& path, const std::string& name, std::string_view kind,
                     std::uint64_t size, std::optional<std::uint64_t> mtime,
                     std::optional<std::string> content = std::nullopt) {
  ojson file = ojson::object();
  file["path"] = path;
  file["name"] = name;
  file["kind"] = kind;
  file["size"] = size;
  if (mtime) file["mtime"] = *mtime;
  if (content) file["content"] = std::move(*content);
  return file;
}

}  // namespace

// Directories come first, then names without regard to ASCII case, then raw bytes. The last step
// gives names that differ only in case a fixed order: "README" precedes "readme" because 'R' is
// 0x52 and 'r' is 0x72. A link to a directory has type "symlink" and sorts among the files.
bool compare_listing_entries(const ListingEntry& a, const ListingEntry& b) {
  const bool a_dir = a.type == "dir";
  const bool b_dir = b.type == "dir";
  if (a_dir != b_dir) return a_dir;
  const auto folded = std::lexicographical_compare_three_way(
      a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
        // Where char is signed, bytes from 0x80 up would be negative and sort before ASCII without
        // these casts.
        return static_cast<unsigned char>(fold(x)) <=> static_cast<unsigned char>(fold(y));
      });
  if (folded != 0) return folded < 0;
  // std::string compares bytes as unsigned char.
  return a.name < b.name;
}

// None for times before 1970. Fractions of a millisecond are cut off: 1 s and 2500000 ns give
// 1002.
std::optional<std::uint64_t> system_time_to_millis(const struct timespec& time) {
  if (time.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(time.tv_sec) * 1000 +
         static_cast<std::uint64_t>(time.tv_nsec) / 1000000;
}

// Redacts line by line, because `\s` in the patterns also matches line breaks and could join a key
// with the text of the next line. "a\r\nb\n" is handled as the lines "a", "b" and "", so the final
// newline survives.
std::string redact_text_content(std::span<const std::string> secret_values, std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows; a lone CR stays in its line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized.push_back(text[i]);
  }
  std::string out;
  out.reserve(normalized.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = normalized.find('\n', start);
    const std::string_view line =
        std::string_view(normalized)
            .substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    out += local_node::redact_secrets(line, secret_values);
    if (lf == std::string::npos) break;
    out.push_back('\n');
    start = lf + 1;
  }
  return out;
}

// An empty normalised path stands for the working directory itself and is allowed here, unlike in
// read_node_text_file.
ojson list_node_dir(const local_node::LocalNodeInfo& node, std::string_view path) {
  if (!node.workdir) return listing_result(false, nullptr, std::nullopt);
  const fs::path& workdir = *node.workdir;
  const std::string w = workdir_slash_text(workdir);
  const auto r = local_ipc::normalize_relative_path(path);
  if (!r) return listing_result(true, nullptr, kBadDirPath);
  const auto refuse_hidden = [&](std::string_view rel) -> std::optional<std::string_view> {
    const auto reason = hidden_reason_for_path(rel, w);
    if (!reason) return std::nullopt;
    return *reason == kHiddenSecret ? kSecretDir : kSkippedDir;
  };
  if (auto message = refuse_hidden(*r)) return listing_result(true, nullptr, *message);
  const auto d = join_node_relative_path(workdir, *r);
  if (!d) return listing_result(true, nullptr, kDirMissing);
  const std::string c = slashed(relative_path_within_workdir(workdir, *d));
  // The resolved path can differ from the requested one, for example when a link with a harmless
  // name leads to a hidden directory, so the rules are applied again.
  if (auto message = refuse_hidden(c)) return listing_result(true, nullptr, *message);
  struct stat dir_status {};
  if (::stat(d->c_str(), &dir_status) != 0 || !S_ISDIR(dir_status.st_mode)) {
    return listing_result(true, nullptr, kNotADir);
  }
  // Opens the resolved path `c`, not the requested one: open_beneath follows no links, so a
  // request that went through a link would fail here.
  auto fd = open_beneath(workdir, c, O_RDONLY | O_DIRECTORY, FileExpectation::same_as(dir_status));
  if (fd.is_error()) return listing_result(true, nullptr, kCannotList);
  // On success the stream takes over the descriptor and closedir closes it, so it must be released
  // to avoid a second close. On failure `fd` still owns it and closes it.
  DIR* dir = ::fdopendir(fd->get());
  if (dir == nullptr) return listing_result(true, nullptr, kCannotList);
  fd->release();  // the DIR owns it now

  std::vector<ListingEntry> entries;
  const int dfd = ::dirfd(dir);
  while (const dirent* ent = ::readdir(dir)) {
    const std::string name = ent->d_name;
    // Names that are not valid UTF-8 cannot be written as JSON strings. What is skipped here does
    // not count in "total" either.
    if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name) ||
        name.find('/') != std::string::npos) {
      continue;
    }
    struct stat st {};
    // Describes the entry itself, not a link's target. An entry that vanished since readdir is
    // left out.
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ListingEntry e;
    e.name = name;
    e.type = std::string(type_of(st.st_mode));
    // Avoids a leading slash at the top level: "a.txt" there, "docs/a.txt" inside "docs".
    const std::string rel = r->empty() ? name : *r + "/" + name;
    // The secret rule applies to entries of every type, the wider hidden rule only to directories.
    if (detect_secret_path(rel, w)) {
      e.hidden_reason = std::string(kHiddenSecret);
    } else if (e.type == "dir") {
      if (auto reason = hidden_reason_for_path(rel, w)) e.hidden_reason = std::string(*reason);
    }
    // The size of a secret file is withheld.
    if (e.type == "file" && !e.hidden_reason) e.size = static_cast<std::uint64_t>(st.st_size);
    e.mtime = system_time_to_millis(st.st_mtim);
    // Depends on hidden_reason, so it must be set after the checks above.
    e.no_descend = e.type == "dir" && e.hidden_reason.has_value();
    entries.push_back(std::move(e));
  }
  ::closedir(dir);

  // Sorting comes before the cut, so a truncated listing keeps the first entries in display order,
  // and "total" still counts those cut off.
  std::stable_sort(entries.begin(), entries.end(), compare_listing_entries);
  const std::size_t total = entries.size();
  ojson listing = ojson::object();
  listing["path"] = *r;
  ojson list = ojson::array();
  for (std::size_t i = 0; i < total && i < kListingMaxEntries; ++i)
    list.push_back(write_entry(entries[i]));
  listing["entries"] = std::move(list);
  listing["truncated"] = total > kListingMaxEntries;
  listing["total"] = total;
  return listing_result(true, std::move(listing), std::nullopt);
}

ojson read_node_text_file(const local_node::LocalNodeInfo& node, std::string_view path) {
  if (!node.workdir) return file_result(false, nullptr, std::nullopt);
  const fs::path& workdir = *node.workdir;
  const std::string w = workdir_slash_text(workdir);
  const auto r = local_ipc::normalize_relative_path(path);
  // An empty path is the working directory, which is not a file.
  if (!r || r->empty()) return file_result(true, nullptr, kBadFilePath);
  const std::size_t slash = r->rfind('/');
  const std::string n = slash == std::string::npos ? *r : r->substr(slash + 1);
  // Must precede the general check, which reports secrets too: a secret yields a record without an
  // error, other hidden paths an error.
  if (detect_secret_path(*r, w)) return file_result(true, secret_record(*r, n), std::nullopt);
  if (hidden_reason_for_path(*r, w)) return file_result(true, nullptr, kRestrictedFile);
  const auto t = join_node_relative_path(workdir, *r);
  if (!t) return file_result(true, nullptr, kFileMissing);
  const std::string c = slashed(relative_path_within_workdir(workdir, *t));
  // The record names the requested path, so the reply does not reveal where a link leads.
  if (detect_secret_path(c, w)) return file_result(true, secret_record(*r, n), std::nullopt);
  if (hidden_reason_for_path(c, w)) return file_result(true, nullptr, kRestrictedFile);
  struct stat st {};
  // lstat does not follow a link that took the file's place after resolution; the type check then
  // refuses it.
  if (::lstat(t->c_str(), &st) != 0) return file_result(true, nullptr, kCannotStat);
  if (!S_ISREG(st.st_mode)) return file_result(true, nullptr, kNotPreviewable);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto mtime = system_time_to_millis(st.st_mtim);
  if (size > kPreviewLimit)
    return file_result(true, preview_record(*r, n, "too_large", size, mtime), std::nullopt);
  // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place; the expectation
  // then rejects it.
  auto fd = open_beneath(workdir, c, O_RDONLY | O_NONBLOCK, FileExpectation::same_as(st));
  if (fd.is_error()) return file_result(true, nullptr, kCannotOpen);
  // The extra byte tells a file of exactly kPreviewLimit bytes, which is shown, from one that grew
  // past the limit after lstat.
  auto bytes = read_up_to(fd->get(), kPreviewLimit + 1, static_cast<std::size_t>(size));
  fd->reset();
  if (bytes.is_error()) return file_result(true, nullptr, kReadFailed);
  if (bytes->size() > kPreviewLimit) {
    return file_result(true, preview_record(*r, n, "too_large", bytes->size(), mtime),
                       std::nullopt);
  }
  // NUL is valid UTF-8, so it needs a test of its own.
  if (bytes->find('\0') != std::string::npos || !is_valid_utf8(*bytes)) {
    return file_result(true, preview_record(*r, n, "binary", size, mtime), std::nullopt);
  }
  // `size` is the size on disk; the content can differ in length after redaction and the CRLF
  // change.
  return file_result(
      true,
      preview_record(*r, n, "text", size, mtime, redact_text_content(node.secret_values, *bytes)),
      std::nullopt);
}

}  // namespace ravo::local_node_fs
