/*
 * Answers page calls whose name starts with "plugin:http|" by passing them to one process-wide
 * HTTP plugin, started by the first call that gets past the grant check. A call goes through the
 * grant check, then plugin start-up, then either the fetch branch, which checks the URL scope and
 * replies with a numeric rid, or the rid branch, which sends, reads or cancels the request under
 * that rid. Send and read replies are given from plugin callbacks, so the responder has to outlive
 * the call. The window label goes along with each plugin call and ties a request to its window.
 */
#include "app/framework_http_commands.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/permission_table.h"
#include "common/json/dom.h"
#include "updater/http_plugin.h"

namespace ravo {

namespace {

using Json = nlohmann::ordered_json;

std::mutex plugin_mutex;
std::unique_ptr<updater::HttpPlugin> plugin;  // guarded by plugin_mutex

// The lock covers only the check and the start, so two first callers can't both start a plugin.
// The raw pointer is used after the lock is released, which holds because nothing here resets or
// replaces the plugin. If the start fails, the pointer stays null and the next call tries again.
Result<updater::HttpPlugin*> shared_plugin() {
  std::lock_guard lock(plugin_mutex);
  if (!plugin) plugin = TRY(updater::HttpPlugin::start());
  return plugin.get();
}

Result<std::uint32_t> rid_argument(const Invocation& invocation) {
  if (invocation.payload().is_bytes()) return Error("invalid resource id");
  Json args = json::to_ordered_json(invocation.payload().root());
  const Json* rid = args.is_object() && args.contains("rid") ? &args["rid"] : nullptr;
  // The value is compared as 64 bits before it is narrowed: 4294967297 would otherwise turn into
  // rid 1. Negative and fractional numbers fail the unsigned test.
  if (rid == nullptr || !rid->is_number_unsigned() || rid->get<std::uint64_t>() > UINT32_MAX) {
    return Error("invalid resource id");
  }
  return rid->get<std::uint32_t>();
}

// The URL of a fetch sent as JSON: where the page's own call puts it, or
// the framework's client configuration.
std::optional<std::string> json_fetch_url(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  const Json* holder = &args;
  auto config = args.find("clientConfig");
  // Once clientConfig is an object, a url beside it is ignored, even if the object holds none.
  if (config != args.end() && config->is_object()) holder = &*config;
  auto url = holder->find("url");
  if (url == holder->end() || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

Json head_json(const updater::HttpPluginHead& head) {
  Json headers = Json::array();
  // Headers go out as [name, value] pairs rather than as an object, so a repeated name keeps all
  // its values and their order.
  for (const auto& [name, value] : head.headers) headers.push_back(Json::array({name, value}));
  return Json{{"status", head.status},
              {"statusText", head.status_text},
              {"url", head.url},
              {"headers", std::move(headers)}};
}

}  // namespace

bool answer_http_command(AppHandle& app, Invocation& invocation) {
  constexpr std::string_view kPrefix = "plugin:http|";
  std::string_view name = invocation.name();
  if (!name.starts_with(kPrefix)) return false;
  // The grant key keeps the module, as in "http|fetch", while command is just "fetch".
  std::string_view key = name.substr(std::string_view("plugin:").size());
  std::string_view command = name.substr(kPrefix.size());
  const std::string& view = invocation.webview_label();
  if (auto granted = check_framework_grant(key, view); !granted.ok()) {
    invocation.respond(Answer::failure(granted.error()));
    return true;
  }
  auto http = shared_plugin();
  if (!http.ok()) {
    invocation.respond(Answer::failure(http.error()));
    return true;
  }
  updater::HttpPlugin& p = **http;

  if (command == "fetch") {
    if (!invocation.payload().is_bytes()) {
      // Only a frame is sent; a URL outside the scope is refused as such in
      // either form.
      if (auto url = json_fetch_url(json::to_ordered_json(invocation.payload().root()))) {
        if (auto scope = check_http_scope(*url); !scope.ok()) {
          invocation.respond(Answer::failure(scope.error()));
          return true;
        }
      }
      invocation.respond(Answer::failure("pooled_fetch/not_sent: invalid binary request frame"));
      return true;
    }
    auto request = updater::decode_http_plugin_request(invocation.payload().release_bytes());
    if (!request.ok()) {
      invocation.respond(Answer::failure(request.error()));
      return true;
    }
    // The scope is checked on the URL decoded from the frame, the one that will be used, and
    // before p.fetch, so a refused URL gets no rid.
    if (auto scope = check_http_scope(request->fetch.url); !scope.ok()) {
      invocation.respond(Answer::failure(scope.error()));
      return true;
    }
    std::uint32_t rid = p.fetch(view, request.release_value());
    invocation.respond(Answer::value(Json{{"rid", rid}}));
    return true;
  }

  // The rid is read before the command is matched, so an unknown command without a valid rid is
  // answered with "invalid resource id", not as unsupported.
  auto rid = rid_argument(invocation);
  if (!rid.ok()) {
    invocation.respond(Answer::failure(rid.error()));
    return true;
  }
  // The callbacks below may run after this function has returned and the invocation is gone, so
  // they share ownership of the responder. From here on replies must go through it, because the
  // invocation's own has been moved from.
  auto responder = std::make_shared<Responder>(std::move(invocation.responder()));
  if (command == "fetch_send") {
    p.send(view, *rid, [responder](Result<updater::HttpPluginHead> head) {
      if (!head.ok()) return responder->respond(Answer::failure(head.error()));
      responder->respond(Answer::value(head_json(*head)));
    });
  } else if (command == "fetch_read_body") {
    p.read_body(view, *rid, [responder](Result<std::string> chunk) {
      if (!chunk.ok()) return responder->respond(Answer::failure(chunk.error()));
      responder->respond(Answer::bytes(chunk.release_value()));
    });
  } else if (command == "fetch_cancel" || command == "fetch_cancel_body") {
    auto cancelled = p.cancel(view, *rid);
    responder->respond(answer_of(cancelled));
  } else {
    responder->respond(
        Answer::failure(fmt::format("http|{} is not supported on this platform", command)));
  }
  return true;
}

void cancel_http_requests_of(const std::string& label) {
  std::lock_guard lock(plugin_mutex);
  // Without a plugin there are no requests to cancel, so this doesn't start one.
  if (plugin) plugin->cancel_view(label);
}

}  // namespace ravo
