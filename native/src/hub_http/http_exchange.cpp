#include "hub_http/http_exchange.h"

#include "common/text.h"
#include "hub_http/header_rules.h"
#include "hub_http/pooled_fetch_frame.h"
#include "hub_http/redact_http_error_text.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

namespace ravo::hub_http {
namespace {

constexpr size_t kInflateChunk = 64 * 1024;
constexpr size_t kMaxBodyReservation = 1024 * 1024;

// curl 7.88 builds a request's head (request line, headers and a small body)
// in a buffer of at most 1 MiB. A head that overflows it fails only after the
// connection is made, and that connection stays in the pool with its HTTP
// version unknown: with CURLOPT_PIPEWAIT every later request to the host then
// waits for it in curl's pending queue, where no time-out runs, until some
// other transfer ends. Such a head is refused before curl sees it, with room
// left for curl's own headers and the body it inlines (up to 64 KiB).
constexpr size_t kMaxRequestHeadBytes = 512 * 1024;

// Every socket is created close-on-exec: the local Hub child outlives us.
curl_socket_t open_socket(void* /*clientp*/, curlsocktype /*purpose*/, curl_sockaddr* address) {
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl 7.88 sets the keepalive idle time and interval but not the probe
// count.
int set_socket_options(void* /*clientp*/, curl_socket_t fd, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) {
    int count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof(count));
  }
  return CURL_SOCKOPT_OK;
}

// The statuses whose Location is followed: curl's choice, every 3xx but 304.
bool is_redirect_status(long code) { return code >= 300 && code < 400 && code != 304; }

// Whether every byte of `s` lies in [low, 0x7E]: eight bytes at a time, the
// rest one by one. Bytes below `low` go to `also`, which may accept them.
template <typename Accept>
bool all_in_ascii_range(std::string_view s, unsigned char low, Accept also) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  size_t i = 0;
  for (; s.size() - i >= 8; i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, sizeof w);
    uint64_t below = (w - kOnes * low) & ~w & kHighs;
    uint64_t above = ((w + kOnes) | w) & kHighs;  // 0x7F and up
    if ((below | above) != 0) break;
  }
  for (; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c > 0x7E || (c < low && !also(c))) return false;
  }
  return true;
}

bool is_visible_ascii_value(std::string_view value) {
  return all_in_ascii_range(value, 0x20, [](unsigned char c) { return c == '\t'; });
}

bool is_printable_name(std::string_view name) {
  return !name.empty() && all_in_ascii_range(name, 0x21, [](unsigned char) { return false; });
}

// Up to this many reply headers, names are matched by scanning the groups
// found so far; a server may send thousands, which go through a hash map so
// the cost stays linear.
constexpr size_t kScannedHeaders = 32;

// Numbers each pair's group, groups counted in order of their name's first
// appearance; answers the number of groups.
uint32_t number_groups(const HeaderPairs& pairs, std::span<uint32_t> group_of) {
  uint32_t groups = 0;
  if (pairs.size() <= kScannedHeaders) {
    uint32_t first_of[kScannedHeaders];
    for (uint32_t i = 0; i < pairs.size(); ++i) {
      // From the newest group back: a repeated name mostly follows its own.
      uint32_t g = groups;
      while (g > 0 && pairs[first_of[g - 1]].first != pairs[i].first) --g;
      if (g == 0) {
        first_of[groups] = i;
        group_of[i] = groups++;
      } else {
        group_of[i] = g - 1;
      }
    }
    return groups;
  }
  std::unordered_map<std::string_view, uint32_t> numbers;
  numbers.reserve(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    auto [at, added] = numbers.try_emplace(pairs[i].first, groups);
    if (added) ++groups;
    group_of[i] = at->second;
  }
  return groups;
}

// Puts the pairs of one name together, names in order of first appearance,
// and leaves out what may not stand in the JSON head. A name's first
// appearance places its group even when that pair itself is left out.
void group_and_filter(HeaderPairs& pairs, bool drop_encoding_and_length) {
  auto left_out = [&](const std::pair<std::string, std::string>& pair) {
    const auto& [name, value] = pair;
    if (drop_encoding_and_length && (name == "content-encoding" || name == "content-length")) {
      return true;
    }
    // A name that could not stand in the JSON head as written is left out
    // with its values.
    return !is_printable_name(name) || !is_visible_ascii_value(value);
  };
  if (pairs.size() <= kScannedHeaders) {
    uint32_t group_of[kScannedHeaders];
    number_groups(pairs, std::span(group_of, pairs.size()));
    // A stable insertion sort by group, in place: most replies come grouped
    // already, and then nothing moves.
    for (size_t i = 1; i < pairs.size(); ++i) {
      size_t to = i;
      while (to > 0 && group_of[to - 1] > group_of[i]) --to;
      if (to == i) continue;
      std::rotate(pairs.begin() + to, pairs.begin() + i, pairs.begin() + i + 1);
      std::rotate(group_of + to, group_of + i, group_of + i + 1);
    }
    std::erase_if(pairs, left_out);
    return;
  }
  // A stable counting sort by group.
  std::vector<uint32_t> group_of(pairs.size());
  std::vector<uint32_t> next(number_groups(pairs, group_of), 0);
  for (uint32_t g : group_of) ++next[g];
  uint32_t start = 0;
  for (auto& n : next) start += std::exchange(n, start);
  std::vector<uint32_t> order(pairs.size());
  for (uint32_t i = 0; i < pairs.size(); ++i) order[next[group_of[i]]++] = i;
  HeaderPairs grouped;
  grouped.reserve(pairs.size());
  for (uint32_t i : order) {
    if (!left_out(pairs[i])) grouped.push_back(std::move(pairs[i]));
  }
  pairs = std::move(grouped);
}

// strerrordesc_np: the English description, whatever the locale.
std::string os_error_description(long err) {
  const char* description = strerrordesc_np(static_cast<int>(err));
  return description != nullptr ? description : fmt::format("Unknown error {}", err);
}

}  // namespace

CURLcode apply_shared_options(CURL* easy, const ExchangeSettings& settings) {
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // The exchange follows redirects itself (follow_redirect).
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_CONNECTTIMEOUT_MS, settings.connect_timeout_ms);
  set(CURLOPT_MAXAGE_CONN, 60L);
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, 30L);
  set(CURLOPT_TCP_KEEPINTVL, 15L);
  set(CURLOPT_SOCKOPTFUNCTION, &set_socket_options);
  set(CURLOPT_OPENSOCKETFUNCTION, &open_socket);
  set(CURLOPT_PIPEWAIT, 1L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (settings.user_agent != nullptr) set(CURLOPT_USERAGENT, settings.user_agent);
  if (settings.ca_file != nullptr) set(CURLOPT_CAINFO, settings.ca_file);
  set(CURLOPT_HEADERFUNCTION, &HttpExchange::on_header);
  set(CURLOPT_WRITEFUNCTION, &HttpExchange::on_write);
  set(CURLOPT_PREREQFUNCTION, &HttpExchange::on_prereq);
  if (settings.proxy != nullptr) {
    std::string no_proxy = no_proxy_list(*settings.proxy);
    set(CURLOPT_NOPROXY, no_proxy.c_str());  // copied by curl
  }
  return rc;
}

void clear_request_options(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  // The method goes back to a plain GET, so that none carries over.
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, static_cast<void*>(nullptr));
}

HttpExchange::HttpExchange(CURL* easy, ExchangeSettings settings)
    : easy_(easy), settings_(std::move(settings)) {}

HttpExchange::~HttpExchange() {
  if (header_list_ != nullptr) curl_slist_free_all(header_list_);
  if (zstream_ready_) inflateEnd(&zstream_);
}

void HttpExchange::fail_building(std::string cause) {
  outcome_.ok = false;
  outcome_.maybe_sent = false;
  outcome_.failure.kind = HttpFailureKind::BuildingRequest;
  outcome_.failure.display =
      fmt::format("request to {} could not be built", redacted_excerpt(request_url_));
  outcome_.failure.causes = {std::move(cause)};
}

bool HttpExchange::prepare(const url::Url& target, std::string method, const HeaderPairs& headers,
                           std::optional<std::string> body) {
  request_url_ = target.href();
  size_t head_bytes = request_url_.size() + method.size();
  for (const auto& [name, value] : headers) head_bytes += name.size() + value.size() + 4;
  if (head_bytes > kMaxRequestHeadBytes) {
    fail_building(fmt::format("URL and headers exceed {} KiB", kMaxRequestHeadBytes / 1024));
    return false;
  }

  bool has_content_type = false;
  bool has_expect = false;
  bool has_accept_encoding = false;
  for (size_t i = 0; i < headers.size(); ++i) {
    const auto& [name, value] = headers[i];
    if (!is_http_token(name)) {
      fail_building(fmt::format("invalid name for header at position {}", i));
      return false;
    }
    if (is_hop_by_hop_request_header(name)) continue;
    if (!is_valid_header_value(value)) {
      fail_building(fmt::format("invalid value for header `{}`", quoted_value_excerpt(name)));
      return false;
    }
    has_content_type = has_content_type || equals_ignore_ascii_case(name, "content-type");
    has_expect = has_expect || equals_ignore_ascii_case(name, "expect");
    has_accept_encoding = has_accept_encoding || equals_ignore_ascii_case(name, "accept-encoding");
    // "Name:" would tell curl to remove its own header; "Name;" sends it empty.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }
  // curl would add a form content type to a POST and "Expect: 100-continue"
  // above 1 MiB; the caller's headers alone decide.
  if (!has_content_type) header_list_ = curl_slist_append(header_list_, "Content-Type:");
  if (!has_expect) header_list_ = curl_slist_append(header_list_, "Expect:");
  if (settings_.decode_gzip && !has_accept_encoding) {
    header_list_ = curl_slist_append(header_list_, "accept-encoding: gzip");
  }

  CURLcode rc = settings_.primed ? CURLE_OK : apply_shared_options(easy_, settings_);
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_, option, value);
  };
  // The no-proxy list is a shared option; the proxy depends on the target
  // (none restores curl's own reading of the variables).
  if (settings_.proxy != nullptr) set(CURLOPT_PROXY, fallback_proxy(target, *settings_.proxy));
  set(CURLOPT_URL, request_url_.c_str());
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  https_only_ = settings_.keep_https && target.scheme() == "https";
  // For a driver that leaves following to curl (a GET).
  set(CURLOPT_REDIR_PROTOCOLS_STR, https_only_ ? "https" : "http,https");
  set(CURLOPT_TIMEOUT_MS, settings_.timeout_ms);
  set(CURLOPT_HTTPHEADER, header_list_);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQDATA, this);

  method_ = std::move(method);
  has_body_ = body.has_value();
  if (body) body_ = std::move(*body);
  set_method(rc);
  if (rc != CURLE_OK) {
    fail_building(curl_easy_strerror(rc));
    return false;
  }
  return true;
}

void HttpExchange::set_method(CURLcode& rc) {
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy_, option, value);
  };
  // curl's own request kinds where they exist: a HEAD must be a request
  // without a body for curl, or it waits for one.
  auto set_body = [&] {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    set(CURLOPT_POSTFIELDS, body_.data());
  };
  if (method_ == "GET") {
    if (has_body_) {
      set(CURLOPT_CUSTOMREQUEST, "GET");
      set_body();
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
  } else if (method_ == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (method_ == "POST") {
    set(CURLOPT_POST, 1L);
    set_body();  // size 0 without a body: "content-length: 0"
  } else if (method_ == "PUT") {
    set(CURLOPT_CUSTOMREQUEST, "PUT");
    set_body();
  } else {
    set(CURLOPT_CUSTOMREQUEST, method_.c_str());  // copied by curl
    if (has_body_) set_body();
  }
}

void HttpExchange::drop_request_headers(std::initializer_list<std::string_view> names) {
  curl_slist* kept = nullptr;
  for (curl_slist* item = header_list_; item != nullptr; item = item->next) {
    std::string_view line(item->data);
    std::string name = ascii_lowercase(line.substr(0, line.find_first_of(":;")));
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      kept = curl_slist_append(kept, item->data);
    }
  }
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, kept);
  if (header_list_ != nullptr) curl_slist_free_all(header_list_);
  header_list_ = kept;
}

CURLcode HttpExchange::refuse_redirect(CURLcode rc, std::string_view text) {
  size_t n = std::min(text.size(), sizeof error_buffer_ - 1);
  std::memcpy(error_buffer_, text.data(), n);
  error_buffer_[n] = '\0';
  return rc;
}

bool HttpExchange::follow_redirect(CURLcode& rc) {
  if (rc != CURLE_OK || settings_.max_redirects <= 0) return false;
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  curl_header* location = nullptr;
  if (!is_redirect_status(code) ||
      curl_easy_header(easy_, "location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK ||
      location->value == nullptr || is_blank(location->value)) {
    return false;
  }
  if (redirects_ >= settings_.max_redirects) {
    rc = refuse_redirect(CURLE_TOO_MANY_REDIRECTS,
                         fmt::format("Maximum ({}) redirects followed", settings_.max_redirects));
    return false;
  }
  auto base = url::parse(request_url_);
  Result<url::Url> next = Error("invalid URL");
  if (base) next = url::parse(location->value, &*base);
  if (!next) {
    rc = refuse_redirect(CURLE_URL_MALFORMAT, "the redirect location is not a valid URL");
    return false;
  }
  if (!next->is_http_or_https() || (https_only_ && next->scheme() != "https")) {
    rc = refuse_redirect(CURLE_UNSUPPORTED_PROTOCOL,
                         fmt::format("Protocol \"{}\" {} (in redirect)", next->scheme(),
                                     next->is_http_or_https() ? "disabled" : "not supported"));
    return false;
  }
  // The time-out bounds the whole chain.
  curl_off_t took_us = 0;
  curl_easy_getinfo(easy_, CURLINFO_TOTAL_TIME_T, &took_us);
  spent_us_ += took_us;
  long timeout_ms = settings_.timeout_ms;
  if (timeout_ms > 0) {
    curl_off_t left_ms = timeout_ms - spent_us_ / 1000;
    if (left_ms <= 0) {
      rc = refuse_redirect(
          CURLE_OPERATION_TIMEDOUT,
          fmt::format("Operation timed out after {} milliseconds", spent_us_ / 1000));
      return false;
    }
    timeout_ms = static_cast<long>(left_ms);
  }
  long connects = 0;
  curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects);
  earlier_connects_ += connects;
  ++redirects_;

  // Credentials stay with the origin they were given for; once dropped they
  // stay dropped, also when a later redirect leads back there.
  if (base->origin() != next->origin()) drop_request_headers({"authorization", "cookie"});
  CURLcode set_rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (set_rc == CURLE_OK) set_rc = curl_easy_setopt(easy_, option, value);
  };
  if ((code == 303 && method_ != "HEAD") || ((code == 301 || code == 302) && method_ == "POST")) {
    method_ = "GET";
    has_body_ = false;
    body_.clear();
    drop_request_headers(
        {"content-encoding", "content-language", "content-location", "content-type"});
    set(CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    set(CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
    set_method(set_rc);
  }
  request_url_ = next->href();
  set(CURLOPT_URL, request_url_.c_str());
  set(CURLOPT_TIMEOUT_MS, timeout_ms);
  if (settings_.proxy != nullptr) set(CURLOPT_PROXY, fallback_proxy(*next, *settings_.proxy));
  if (set_rc != CURLE_OK) {
    rc = refuse_redirect(set_rc, "the redirected request could not be set up");
    return false;
  }
  // The next request's prereq comes first.
  awaiting_prereq_ = true;
  head_complete_ = false;
  return true;
}

CURLcode HttpExchange::perform() {
  CURLcode rc = curl_easy_perform(easy_);
  while (follow_redirect(rc)) rc = curl_easy_perform(easy_);
  return rc;
}

int HttpExchange::on_prereq(void* self, char*, char*, int, int) {
  auto* ex = static_cast<HttpExchange*>(self);
  ++ex->prereq_total_;
  ex->awaiting_prereq_ = false;
  // A new request of the redirect chain: whatever was captured belongs to an
  // earlier reply.
  ex->head_complete_ = false;
  ex->head_has_location_ = false;
  ex->outcome_.buffer.clear();
  ex->outcome_.headers.clear();
  return CURL_PREREQFUNC_OK;
}

size_t HttpExchange::on_header(char* data, size_t size, size_t count, void* self) {
  return static_cast<HttpExchange*>(self)->header_line(std::string_view(data, size * count));
}

size_t HttpExchange::header_line(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    head_has_location_ = false;
    return line.size();
  }
  if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return line.size();
    if (is_redirect_status(code) && head_has_location_ && settings_.max_redirects > 0) {
      // Followed: the next request's prereq comes first.
      awaiting_prereq_ = true;
      return line.size();
    }
    head_complete_ = true;
    capture_final_head();
    return line.size();
  }
  // curl ignores an empty Location.
  if (line.size() >= 9 && equals_ignore_ascii_case(line.substr(0, 9), "location:") &&
      !is_blank(line.substr(9))) {
    head_has_location_ = true;
  }
  return line.size();
}

std::string HttpExchange::effective_url() const {
  char* effective = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective == nullptr) return request_url_;
  // Without a redirect curl reports the URL it was given: our own href,
  // which parsing again would give back unchanged.
  if (request_url_ == effective) return request_url_;
  auto parsed = url::parse(effective);
  return parsed ? parsed->href() : to_lossy_utf8(effective);
}

void HttpExchange::capture_final_head() {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  outcome_.status = static_cast<int>(code);
  outcome_.final_url = effective_url();

  HeaderPairs& pairs = outcome_.headers;
  pairs.clear();
  pairs.reserve(16);
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t first_content_encoding = kNone;
  curl_header* prev = nullptr;
  while (curl_header* h = curl_easy_nextheader(easy_, CURLH_HEADER, -1, prev)) {
    prev = h;
    auto& [name, value] = pairs.emplace_back(h->name, h->value != nullptr ? h->value : "");
    ascii_lowercase_in_place(name);
    if (first_content_encoding == kNone && name == "content-encoding") {
      first_content_encoding = pairs.size() - 1;
    }
  }
  gunzip_ = settings_.decode_gzip && first_content_encoding != kNone &&
            pairs[first_content_encoding].second == "gzip";
  group_and_filter(pairs, gunzip_);

  outcome_.buffer.clear();
  curl_off_t length = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // The announced length only sizes the first allocation: a server may
  // announce gigabytes (or a HEAD reply the size of a body never sent).
  size_t body_guess =
      length > 0 && !gunzip_ ? std::min(static_cast<size_t>(length), kMaxBodyReservation) : 0;
  if (settings_.frame) {
    // The head goes straight into the frame behind its length field, and the
    // body will follow it there: the reply is copied exactly once.
    outcome_.buffer.append(4, '\0');
    write_response_head(outcome_.buffer, outcome_.status, outcome_.final_url, outcome_.headers,
                        body_guess);
    auto n = static_cast<uint32_t>(outcome_.buffer.size() - 4);
    outcome_.buffer[0] = static_cast<char>(n >> 24);
    outcome_.buffer[1] = static_cast<char>(n >> 16);
    outcome_.buffer[2] = static_cast<char>(n >> 8);
    outcome_.buffer[3] = static_cast<char>(n);
  } else {
    outcome_.buffer.reserve(body_guess);
  }
}

size_t HttpExchange::on_write(char* data, size_t size, size_t count, void* self) {
  return static_cast<HttpExchange*>(self)->body_bytes(std::string_view(data, size * count));
}

size_t HttpExchange::body_bytes(std::string_view data) {
  if (!head_complete_) return data.size();  // body of a followed redirect
  if (!gunzip_) {
    outcome_.buffer.append(data);
    return data.size();
  }
  if (!zstream_ready_) {
    if (inflateInit2(&zstream_, 16 + MAX_WBITS) != Z_OK) {
      gzip_error_ = "invalid gzip data: could not start the decoder";
      return 0;
    }
    zstream_ready_ = true;
  }
  if (data.empty()) return 0;
  gzip_started_ = true;
  zstream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zstream_.avail_in = static_cast<uInt>(data.size());
  while (zstream_.avail_in > 0) {
    if (gzip_ended_) {
      // Another gzip member follows the one that ended.
      inflateReset(&zstream_);
      gzip_ended_ = false;
    }
    size_t old_size = outcome_.buffer.size();
    outcome_.buffer.resize(old_size + kInflateChunk);
    zstream_.next_out = reinterpret_cast<Bytef*>(outcome_.buffer.data() + old_size);
    zstream_.avail_out = static_cast<uInt>(kInflateChunk);
    int zrc = inflate(&zstream_, Z_NO_FLUSH);
    outcome_.buffer.resize(old_size + kInflateChunk - zstream_.avail_out);
    if (zrc == Z_STREAM_END) {
      gzip_ended_ = true;
      continue;
    }
    if (zrc == Z_OK) continue;
    if (zrc == Z_BUF_ERROR) break;  // no progress possible with this input
    gzip_error_ = fmt::format("invalid gzip data: {}",
                              zstream_.msg != nullptr ? zstream_.msg : "corrupt stream");
    return 0;
  }
  return data.size();
}

void HttpExchange::finish(CURLcode rc) {
  long connects = 0;
  curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects);
  outcome_.connects = earlier_connects_ + connects;
  if (rc == CURLE_OK && !(gunzip_ && gzip_started_ && !gzip_ended_)) {
    outcome_.ok = true;
    return;
  }
  outcome_.ok = false;
  HttpFailure& failure = outcome_.failure;
  failure.display = fmt::format("request to {} failed", redacted_excerpt(effective_url()));
  failure.causes.clear();
  long os_errno = 0;
  curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &os_errno);

  if (rc == CURLE_OK) {
    // curl saw the whole body, but the gzip stream inside it stopped short.
    failure.kind = HttpFailureKind::DecodingBody;
    failure.causes.push_back("unexpected EOF in gzip stream");
    outcome_.maybe_sent = true;
    return;
  }

  std::string first = curl_easy_strerror(rc);
  if (error_buffer_[0] != '\0') {
    first += ": ";
    first += to_lossy_utf8(
        std::string_view(error_buffer_, strnlen(error_buffer_, sizeof error_buffer_)));
  }
  failure.causes.push_back(std::move(first));
  if (os_errno != 0) failure.causes.push_back(os_error_description(os_errno));
  if (rc == CURLE_GOT_NOTHING) {
    failure.causes.push_back("connection closed before message completed");
  }
  if (gzip_error_) failure.causes.push_back(*gzip_error_);

  if (gzip_error_) {
    failure.kind = HttpFailureKind::DecodingBody;
  } else if (rc == CURLE_URL_MALFORMAT && prereq_total_ == 0) {
    failure.kind = HttpFailureKind::BuildingRequest;
  } else if (rc == CURLE_TOO_MANY_REDIRECTS ||
             ((rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) &&
              prereq_total_ > 0)) {
    failure.kind = HttpFailureKind::FollowingRedirect;
  } else if (head_complete_) {
    failure.kind = HttpFailureKind::ReadingBody;
  } else {
    failure.kind = HttpFailureKind::SendingOrReceivingHead;
  }
  failure.timed_out = rc == CURLE_OPERATION_TIMEDOUT || os_errno == ETIMEDOUT;
  // A redirect that curl refused to follow never reached a connect.
  failure.while_connecting = awaiting_prereq_ && failure.kind != HttpFailureKind::FollowingRedirect;
  outcome_.maybe_sent = failure.kind != HttpFailureKind::BuildingRequest && prereq_total_ > 0;
}

}  // namespace ravo::hub_http
