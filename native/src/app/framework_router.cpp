/*
 * Decides which code answers a page call and applies the checks a framework command must pass
 * first. answer_page_call offers a "plugin:" call to the update, http and desktop handlers in
 * turn, and the router gets what they leave. route() splits the name, checks the module and then
 * the caller's grant, and only after that looks at the module's own commands. Failures come back
 * as error values, which answer() turns into the reply. The router's lasting state is its
 * framework version and its resource table.
 */
#include "app/framework_router.h"

#include "app/app_config.h"
#include "app/dispatcher.h"
#include "app/framework_desktop_commands.h"
#include "app/framework_http_commands.h"
#include "app/framework_path_commands.h"
#include "app/framework_update_commands.h"
#include "app/permission_table.h"
#include "common/json/dom.h"
#include "common/text.h"
#include "platform/api/opener.h"

namespace ravo {

namespace {

using Json = nlohmann::ordered_json;

Error unsupported(std::string_view module, std::string_view command) {
  return Error::format("{}|{} is not supported on this platform", module, command);
}

// The URL an http command is about: fetch carries it in its client
// configuration; the other four name a request already made.
std::optional<std::string> http_url(const Json& args) {
  // A clientConfig object takes the place of the outer arguments, so a url beside it isn't looked
  // at. Without a string url there is nothing for the scope check to judge.
  if (!args.is_object()) return std::nullopt;
  const Json* holder = &args;
  if (args.contains("clientConfig") && args["clientConfig"].is_object())
    holder = &args["clientConfig"];
  auto it = holder->find("url");
  if (it == holder->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

FrameworkRouter::FrameworkRouter(FrameworkBodies& bodies, std::string framework_version)
    : bodies_(bodies), framework_version_(std::move(framework_version)) {}

Result<Json> FrameworkRouter::app_command(std::string_view command) {
  if (command == "version") return Json(std::string(kAppConfig.version));
  if (command == "name") return Json(std::string(kAppConfig.product_name));
  if (command == "identifier") return Json(std::string(kAppConfig.identifier));
  if (command == "framework_version") return Json(framework_version_);
  if (command == "bundle_type") return Json(nullptr);
  if (command == "supports_multiple_windows") return Json(true);
  // Both listener commands succeed with null and do nothing else.
  if (command == "register_listener" || command == "remove_listener") return Json(nullptr);
  return unsupported("app", command);
}

Result<Json> FrameworkRouter::route(std::string_view name, std::string_view caller,
                                    const Json& args) {
  // The prefix is cut off unchecked, so callers must pass a name that begins with "plugin:". The
  // remainder, such as "path|join", is also the key for the grant check.
  std::string_view rest = name.substr(std::string_view("plugin:").size());
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) {
    return Error::format("Command {} not found", quoted_value_excerpt(name));
  }
  std::string_view module = rest.substr(0, bar);
  std::string_view command = rest.substr(bar + 1);
  // The module is checked before the grant, so an unknown module is reported as not found rather
  // than as not allowed.
  if (!is_framework_module(module)) {
    return Error::format("plugin {} not found", quoted_value_excerpt(module));
  }
  TRY(check_framework_grant(rest, caller));

  // answer_page_call gives "plugin:http|" names to answer_http_command first, so this branch
  // serves direct calls of route(). It sends nothing; a URL outside the scope is still refused as
  // such before the command is called unsupported.
  if (module == "http") {
    if (auto url = http_url(args)) TRY(check_http_scope(*url));
    return unsupported(module, command);
  }
  if (module == "opener") {
    if (command == "open_url") {
      // A missing url, or one that isn't a string, is checked as an empty string, so the page gets
      // that check's error text if it is refused.
      std::string url = args.is_object() && args.contains("url") && args["url"].is_string()
                            ? args["url"].get<std::string>()
                            : std::string();
      TRY(platform::check_openable_url(url));
    }
    return unsupported(module, command);
  }
  if (module == "event" || module == "webview" || module == "window") {
    // Moving a window by dragging needs the pointer grab of a real click;
    // the rest name platforms we do not run on.
    if (command == "start_dragging" || command == "activity_name" || command == "scene_identifier")
      return unsupported(module, command);
    return bodies_.call(module, command, caller, args);
  }
  if (module == "app") return app_command(command);
  if (module == "path") return path_command(command, args);
  if (module == "resources") {
    const Json* rid_value = args.is_object() && args.contains("rid") ? &args["rid"] : nullptr;
    // Unlike the http commands, this also takes a non-negative integer stored as signed, which is
    // how nlohmann::json keeps a C++ int. The upper limit stops 4294967297 from being narrowed to
    // 1 and closing another resource.
    if (rid_value == nullptr || !rid_value->is_number_integer() ||
        (!rid_value->is_number_unsigned() && rid_value->get<std::int64_t>() < 0) ||
        rid_value->get<std::uint64_t>() > UINT32_MAX)
      return Error("invalid resource id");
    std::uint32_t rid = rid_value->get<std::uint32_t>();
    TRY(resources_.close(rid));
    return Json(nullptr);
  }
  // The desktop modules' bodies answer before routing gets here; what
  // remains is unsupported. image, menu and tray never: reading any image
  // on disk, or letting a page replace the tray, is not for pages.
  return unsupported(module, command);
}

void FrameworkRouter::answer(Invocation& invocation) {
  Json args = Json::object();
  // A byte payload has no JSON root to convert, so args stays an empty object and a command that
  // needs a field reports it missing.
  if (!invocation.payload().is_bytes()) args = json::to_ordered_json(invocation.payload().root());
  auto result = route(invocation.name(), invocation.webview_label(), args);
  if (!result.ok()) {
    invocation.respond(Answer::failure(result.error()));
    return;
  }
  invocation.respond(Answer::value(*result));
}

// Each handler returns true once it has taken the invocation, and the chain must stop there, or
// one call would be answered twice. The router comes last because it answers whatever reaches it,
// if only with an error.
void answer_page_call(AppHandle& app, FrameworkRouter& router, Invocation& invocation) {
  if (invocation.name().starts_with("plugin:")) {
    // The updater, restart and http answer later, from their own threads.
    if (answer_update_command(app, router, invocation)) return;
    if (answer_http_command(app, invocation)) return;
    if (answer_desktop_command(app, invocation)) return;
    router.answer(invocation);
    return;
  }
  if (!dispatch_invoke_command(app, invocation))
    invocation.respond(Answer::failure(
        fmt::format("Command {} not found", quoted_value_excerpt(invocation.name()))));
}

}  // namespace ravo
