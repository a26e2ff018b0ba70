/*
 * Stores an uploaded attachment in a dated folder under a node's working directory, either from
 * one request or from a session of chunks. Both ways write to a hidden temporary file created
 * exclusively, check its identity and link count, and rename it without replacing an existing
 * file. Sessions live in a shared table behind a mutex. A chunk call takes its session out and
 * puts it back only if more chunks are expected, so a failure after that point ends the session.
 * Refused sessions and unknown nodes give a default result, and later failures carry a message.
 */
#include "local_node_fs/staging.h"

#include "common/base64.h"
#include "common/path_prefix.h"
#include "common/sha256.h"
#include "common/text.h"
#include "local_node/node_identity.h"
#include "local_node_fs/node_preamble.h"
#include "local_node_fs/path_rules.h"
#include "local_node_fs/resolve.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace ravo::local_node_fs {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProductDir = ".ravo";
constexpr std::string_view kStagingDir = "local-attachments";

constexpr std::string_view kUncWorkdir = "已拦截 UNC 网络共享工作目录，禁止本机直传";
constexpr std::string_view kSecretName = "涉及敏感凭据文件名，已拒绝本机直传";
constexpr std::string_view kNoData = "缺少待落盘的附件数据";
constexpr std::string_view kBadBase64 = "附件数据编码无效，请重试";
constexpr std::string_view kTooLarge = "文件超过本机直传 {}MB 上限";
constexpr std::string_view kCannotCreateTemp = "无法创建本机附件临时文件，请检查目录权限";
constexpr std::string_view kWriteFailed = "写入本机附件失败，请检查磁盘空间";
constexpr std::string_view kLinkAtFinish = "本机附件临时文件存在硬链接或符号链接异常，已拒绝落盘";
constexpr std::string_view kRenameFailed = "完成本机附件落盘失败，请重试";
constexpr std::string_view kBadSessionId = "本机直传分片会话标识不合法";
constexpr std::string_view kBadChunk = "附件分片编码无效，请重试";
constexpr std::string_view kTooManySessions = "当前并发本机直传任务过多，请稍后重试";
constexpr std::string_view kCannotCreateChunkTemp =
    "无法在本机附件目录创建临时文件，请检查目录权限";
constexpr std::string_view kLinkMidway = "本机附件临时文件存在硬链接或符号链接异常，已中止写入";
constexpr std::string_view kChunkWriteFailed = "写入本机附件分片失败，请检查磁盘空间与权限";

constexpr std::string_view kBadSegment = "受控目录段不合法";
constexpr std::string_view kCannotCreateDir = "无法创建本机附件受控目录，请检查目录权限";
constexpr std::string_view kCannotCheckDir = "无法检查本机附件受控目录，请检查目录权限";
constexpr std::string_view kDirConflict = "本机附件目录存在符号链接或同名文件冲突，已拒绝写入";
constexpr std::string_view kCannotLocateDir = "无法定位本机附件受控目录";
constexpr std::string_view kDirOutside = "本机附件目录超出节点工作目录安全边界，已拒绝写入";

// Names that Windows reserves for devices. They are compared with an upper-cased stem, so entries
// must be in upper case.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

StageLocalAttachmentResult staging_error_result(std::string_view message) {
  StageLocalAttachmentResult r;
  // The node was found even though staging failed, which sets this apart from the default result
  // for an unknown node.
  r.matched = true;
  r.error = std::string(message);
  return r;
}

// fmt::runtime is needed because the format text comes from a named constant and not a literal.
// The 200 is fixed text and is not computed from services.staging_limit.
std::string too_large_text() { return fmt::format(fmt::runtime(kTooLarge), 200); }

// A signal can interrupt an open with EINTR before anything is opened, so the call is simply
// repeated.
int retry_openat(int dir, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A plain O_CREAT would follow a planted link and create the file outside;
// O_EXCL refuses any existing name, a dangling link included.
Result<std::pair<UniqueFd, FileIdentity>> create_temp(int dir, const std::string& name) {
  const int fd =
      retry_openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error("create");
  UniqueFd owned(fd);
  (void)::fchmod(fd, 0600);  // the umask masked the mode
  // The identity is read through the descriptor and not the name, so it belongs to the file just
  // created. Later checks of the name compare against it.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::unlinkat(dir, name.c_str(), 0);
    return Error("create");
  }
  return std::make_pair(std::move(owned), identity_of(st));
}

bool is_single_link_regular_file(int dir, const std::string& name, const FileIdentity& expected) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // The name must still lead to the same regular file, and that file must have no second hard link
  // through which it could be reached or changed elsewhere.
  return S_ISREG(st.st_mode) && st.st_nlink < 2 && identity_of(st) == expected;
}

// Moves the temporary file onto the final name without replacing anything.
bool rename_no_replace(int dir, const std::string& from, const std::string& to) {
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only EINVAL leads to the fallback; an existing target or another error is a plain failure.
  if (errno != EINVAL) return false;
  // A file system without RENAME_NOREPLACE: a link refuses an existing name.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return false;
  ::unlinkat(dir, from.c_str(), 0);
  // The link already gives the file its final name, so the outcome does not depend on removing the
  // old one.
  return true;
}

// The open folder descriptor travels with the names, so creation and renaming happen in that
// folder whatever later becomes of its path. `dir_rel` and `rel_path` are relative to the working
// directory.
struct NewFile {
  AttachmentDir dir;
  std::string dir_rel;
  std::string temp_name;
  std::string final_name;
  std::string rel_path;
};

std::variant<NewFile, std::string> name_new_file(const fs::path& workdir, const std::string& name,
                                                 const std::string& workdir_text,
                                                 const NodeFsServices& services) {
  const std::string date = services.local_date(services.clock());
  // Creates missing folders as a side effect, before the file name is checked.
  auto dir = ensure_attachment_dir(workdir, kProductDir, kStagingDir, date);
  if (auto* message = std::get_if<std::string>(&dir)) return *message;
  auto uuid = services.uuid();
  if (uuid.is_error()) return std::string(kCannotCreateTemp);
  NewFile out{std::move(std::get<AttachmentDir>(dir)), {}, {}, {}, {}};
  out.dir_rel = fmt::format("{}/{}/{}", kProductDir, kStagingDir, date);
  // For uuid U and name a.txt the final name is `U_a.txt` and the temporary one `.U.part`. The
  // uuid lets one name be stored repeatedly on the same day.
  out.final_name = *uuid + "_" + name;
  out.rel_path = out.dir_rel + "/" + out.final_name;
  out.temp_name = "." + *uuid + ".part";
  // Both the bare name and the full relative path are tested, since either may match a rule for
  // secret files.
  if (detect_secret_path(name, workdir_text) || detect_secret_path(out.rel_path, workdir_text)) {
    return std::string(kSecretName);
  }
  return out;
}

std::string chosen_mime(const std::optional<std::string>& mime, const std::string& name) {
  if (mime) {
    const std::string_view t = trim_white_space(*mime);
    // A blank type, or one longer than 100 bytes, is ignored without an error and the type is
    // derived from the name's extension.
    if (!t.empty() && t.size() <= 100) return std::string(t);
  }
  return mime_for_extension(name);
}

// The permitted characters leave out `|`, which stage_chunk uses to join the parts of its table
// key.
bool valid_session_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// The session's dated folder opened again; only the very folder the session
// began in is accepted.
Result<UniqueFd> reopen_session_dir(const StagingSession& s) {
  // O_PATH is enough because the descriptor only anchors later calls that name a file inside the
  // folder.
  return open_beneath(s.workdir, s.dir_rel, O_PATH | O_DIRECTORY,
                      FileExpectation{s.dir_identity, S_IFDIR});
}

// Cleanup at best effort: if the dated folder is no longer the one the session began in, nothing
// is deleted.
void delete_session_temp(const StagingSession& s) {
  auto dir = reopen_session_dir(s);
  if (dir.is_error()) return;
  struct stat st {};
  if (::fstatat(dir->get(), s.temp_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  (void)::unlinkat(dir->get(), s.temp_name.c_str(), 0);
}

StageLocalAttachmentResult stage_single(const fs::path& workdir, const std::string& node_id,
                                        const std::string& name, const std::string& mime,
                                        const std::string& workdir_text,
                                        const StageLocalAttachmentRequest& req,
                                        const NodeFsServices& services) {
  auto named = name_new_file(workdir, name, workdir_text, services);
  if (auto* message = std::get_if<std::string>(&named)) return staging_error_result(*message);
  NewFile& file = std::get<NewFile>(named);
  if (!req.bytes_base64) return staging_error_result(kNoData);
  auto bytes = base64_decode(*req.bytes_base64);
  if (bytes.is_error()) return staging_error_result(kBadBase64);
  // The limit applies to the decoded bytes and is tested before a temporary file exists, so there
  // is nothing to clean up.
  if (bytes->size() > services.staging_limit) return staging_error_result(too_large_text());

  const int dir = file.dir.fd.get();
  auto created = create_temp(dir, file.temp_name);
  if (created.is_error()) return staging_error_result(kCannotCreateTemp);
  auto [fd, temp_identity] = created.release_value();
  const bool written = write_all(fd.get(), *bytes).ok();
  // Some file systems report a write error only at close, so its result counts too. Releasing
  // first keeps the destructor from closing the descriptor a second time.
  const bool closed = ::close(fd.release()) == 0;
  if (!written || !closed) {
    ::unlinkat(dir, file.temp_name.c_str(), 0);
    return staging_error_result(kWriteFailed);
  }
  // Computed from the bytes in memory, not read back from the file.
  const std::string digest = sha256_hex(*bytes);
  // Done after the close and right before the rename, so that the name about to be moved still
  // stands for the file written above.
  if (!is_single_link_regular_file(dir, file.temp_name, temp_identity)) {
    ::unlinkat(dir, file.temp_name.c_str(), 0);
    return staging_error_result(kLinkAtFinish);
  }
  if (!rename_no_replace(dir, file.temp_name, file.final_name)) {
    ::unlinkat(dir, file.temp_name.c_str(), 0);
    return staging_error_result(kRenameFailed);
  }
  StageLocalAttachmentResult r;
  r.matched = r.ok = true;
  r.local_rel_path = file.rel_path;
  r.local_node_id = node_id;
  r.name = name;
  r.mime = mime;
  r.size = bytes->size();
  r.sha256 = digest;
  return r;
}

// One call does the work of a session's start, middle or end: it drops expired sessions, finds or
// creates its own, appends the chunk, and then either stores the session again or moves the file
// to its final name.
StageLocalAttachmentResult stage_chunk(const fs::path& workdir, const std::string& scope,
                                       const std::string& node_id, const std::string& name,
                                       const std::string& mime, const std::string& workdir_text,
                                       const StageLocalAttachmentRequest& req,
                                       const NodeFsServices& services) {
  const std::string session_id(trim_white_space(*req.stage_session_id));
  if (!valid_session_id(session_id)) return staging_error_result(kBadSessionId);
  // Scope and node are part of the key, so the same session id under another access scope or node
  // is a different session.
  const std::string key = scope + "|" + node_id + "|" + session_id;
  std::string chunk;
  // A missing or empty chunk is allowed, so a session can be opened or finished without sending
  // data.
  if (req.chunk_base64 && !req.chunk_base64->empty()) {
    auto decoded = base64_decode(*req.chunk_base64);
    if (decoded.is_error()) return staging_error_result(kBadChunk);
    chunk = decoded.release_value();
  }
  const std::uint64_t now = services.clock();

  StagingSessions& sessions = *services.sessions;
  // Held from the sweep until the session is put back or taken for finishing, so calls cannot
  // append to one session at the same time.
  auto locked = sessions.mutex().lock();  // a poisoned table is used as it is
  auto& table = sessions.table();
  for (auto it = table.begin(); it != table.end();) {
    // If the clock went back, the age is zero; an unsigned 90 - 100 would wrap to a huge value and
    // expire the session at once.
    const std::uint64_t age = now > it->second.created ? now - it->second.created : 0;
    // Age runs from the session's creation, and later chunks do not extend it. The sweep comes
    // before the count below, so expired sessions free their places.
    if (age > kStagingSessionSeconds) {
      delete_session_temp(it->second);
      it = table.erase(it);
    } else {
      ++it;
    }
  }
  // An unknown key starts a session, whichever chunk the caller thinks it is sending. The name,
  // type and paths fixed here hold for the finished file.
  if (table.find(key) == table.end()) {
    if (table.size() >= kMaxStagingSessions) return staging_error_result(kTooManySessions);
    auto named = name_new_file(workdir, name, workdir_text, services);
    if (auto* message = std::get_if<std::string>(&named)) return staging_error_result(*message);
    NewFile& file = std::get<NewFile>(named);
    auto created = create_temp(file.dir.fd.get(), file.temp_name);
    if (created.is_error()) return staging_error_result(kCannotCreateChunkTemp);
    StagingSession s;
    s.workdir = workdir;
    s.dir_rel = file.dir_rel;
    s.temp_name = file.temp_name;
    s.final_name = file.final_name;
    s.rel_path = file.rel_path;
    s.name = name;
    s.mime = mime;
    s.digest = sha256_start();
    s.created = now;
    // The identities of folder and file are kept because no descriptor stays open between calls;
    // each call reopens by name and compares.
    s.dir_identity = file.dir.identity;
    s.temp_identity = created->second;
    table.emplace(key, std::move(s));
  }
  // The extracted node owns the session, so an early return below destroys it and a later call
  // with the same key begins anew.
  auto node = table.extract(key);
  StagingSession& s = node.mapped();

  // The sum stops at UINT64_MAX instead of wrapping round to a small number that would pass the
  // limit test.
  const std::uint64_t total = chunk.size() > UINT64_MAX - s.size ? UINT64_MAX
                                                                 : s.size + chunk.size();
  // Tested before writing, so the temporary file does not grow past the limit.
  if (total > services.staging_limit) {
    delete_session_temp(s);
    return staging_error_result(too_large_text());
  }
  auto dir = reopen_session_dir(s);
  if (dir.is_error()) return staging_error_result(kLinkMidway);
  if (!is_single_link_regular_file(dir->get(), s.temp_name, s.temp_identity)) {
    ::unlinkat(dir->get(), s.temp_name.c_str(), 0);
    return staging_error_result(kLinkMidway);
  }
  if (!chunk.empty()) {
    // O_APPEND puts the chunk at the end without a stored offset. There is no O_CREAT, so a file
    // that has vanished is an error and is not started again empty.
    const int fd = retry_openat(dir->get(), s.temp_name.c_str(),
                                O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      ::unlinkat(dir->get(), s.temp_name.c_str(), 0);
      return staging_error_result(kChunkWriteFailed);
    }
    UniqueFd out(fd);
    struct stat st {};
    // Repeats the check by name on the opened descriptor, since the name could have been pointed
    // elsewhere between the two calls.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink >= 2 ||
        identity_of(st) != s.temp_identity) {
      ::unlinkat(dir->get(), s.temp_name.c_str(), 0);
      return staging_error_result(kLinkMidway);
    }
    const bool written = write_all(fd, chunk).ok();
    const bool closed = ::close(out.release()) == 0;
    if (!written || !closed) {
      ::unlinkat(dir->get(), s.temp_name.c_str(), 0);
      return staging_error_result(kChunkWriteFailed);
    }
    // Digest and size move on only after the write and the close succeed, so they match the file.
    // Chunks are hashed in order of arrival.
    sha256_update(s.digest.get(), chunk);
    s.size = total;
  }

  StageLocalAttachmentResult r;
  r.matched = r.ok = true;
  r.local_node_id = node_id;
  r.size = total;
  // An absent `finish` counts like false: the session stays open and the reply repeats the name
  // and type of this request.
  if (req.finish != true) {
    r.name = name;
    r.mime = mime;
    // The lock has been held since the extraction, so no other call can have added the same key.
    table.insert(std::move(node));
    return r;
  }
  // The session is out of the table and belongs to this call alone, so other uploads need not wait
  // for the final steps.
  locked.guard.unlock();
  // Needed again because the chunk may have been empty, and because time has passed since the last
  // check by name.
  if (!is_single_link_regular_file(dir->get(), s.temp_name, s.temp_identity)) {
    ::unlinkat(dir->get(), s.temp_name.c_str(), 0);
    return staging_error_result(kLinkAtFinish);
  }
  if (!rename_no_replace(dir->get(), s.temp_name, s.final_name)) {
    ::unlinkat(dir->get(), s.temp_name.c_str(), 0);
    return staging_error_result(kRenameFailed);
  }
  // Name and type come from the session's first request, even if the finishing request gave
  // others.
  r.local_rel_path = s.rel_path;
  r.name = s.name;
  r.mime = s.mime;
  r.sha256 = sha256_finish_hex(s.digest.get());
  return r;
}

}  // namespace

// One table serves the whole process; it is created on first use.
StagingSessions& StagingSessions::shared() {
  static StagingSessions sessions;
  return sessions;
}

Sha256State sha256_start() {
  Sha256State state(EVP_MD_CTX_new());
  if (state) EVP_DigestInit_ex(state.get(), EVP_sha256(), nullptr);
  return state;
}

void sha256_update(EVP_MD_CTX* state, std::string_view bytes) {
  if (state != nullptr) EVP_DigestUpdate(state, bytes.data(), bytes.size());
}

std::string sha256_finish_hex(EVP_MD_CTX* state) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // Finishing ends the hash: the context takes no more data until it is initialized again, so this
  // is called once per upload.
  if (state != nullptr) EVP_DigestFinal_ex(state, digest.data(), &length);
  return lower_hex(digest.data(), digest.size());
}

nlohmann::ordered_json write_stage_result(const StageLocalAttachmentResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // `matched` and `ok` are written each time; the other keys appear only when set.
  out["matched"] = result.matched;
  out["ok"] = result.ok;
  if (result.local_rel_path) out["local_rel_path"] = *result.local_rel_path;
  if (result.local_node_id) out["local_node_id"] = *result.local_node_id;
  if (result.name) out["name"] = *result.name;
  if (result.mime) out["mime"] = *result.mime;
  if (result.size) out["size"] = *result.size;
  if (result.sha256) out["sha256"] = *result.sha256;
  if (result.error) out["error"] = *result.error;
  return out;
}

// Reduces a client's file name to a single component usable on Windows as well, and falls back to
// `attachment.bin` when nothing is left. For example, `C:\docs\a:b?.txt` becomes `a_b_.txt`.
std::string clean_attachment_name(std::string_view file_name) {
  // Both separators count, whatever system the name came from.
  const std::size_t cut = file_name.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? file_name
                                                              : file_name.substr(cut + 1);
  const std::string_view trimmed = trim_white_space(last);

  std::string replaced;
  const auto* s = reinterpret_cast<const std::uint8_t*>(trimmed.data());
  const auto length = static_cast<std::int32_t>(trimmed.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    // Moves i past one whole character, which is why start was saved. For an ill-formed sequence c
    // is negative, and its bytes are copied unchanged below.
    U8_NEXT(s, i, length, c);
    const bool reserved = c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' ||
                          c == '?' || c == '\\' || c == '|';
    // Control characters below 0x20 and from 0x7F to 0x9F are replaced along with the reserved
    // punctuation, one underscore for each.
    if (c >= 0 && (c < 0x20 || (c >= 0x7F && c <= 0x9F) || reserved)) {
      replaced.push_back('_');
    } else {
      replaced.append(
          trimmed.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  std::string_view text = trim_white_space(replaced);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  if (text.empty()) return "attachment.bin";

  std::string_view stem = text;
  std::string_view ext;
  const std::size_t dot = text.rfind('.');
  // A leading dot does not start an extension, and one longer than 16 bytes with its dot stays in
  // the stem. `archive.tar.gz` splits into `archive.tar` and `.gz`.
  if (dot != std::string_view::npos && dot != 0 && text.size() - dot <= 16) {
    stem = text.substr(0, dot);
    ext = text.substr(dot);
  }
  std::string stem_text(stem);
  std::string upper(stem);
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  // `con.txt` becomes `_con.txt`: the comparison ignores ASCII case, while the stored name keeps
  // its own.
  if (std::find(kDeviceNames.begin(), kDeviceNames.end(), upper) != kDeviceNames.end()) {
    stem_text = "_" + stem_text;
  }
  const std::size_t ext_chars = char_count(ext);
  // The whole name is held to 96 characters by shortening the stem, so the extension survives:
  // with `.jpeg`, 91 characters are left for the stem.
  std::string name = std::string(truncate_chars(stem_text, ext_chars >= 96 ? 0 : 96 - ext_chars)) +
                     std::string(ext);
  if (name.empty() || name == "." || name == "..") return "attachment.bin";
  return name;
}

// Goes down one segment at a time, each looked up relative to the descriptor of the folder above
// it, and creates what is missing. Returns the open folder or a message for the user.
std::variant<AttachmentDir, std::string> ensure_attachment_dir(const fs::path& workdir,
                                                               std::string_view product,
                                                               std::string_view staging,
                                                               std::string_view date) {
  auto root = open_root(workdir);
  if (root.is_error()) return std::string(kCannotCheckDir);
  UniqueFd current = root.release_value();
  fs::path joined = workdir;
  const std::array<std::string_view, 3> segments = {product, staging, date};
  for (std::size_t index = 0; index < segments.size(); ++index) {
    const std::string seg(segments[index]);
    // Each segment must be a single real name, or the lookup could climb or skip a level.
    if (seg.empty() || seg == "." || seg == ".." || seg.find_first_of("/\\") != std::string::npos) {
      return std::string(kBadSegment);
    }
    joined /= seg;
    struct stat st {};
    if (::fstatat(current.get(), seg.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!is_not_found_error(errno)) return std::string(kCannotCheckDir);
      // The inner folders are never group- or world-readable, not even for a
      // moment: they are made 0700 and set to 0700 through a descriptor.
      if (::mkdirat(current.get(), seg.c_str(), index == 0 ? 0777 : 0700) != 0) {
        return std::string(kCannotCreateDir);
      }
      // The outermost folder is not tightened and keeps the mode left by the umask.
      if (index > 0) {
        const int made = retry_openat(current.get(), seg.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made >= 0) {
          (void)::fchmod(made, 0700);
          ::close(made);
        }
      }
    } else if (!S_ISDIR(st.st_mode)) {
      // The status was taken without following links, so a link to a directory is refused here as
      // well.
      return std::string(kDirConflict);
    }
    const int next =
        retry_openat(current.get(), seg.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // These two errors mean that a link or another kind of file took the name after the check
      // above, so they count as a conflict.
      return std::string((errno == ENOTDIR || errno == ELOOP) ? kDirConflict : kCannotCheckDir);
    }
    current = UniqueFd(next);
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(joined, ec);
  if (ec) return std::string(kCannotLocateDir);
  if (!path_is_within(canonical, workdir)) return std::string(kDirOutside);
  struct stat by_path {};
  struct stat held {};
  // The path and the held descriptor must stand for the same folder. If an outer folder was moved
  // or replaced during the walk, the identities differ and nothing is written.
  if (::stat(canonical.c_str(), &by_path) != 0 || ::fstat(current.get(), &held) != 0 ||
      identity_of(by_path) != identity_of(held)) {
    return std::string(kCannotLocateDir);
  }
  // The identity returned here becomes the session's dir_identity, which later chunks must match.
  return AttachmentDir{std::move(current), std::move(canonical), identity_of(held)};
}

StageLocalAttachmentResult stage_attachment_worker(const local_node::LocalNodeInfo& node,
                                                   const std::string& scope,
                                                   const StageLocalAttachmentRequest& req,
                                                   const NodeFsServices& services) {
  if (!node.workdir) return {};
  const fs::path& workdir = *node.workdir;
  // Refused before any folder is created.
  if (is_unc_path(workdir.native())) return staging_error_result(kUncWorkdir);
  const std::string name = clean_attachment_name(req.file_name);
  // Uses the cleaned name, so the extension considered is the one that will be stored.
  const std::string mime = chosen_mime(req.mime, name);
  const std::string workdir_text = workdir_slash_text(workdir);
  // Presence decides, not content: an empty session id still goes to stage_chunk, which rejects it
  // as malformed.
  if (!req.stage_session_id) {
    return stage_single(workdir, req.node_id, name, mime, workdir_text, req, services);
  }
  return stage_chunk(workdir, scope, req.node_id, name, mime, workdir_text, req, services);
}

StageLocalAttachmentResult stage_local_node_attachment(const StageLocalAttachmentRequest& req,
                                                       const NodeFsServices& services) {
  const NodeSessionFields fields = session_fields_of(req);
  const auto session = authorize_session(fields, services);
  // The session is authorized before the node is looked up, and both failures return the same
  // default result, so the reply does not tell which one occurred.
  if (!session) return {};
  // Built from server, token and network, this separates the chunk sessions of different callers
  // in the shared table.
  const std::string scope = local_node::access_scope_key(req.server_url, req.token, req.network_id);
  const auto node = locate_for_session(fields, *session, services);
  if (!node) return {};
  return stage_attachment_worker(*node, scope, req, services);
}

}  // namespace ravo::local_node_fs
