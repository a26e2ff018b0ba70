#include "hub_http/curl_loop.h"

#include <pthread.h>

namespace ravo::hub_http {

Result<std::unique_ptr<CurlLoop>> CurlLoop::start(std::string thread_name, MultiSetup setup) {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return Error("could not create the HTTP connection pool");
  if (setup) setup(multi);
  std::unique_ptr<CurlLoop> loop(new CurlLoop(multi));
  try {
    loop->thread_ = std::thread([raw = loop.get()] { raw->run(); });
  } catch (const std::system_error&) {
    return Error("could not start the HTTP client thread");
  }
  thread_name.resize(std::min<size_t>(thread_name.size(), 15));
  pthread_setname_np(loop->thread_.native_handle(), thread_name.c_str());
  return loop;
}

CurlLoop::CurlLoop(CURLM* multi) : multi_(multi) {}

CurlLoop::~CurlLoop() {
  shutdown();
  curl_multi_cleanup(multi_);
}

uint64_t CurlLoop::submit(std::unique_ptr<CurlTransfer> transfer) {
  uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      ticket = next_ticket_++;
      pending_.push_back(Entry{ticket, std::move(transfer)});
    }
  }
  if (transfer) {  // refused: the loop has shut down
    transfer->complete(CURLE_ABORTED_BY_CALLBACK, true);
    return 0;
  }
  // Waking costs a thread switch; a loop that is busy drains the queue anyway.
  if (may_sleep_.load(std::memory_order_acquire)) curl_multi_wakeup(multi_);
  return ticket;
}

void CurlLoop::cancel(uint64_t ticket) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || ticket == 0) return;
    cancels_.push_back(ticket);
  }
  curl_multi_wakeup(multi_);
}

void CurlLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    posted_.push_back(std::move(fn));
  }
  curl_multi_wakeup(multi_);
}

void CurlLoop::shutdown() {
  std::call_once(shutdown_once_, [this] {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  });
}

void CurlLoop::drain_queue() {
  std::vector<Entry> added;
  std::vector<uint64_t> cancels;
  std::vector<std::function<void()>> posted;
  {
    std::lock_guard lock(mutex_);
    added.swap(pending_);
    cancels.swap(cancels_);
    posted.swap(posted_);
  }
  for (auto& entry : added) {
    CURL* easy = entry.transfer->easy();
    CURLMcode mc = curl_multi_add_handle(multi_, easy);
    if (mc != CURLM_OK) {
      entry.transfer->complete(CURLE_FAILED_INIT, false);
      continue;
    }
    running_.emplace(easy, std::move(entry));
  }
  for (uint64_t ticket : cancels) {
    for (auto& [easy, entry] : running_) {
      if (entry.ticket == ticket) {
        finish(easy, CURLE_ABORTED_BY_CALLBACK, true);
        break;
      }
    }
  }
  for (auto& fn : posted) fn();
}

void CurlLoop::finish(CURL* easy, CURLcode rc, bool cancelled) {
  auto it = running_.find(easy);
  if (it == running_.end()) return;
  std::unique_ptr<CurlTransfer> transfer = std::move(it->second.transfer);
  running_.erase(it);
  curl_multi_remove_handle(multi_, easy);
  transfer->complete(rc, cancelled);
}

void CurlLoop::run() {
  while (true) {
    bool stopping;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
    }
    if (stopping) break;
    drain_queue();
    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result, false);
    }
    may_sleep_.store(true, std::memory_order_release);
    {
      // A submission that arrived before may_sleep_ was set did not wake us.
      std::lock_guard lock(mutex_);
      if (!pending_.empty() || !cancels_.empty() || !posted_.empty() || stopping_) {
        may_sleep_.store(false, std::memory_order_relaxed);
        continue;
      }
    }
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    may_sleep_.store(false, std::memory_order_release);
  }
  // Shutdown: everything queued or running completes as cancelled.
  std::vector<Entry> queued;
  {
    std::lock_guard lock(mutex_);
    queued.swap(pending_);
    cancels_.clear();
    posted_.clear();
  }
  for (auto& entry : queued) entry.transfer->complete(CURLE_ABORTED_BY_CALLBACK, true);
  while (!running_.empty()) {
    finish(running_.begin()->first, CURLE_ABORTED_BY_CALLBACK, true);
  }
}

}  // namespace ravo::hub_http
