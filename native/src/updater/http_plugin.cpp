/*
 * Carries HTTP requests for views over a curl loop and hands their replies back through callbacks.
 * fetch only records a request; the first send builds a PluginTransfer and submits it, after which
 * curl's header and write callbacks on the loop thread fill the shared Request. A send or
 * read_body that comes too early leaves its callback in the Request, where the loop thread picks
 * it up. mutex_ guards the table and is released before a Request's own mutex is taken. An entry
 * leaves the table only through cancel, even when its transfer has finished.
 */
#include "updater/http_plugin.h"

#include "common/text.h"
#include "common/url.h"
#include "hub_http/http_exchange.h"
#include "hub_http/http_failure.h"
#include "hub_http/proxy_policy.h"
#include "hub_http/redact_http_error_text.h"
#include "hub_http/status_reason.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace ravo::updater {

struct HttpPlugin::Request {
  std::mutex mutex;
  std::string view;
  HttpPluginRequest request;
  hub_http::CurlLoop* loop = nullptr;
  // Guarded by mutex.
  bool sent = false;
  bool done = false;
  bool paused = false;
  bool cancel_requested = false;
  // 0 until send has stored the value submit gave it.
  std::uint64_t ticket = 0;
  // Once set, it answers every later send that finds the request, even when the body fails
  // afterwards.
  std::optional<HttpPluginHead> head;
  std::optional<std::string> failure;
  // Body bytes not yet read. The limit is checked before an append, so this can pass
  // kPluginPauseAbove by up to one curl write.
  std::string buffer;
  std::vector<HeadReply> sends;
  // Holds at most one reply, and is filled only while `buffer` is empty.
  std::optional<BodyReply> read;
  // Loop thread only, once sent.
  CURL* easy = nullptr;
  bool finished = false;
};

namespace {

using Request = HttpPlugin::Request;
using HeadReply = HttpPlugin::HeadReply;
using BodyReply = HttpPlugin::BodyReply;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Takes up to one read's worth from the buffer; answers whether a paused
// transfer may go on.
std::string take_chunk(Request& r, bool& resume) {
  size_t n = std::min(r.buffer.size(), kPluginReadChunk);
  std::string chunk = r.buffer.substr(0, n);
  r.buffer.erase(0, n);
  // The caller holds r.mutex. From a paused 4 MiB + 16 KiB, one read takes 1 MiB and leaves 3 MiB
  // + 16 KiB, below the mark, so the pause ends.
  resume = r.paused && r.buffer.size() < kPluginPauseAbove;
  if (resume) r.paused = false;
  return chunk;
}

// A curl handle may be used by one thread at a time, so the call moves to the loop thread.
// `finished` is tested there because the handle may be gone once complete has run; the captured
// pointer keeps the Request alive until then.
void resume_on_loop(const std::shared_ptr<Request>& request) {
  request->loop->post([request] {
    // curl may call the write callback inside this call.
    if (!request->finished) curl_easy_pause(request->easy, CURLPAUSE_CONT);
  });
}

class PluginTransfer final : public hub_http::CurlTransfer {
 public:
  PluginTransfer(std::shared_ptr<Request> request, CURL* easy, hub_http::ExchangeSettings settings)
      : request_(std::move(request)), easy_(easy), exchange_(easy, std::move(settings)) {}
  // Owning the handle here also frees it when prepare refuses the request in send and the transfer
  // is dropped.
  ~PluginTransfer() override { curl_easy_cleanup(easy_); }

  CURL* easy() const override { return easy_; }

  // Prepares the handle; the building failure text when curl must not get it.
  std::optional<std::string> prepare(const url::Url& target) {
    const auto& fetch = request_->request.fetch;
    if (!exchange_.prepare(target, fetch.method, fetch.headers, fetch.body)) {
      return hub_http::describe_http_failure(exchange_.outcome().failure);
    }
    const auto& redirects = request_->request.max_redirections;
    // No limit given, or 3, means follow; 0 makes the 3xx reply itself the answer.
    follow_ = !redirects || *redirects > 0;
    CURLcode rc = CURLE_OK;
    // After the first failure the remaining options are skipped, so `rc` still holds that first
    // error.
    auto set = [&](CURLoption option, auto value) {
      if (rc == CURLE_OK) rc = curl_easy_setopt(easy_, option, value);
    };
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_HEADERFUNCTION, &PluginTransfer::on_header);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &PluginTransfer::on_write);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    if (rc != CURLE_OK) {
      return fmt::format("request to {} could not be built: {}",
                         hub_http::redacted_excerpt(target.href()), curl_easy_strerror(rc));
    }
    return std::nullopt;
  }

  // The exchange follows redirects, with fetch's method rules.
  bool next_request(CURLcode& rc) override { return exchange_.follow_redirect(rc); }

  void complete(CURLcode rc, bool cancelled) override {
    // Set without the lock, as only the loop thread uses it; a resume posted earlier but run later
    // then leaves the handle alone.
    request_->finished = true;
    exchange_.finish(rc);
    std::vector<HeadReply> sends;
    std::optional<BodyReply> read;
    std::optional<std::string> failure;
    std::optional<HttpPluginHead> head;
    std::string chunk;
    {
      std::lock_guard lock(request_->mutex);
      request_->done = true;
      if (cancelled) {
        request_->failure = std::string(kRequestCancelled);
      } else if (rc != CURLE_OK) {
        request_->failure = hub_http::describe_http_failure(exchange_.outcome().failure);
      }
      failure = request_->failure;
      head = request_->head;
      sends.swap(request_->sends);
      if (request_->read) {
        read = std::move(request_->read);
        request_->read.reset();
        bool resume = false;
        chunk = take_chunk(*request_, resume);
      }
    }
    // These callbacks run after the lock is released, since they may call back into the plugin and
    // take the same mutex.
    for (auto& send : sends) {
      if (head) {
        send(*head);
      } else {
        send(Error(failure.value_or("request to the server failed: no reply")));
      }
    }
    if (read) {
      // A waiting read means an empty buffer, so the chunk is empty too: the reader gets the empty
      // end mark after a success and the error after a failure.
      if (!chunk.empty() || !failure) {
        (*read)(std::move(chunk));
      } else {
        (*read)(Error(*failure));
      }
    }
  }

 private:
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    static_cast<PluginTransfer*>(self)->header_line(std::string_view(data, size * count));
    return size * count;
  }
  static size_t on_write(char* data, size_t size, size_t count, void* self) {
    return static_cast<PluginTransfer*>(self)->body(std::string_view(data, size * count));
  }

  void header_line(std::string_view line) {
    // A new status line starts another reply (after a 1xx or a redirect), so what the last one
    // left is dropped.
    if (line.starts_with("HTTP/")) {
      headers_.clear();
      has_location_ = false;
      in_answer_ = false;
      std::string_view rest = trimmed(line);
      // In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 leave "Not Found"; "HTTP/2 200" has no
      // second space, so the reason is empty and final_head fills in its own.
      size_t first = rest.find(' ');
      size_t second = first == std::string_view::npos ? first : rest.find(' ', first + 1);
      reason_ = second == std::string_view::npos ? std::string()
                                                 : std::string(rest.substr(second + 1));
      return;
    }
    if (trimmed(line).empty()) {
      long code = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
      // An interim reply such as 100 is followed by the real one.
      if (code < 200) return;
      // A redirect curl follows is not the answer.
      if (follow_ && code >= 300 && code < 400 && code != 304 && has_location_) return;
      final_head(static_cast<int>(code));
      return;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t') return;
    std::string name = ascii_lowercase(line.substr(0, colon));
    std::string_view value = trimmed(line.substr(colon + 1));
    // An empty Location is not followed.
    if (name == "location" && !value.empty()) has_location_ = true;
    headers_.emplace_back(std::move(name), std::string(value));
  }

  void final_head(int code) {
    HttpPluginHead head;
    head.status = code;
    head.status_text = reason_.empty() ? std::string(hub_http::status_reason(code)) : reason_;
    char* effective = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    head.url = effective ? effective : "";
    // Checked over all headers first, since the length may come before the encoding. With gzip
    // both are dropped; with identity both stay.
    bool decoded = std::any_of(headers_.begin(), headers_.end(), [](const auto& h) {
      return h.first == "content-encoding" && ascii_lowercase(h.second) != "identity";
    });
    for (auto& h : headers_) {
      // curl hands over the decoded body: its length and encoding no longer hold.
      if (decoded && (h.first == "content-encoding" || h.first == "content-length")) continue;
      head.headers.push_back(std::move(h));
    }
    headers_.clear();
    in_answer_ = true;
    std::vector<HeadReply> sends;
    {
      // Storing the head and taking the waiting sends in one locked step means a send arriving now
      // either is in the list or finds the head; none is missed.
      std::lock_guard lock(request_->mutex);
      request_->head = head;
      sends.swap(request_->sends);
    }
    for (auto& send : sends) send(head);
  }

  size_t body(std::string_view data) {
    // The full size is returned because curl treats a smaller count as a write error.
    if (!in_answer_) return data.size();  // the body of a followed redirect
    std::optional<BodyReply> read;
    std::string chunk;
    {
      std::lock_guard lock(request_->mutex);
      if (request_->buffer.size() >= kPluginPauseAbove) {
        // The same bytes come again after the page reads.
        request_->paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      request_->buffer.append(data);
      if (request_->read) {
        read = std::move(request_->read);
        request_->read.reset();
        // Can be ignored: a waiting read means the buffer was empty before this append, so nothing
        // was paused.
        bool resume = false;
        chunk = take_chunk(*request_, resume);
      }
    }
    if (read) (*read)(std::move(chunk));
    return data.size();
  }

  std::shared_ptr<Request> request_;
  CURL* easy_;
  hub_http::HttpExchange exchange_;
  bool follow_ = true;
  bool has_location_ = false;
  // The reply being read is the answer (its head was given).
  bool in_answer_ = false;
  std::string reason_;
  hub_http::HeaderPairs headers_;
};

}  // namespace

Result<std::unique_ptr<HttpPlugin>> HttpPlugin::start() {
  auto loop = TRY(hub_http::CurlLoop::start("http-plugin"));
  return std::unique_ptr<HttpPlugin>(new HttpPlugin(std::move(loop)));
}

HttpPlugin::HttpPlugin(std::unique_ptr<hub_http::CurlLoop> loop) : loop_(std::move(loop)) {}

HttpPlugin::~HttpPlugin() { loop_->shutdown(); }

std::uint32_t HttpPlugin::fetch(const std::string& view, HttpPluginRequest request) {
  auto r = std::make_shared<Request>();
  r->view = view;
  r->request = std::move(request);
  r->loop = loop_.get();
  std::lock_guard lock(mutex_);
  std::uint32_t rid = next_rid_++;
  requests_[rid] = std::move(r);
  return rid;
}

// The shared pointer keeps the request usable after mutex_ is released, even if a cancel erases
// the entry meanwhile. An id of another view looks the same as an unknown one.
std::shared_ptr<HttpPlugin::Request> HttpPlugin::find(const std::string& view, std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(rid);
  if (it == requests_.end() || it->second->view != view) return nullptr;
  return it->second;
}

void HttpPlugin::send(const std::string& view, std::uint32_t rid, HeadReply reply) {
  auto r = find(view, rid);
  if (!r) return reply(Error::format("invalid resource id {}", rid));
  std::unique_ptr<PluginTransfer> transfer;
  {
    std::lock_guard lock(r->mutex);
    if (r->head) return reply(*r->head);
    if (r->done) return reply(Error(r->failure.value_or(std::string(kRequestCancelled))));
    r->sends.push_back(std::move(reply));
    // Only the first send goes on to start the transfer; the others wait for the same head.
    if (r->sent) return;
    r->sent = true;
  }
  auto fail = [&](std::string text) {
    std::vector<HeadReply> sends;
    {
      std::lock_guard lock(r->mutex);
      r->done = true;
      r->failure = text;
      sends.swap(r->sends);
    }
    for (auto& s : sends) s(Error(text));
  };
  auto target = url::parse(r->request.fetch.url);
  if (!target) {
    return fail(fmt::format("request to {} could not be built: invalid URL",
                            hub_http::redacted_excerpt(r->request.fetch.url)));
  }
  if (!target->is_http_or_https()) {
    return fail(fmt::format("request to {} could not be built: unsupported URL scheme `{}`",
                            hub_http::redacted_excerpt(r->request.fetch.url),
                            quoted_value_excerpt(target->scheme())));
  }
  CURL* easy = curl_easy_init();
  if (easy == nullptr) return fail("the HTTP library could not start a request");
  hub_http::ExchangeSettings settings;
  settings.connect_timeout_ms = r->request.connect_timeout_ms;
  settings.timeout_ms = 0;
  settings.decode_gzip = false;
  settings.proxy = &hub_http::process_proxy_environment();
  settings.max_redirects = r->request.max_redirections.value_or(10);
  r->easy = easy;
  transfer = std::make_unique<PluginTransfer>(r, easy, settings);
  if (auto refused = transfer->prepare(*target)) return fail(*refused);
  std::uint64_t ticket = loop_->submit(std::move(transfer));
  std::lock_guard lock(r->mutex);
  r->ticket = ticket;
  // A cancel that came while the transfer was being queued.
  if (r->cancel_requested) loop_->cancel(ticket);
}

void HttpPlugin::read_body(const std::string& view, std::uint32_t rid, BodyReply reply) {
  auto r = find(view, rid);
  if (!r) return reply(Error::format("invalid resource id {}", rid));
  std::string chunk;
  bool resume = false;
  {
    std::lock_guard lock(r->mutex);
    if (r->read) return reply(Error("a read of this request is already waiting"));
    if (r->buffer.empty() && !r->done) {
      r->read = std::move(reply);
      return;
    }
    // Bytes that came before a failure are handed out first; the error shows once the buffer is
    // empty.
    if (r->buffer.empty() && r->failure) return reply(Error(*r->failure));
    chunk = take_chunk(*r, resume);
  }
  if (resume) resume_on_loop(r);
  reply(std::move(chunk));
}

Result<void> HttpPlugin::cancel(const std::string& view, std::uint32_t rid) {
  std::shared_ptr<Request> r;
  {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(rid);
    if (it == requests_.end() || it->second->view != view) {
      return Error::format("invalid resource id {}", rid);
    }
    // Removing the entry first makes the id invalid for later calls, a second cancel included.
    r = std::move(it->second);
    requests_.erase(it);
  }
  std::vector<HeadReply> sends;
  std::optional<BodyReply> read;
  {
    std::lock_guard lock(r->mutex);
    if (r->sent && !r->done) {
      // The loop completes it as cancelled and answers what waits.
      r->cancel_requested = true;
      // With no ticket yet, send is between marking the request sent and storing the ticket; it
      // sees cancel_requested and cancels then.
      if (r->ticket != 0) loop_->cancel(r->ticket);
      return {};
    }
    if (!r->done) {
      r->done = true;
      r->failure = std::string(kRequestCancelled);
    }
    sends.swap(r->sends);
    if (r->read) read = std::move(r->read);
    r->read.reset();
  }
  for (auto& s : sends) s(Error(kRequestCancelled));
  if (read) (*read)(Error(kRequestCancelled));
  return {};
}

void HttpPlugin::cancel_view(const std::string& view) {
  // The ids are gathered first because cancel locks mutex_ itself and erases from the map being
  // walked.
  std::vector<std::uint32_t> rids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [rid, r] : requests_) {
      if (r->view == view) rids.push_back(rid);
    }
  }
  for (std::uint32_t rid : rids) (void)cancel(view, rid);
}

}  // namespace ravo::updater
