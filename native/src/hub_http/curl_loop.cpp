#include "hub_http/curl_loop.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace ravo::hub_http {
namespace {

// The loops whose multi lock this thread holds, innermost first (a loop
// thread counts as holding its own for its whole life): a submit from inside
// a curl callback must not take that lock again, so it goes through the
// queue.
struct DrivingMark {
  const CurlLoop* loop;
  const DrivingMark* outer;
};
thread_local const DrivingMark* t_driving = nullptr;

bool drives(const CurlLoop* loop) {
  for (const DrivingMark* mark = t_driving; mark != nullptr; mark = mark->outer) {
    if (mark->loop == loop) return true;
  }
  return false;
}

// The loop looks at curl's timers at least this often, so that a timer curl
// forgot to announce cannot stall a transfer for longer.
constexpr int kMaxWaitMs = 1000;

// How long the loop thread polls after it started or finished a transfer:
// about a loopback round trip and the caller's turn to send the next request.
constexpr std::chrono::microseconds kPollWindow{50};

// What poll_events answers besides a count of events.
constexpr int kHandedOver = -3;

int64_t steady_ns(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

Result<std::unique_ptr<CurlLoop>> CurlLoop::start(std::string thread_name, MultiSetup setup) {
  UniqueFd epoll_fd(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_fd.valid()) return Error("could not create the HTTP connection pool");
  UniqueFd wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_fd.valid()) return Error("could not create the HTTP connection pool");
  epoll_event wake_event{};
  wake_event.events = EPOLLIN;
  wake_event.data.fd = wake_fd.get();
  CURLM* multi = ::epoll_ctl(epoll_fd.get(), EPOLL_CTL_ADD, wake_fd.get(), &wake_event) == 0
                     ? curl_multi_init()
                     : nullptr;
  if (multi == nullptr) return Error("could not create the HTTP connection pool");
  if (setup) setup(multi);
  std::unique_ptr<CurlLoop> loop(new CurlLoop(multi, std::move(epoll_fd), std::move(wake_fd)));
  try {
    loop->thread_ = std::thread([raw = loop.get()] { raw->run(); });
  } catch (const std::system_error&) {
    return Error("could not start the HTTP client thread");
  }
  thread_name.resize(std::min<size_t>(thread_name.size(), 15));
  pthread_setname_np(loop->thread_.native_handle(), thread_name.c_str());
  return loop;
}

CurlLoop::CurlLoop(CURLM* multi, UniqueFd epoll_fd, UniqueFd wake_fd)
    : multi_(multi), epoll_fd_(std::move(epoll_fd)), wake_fd_(std::move(wake_fd)),
      may_poll_(std::thread::hardware_concurrency() >= 4) {
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlLoop::on_socket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlLoop::on_timer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlLoop::~CurlLoop() {
  shutdown();
  // Cleanup closes the pooled connections and reports their sockets, which
  // still refer to the epoll descriptor: the descriptors close after it.
  curl_multi_cleanup(multi_);
}

void CurlLoop::wake() {
  uint64_t one = 1;
  // A full counter already wakes the loop; nothing else can fail here.
  [[maybe_unused]] ssize_t n = ::write(wake_fd_.get(), &one, sizeof one);
}

bool CurlLoop::handed_over() {
  if (polling_) handed_over_.store(true, std::memory_order_release);
  return sleeping_;
}

void CurlLoop::note_activity() {
  if (may_poll_) {
    poll_until_ns_.store(steady_ns(Clock::now() + kPollWindow), std::memory_order_relaxed);
  }
}

uint64_t CurlLoop::submit(std::unique_ptr<CurlTransfer> transfer) {
  uint64_t ticket = 0;
  bool loop_polls = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (!stopping_) ticket = next_ticket_++;
    loop_polls = polling_;
  }
  if (ticket == 0) {  // the loop has shut down
    transfer->complete(CURLE_ABORTED_BY_CALLBACK, true);
    return 0;
  }
  Entry entry{ticket, std::move(transfer)};

  // A polling loop thread is awake and has curl's state in its cache: it
  // takes the transfer through the queue.
  if (!loop_polls && !drives(this) && multi_mutex_.try_lock()) {
    // The multi handle is free: start the transfer here. On a pooled
    // connection the request is written before this returns, and the loop
    // thread, asleep in epoll, wakes only when the reply arrives.
    std::unique_lock multi(multi_mutex_, std::adopt_lock);
    if (closed_) {
      multi.unlock();
      entry.transfer->complete(CURLE_ABORTED_BY_CALLBACK, true);
      return 0;
    }
    DrivingMark mark{this, t_driving};
    t_driving = &mark;
    add_transfer(std::move(entry));
    run_due_timers(false);
    collect_done();
    // The loop computed its sleep before this transfer existed: it must
    // wake for a finished transfer or for a timer due before it would.
    bool must_wake = sleep_until_ && (!finished_.empty() || (timer_ && *timer_ < *sleep_until_));
    t_driving = mark.outer;
    multi.unlock();
    if (must_wake) wake();
    return ticket;
  }

  std::unique_lock queue(queue_mutex_);
  if (stopping_) {  // shut down in the meantime
    queue.unlock();
    entry.transfer->complete(CURLE_ABORTED_BY_CALLBACK, true);
    return 0;
  }
  pending_.push_back(std::move(entry));
  bool must_wake = handed_over();
  queue.unlock();
  if (must_wake) wake();
  return ticket;
}

void CurlLoop::cancel(uint64_t ticket) {
  bool must_wake = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (stopping_ || ticket == 0) return;
    cancels_.push_back(ticket);
    must_wake = handed_over();
  }
  if (must_wake) wake();
}

void CurlLoop::post(std::function<void()> fn) {
  bool must_wake = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (stopping_) return;
    posted_.push_back(std::move(fn));
    must_wake = handed_over();
  }
  if (must_wake) wake();
}

void CurlLoop::shutdown() {
  std::call_once(shutdown_once_, [this] {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    wake();
    if (thread_.joinable()) thread_.join();
  });
}

void CurlLoop::add_transfer(Entry entry) {
  CURL* easy = entry.transfer->easy();
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    finished_.push_back(Finished{std::move(entry), CURLE_FAILED_INIT, false});
    return;
  }
  running_.emplace(easy, std::move(entry));
}

void CurlLoop::run_due_timers(bool forced) {
  // curl may ask to be called again at once; a few rounds here save a trip
  // through epoll, and the loop's zero wait catches the rest.
  for (int round = 0; round < 4; ++round) {
    if (!forced && !(timer_ && *timer_ <= Clock::now())) return;
    forced = false;
    timer_.reset();
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  }
}

void CurlLoop::collect_done() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // The message does not outlive the handle's removal.
    CURLcode rc = msg->data.result;
    auto it = running_.find(msg->easy_handle);
    if (it == running_.end()) continue;
    if (it->second.transfer->next_request(rc)) {
      restart_transfer(it);
      continue;
    }
    it->second.transfer->finished(rc);
    remove_transfer(it, rc, false);
  }
}

void CurlLoop::remove_transfer(Running::iterator it, CURLcode rc, bool cancelled) {
  CURL* easy = it->first;
  Entry entry = std::move(it->second);
  running_.erase(it);
  curl_multi_remove_handle(multi_, easy);
  finished_.push_back(Finished{std::move(entry), rc, cancelled});
}

void CurlLoop::restart_transfer(Running::iterator it) {
  CURL* easy = it->first;
  // Its connection goes back to the pool, where the next request finds it.
  curl_multi_remove_handle(multi_, easy);
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    Entry entry = std::move(it->second);
    running_.erase(it);
    finished_.push_back(Finished{std::move(entry), CURLE_FAILED_INIT, false});
  }
}

int CurlLoop::wait_ms() const {
  if (!timer_) return kMaxWaitMs;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*timer_ - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, kMaxWaitMs));
}

int CurlLoop::poll_events(epoll_event* events, int capacity, Clock::time_point until) {
  while (true) {
    int n = ::epoll_wait(epoll_fd_.get(), events, capacity, 0);
    if (n != 0) return n;
    if (handed_over_.load(std::memory_order_acquire)) return kHandedOver;
    auto now = Clock::now();
    if (now >= until) return 0;  // as a blocking wait that timed out
    if (steady_ns(now) >= poll_until_ns_.load(std::memory_order_relaxed)) return kPollEnded;
  }
}

int CurlLoop::on_socket(CURL* /*easy*/, curl_socket_t fd, int what, void* self, void* socket_data) {
  auto* loop = static_cast<CurlLoop*>(self);
  if (what == CURL_POLL_REMOVE) {
    loop->unwatched_.push_back(fd);
    return 0;
  }
  // Watched again before it reported anything: it is still registered (or,
  // a number curl closed and opened again, it is new).
  std::erase(loop->unwatched_, fd);
  epoll_event event{};
  event.events = ((what & CURL_POLL_IN) != 0 ? EPOLLIN : 0u) |
                 ((what & CURL_POLL_OUT) != 0 ? EPOLLOUT : 0u);
  event.data.fd = fd;
  // curl's per-socket pointer says whether we registered the descriptor; a
  // descriptor number curl closed and opened again may still be known to
  // epoll, hence the fallbacks.
  if (socket_data != nullptr) {
    if (::epoll_ctl(loop->epoll_fd_.get(), EPOLL_CTL_MOD, fd, &event) != 0 && errno == ENOENT) {
      ::epoll_ctl(loop->epoll_fd_.get(), EPOLL_CTL_ADD, fd, &event);
    }
    return 0;
  }
  if (::epoll_ctl(loop->epoll_fd_.get(), EPOLL_CTL_ADD, fd, &event) != 0 && errno == EEXIST) {
    ::epoll_ctl(loop->epoll_fd_.get(), EPOLL_CTL_MOD, fd, &event);
  }
  curl_multi_assign(loop->multi_, fd, loop);
  return 0;
}

int CurlLoop::on_timer(CURLM* /*multi*/, long timeout_ms, void* self) {
  auto* loop = static_cast<CurlLoop*>(self);
  if (timeout_ms < 0) {
    loop->timer_.reset();
  } else {
    loop->timer_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
  }
  return 0;
}

void CurlLoop::run() {
  DrivingMark mark{this, nullptr};
  t_driving = &mark;
  std::unique_lock multi(multi_mutex_);
  std::array<epoll_event, 64> events;
  while (true) {
    std::vector<Entry> added;
    std::vector<uint64_t> cancels;
    std::vector<std::function<void()>> posted;
    bool stopping;
    {
      std::lock_guard lock(queue_mutex_);
      added.swap(pending_);
      cancels.swap(cancels_);
      posted.swap(posted_);
      stopping = stopping_;
      handed_over_.store(false, std::memory_order_relaxed);
    }
    if (stopping) break;
    if (!added.empty()) note_activity();  // its reply may come soon
    for (auto& entry : added) add_transfer(std::move(entry));
    for (uint64_t ticket : cancels) {
      auto it = std::find_if(running_.begin(), running_.end(),
                             [&](const auto& item) { return item.second.ticket == ticket; });
      if (it != running_.end()) remove_transfer(it, CURLE_ABORTED_BY_CALLBACK, true);
    }
    for (auto& fn : posted) fn();
    run_due_timers(false);
    collect_done();
    if (!finished_.empty()) {
      std::vector<Finished> done;
      done.swap(finished_);
      multi.unlock();
      for (auto& f : done) f.entry.transfer->complete(f.rc, f.cancelled);
      done.clear();     // transfers go before the lock is taken again
      note_activity();  // the caller may send its next request soon
      multi.lock();
      continue;
    }

    int timeout = wait_ms();
    auto now = Clock::now();
    bool poll = may_poll_ && timeout > 0 &&
                steady_ns(now) < poll_until_ns_.load(std::memory_order_relaxed);
    auto queued = [this] {
      return !pending_.empty() || !cancels_.empty() || !posted_.empty() || stopping_;
    };
    {
      // A hand-over queued before sleeping_ or polling_ is set did not reach
      // us.
      std::lock_guard lock(queue_mutex_);
      if (queued()) continue;
      (poll ? polling_ : sleeping_) = true;
    }
    const Clock::time_point until = now + std::chrono::milliseconds(timeout);
    sleep_until_ = until;
    multi.unlock();
    int n = kPollEnded;
    if (poll) {
      n = poll_events(events.data(), static_cast<int>(events.size()), until);
      if (n == kPollEnded) {
        std::lock_guard lock(queue_mutex_);
        polling_ = false;
        if (queued()) {
          n = kHandedOver;
        } else {
          sleeping_ = true;
        }
      }
    }
    if (n == kPollEnded) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      n = ::epoll_wait(epoll_fd_.get(), events.data(), static_cast<int>(events.size()),
                       static_cast<int>(std::max<decltype(left)>(left, 0)));
    }
    multi.lock();
    sleep_until_.reset();
    {
      std::lock_guard lock(queue_mutex_);
      sleeping_ = false;
      polling_ = false;
    }
    if (n == kHandedOver) continue;
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == wake_fd_.get()) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t got = ::read(wake_fd_.get(), &count, sizeof count);
        continue;
      }
      if (std::erase(unwatched_, fd) != 0) {
        // An idle pooled connection with news (mostly its close): curl looks
        // at it when it next wants the connection. Reported by epoll, the
        // descriptor is still open and still this one.
        ::epoll_ctl(epoll_fd_.get(), EPOLL_CTL_DEL, fd, nullptr);
        continue;
      }
      uint32_t ready = events[i].events;
      int mask = ((ready & EPOLLIN) != 0 ? CURL_CSELECT_IN : 0) |
                 ((ready & EPOLLOUT) != 0 ? CURL_CSELECT_OUT : 0) |
                 ((ready & (EPOLLERR | EPOLLHUP)) != 0 ? CURL_CSELECT_ERR : 0);
      int running = 0;
      curl_multi_socket_action(multi_, fd, mask, &running);
    }
    // Nothing ready: the wait ran out, so a timer is due.
    run_due_timers(n == 0);
  }

  // Shutdown: everything queued or running completes as cancelled.
  closed_ = true;
  std::vector<Entry> queued;
  {
    std::lock_guard lock(queue_mutex_);
    queued.swap(pending_);
    cancels_.clear();
    posted_.clear();
  }
  for (auto& entry : queued) {
    finished_.push_back(Finished{std::move(entry), CURLE_ABORTED_BY_CALLBACK, true});
  }
  while (!running_.empty()) remove_transfer(running_.begin(), CURLE_ABORTED_BY_CALLBACK, true);
  std::vector<Finished> done;
  done.swap(finished_);
  multi.unlock();
  for (auto& f : done) f.entry.transfer->complete(f.rc, f.cancelled);
  t_driving = nullptr;
}

}  // namespace ravo::hub_http
