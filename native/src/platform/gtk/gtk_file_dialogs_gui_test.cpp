// The file choosers driven as a user would: the dialog GTK builds (no
// portal on the test bus) is found among the toplevels and answered.
#include "platform/gtk/gtk_file_dialogs.h"

#include <gtk/gtk.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace ravo::platform::gtk {
namespace {

// Looks at visible choosers alone, so a dialog that is hidden but not yet freed counts as gone.
// The pointer is borrowed from GTK.
GtkFileChooserDialog* find_chooser() {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      found = GTK_FILE_CHOOSER_DIALOG(w->data);
  }
  g_list_free(windows);
  return found;
}

// Polls with non-blocking iterations for up to five seconds, since a blocking one could sleep past
// the limit when no event arrives. Returns null on timeout.
GtkFileChooserDialog* wait_for_chooser() {
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < end) {
    if (GtkFileChooserDialog* d = find_chooser()) return d;
    g_main_context_iteration(nullptr, FALSE);
  }
  return nullptr;
}

// Evaluates the condition once more after the loop, so a condition met by the last iteration still
// counts as success even when the time is up.
template <typename Done>
bool iterate_until(Done done) {
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

// Lets the dialog load its folder.
void settle() {
  // Runs for the full 300 ms, as no signal is waited for; the short sleep below keeps the loop
  // from spinning.
  const gint64 end = g_get_monotonic_time() + 300 * 1000;
  while (g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

class GtkFileDialogsGuiTest : public ::testing::Test {
 protected:
  // gtk_init_check reports a missing display as FALSE where gtk_init would end the process, so the
  // suite fails with a normal test message.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  ravo::testing::TempDir dir_;
  GtkFileDialogs dialogs_;
};

TEST_F(GtkFileDialogsGuiTest, SaveAnswersTheChosenPathAfterConfirmingReplacement) {
  // The outer optional tells whether the callback has run, the inner one what it answered. A
  // cancelled dialog is therefore different from one still open.
  std::optional<std::optional<std::string>> answer;
  dialogs_.save(SaveDialogOptions{"保存 a.png", (dir_.path() / "a.png").string(), {}},
                [&](std::optional<std::string> path) { answer = std::move(path); });
  EXPECT_FALSE(answer.has_value());  // shown, not run
  GtkFileChooserDialog* dialog = wait_for_chooser();
  ASSERT_NE(dialog, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "保存 a.png");
  settle();
  // Replacing the suggested a.png shows that the answer comes from the chooser's state on accept,
  // not from the default path.
  gtk_file_chooser_set_current_name(chooser, "b.png");
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(iterate_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, (dir_.path() / "b.png").string());
}

TEST_F(GtkFileDialogsGuiTest, CancelAnswersNothingChosen) {
  std::optional<std::optional<std::string>> answer;
  // Without a default path, apply_default_path returns at once and the chooser keeps its own
  // folder.
  dialogs_.save(SaveDialogOptions{"t", std::nullopt, {}},
                [&](std::optional<std::string> path) { answer = std::move(path); });
  GtkFileChooserDialog* dialog = wait_for_chooser();
  ASSERT_NE(dialog, nullptr);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(iterate_until([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(GtkFileDialogsGuiTest, OpenFolderChoosesFolders) {
  std::optional<std::optional<std::vector<std::string>>> answer;
  OpenDialogOptions options;
  options.title = "选择节点工作目录";
  options.directory = true;
  // An existing directory, so the chooser opens inside it and "w" can be selected there.
  options.default_path = dir_.path().string();
  std::filesystem::create_directory(dir_.path() / "w");
  dialogs_.open(options,
                [&](std::optional<std::vector<std::string>> paths) { answer = std::move(paths); });
  GtkFileChooserDialog* dialog = wait_for_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  settle();
  ASSERT_TRUE(
      gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), (dir_.path() / "w").c_str()));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(iterate_until([&] { return answer.has_value(); }));
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ(**answer, std::vector<std::string>{(dir_.path() / "w").string()});
}

TEST_F(GtkFileDialogsGuiTest, AParentClosedWhileOpenEndsTheDialog) {
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(parent);
  gtk_window_present(GTK_WINDOW(parent));
  // The result is not checked: without a window manager the parent may not become active, and
  // parent_window then falls back to the last visible normal window.
  iterate_until([&] { return gtk_window_is_active(GTK_WINDOW(parent)); });
  // A counter rather than an optional, so that a second answer would show up as 2.
  int answers = 0;
  dialogs_.save(SaveDialogOptions{"t", std::nullopt, {}},
                [&](std::optional<std::string>) { ++answers; });
  ASSERT_NE(wait_for_chooser(), nullptr);
  // Emits "destroy" on the parent, which runs on_parent_destroyed and with it the callback.
  gtk_widget_destroy(parent);
  EXPECT_TRUE(iterate_until([&] { return find_chooser() == nullptr; }));
  EXPECT_EQ(answers, 1);
}

TEST(Utf8FileNamesTest, RefusesNamesThatAreNotUtf8) {
  EXPECT_EQ(utf8_file_names({"/a/文件.txt"}), std::vector<std::string>{"/a/文件.txt"});
  // The byte 0xff cannot occur in UTF-8, and one such name refuses the whole list although "/a/ok"
  // is valid.
  EXPECT_EQ(utf8_file_names({"/a/ok", "/a/\xff.txt"}), std::nullopt);
}

}  // namespace
}  // namespace ravo::platform::gtk
