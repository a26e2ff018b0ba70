/*
 * Shows native file choosers and gives each request one answer through a callback. save and open
 * both go through show, which picks a parent window, fills in the default path and puts the
 * callback into a heap-allocated Pending. From then on Pending is the data of two signal handlers:
 * on_response takes the user's answer, and on_parent_destroyed answers nullopt when the parent
 * goes first. Whichever runs first cuts off the other and calls finish, which frees Pending before
 * running the callback.
 */
#include "platform/gtk/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/gobject_ref.h"

namespace ravo::platform::gtk {

namespace {

// The window the user is working in: the active one, else (no window
// manager reports focus) the last visible normal window.
GtkWindow* parent_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  GtkWindow* visible = nullptr;
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    // Later matches overwrite earlier ones, here and for visible below, so the last match in the
    // list wins.
    if (gtk_window_is_active(window)) active = window;
    if (gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && !GTK_IS_DIALOG(window))
      visible = window;
  }
  g_list_free(windows);
  return active != nullptr ? active : visible;
}

// The dialog's state until its one answer.
struct Pending {
  // The reference show() got from creating the dialog; deleting Pending drops it.
  GObjectRef<GtkFileChooserNative> dialog;
  // Registered as a GObject weak pointer, so it turns null if the parent is finalized; finish then
  // skips the disconnecting.
  GtkWindow* parent = nullptr;
  gulong parent_handler = 0;
  UniqueFunction<void(std::optional<std::vector<std::string>>)> done;
};

// Takes ownership of pending. The weak pointer must be removed before the delete, or GObject would
// later write null into freed memory.
void finish(Pending* pending, std::optional<std::vector<std::string>> answer) {
  if (pending->parent != nullptr) {
    g_signal_handler_disconnect(pending->parent, pending->parent_handler);
    g_object_remove_weak_pointer(G_OBJECT(pending->parent),
                                 reinterpret_cast<gpointer*>(&pending->parent));
  }
  // Moved out first so that the callback runs with no dialog state left and may open another
  // dialog itself.
  auto done = std::move(pending->done);
  delete pending;
  if (done) done(std::move(answer));
}

// Returns the names as raw bytes in the file system's encoding; on_response checks that they are
// UTF-8.
std::vector<std::string> chosen_names(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f != nullptr; f = f->next)
    names.emplace_back(static_cast<const char*>(f->data));
  g_slist_free_full(files, g_free);
  return names;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Pending is freed below, so a further response must not find this handler still connected.
  g_signal_handlers_disconnect_by_data(dialog, data);
  if (response != GTK_RESPONSE_ACCEPT) return finish(pending, std::nullopt);
  auto names = utf8_file_names(chosen_names(GTK_FILE_CHOOSER(dialog)));
  // A name that is not UTF-8 counts as no choice.
  finish(pending, names && !names->empty() ? names : std::nullopt);
}

void on_parent_destroyed(GtkWidget*, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Disconnected before the dialog is destroyed, so that nothing emitted during the teardown can
  // reach on_response and finish the same Pending twice.
  g_signal_handlers_disconnect_by_data(pending->dialog.get(), data);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(pending->dialog.get()));
  finish(pending, std::nullopt);
}

// For "/home/u/a.png" in save mode, the chooser opens in /home/u with a.png as the name. If
// /home/u does not exist, the folder is left alone but the name is still suggested. An existing
// directory is opened as it is, with no name.
void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path,
                        bool save) {
  if (!path || path->empty()) return;
  if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  gchar* dir = g_path_get_dirname(path->c_str());
  if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
  g_free(dir);
  if (save) {
    gchar* base = g_path_get_basename(path->c_str());
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(base);
  }
}

void show(GtkFileChooserAction action, const std::string& title,
          const std::optional<std::string>& path, bool multiple,
          UniqueFunction<void(std::optional<std::vector<std::string>>)> done) {
  GtkWindow* parent = parent_window();
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // Saving replaces the chosen file, so the user confirms a replacement.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  apply_default_path(chooser, path, action == GTK_FILE_CHOOSER_ACTION_SAVE);
  auto* pending =
      new Pending{GObjectRef<GtkFileChooserNative>::adopt(dialog), parent, 0, std::move(done)};
  if (parent != nullptr) {
    // GObject keeps the address of this field, which stays fixed because Pending lives on the heap
    // until finish.
    g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&pending->parent));
    pending->parent_handler =
        g_signal_connect(parent, "destroy", G_CALLBACK(on_parent_destroyed), pending);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

std::optional<std::vector<std::string>> utf8_file_names(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
      return std::nullopt;
  }
  // An empty list comes back as an empty list, not as nullopt, so on_response tests for both.
  return names;
}

void GtkFileDialogs::save(const SaveDialogOptions& options, SaveDone done) {
  auto shared = std::make_shared<SaveDone>(std::move(done));
  // front() relies on on_response having turned an empty choice into nullopt.
  show(GTK_FILE_CHOOSER_ACTION_SAVE, options.title, options.default_path, false,
       [shared](std::optional<std::vector<std::string>> names) {
         (*shared)(names ? std::optional<std::string>(names->front()) : std::nullopt);
       });
}

void GtkFileDialogs::open(const OpenDialogOptions& options, OpenDone done) {
  show(options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
       options.title, options.default_path, options.multiple, std::move(done));
}

}  // namespace ravo::platform::gtk
