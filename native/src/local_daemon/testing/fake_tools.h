// Scripts that stand in for the user's login shell and tools in tests.
#pragma once

#include <filesystem>
#include <string>

namespace ravo::local_daemon::testing {

// Writes an executable file.
void write_script(const std::filesystem::path& path, const std::string& text);

// A login shell that insists on "-l -i -c", sets PATH to $FAKE_LOGIN_PATH and
// runs the command with /bin/sh: a login PATH that no /etc/profile changes.
std::filesystem::path write_fake_login_shell(const std::filesystem::path& dir);

}  // namespace ravo::local_daemon::testing
