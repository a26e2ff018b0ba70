// GioOpener: files, folders and links open in the user's default
// applications through GIO, or through `xdg-open` run with an argument
// vector when GIO knows no handler; never through a shell. Reveal asks the
// file manager over D-Bus (org.freedesktop.FileManager1) and opens the
// folder when there is none.
//
// Any thread: one mutex serialises the calls, which may take seconds (D-Bus
// activation of a file manager), so callers keep them off the main thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/api/opener.h"

namespace ravo::platform::gtk {

class GioOpener final : public Opener {
 public:
  // `dropped_env`: variables our own start-up put into the environment
  // (WEBKIT_DISABLE_*), kept from the programs we launch.
  explicit GioOpener(std::vector<std::string> dropped_env = {});

  Result<void> open_path(std::string_view path) override;
  Result<void> open_url(std::string_view url) override;
  Result<void> reveal(std::string_view path) override;

 private:
  Result<void> launch_uri(const std::string& uri);

  std::mutex mutex_;
  std::vector<std::string> dropped_env_;
};

}  // namespace ravo::platform::gtk
