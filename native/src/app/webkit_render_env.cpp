/*
 * Chooses the variable names through a caller-supplied lookup, then applies that choice to the
 * real process environment.
 */
#include "app/webkit_render_env.h"

#include <stdlib.h>

namespace ravo {

std::vector<std::string> webkit_render_variables_to_set(
    const std::function<const char*(const char*)>& lookup) {
  const char* ci = lookup("CI");
  if (ci == nullptr || *ci == '\0') return {};
  std::vector<std::string> names;
  // Set but empty counts as the user's choice too.
  if (lookup("WEBKIT_DISABLE_COMPOSITING_MODE") == nullptr)
    names.emplace_back("WEBKIT_DISABLE_COMPOSITING_MODE");
  return names;
}

std::vector<std::string> set_webkit_render_variables() {
  std::vector<std::string> names =
      webkit_render_variables_to_set([](const char* name) { return ::getenv(name); });
  // The overwrite flag replaces nothing: a name gets into the list only when its lookup returned
  // nullptr.
  for (const std::string& name : names) ::setenv(name.c_str(), "1", 1);
  return names;
}

}  // namespace ravo
