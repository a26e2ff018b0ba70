// The interface's HTTP fallback transport: requests made on a libcurl loop of
// the plugin's own, so a broken shared pool never takes the fallback with it.
//
//   fetch         registers a request for a view; nothing is sent yet
//   send          starts it and answers the final reply head
//   read_body     the buffered bytes (at most 1 MiB), waiting when there are
//                 none; empty at the end
//   cancel        removes the transfer; a waiting send or read answers
//                 "request cancelled"
//
// Redirects: none given follows up to 10; 0 answers the 3xx reply itself; N
// follows up to N, with fetch's method rules (hub_http::HttpExchange). Once
// a redirect leaves the first origin, Authorization and Cookie are not sent,
// there is no cookie store, loopback is never proxied, and bodies are decoded
// as fetch does (the encoding and length headers are dropped then). Above
// 4 MiB buffered the transfer pauses until the page reads.
#pragma once

#include "common/result.h"
#include "hub_http/curl_loop.h"
#include "hub_http/fetch_request.h"
#include "updater/http_plugin_request.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ravo::updater {

struct HttpPluginHead {
  int status = 0;
  std::string status_text;
  std::string url;
  hub_http::HeaderPairs headers;  // lower-case names
};

inline constexpr std::string_view kRequestCancelled = "request cancelled";
inline constexpr size_t kPluginReadChunk = 1u << 20;
inline constexpr size_t kPluginPauseAbove = 4u << 20;

class HttpPlugin {
 public:
  using HeadReply = std::function<void(Result<HttpPluginHead>)>;
  using BodyReply = std::function<void(Result<std::string>)>;

  static Result<std::unique_ptr<HttpPlugin>> start();
  ~HttpPlugin();

  std::uint32_t fetch(const std::string& view, HttpPluginRequest request);
  // Replies run on the plugin's loop thread or the calling thread.
  void send(const std::string& view, std::uint32_t rid, HeadReply reply);
  void read_body(const std::string& view, std::uint32_t rid, BodyReply reply);
  Result<void> cancel(const std::string& view, std::uint32_t rid);
  // The view navigated or closed: its requests are cancelled.
  void cancel_view(const std::string& view);

  struct Request;

 private:
  explicit HttpPlugin(std::unique_ptr<hub_http::CurlLoop> loop);
  std::shared_ptr<Request> find(const std::string& view, std::uint32_t rid);

  std::unique_ptr<hub_http::CurlLoop> loop_;
  std::mutex mutex_;
  std::uint32_t next_rid_ = 1;                                  // guarded by mutex_
  std::map<std::uint32_t, std::shared_ptr<Request>> requests_;  // guarded by mutex_
};

}  // namespace ravo::updater
