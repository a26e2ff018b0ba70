/*
 * Runs the program's tasks on GTK's main loop. A posted task goes into fifo_, whose callback adds
 * a one-shot idle source to the default main context, and the main thread drains the queue there.
 * request_exit stores the code before posting the quit, so run() finds it once gtk_main returns.
 */
#include "platform/gtk/gtk_main_loop.h"

#include <gtk/gtk.h>

namespace ravo::platform::gtk {

GtkMainLoop::GtkMainLoop()
    : main_thread_(std::this_thread::get_id()), fifo_([this] {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer self) -> gboolean {
              static_cast<GtkMainLoop*>(self)->fifo_.drain();
              return G_SOURCE_REMOVE;
            },
            this, nullptr);
      }) {}

void GtkMainLoop::post(UniqueTask task) { fifo_.push(std::move(task)); }

bool GtkMainLoop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Result<void> GtkMainLoop::request_exit(int code) {
  if (!running_.load()) return Error("event loop not running");
  exit_code_.store(code);
  // gtk_main_quit belongs to the main thread.
  post([] { gtk_main_quit(); });
  return ok();
}

int GtkMainLoop::run() {
  running_.store(true);
  gtk_main();
  running_.store(false);
  return exit_code_.load();
}

bool GtkMainLoop::run_until(const std::function<bool()>& done, int timeout_ms) {
  gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // Blocking would miss the deadline when nothing happens; a short timer
    // wakes the iteration.
    bool fired = false;
    guint timer = g_timeout_add(
        10,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &fired);
    g_main_context_iteration(nullptr, TRUE);
    // The timer holds the address of fired, which ends with this pass, so an unfired timer has to
    // go now. A fired one has already removed itself.
    if (!fired) g_source_remove(timer);
  }
  return true;
}

}  // namespace ravo::platform::gtk
