// Test-only: runs JavaScript in a page the way the interface's own code runs,
// for GUI tests of the shell and of the application built on it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_main_loop.h"

namespace ravo::platform::gtk {

// Runs `body` as an async function in `view`'s page, turning the loop until it
// settles (ten seconds at most): its result as JSON text ("undefined" for
// none), "!" + the message when it throws, "" (and a test failure) when the
// page never answers.
inline std::string run_page_function(GtkMainLoop& loop, WebKitWebView* view,
                                     const std::string& body) {
  struct State {
    bool done = false;
    std::string out;
  };
  // Left to leak when the page never answers: the callback may still come.
  auto* shared = new State;
  State& state = *shared;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          s->out = std::string("!") + error->message;
          g_error_free(error);
        } else {
          char* json = jsc_value_to_json(value, 0);
          s->out = json ? json : "undefined";
          g_free(json);
          g_object_unref(value);
        }
        s->done = true;
      },
      shared);
  if (!loop.run_until([&] { return state.done; }, 10000)) {
    ADD_FAILURE() << "no answer to: " << body;
    return "";
  }
  std::string out = std::move(state.out);
  delete shared;
  return out;
}

}  // namespace ravo::platform::gtk
