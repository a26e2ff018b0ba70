/*
 * Queues desktop notifications under one mutex and sends them through libnotify from a detached
 * worker thread. post() starts that thread on first use, adds to the queue and wakes it. The
 * worker takes one entry at a time together with the current identity, and talks to the
 * notification server with the mutex released, so a slow server does not hold up callers. The
 * queue, the identity and the flags live in a State that the notifier and the worker both hold by
 * shared_ptr, which lets the worker outlast the notifier. The destructor sets stopping, and the
 * worker leaves its loop the next time it checks that flag.
 */
#include "platform/gtk/libnotify_notifier.h"

#include <libnotify/notify.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/gtk/gobject_ref.h"

namespace ravo::platform::gtk {

struct LibnotifyNotifier::State {
  explicit State(std::string icon) : icon_name(std::move(icon)) {}

  // Const after construction, so the worker reads it without taking the mutex.
  const std::string icon_name;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<Notification> queue;  // guarded by mutex
  std::string identity;            // guarded by mutex
  bool started = false;            // guarded by mutex
  bool stopping = false;           // guarded by mutex
  std::size_t finished = 0;        // guarded by mutex
};

namespace {

void drop_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void ignore_action(NotifyNotification*, char*, gpointer) {}

// Server capabilities, read once and again after a failed post.
std::optional<bool> read_markup_capability() {
  GList* caps = notify_get_server_caps();
  // No list leaves the answer unknown rather than "no markup", so the worker asks again at the
  // next post.
  if (caps == nullptr) return std::nullopt;
  bool markup = false;
  for (GList* c = caps; c != nullptr; c = c->next) {
    if (g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

// Returns whether the server took it.
bool show_one(const Notification& n, const std::string& identity, const std::string& icon,
              bool markup) {
  std::string title = notification_text(n.title, markup);
  std::string body = notification_text(n.body, markup);
  auto owned = GObjectRef<NotifyNotification>::adopt(
      notify_notification_new(title.c_str(), body.c_str(), icon.c_str()));
  NotifyNotification* notification = owned.get();
  if (!n.app_name.empty()) notify_notification_set_app_name(notification, n.app_name.c_str());
  if (!identity.empty())
    notify_notification_set_hint_string(notification, "desktop-entry", identity.c_str());
  if (!n.action_id.empty()) {
    // The user's answer is not acted on: the action only shows the button.
    notify_notification_add_action(notification, n.action_id.c_str(), n.action_label.c_str(),
                                   ignore_action, nullptr, nullptr);
  }
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification, &error);
  if (error != nullptr) g_error_free(error);
  return shown;
}

void run_worker(std::shared_ptr<LibnotifyNotifier::State> state) {
  pthread_setname_np(pthread_self(), "notify");
  // libnotify's proxy delivers its signals to the context that was the
  // thread default when it was made; this keeps them on this thread.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  // Covers warnings and messages of the libnotify domain only; its criticals still reach the
  // default handler.
  g_log_set_handler("libnotify",
                    static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                    drop_log, nullptr);
  notify_init("Ravo");
  std::optional<bool> markup;
  for (;;) {
    std::optional<Notification> next;
    std::string identity;
    {
      std::unique_lock lock(state->mutex);
      // The one-second limit also ends the wait with an empty queue, so that signals pending on
      // the context are dispatched below even when nothing is posted.
      state->wake.wait_for(lock, std::chrono::seconds(1),
                           [&] { return state->stopping || !state->queue.empty(); });
      // Checked before the queue, so entries still waiting at shutdown are not sent.
      if (state->stopping) break;
      if (!state->queue.empty()) {
        next = std::move(state->queue.front());
        state->queue.pop_front();
        identity = state->identity;
      }
    }
    if (next) {
      if (!markup) markup = read_markup_capability();
      // A failed post clears the remembered capability, because the next one may meet a different
      // server. While the capability is unknown, text goes out unescaped.
      if (!show_one(*next, identity, state->icon_name, markup.value_or(false))) markup.reset();
      std::lock_guard lock(state->mutex);
      ++state->finished;
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace

std::string notification_text(std::string_view text, bool server_reads_markup) {
  if (!server_reads_markup) return std::string(text);
  // The length is passed because a string_view need not end in a null byte.
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

LibnotifyNotifier::LibnotifyNotifier(std::string icon_name)
    : state_(std::make_shared<State>(std::move(icon_name))) {}

LibnotifyNotifier::~LibnotifyNotifier() {
  // The guard unlocks before the state_ member is destroyed, so the mutex still exists at that
  // point even if the worker has already ended.
  std::lock_guard lock(state_->mutex);
  state_->stopping = true;
  state_->wake.notify_all();
}

Result<void> LibnotifyNotifier::set_identity(std::string_view app_id) {
  std::lock_guard lock(state_->mutex);
  state_->identity = std::string(app_id);
  return ok();
}

Result<void> LibnotifyNotifier::post(Notification notification) {
  std::lock_guard lock(state_->mutex);
  if (!state_->started) {
    try {
      // Detached: it holds the state itself and ends after the post in
      // progress once stopping is set.
      std::thread(run_worker, state_).detach();
    } catch (const std::system_error& e) {
      return Error::format("notification thread could not start: {}", e.what());
    }
    // Set only once the thread exists: after a failed start the next post() tries again, and the
    // notification of the failed call is not queued.
    state_->started = true;
  }
  // Keeps the queue at 32 entries or fewer: with 32 waiting, the front one goes before the new one
  // is added. The post in progress has already left the queue and does not count.
  if (state_->queue.size() >= kQueueLimit) state_->queue.pop_front();
  state_->queue.push_back(std::move(notification));
  state_->wake.notify_all();
  return ok();
}

std::size_t LibnotifyNotifier::queue_length() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size();
}

std::size_t LibnotifyNotifier::finished_posts() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

}  // namespace ravo::platform::gtk
