#include "local_daemon/testing/fake_tools.h"

#include <fstream>

namespace ravo::local_daemon::testing {

void write_script(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner scope closes the stream, so the text is flushed before the mode changes and before
    // a caller runs the script.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

std::filesystem::path write_fake_login_shell(const std::filesystem::path& dir) {
  auto path = dir / "fake-login-shell";
  write_script(path,
               "#!/bin/sh\n"
               "[ \"$1 $2 $3\" = \"-l -i -c\" ] || { echo \"bad shell args: $*\"; exit 99; }\n"
               "PATH=\"$FAKE_LOGIN_PATH\"; export PATH\n"
               "exec /bin/sh -c \"$4\"\n");
  return path;
}

}  // namespace ravo::local_daemon::testing
