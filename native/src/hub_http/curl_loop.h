// One libcurl multi handle driven by its own thread. Transfers are submitted
// from any thread; each completes exactly once on the loop thread, also when
// it is cancelled or the loop shuts down.
#pragma once

#include "common/result.h"

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ravo::hub_http {

// A transfer owns its easy handle and everything its callbacks write into.
class CurlTransfer {
 public:
  virtual ~CurlTransfer() = default;
  virtual CURL* easy() const = 0;
  // Called once on the loop thread. `cancelled` is set when the transfer was
  // removed (cancel or shutdown) before curl finished it; `rc` is then
  // CURLE_ABORTED_BY_CALLBACK. Completions must be short and never block.
  virtual void complete(CURLcode rc, bool cancelled) = 0;
};

class CurlLoop {
 public:
  using MultiSetup = std::function<void(CURLM*)>;

  // Starts the loop thread. Fails when libcurl cannot create a multi handle
  // or the thread cannot start.
  static Result<std::unique_ptr<CurlLoop>> start(std::string thread_name, MultiSetup setup = {});

  ~CurlLoop();
  CurlLoop(const CurlLoop&) = delete;
  CurlLoop& operator=(const CurlLoop&) = delete;

  // Queues the transfer and returns its ticket for `cancel`. After shutdown
  // it completes at once as cancelled (on the calling thread).
  uint64_t submit(std::unique_ptr<CurlTransfer> transfer);

  // Removes the transfer of `ticket` if it still runs. Tickets are never
  // reused, unlike easy handles.
  void cancel(uint64_t ticket);

  // Runs `fn` on the loop thread, for curl calls that must run there
  // (curl_easy_pause). After shutdown it is dropped.
  void post(std::function<void()> fn);

  // Completes every transfer as cancelled and joins the thread. Idempotent.
  void shutdown();

  bool is_loop_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  explicit CurlLoop(CURLM* multi);
  void run();
  void drain_queue();
  void finish(CURL* easy, CURLcode rc, bool cancelled);

  CURLM* multi_;
  std::thread thread_;

  std::mutex mutex_;
  struct Entry {
    uint64_t ticket;
    std::unique_ptr<CurlTransfer> transfer;
  };
  std::vector<Entry> pending_;      // guarded by mutex_
  std::vector<uint64_t> cancels_;   // guarded by mutex_
  std::vector<std::function<void()>> posted_;  // guarded by mutex_
  uint64_t next_ticket_ = 1;        // guarded by mutex_
  bool stopping_ = false;                               // guarded by mutex_
  std::atomic<bool> may_sleep_{false};

  std::unordered_map<CURL*, Entry> running_;  // loop thread only
  std::once_flag shutdown_once_;
};

}  // namespace ravo::hub_http
