/*
 * Turns directory names into absolute locations and does path arithmetic on strings, following
 * POSIX rules. path_command is the entry for pages: it picks the arguments out of the JSON object,
 * with an error naming the field when one is missing or of the wrong type, and calls the plain
 * string functions. Those functions build on one another, with join and resolve ending in
 * normalize_path and the extension taken from the base name. No state is kept between calls.
 */
#include "app/framework_path_commands.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <utility>

#include "app/app_config.h"
#include "desktop/downloads.h"

namespace ravo {

namespace {

using Json = nlohmann::ordered_json;

// An empty string stands for no home directory; resolve_directory turns it into "unknown path".
std::string home_dir() {
  const char* home = g_get_home_dir();
  return home ? home : "";
}

// GLib returns null for a user directory that isn't configured, and a std::string can't be built
// from null.
std::optional<std::string> special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (dir == nullptr) return std::nullopt;
  return std::string(dir);
}

std::string app_dir(const std::string& base) {
  return base + "/" + std::string(kAppConfig.identifier);
}

// The link names the running binary, so /opt/x/bin/app gives /opt/x/bin whatever the working
// directory is.
Result<std::string> executable_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error("unknown path");
  return exe.parent_path().string();
}

Result<std::string> string_member(const Json& args, const char* key) {
  if (!args.is_object()) return Error::format("missing field `{}`", key);
  auto it = args.find(key);
  if (it == args.end()) return Error::format("missing field `{}`", key);
  if (!it->is_string()) return Error::format("invalid type for `{}`, expected a string", key);
  return it->get_ref<const std::string&>();
}

// One element that isn't a string fails the whole list, so callers never get a partial one.
Result<std::vector<std::string>> strings_member(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key)) return Error::format("missing field `{}`", key);
  const Json& list = args[key];
  if (!list.is_array()) return Error::format("invalid type for `{}`, expected a sequence", key);
  std::vector<std::string> out;
  for (const Json& item : list) {
    if (!item.is_string()) return Error::format("invalid type for `{}`, expected a string", key);
    out.push_back(item.get_ref<const std::string&>());
  }
  return out;
}

}  // namespace

Result<std::string> resolve_directory(std::string_view name) {
  // Used for the directories that may be missing. The GLib cache, config, data, runtime and temp
  // calls always give a string, so they skip it.
  auto need = [&](std::optional<std::string> dir) -> Result<std::string> {
    if (!dir || dir->empty()) return Error("unknown path");
    return *dir;
  };
  if (name == "Download") return desktop::download_dir();
  if (name == "Home") return need(home_dir());
  if (name == "Cache") return std::string(g_get_user_cache_dir());
  if (name == "Config") return std::string(g_get_user_config_dir());
  if (name == "Data" || name == "LocalData") return std::string(g_get_user_data_dir());
  if (name == "Runtime") return std::string(g_get_user_runtime_dir());
  if (name == "Audio") return need(special(G_USER_DIRECTORY_MUSIC));
  if (name == "Desktop") return need(special(G_USER_DIRECTORY_DESKTOP));
  if (name == "Document") return need(special(G_USER_DIRECTORY_DOCUMENTS));
  if (name == "Picture") return need(special(G_USER_DIRECTORY_PICTURES));
  if (name == "Public") return need(special(G_USER_DIRECTORY_PUBLIC_SHARE));
  if (name == "Template") return need(special(G_USER_DIRECTORY_TEMPLATES));
  if (name == "Video") return need(special(G_USER_DIRECTORY_VIDEOS));
  if (name == "AppConfig") return app_dir(g_get_user_config_dir());
  if (name == "AppData" || name == "AppLocalData") return app_dir(g_get_user_data_dir());
  if (name == "AppCache") return app_dir(g_get_user_cache_dir());
  if (name == "AppLog") return app_dir(g_get_user_state_dir()) + "/logs";
  if (name == "Temp") return std::string(g_get_tmp_dir());
  if (name == "Resource") return executable_dir();
  return Error::format("unknown directory {}", name);
}

// Splits at each slash and keeps a stack of components. "/a/b/../c/./d.txt" pushes a and b, pops b
// at "..", then pushes c and d.txt, giving "/a/c/d.txt". Because symbolic links aren't followed,
// the result can differ from what the file system would resolve.
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  bool absolute = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    // The last component has no slash after it; using the size as its end puts at beyond the path
    // and stops the loop.
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already on the stack can't be cancelled by another: "a/../../x" pops a, keeps the
      // second ".." and gives "../x". For an absolute path the surplus ".." is dropped, since the
      // root is its own parent.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // Everything may cancel out, as in "a/..", and an empty string would not name a directory.
  if (out.empty()) out = ".";
  return out;
}

// A leading slash in a later part has no special meaning: {"/a", "/b"} gives "/a/b", where the
// resolve command would give "/b". An empty list gives ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

// Trailing slashes are dropped first, so "a//b/" gives "b". The size test leaves the last slash of
// a path made only of slashes, which is then returned as "/".
std::string path_basename(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string path_dirname(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The only slash left is the root's, and cutting before it would give an empty string.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string path_extname(std::string_view path) {
  std::string base = path_basename(path);
  std::size_t dot = base.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".bashrc" has none, while "b.tar.gz"
  // gives "gz".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot + 1);
}

Result<Json> path_command(std::string_view command, const Json& args) {
  if (command == "resolve_directory") {
    std::string name = TRY(string_member(args, "directory"));
    std::string dir = TRY(resolve_directory(name));
    if (args.is_object() && args.contains("path") && args["path"].is_string())
      dir = join_paths({dir, args["path"].get<std::string>()});
    return Json(dir);
  }
  if (command == "join") return Json(join_paths(TRY(strings_member(args, "paths"))));
  if (command == "resolve") {
    std::vector<std::string> parts = TRY(strings_member(args, "paths"));
    std::string out;
    // An absolute part discards what came before it. {"/x", "y", "/z", "w"} goes through "/x",
    // "/x/y" and "/z" to "/z/w".
    for (const std::string& part : parts) {
      if (part.empty()) continue;
      out = part.front() == '/' ? part : (out.empty() ? part : out + "/" + part);
    }
    if (out.empty() || out.front() != '/') {
      char* cwd = g_get_current_dir();
      out = out.empty() ? std::string(cwd) : std::string(cwd) + "/" + out;
      // g_get_current_dir returns a string the caller owns; out holds a copy by now.
      g_free(cwd);
    }
    return Json(normalize_path(out));
  }
  // The commands below all need "path", so those taking "directory" or "paths" must be handled
  // above. An unknown command without "path" therefore reports the missing field.
  std::string path = TRY(string_member(args, "path"));
  if (command == "normalize") return Json(normalize_path(path));
  if (command == "dirname") return Json(path_dirname(path));
  if (command == "extname") return Json(path_extname(path));
  if (command == "is_absolute") return Json(!path.empty() && path.front() == '/');
  if (command == "basename") {
    std::string base = path_basename(path);
    if (args.is_object() && args.contains("ext") && args["ext"].is_string()) {
      std::string ext = args["ext"].get<std::string>();
      // The strict size test keeps a name that is nothing but the suffix: ".gz" with ext ".gz"
      // stays, while "b.tar.gz" becomes "b.tar".
      if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
        base.resize(base.size() - ext.size());
    }
    return Json(base);
  }
  return Error::format("path|{} is not supported on this platform", command);
}

}  // namespace ravo
