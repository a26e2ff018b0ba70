// Saving a file the interface holds in memory to the user's disk.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::desktop {

// The home directory from the account database, used when HOME is unset or
// empty. Tests pass their own so that they never reach the real home.
using AccountHomeLookup = std::function<std::optional<std::string>()>;

// getpwuid_r for the real user; nullopt when there is no entry or its home is
// empty.
std::optional<std::string> account_home_from_passwd();

// The user's Downloads folder: XDG_DOWNLOAD_DIR from user-dirs.dirs when it
// names a folder other than the home itself, else "{home}/Downloads". The home
// is a non-empty HOME, else the account's home; with neither:
// "no download dir: unknown path". Creates nothing.
Result<std::string> download_dir(const AccountHomeLookup& account_home = account_home_from_passwd);

// The file name a proposed name becomes in the Downloads folder: the part
// after the last "/" or "\", trimmed of white space, without control
// characters; "download" when nothing usable is left.
std::string download_file_name(std::string_view name);

// Decodes `bytes_base64` and writes it either to `target_path` (when given and
// not blank; replaced if it exists) or to a new file in the Downloads folder
// that never replaces an existing one ("name (2).ext", ... "name (9999).ext",
// then "name-{pid}.ext"). Answers the path written, as UTF-8 text.
Result<std::string> save_download(std::string_view name, std::string_view bytes_base64,
                                  const std::optional<std::string>& target_path,
                                  const AccountHomeLookup& account_home = account_home_from_passwd);

}  // namespace ravo::desktop
