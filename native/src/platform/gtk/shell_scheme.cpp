// The ravo://localhost scheme: the embedded interface, and the command
// bridge at POST /__ipc/{command}.
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "common/json/dom.h"
#include "platform/gtk/asset_serving.h"
#include "platform/gtk/bridge_checks.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/gtk_shell_internal.h"

namespace ravo::platform::gtk {

namespace {

// A POST below this prefix is a command call: "/__ipc/ping" reaches handle_bridge_request() with
// "ping" as the raw name, still percent-encoded.
constexpr std::string_view kBridgePrefix = "/__ipc/";
constexpr std::string_view kFirstPaintPath = "/__bench/first-paint";

// Drains the body with blocking reads of up to 64 KiB, so it returns only when the stream ends. A
// request without a body gives an empty string, and appending by count keeps NUL bytes in binary
// payloads.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  auto stream = GObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  char chunk[65536];
  while (true) {
    gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
  }
  return body;
}

// Gives an empty string for a null URI, one that doesn't parse or one without a host, so the
// caller's comparison with "localhost" fails for all three. The host is copied because it belongs
// to the parsed URI freed here.
std::string host_of(const char* uri) {
  if (uri == nullptr) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  const char* host = g_uri_get_host(parsed);
  std::string out = host ? host : "";
  g_uri_unref(parsed);
  return out;
}

void fail_not_found(WebKitURISchemeRequest* request, std::string_view text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, std::string(text).c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

// The order of the checks matters: the host is compared first, so no command or asset is reached
// through another host. The POST routes come before the method check, which would otherwise answer
// them with 405.
void GtkShell::handle_scheme_request(WebKitURISchemeRequest* request) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string_view path = raw_path ? raw_path : "";
  const char* method_text = webkit_uri_scheme_request_get_http_method(request);
  std::string_view method = method_text ? method_text : "GET";

  if (host_of(webkit_uri_scheme_request_get_uri(request)) != "localhost") {
    fail_not_found(request, fmt::format("asset not found: {}", path));
    return;
  }
  if (method == "POST" && path.substr(0, kBridgePrefix.size()) == kBridgePrefix) {
    handle_bridge_request(request, path.substr(kBridgePrefix.size()));
    return;
  }
  if (method == "POST" && options_.bench_first_paint && path == kFirstPaintPath) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("RAVO_FIRST_PAINT %lld\n",
           static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // _exit() skips the normal stdio flush, so without this the line could be lost when stdout is
    // a pipe.
    fflush(nullptr);
    _exit(0);
  }
  if (method != "GET" && method != "HEAD") {
    finish_scheme_request(request, 405, "text/plain; charset=utf-8", "method not allowed");
    return;
  }
  if (options_.assets == nullptr) {
    fail_not_found(request, fmt::format("asset not found: {}", path));
    return;
  }
  auto served = assets::serve_asset(*options_.assets, path);
  if (!served.ok()) {
    fail_not_found(request, served.error());
    return;
  }
  // Only HTML gets the policy header, chosen by served->path, the path the lookup reports, not by
  // the one requested.
  if (served->is_html) {
    finish_scheme_request(
        request, 200, served->content_type, std::move(served->bytes),
        {{"Content-Security-Policy", std::string(assets::html_policy_for(served->path, csp_))}});
  } else {
    finish_scheme_request(request, 200, served->content_type, std::move(served->bytes));
  }
}

void GtkShell::handle_bridge_request(WebKitURISchemeRequest* request, std::string_view raw_name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // Read the view on arrival: it may be gone by the time the call is answered.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  WindowRecord* record = find_by_view(view);
  BridgeRequestFacts facts;
  if (headers != nullptr) {
    facts.origin = soup_message_headers_get_one(headers, "Origin");
    facts.referer = soup_message_headers_get_one(headers, "Referer");
    facts.token = soup_message_headers_get_one(headers, "X-Ravo-Token");
  }
  if (record != nullptr) {
    facts.view_uri = webkit_web_view_get_uri(record->view);
    facts.expected_token = record->token;
  }
  // record->label is read below without another null check, so a view with no window record must
  // be refused here. Such a call arrives with view_uri and expected_token left at their defaults.
  if (!bridge_call_permitted(facts)) {
    // Refused without a trace: the page learns nothing it could probe with.
    finish_scheme_request(request, 403, "application/json", "\"bridge call refused\"");
    return;
  }
  std::string encoded(raw_name);
  // Turns "open%5Ffile" into "open_file". A malformed escape such as "%zz" gives null and is
  // answered with 400, naming the command as it was sent.
  char* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  if (decoded == nullptr) {
    finish_scheme_request(
        request, 400, "application/json",
        json::dump_compact(nlohmann::ordered_json(fmt::format("Command {} not found", encoded))));
    return;
  }
  PageCall call;
  call.name = decoded;
  g_free(decoded);
  // libsoup returns the type without its parameters, so "application/octet-stream; a=b" still
  // counts as bytes. A missing header leaves is_bytes false.
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  call.is_bytes = type != nullptr && std::strcmp(type, "application/octet-stream") == 0;
  call.body = read_body(request);
  call.label = record->label;
  // Shared ownership lets the hook keep the reply and answer after this function has returned.
  call.reply = std::make_shared<PageReply>(request);
  if (!hooks_.on_page_call) {
    call.reply->finish_error_text(fmt::format("Command {} not found", call.name));
    return;
  }
  hooks_.on_page_call(std::move(call));
}

}  // namespace ravo::platform::gtk
