// The framework commands ("plugin:{module}|{command}"): the module check,
// the permission table, the scopes, then the body.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/invocation.h"
#include "app/resource_table.h"
#include "common/result.h"

namespace ravo {

struct AppHandle;

// The bodies that need the desktop: the event, webview and window modules.
class FrameworkBodies {
 public:
  virtual ~FrameworkBodies() = default;
  virtual Result<nlohmann::ordered_json> call(std::string_view module, std::string_view command,
                                              std::string_view caller,
                                              const nlohmann::ordered_json& args) = 0;
};

class FrameworkRouter {
 public:
  // `framework_version` answers app|framework_version ("WebKitGTK 2.50.6").
  FrameworkRouter(FrameworkBodies& bodies, std::string framework_version);

  // `name` begins with "plugin:". Errors are the texts the page sees:
  //   "Command {name} not found"                    no "|"
  //   "plugin {module} not found"                   not a framework module
  //   "Command {module}|{command} not allowed by ACL"
  //   "url not allowed on the configured scope: {url}", "Not allowed to open url {url}"
  //   "{module}|{command} is not supported on this platform"
  Result<nlohmann::ordered_json> route(std::string_view name, std::string_view caller,
                                       const nlohmann::ordered_json& args);

  // Answers the invocation with route()'s result (a byte payload counts as
  // no arguments).
  void answer(Invocation& invocation);

  ResourceTable& resources() { return resources_; }

 private:
  Result<nlohmann::ordered_json> app_command(std::string_view command);

  FrameworkBodies& bodies_;
  std::string framework_version_;
  ResourceTable resources_;
};

// Every page call: a framework command goes to `router`, everything else to
// the command dispatcher ("Command {name} not found" when it has no such
// command).
void answer_page_call(AppHandle& app, FrameworkRouter& router, Invocation& invocation);

}  // namespace ravo
