// One HTTP request on a libcurl easy handle, and what came back: the reply
// head (status, final URL, header pairs) and body, or the failure in the form
// the pooled fetch classification reads.
//
// The same exchange serves the shared client (driven by a CurlLoop) and the
// blocking request function (driven by curl_easy_perform).
//
// Redirects are followed by the exchange, not by curl: libcurl 7.88 keeps a
// custom method (PUT, PATCH, DELETE) across every redirect and sends it
// without its body after a 301, 302 or 303. After each request of the chain
// the driver asks `follow_redirect`, which sets the same handle up for the
// next one as fetch does: a 303 turns every method but HEAD into a GET
// without a body (or content headers), a 301 or 302 turns POST into one, and
// anything else keeps method and body. Running the handle again reuses the
// pooled connection.
#pragma once

#include "common/result.h"
#include "common/url.h"
#include "hub_http/fetch_request.h"
#include "hub_http/http_failure.h"
#include "hub_http/proxy_policy.h"

#include <curl/curl.h>
#include <zlib.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::hub_http {

struct ExchangeSettings {
  long connect_timeout_ms = 10000;
  long timeout_ms = 300000;  // 0: none
  // Strings are copied by curl while the request is prepared.
  const char* user_agent = nullptr;  // none: no User-Agent header
  bool decode_gzip = true;           // also adds "accept-encoding: gzip"
  // Write the pooled fetch reply head in front of the body (the frame).
  bool frame = false;
  const char* ca_file = nullptr;  // none: the system's trust store
  const ProxyEnvironment* proxy = nullptr;
  // A request that starts on https is redirected only to https.
  bool keep_https = false;
  // Redirects followed before the request fails; 0: a redirect is the reply.
  long max_redirects = 10;
  // The handle already carries apply_shared_options's options for these
  // settings (a pooled handle): only the request's own are set.
  bool primed = false;
};

// The options every request on one client's handles shares (time-outs of
// the connection, keepalive, callbacks, user agent, trust store, no-proxy
// list). A pooled handle gets them once, so that preparing a request writes
// only a few fields of a handle the I/O thread touched last.
CURLcode apply_shared_options(CURL* easy, const ExchangeSettings& settings);

// Drops what a finished exchange left pointing into itself (header list,
// body, error buffer, callback data) and its method, for a primed handle
// going back to its pool.
void clear_request_options(CURL* easy);

struct ExchangeOutcome {
  bool ok = false;
  // Failure side: the classified pieces, and whether any request of the
  // redirect chain was written.
  HttpFailure failure;
  bool maybe_sent = false;
  // Reply side.
  int status = 0;
  std::string final_url;
  HeaderPairs headers;
  // The frame (4 + L + head + body) when `frame` is set, else the body.
  std::string buffer;
  long connects = 0;
};

class HttpExchange {
 public:
  // Takes an easy handle in its reset state (owned by the caller).
  HttpExchange(CURL* easy, ExchangeSettings settings);
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  // Checks the request and sets every option. A request curl must not get
  // (bad header, a head over 512 KiB, setopt failure) fails here with the building failure already
  // in `outcome()`.
  bool prepare(const url::Url& target, std::string method, const HeaderPairs& headers,
               std::optional<std::string> body);

  // After curl finished one request of the chain with `rc`: when its reply is
  // a redirect to follow, sets the handle up for the next request and answers
  // true (the driver runs the handle again, nothing else). Otherwise answers
  // false, with `rc` replaced when the redirect may not be followed (too
  // many, a refused scheme, the time-out spent); `finish(rc)` comes next.
  bool follow_redirect(CURLcode& rc);

  // The whole chain on the calling thread (curl_easy_perform), for
  // `finish`.
  CURLcode perform();

  // Fills the outcome after curl finished with `rc`.
  void finish(CURLcode rc);
  ExchangeOutcome& outcome() { return outcome_; }
  CURL* easy() const { return easy_; }

 private:
  friend CURLcode apply_shared_options(CURL* easy, const ExchangeSettings& settings);
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_write(char* data, size_t size, size_t count, void* self);
  static int on_prereq(void* self, char* conn_primary_ip, char* conn_local_ip,
                       int conn_primary_port, int conn_local_port);
  size_t header_line(std::string_view line);
  size_t body_bytes(std::string_view data);
  void capture_final_head();
  std::string effective_url() const;
  void fail_building(std::string cause);
  // The method options of `method_` with or without `body_`.
  void set_method(CURLcode& rc);
  // Leaves the request headers of these lower-case names out of the list.
  void drop_request_headers(std::initializer_list<std::string_view> names);
  // `rc`, with `text` as curl's error message.
  CURLcode refuse_redirect(CURLcode rc, std::string_view text);

  CURL* easy_;
  ExchangeSettings settings_;
  std::string request_url_;  // of the chain's current request
  std::string method_;
  bool has_body_ = false;
  std::string body_;  // POSTFIELDS points here
  // A https request that may be redirected to https only.
  bool https_only_ = false;
  long redirects_ = 0;
  // What the chain's earlier requests took, counted against the time-out.
  curl_off_t spent_us_ = 0;
  long earlier_connects_ = 0;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  int prereq_total_ = 0;
  bool awaiting_prereq_ = true;
  bool head_complete_ = false;
  bool head_has_location_ = false;

  bool gunzip_ = false;
  bool gzip_started_ = false;
  bool gzip_ended_ = false;
  std::optional<std::string> gzip_error_;
  z_stream zstream_{};
  bool zstream_ready_ = false;

  ExchangeOutcome outcome_;
};

}  // namespace ravo::hub_http
