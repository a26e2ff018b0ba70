/*
 * Turns text or a file into an ordered JSON value, with repeated keys refused at every depth. A
 * file's bytes pass through read_text_file, parse_json_strict and string_member in that order;
 * string_member_of_file chains them and folds each failure into nullopt, while the first two
 * report an error.
 */
#include "local_daemon/json_text.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/json/document.h"
#include "common/json/dom.h"
#include "common/json/found_text.h"
#include "common/json/position.h"
#include "common/os_error.h"

namespace ravo::local_daemon {

namespace {

// Walks depth first and stops at the first repeat, returning the message and the offset of the
// later key. Each object has its own list of seen keys, so {"a":{"a":1}} passes while
// {"a":1,"a":2} does not.
std::optional<std::pair<std::string, std::uint32_t>> first_repeated_key(const json::Node& node) {
  if (node.kind() == json::Kind::object) {
    std::vector<std::string_view> seen;
    for (const json::Member m : node.members()) {
      for (auto k : seen) {
        if (k == m.key) return std::make_pair(json::duplicate_field(m.key), m.key_offset);
      }
      seen.push_back(m.key);
      if (m.value != nullptr) {
        if (auto found = first_repeated_key(*m.value)) return found;
      }
    }
  } else if (node.kind() == json::Kind::array) {
    for (const json::Node& e : node.elements()) {
      if (auto found = first_repeated_key(e)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<nlohmann::ordered_json> parse_json_strict(std::string_view text) {
  auto doc = TRY(json::parse(text));
  if (auto repeated = first_repeated_key(doc.root())) {
    return Error(json::with_position(repeated->first, text, repeated->second));
  }
  return json::to_ordered_json(doc.root());
}

Result<std::string> read_text_file(const std::string& path, std::size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(os_error_text(errno));
  std::string out;
  char buf[8192];
  for (;;) {
    std::size_t want = sizeof buf;
    if (max_bytes != 0) {
      // Reaching the cap is not an error: the text is simply cut there. With max_bytes 10000 and
      // full reads, the first asks for 8192 bytes and the second for the remaining 1808.
      if (out.size() >= max_bytes) break;
      want = std::min(want, max_bytes - out.size());
    }
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return Error(os_error_text(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::optional<std::string> string_member(const nlohmann::ordered_json& value,
                                         std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(std::string(key));
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> string_member_of_file(const std::string& path, std::string_view key,
                                                 std::size_t max_bytes) {
  auto text = read_text_file(path, max_bytes);
  if (!text.ok()) return std::nullopt;
  auto doc = parse_json_strict(*text);
  if (!doc.ok()) return std::nullopt;
  return string_member(*doc, key);
}

}  // namespace ravo::local_daemon
