// Opener: hands files and links to the desktop's default applications.
//
// Any thread; backends serialise their calls (launching and D-Bus calls can
// take seconds, so callers run them off the main thread). Backends check
// URLs themselves (check_openable_url), so that no caller can make the
// desktop open a `file:` link or an arbitrary scheme handler.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::platform {

class Opener {
 public:
  virtual ~Opener() = default;

  // Opens a file or directory with its default application.
  virtual Result<void> open_path(std::string_view path) = 0;
  // Opens an http, https, mailto or tel link; any other fails with
  // "Not allowed to open url {url}".
  virtual Result<void> open_url(std::string_view url) = 0;
  // Shows the file manager with `path` selected.
  virtual Result<void> reveal(std::string_view path) = 0;
};

// ok() when `url`'s scheme (compared without regard to ASCII case) is http,
// https, mailto or tel; else "Not allowed to open url {url}".
Result<void> check_openable_url(std::string_view url);

}  // namespace ravo::platform
