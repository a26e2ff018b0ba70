// The WebKit rendering variables the program sets for itself at start-up.
//
// Under CI (Xvfb, no GPU) WebKit windows stay blank unless compositing is
// off. A value the user set is never replaced, and the names the program did
// set are handed to the opener, so browsers it launches do not inherit them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ravo {

// Which variables to set, given how the environment reads now (`lookup`
// answers nullptr for an unset name).
std::vector<std::string> webkit_render_variables_to_set(
    const std::function<const char*(const char*)>& lookup);

// Sets them to "1" in this process and returns their names. Before any
// thread starts: setenv is not thread-safe.
std::vector<std::string> set_webkit_render_variables();

}  // namespace ravo
