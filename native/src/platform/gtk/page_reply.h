// The answer channel of one bridge request (POST /__ipc/…): finished once,
// on the main thread, whatever became of the view that sent it.
#pragma once

#include <string>
#include <string_view>

#include "platform/gtk/gobject_ref.h"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace ravo::platform::gtk {

class PageReply {
 public:
  // Takes a reference on `request`.
  explicit PageReply(WebKitURISchemeRequest* request);
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;
  // An unfinished request is answered 500 so that the page's call settles.
  // The reference is released on the main thread, from any thread.
  ~PageReply();

  // Main thread. Later calls are ignored.
  void finish(int status, std::string_view content_type, std::string body);
  // 200 with JSON text or raw bytes.
  void finish_ok(bool is_bytes, std::string body);
  // 400 with `error` as a JSON string: the page's call rejects with exactly it.
  void finish_error_text(std::string_view error);
  bool finished() const { return !request_; }

 private:
  GObjectRef<WebKitURISchemeRequest> request_;
};

// Answers a scheme request with `body`; `headers` are name/value pairs.
void finish_scheme_request(WebKitURISchemeRequest* request, int status,
                           std::string_view content_type, std::string body,
                           std::initializer_list<std::pair<const char*, std::string>> headers = {});

}  // namespace ravo::platform::gtk
