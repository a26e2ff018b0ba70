// The Hub's own file store: multipart uploads to POST /api/files, and the
// authorised download (GET and HEAD /api/files/{id}). Files are written
// once, 0600 and O_EXCL, into the uploads directory; their records live in
// memory for the life of the process. Members of the file's network may read
// it; anyone else is told it does not exist.
#include "api_token.h"
#include "route_helpers.h"
#include "routes.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "common/os_error.h"

namespace tessiva {

namespace {

// 12 * 1024 * 1024 bytes, compared with the file's content alone, not the whole multipart body.
constexpr int64_t kMaxHubUploadBytes = 12582912;

struct HubFile {
  std::string network_id;
  std::string name;
  std::string mime;
  int64_t size = 0;
  // This field decides where a download reads from; when it is set, bytes stays empty.
  std::string disk_path;  // empty: the bytes are kept in memory
  std::string bytes;
};

// The mutex guards the map and must be held for every look into it; files_of hands out the state
// unlocked.
struct FileState {
  std::mutex mutex;
  std::map<std::string, HubFile> files;
};

// Keeps one state per HubContext, keyed by its address, so two hubs in one process do not share
// files. The lock covers only the registry. The returned reference stays good after it is
// released, because entries are never removed.
FileState& files_of(const HubContext& ctx) {
  static std::mutex registry_mutex;
  static std::map<const HubContext*, std::unique_ptr<FileState>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[&ctx];
  if (!slot) slot = std::make_unique<FileState>();
  return *slot;
}

// Builds a random (version 4) UUID in the usual 8-4-4-4-12 form.
ravo::Result<std::string> new_uuid() {
  unsigned char b[16];
  TRY(random_bytes(b, sizeof b));
  // The high half of byte 6 carries the version and the top two bits of byte 8 the variant; the
  // other bits stay random. For example 0xa7 becomes 0x47 in byte 6, and 0xff becomes 0xbf in byte
  // 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::string hex;
  for (unsigned char c : b) hex += fmt::format("{:02x}", c);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// O_EXCL makes the open fail when the path exists, so an earlier upload is never overwritten. A
// failed write removes the partial file before the error is returned.
ravo::Result<void> write_exclusive(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return ravo::Error::format("cannot create {}: {}", path, ravo::os_error_text(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so each round goes on from done; an interrupted call
    // is simply repeated. An empty file skips the loop and is still created.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, since close and unlink may change errno before the message is built.
      int saved = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return ravo::Error::format("cannot write {}: {}", path, ravo::os_error_text(saved));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return ravo::Error::format("cannot close {}", path);
  return {};
}

// A file name as a header value: printable ASCII only, one "_" for each
// other character (a UTF-8 sequence is one character), quotes and
// backslashes replaced.
std::string ascii_name(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    // Continuation bytes are dropped and the lead byte becomes the "_", so "é.txt" (C3 A9, then
    // ".txt") gives "_.txt" and not "__.txt".
    if ((c & 0xC0) == 0x80) continue;
    out += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? char(c) : '_';
  }
  return out.empty() ? "file" : out;
}

// RFC 5987 value characters stay; every other byte is %XX.
std::string percent_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_' || c == '~';
    if (plain) {
      out += char(c);
    } else {
      // High half first: the two bytes of "é" become "%C3%A9", and a blank becomes "%20".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The last path segment of the name the form gave, without controls.
std::string clean_name(const std::string& raw) {
  // Both separators count, whatever system the client runs: "C:\docs\a.txt" and "docs/a.txt" both
  // give "a.txt". A name that ends in a separator leaves nothing and becomes "file" below.
  std::string name =
      raw.substr(raw.find_last_of("/\\") == std::string::npos ? 0 : raw.find_last_of("/\\") + 1);
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c != 0x7f) out += char(c);
  }
  // Tested after the controls are gone, so a control character between two dots cannot hide "..".
  if (out == "." || out == "..") out.clear();
  return out.empty() ? "file" : out;
}

// Network and size are settled before an id is made or a byte stored, and the record enters the
// map last. An id can therefore be found only once its content is in place.
void handle_upload(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  if (!req.is_multipart_form_data() || !req.has_file("file")) {
    return reply_error(res, 400, "missing file");
  }
  auto wanted = raw_query_value(req, "network_id");
  std::optional<std::string> network_wanted;
  // An empty network_id counts as absent, which makes target_network choose the caller's personal
  // network.
  if (wanted && !wanted->empty()) network_wanted = *wanted;
  auto network = target_network(ctx, *who, network_wanted, res);
  if (!network) return;
  httplib::MultipartFormData file = req.get_file_value("file");
  if (static_cast<int64_t>(file.content.size()) > kMaxHubUploadBytes) {
    return reply_json(
        res, 413,
        Json{{"ok", false}, {"error", "payload_too_large"}, {"limit_bytes", kMaxHubUploadBytes}});
  }
  auto id = new_uuid();
  if (!id) return reply_internal(res, id.error());
  HubFile record{*network,
                 clean_name(file.filename),
                 file.content_type.empty() ? "application/octet-stream" : file.content_type,
                 static_cast<int64_t>(file.content.size()),
                 "",
                 ""};
  if (!ctx.settings.uploads_dir.empty()) {
    // The file on disk is named by the id alone; the client's file name is kept in the record and
    // plays no part in the path.
    record.disk_path = ctx.settings.uploads_dir + "/" + *id;
    auto written = write_exclusive(record.disk_path, file.content);
    if (!written) return reply_internal(res, written.error());
  } else {
    record.bytes = std::move(file.content);
  }
  // Must be built before the record is moved into the map below, as it reads the record's size,
  // mime and name.
  Json reply{{"file_id", *id},      {"path", "uploads/" + *id}, {"url", "/api/files/" + *id},
             {"size", record.size}, {"mime", record.mime},      {"name", record.name}};
  {
    FileState& state = files_of(ctx);
    std::lock_guard lock(state.mutex);
    state.files[*id] = std::move(record);
  }
  reply_ok(res, std::move(reply));
}

// The record of `id` when the caller may see it.
std::optional<HubFile> visible_file(HubContext& ctx, const Principal& who, const std::string& id,
                                    httplib::Response& res, bool& failed) {
  // Tells two empty results apart. With failed set, visible_networks has already replied and the
  // caller must stop; otherwise the file is unknown or in a network the caller cannot see, and
  // both get the same 404.
  failed = false;
  auto networks = visible_networks(ctx, who, res);
  if (!networks) {
    failed = true;
    return std::nullopt;
  }
  // The networks are looked up before the lock is taken, so no upload or download waits for the
  // store.
  FileState& state = files_of(ctx);
  std::lock_guard lock(state.mutex);
  auto it = state.files.find(id);
  if (it == state.files.end() || !contains(*networks, it->second.network_id)) return std::nullopt;
  // Returns a copy, so the caller can read the disk and build its reply without holding the lock.
  return it->second;
}

void handle_download(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  // The segment serves only as a map key; the path opened below comes from the record.
  auto segments = raw_segments_after(req, "/api/files/");
  if (segments.size() != 1) return reply_error(res, 404, "file_not_found");
  bool failed = false;
  auto file = visible_file(ctx, *who, segments[0], res, failed);
  if (failed) return;
  if (!file) return reply_error(res, 404, "file_not_found");
  std::string bytes = file->bytes;
  if (!file->disk_path.empty()) {
    std::ifstream in(file->disk_path, std::ios::binary);
    if (!in) return reply_internal(res, "cannot read an uploaded file");
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
  }
  res.status = 200;
  // Sends the name twice: a plain ASCII form for clients that know only filename, and the full
  // UTF-8 name in filename*. "é.txt" gives filename="_.txt" and filename*=UTF-8''%C3%A9.txt.
  res.set_header("Content-Disposition", "attachment; filename=\"" + ascii_name(file->name) +
                                            "\"; filename*=UTF-8''" + percent_encode(file->name));
  // The mime type is whatever the uploader stated, so browsers are told not to guess another one
  // from the content.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "private, no-store");
  res.set_content(bytes, file->mime);
}

}  // namespace

// The caller passes the networks it has already worked out. An unknown id and a file outside those
// networks both give an empty result, and it writes no reply.
std::optional<Json> hub_file_metadata(HubContext& ctx, const std::string& file_id,
                                      const std::vector<std::string>& networks) {
  FileState& state = files_of(ctx);
  std::lock_guard lock(state.mutex);
  auto it = state.files.find(file_id);
  if (it == state.files.end() || !contains(networks, it->second.network_id)) return std::nullopt;
  return Json{{"ok", true},
              {"name", it->second.name},
              {"mime", it->second.mime},
              {"size", it->second.size}};
}

void add_file_routes(httplib::Server& http, HubContext& ctx) {
  http.Post("/api/files", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_upload(ctx, req, res);
  });
  // A Get handler answers HEAD too, with the headers and no body.
  http.Get(R"(/api/files/[^/]+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_download(ctx, req, res);
  });
}

}  // namespace tessiva
