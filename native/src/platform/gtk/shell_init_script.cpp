/*
 * Builds a view's start script by treating the embedded JavaScript as a function expression and
 * appending a call with one JSON object.
 */
#include "platform/gtk/shell_init_script.h"

#include "common/json/dom.h"

// Generated from shell_init.js by the build.
extern const unsigned char kRavoShellInitJs[];
// The length travels with the bytes, so no terminating zero is needed.
extern const unsigned long kRavoShellInitJsSize;

namespace ravo::platform::gtk {

std::string_view shell_init_js() {
  return {reinterpret_cast<const char*>(kRavoShellInitJs), kRavoShellInitJsSize};
}

std::string shell_init_source(std::string_view label, std::string_view token,
                              std::string_view version) {
  // The ordered type keeps the keys in insertion order.
  nlohmann::ordered_json init;
  init["label"] = std::string(label);
  init["token"] = std::string(token);
  init["version"] = std::string(version);
  std::string source(shell_init_js());
  while (!source.empty() && (source.back() == '\n' || source.back() == ' ')) source.pop_back();
  return source + "(" + json::dump_compact(init) + ");\n";
}

}  // namespace ravo::platform::gtk
