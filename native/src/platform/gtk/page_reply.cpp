/*
 * Builds WebKit scheme responses from a status, a content type and a body, and gives each bridge
 * request a single answer. finish_ok() and finish_error_text() both go through finish(), which
 * moves the reference out of request_; an empty request_ is what marks a reply as finished. If the
 * reply is destroyed while it still holds the request, the destructor passes that reference to the
 * main loop, where the request is answered with 500.
 */
#include "platform/gtk/page_reply.h"

#include <webkit2/webkit2.h>

#include <utility>

#include "common/json/dom.h"

namespace ravo::platform::gtk {

namespace {

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 404: return "Not Found";
    // A status not listed above gets this phrase too, while its number is sent unchanged.
    default: return "Internal Server Error";
  }
}

std::string json_text(std::string_view text) {
  // Quotes and escapes the text, so that a plain message becomes a valid JSON document of its own.
  return json::dump_compact(nlohmann::ordered_json(std::string(text)));
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status,
                           std::string_view content_type, std::string body,
                           std::initializer_list<std::pair<const char*, std::string>> headers) {
  // Moved to the heap so that the GBytes can point into it without a copy. The free function
  // deletes the string when the last reference to the bytes goes, which can be after this function
  // has returned.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  gsize size = g_bytes_get_size(bytes);
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes.
  g_bytes_unref(bytes);
  auto owned_response = GObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  WebKitURISchemeResponse* response = owned_response.get();
  std::string type(content_type);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                        reason_phrase(status));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(soup_headers, "Content-Type", type.c_str());
  soup_message_headers_replace(soup_headers, "Cache-Control", "no-store");
  // Applied last, so a caller's pair replaces a default of the same name, such as Cache-Control.
  for (const auto& [name, value] : headers)
    soup_message_headers_replace(soup_headers, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
}

PageReply::PageReply(WebKitURISchemeRequest* request)
    : request_(GObjectRef<WebKitURISchemeRequest>::ref(request)) {}

PageReply::~PageReply() {
  if (!request_) return;
  // The request object is WebKit's and belongs to the main thread.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer request) -> gboolean {
        // Takes over the reference given up by release() below, so it is dropped here, after the
        // answer.
        auto r = GObjectRef<WebKitURISchemeRequest>::adopt(
            static_cast<WebKitURISchemeRequest*>(request));
        finish_scheme_request(r.get(), 500, "application/json", json_text("internal error"));
        return G_SOURCE_REMOVE;
      },
      request_.release(), nullptr);
}

void PageReply::finish(int status, std::string_view content_type, std::string body) {
  if (!request_) return;
  // Marked finished first, so that a call made while it is answered is ignored.
  GObjectRef<WebKitURISchemeRequest> request = std::move(request_);
  finish_scheme_request(request.get(), status, content_type, std::move(body));
}

void PageReply::finish_ok(bool is_bytes, std::string body) {
  finish(200, is_bytes ? "application/octet-stream" : "application/json", std::move(body));
}

void PageReply::finish_error_text(std::string_view error) {
  finish(400, "application/json", json_text(error));
}

}  // namespace ravo::platform::gtk
