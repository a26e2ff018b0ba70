// What the chat composer's Enter guard rests on in the real engine: every
// keydown an input method handles reaches the page as keyCode 229 (and only
// some of them with isComposing), and only an Enter after the composition
// ended arrives as a plain Enter. The composer's unit test sends the same
// keydowns, from the same file, and expects no send before that Enter. The input method is
// this test's own, installed on the main window's view the way WebKitGTK
// lets a platform input method in, and the keys are real GTK key events.
#include "app/main_window_test_fixture.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace ravo {
namespace {

using nlohmann::json;

// An input method with one candidate: while composing, Enter commits it.
struct FakeIme {
  WebKitInputMethodContext parent;
};
struct FakeImeClass {
  WebKitInputMethodContextClass parent_class;
};

struct ImeState {
  bool composing = false;
  std::string preedit;
  std::string candidate;
};
ImeState& ime_state() {
  static ImeState state;
  return state;
}

GType fake_ime_get_type();
G_DEFINE_TYPE(FakeIme, fake_ime, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

gboolean fake_ime_filter_key_event(WebKitInputMethodContext* context, GdkEventKey* event) {
  ImeState& s = ime_state();
  if (!s.composing) return FALSE;
  if (event->type == GDK_KEY_PRESS && event->keyval == GDK_KEY_Return) {
    s.composing = false;
    s.preedit.clear();
    g_signal_emit_by_name(context, "preedit-changed");
    g_signal_emit_by_name(context, "committed", s.candidate.c_str());
    g_signal_emit_by_name(context, "preedit-finished");
  }
  return TRUE;
}

void fake_ime_get_preedit(WebKitInputMethodContext*, gchar** text, GList** underlines,
                          guint* cursor_offset) {
  const std::string& preedit = ime_state().preedit;
  if (text) *text = g_strdup(preedit.c_str());
  if (underlines) *underlines = nullptr;
  if (cursor_offset) *cursor_offset = static_cast<guint>(g_utf8_strlen(preedit.c_str(), -1));
}

void fake_ime_noop(WebKitInputMethodContext*) {}
void fake_ime_set_enable_preedit(WebKitInputMethodContext*, gboolean) {}
void fake_ime_cursor_area(WebKitInputMethodContext*, int, int, int, int) {}

void fake_ime_class_init(FakeImeClass* klass) {
  auto* im = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
  im->filter_key_event = fake_ime_filter_key_event;
  im->get_preedit = fake_ime_get_preedit;
  im->set_enable_preedit = fake_ime_set_enable_preedit;
  im->notify_focus_in = fake_ime_noop;
  im->notify_focus_out = fake_ime_noop;
  im->notify_cursor_area = fake_ime_cursor_area;
  im->reset = fake_ime_noop;
}

void fake_ime_init(FakeIme*) {}

class ComposerImeGuiTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(open_main());
    ime_ = WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(fake_ime_get_type(), nullptr));
    webkit_web_view_set_input_method_context(main_view(), ime_);
    GtkWidget* view = GTK_WIDGET(main_view());
    gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(view)));
    gtk_widget_grab_focus(view);
    // A text box of the page's own kind, recording what its keys look like.
    const std::string ready = eval(R"(
      const box = document.createElement('textarea');
      box.id = 'ime-box';
      document.body.appendChild(box);
      window.__imeKeys = [];
      box.addEventListener('keydown', (e) => {
        window.__imeKeys.push({ key: e.key, keyCode: e.keyCode, isComposing: e.isComposing });
      });
      box.focus();
      return document.activeElement === box;)");
    ASSERT_EQ(ready, "true");
  }

  void TearDown() override {
    webkit_web_view_set_input_method_context(main_view(), nullptr);
    g_clear_object(&ime_);
  }

  void press(guint keyval) {
    GtkWidget* view = GTK_WIDGET(main_view());
    GdkDisplay* display = gtk_widget_get_display(view);
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    ASSERT_TRUE(
        gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) &&
        n > 0);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
      event->key.send_event = TRUE;
      event->key.time = GDK_CURRENT_TIME;
      event->key.keyval = keyval;
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gtk_widget_event(view, event);
      gdk_event_free(event);
    }
    g_free(keys);
  }

  json keys_seen(size_t count) {
    json seen;
    loop_.run_until(
        [&] {
          seen = json::parse(eval("return window.__imeKeys;"), nullptr, false);
          return seen.is_array() && seen.size() >= count;
        },
        5000);
    return seen;
  }

  WebKitInputMethodContext* ime_ = nullptr;
  const json cases_ = [] {
    std::ifstream in(RAVO_IME_KEY_CASES);
    std::ostringstream text;
    text << in.rdbuf();
    return json::parse(text.str(), nullptr, false);
  }();
};

TEST_F(ComposerImeGuiTest, EnterCommittingACandidateArrivesAsTheComposerExpects) {
  ASSERT_FALSE(cases_.is_discarded()) << "unreadable " << RAVO_IME_KEY_CASES;
  const json& composing = cases_.at("composing");
  ime_state() = {true, "ni", "你"};
  g_signal_emit_by_name(ime_, "preedit-started");
  g_signal_emit_by_name(ime_, "preedit-changed");
  ASSERT_NO_FATAL_FAILURE(press(GDK_KEY_Return));
  ASSERT_TRUE(loop_.run_until(
      [&] { return eval("return document.getElementById('ime-box').value;") == "\"你\""; }, 5000))
      << "the candidate was not committed";
  json seen = keys_seen(composing.size());
  EXPECT_EQ(seen, composing) << "the keydowns of a composition changed: the composer's guard and "
                                "its unit test rest on them";

  // The composition is over: the next Enter is the user's own.
  ASSERT_NO_FATAL_FAILURE(press(GDK_KEY_Return));
  seen = keys_seen(composing.size() + 1);
  ASSERT_EQ(seen.size(), composing.size() + 1) << seen.dump();
  EXPECT_EQ(seen.back(), cases_.at("afterComposition"));
}

}  // namespace
}  // namespace ravo

#endif
