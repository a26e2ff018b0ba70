// The name rules of node files on arbitrary text: no crash; the verdicts do
// not depend on ASCII case; a cleaned attachment name is always safe to
// store (never empty, "." or "..", at most 96 characters, no separator and
// no control character); extensions come out lower-cased.
//
// Input: the relative path, a line feed, the working directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "common/text.h"
#include "local_node_fs/file_commands.h"
#include "local_node_fs/path_rules.h"
#include "local_node_fs/staging.h"

namespace nfs = ravo::local_node_fs;

namespace {

std::string swap_ascii_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
  }
  return out;
}

bool has_control_character(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && (c < 0x20 || (c >= 0x7F && c <= 0x9F))) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = input.find('\n');
  const std::string_view rel = input.substr(0, lf);
  const std::string_view workdir = lf == std::string_view::npos ? std::string_view()
                                                                : input.substr(lf + 1);

  const bool secret = nfs::detect_secret_path(rel, workdir);
  if (nfs::detect_secret_path(swap_ascii_case(rel), swap_ascii_case(workdir)) != secret)
    __builtin_trap();
  const auto hidden = nfs::hidden_reason_for_path(rel, workdir);
  if (secret != (hidden == nfs::kHiddenSecret)) __builtin_trap();
  const auto swapped_hidden =
      nfs::hidden_reason_for_path(swap_ascii_case(rel), swap_ascii_case(workdir));
  if (hidden != swapped_hidden) __builtin_trap();

  if (const auto ext = nfs::file_extension_of(rel)) {
    for (const char c : *ext) {
      if (c >= 'A' && c <= 'Z') __builtin_trap();
    }
  }
  (void)nfs::mime_for_extension(rel);
  (void)nfs::is_unc_path(input);
  (void)nfs::blocked_by_extension(rel);

  const std::string name = nfs::clean_attachment_name(input);
  if (name.empty() || name == "." || name == "..") __builtin_trap();
  if (ravo::char_count(name) > 96) __builtin_trap();
  if (name.find_first_of("/\\") != std::string::npos || has_control_character(name))
    __builtin_trap();
  return 0;
}
