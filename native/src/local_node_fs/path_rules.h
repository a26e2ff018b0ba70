// The name rules of node files: which relative paths name credentials or
// secret files, which pass through restricted directories, and how file
// names map to extensions and MIME types.
//
// Pure text: nothing here touches the file system. Every comparison folds
// ASCII letters only ("Docs/.ENV" is ".env"), never by the locale.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::local_node_fs {

inline constexpr std::string_view kHiddenSecret = "secret";
inline constexpr std::string_view kHiddenSkipped = "skipped";

// Splits at "/" and "\", drops empty and "." segments, lower-cases ASCII
// letters. ".." stays a component.
std::vector<std::string> split_path_components(std::string_view text);

// The text without a leading "\\?\" before a drive letter and ":"; every
// other path's bytes unchanged.
std::string simplified_path_text(std::string_view path);

// A path that begins with two slashes or two backslashes (after trimming
// white space).
bool is_unc_path(std::string_view path);

// The path as UTF-8 text (invalid sequences replaced) with every "\" turned
// into "/": the working-directory text the name rules see.
std::string workdir_slash_text(const std::filesystem::path& path);

bool name_has_prefix_from_list(std::string_view name, std::span<const std::string_view> list);

// `name` is one lower-cased component.
bool matches_secret_name_rules(std::string_view name, bool inside_product_dir);
bool is_secret_file_name(std::string_view name, bool inside_product_dir);

// True when the relative path (or the working directory) names a
// credential directory or a secret file, staged uploads included.
bool detect_secret_path(std::string_view rel_path, std::string_view workdir_text);

// "secret", "skipped" (a "node_modules" component of the relative path) or
// none.
std::optional<std::string_view> hidden_reason_for_path(std::string_view rel_path,
                                                       std::string_view workdir_text);

// The lower-cased extension after the last "." of the trimmed name with
// trailing dots and blanks removed; none for a leading or trailing dot.
std::optional<std::string> file_extension_of(std::string_view name);

// The MIME type by the text after the last "." (the whole name without one).
std::string mime_for_extension(std::string_view name);

}  // namespace ravo::local_node_fs
