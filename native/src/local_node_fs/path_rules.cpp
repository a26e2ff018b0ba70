/*
 * Decides from text alone whether a node file must be hidden, and derives extensions and MIME
 * types from its name. hidden_reason_for_path asks detect_secret_path first and then looks for the
 * restricted directory. detect_secret_path splits both texts into lower-cased components, checks
 * the directories and hands the last component to is_secret_file_name, which applies
 * matches_secret_name_rules again and again while it peels off editor and backup decorations. The
 * name rules compare exactly, so they rely on the split having folded the case already. No state
 * is kept between calls.
 */
#include "local_node_fs/path_rules.h"

#include "common/text.h"

#include <algorithm>
#include <array>

namespace ravo::local_node_fs {

namespace {

constexpr std::array<std::string_view, 8> kCredentialDirs = {
    ".git", ".ssh", ".aws", ".grok", ".codex", ".gnupg", ".claude", "codex-home"};
constexpr std::string_view kRestrictedDir = "node_modules";
constexpr std::string_view kProductDir = ".ravo";
constexpr std::string_view kStagingDir = "local-attachments";
// Matched as prefixes, and only inside the product directory: "local-ipc.json.tmp" under ".ravo"
// is secret, while "config.json" in an ordinary directory is not.
constexpr std::array<std::string_view, 4> kInternalNames = {"config.json", "secrets.env",
                                                            "vault-grants.json", "local-ipc.json"};
// Tested before the other name rules, because ".env.example" would otherwise fall under the
// ".env." prefix. The whole name must match, so ".env.example.bak" is not exempt.
constexpr std::array<std::string_view, 6> kNeverSecret = {".env.example",  ".env.sample",
                                                          ".env.template", ".envrc.example",
                                                          ".envrc.sample", ".envrc.template"};
constexpr std::array<std::string_view, 12> kSecretExact = {
    "token.json", "auth.json", "tokens.json",      "credentials", ".token",  ".npmrc",
    ".netrc",     "passwd",    ".git-credentials", ".pypirc",     ".pgpass", ".secret"};
// Extensions that are cut off before the word scan. Any other extension ends the check:
// "apikeys.toml" is scanned as "apikeys", but "apikeys.py" is not scanned at all.
constexpr std::array<std::string_view, 20> kStemExtensions = {
    ".env", ".yml", ".ini",  ".cfg",  ".txt",  ".csv",  ".tsv",  ".xml",  ".bak",    ".old",
    ".swp", ".swo", ".json", ".yaml", ".toml", ".conf", ".orig", ".save", ".backup", ".properties"};
// Compared with whole words, not substrings, which is why "tokenizer.json" passes. An entry
// containing a separator or a capital letter could not match a scanned word.
constexpr std::array<std::string_view, 16> kSecretWords = {
    "token",      "tokens",      "secret",     "secrets",    "passwd",  "passwds",
    "password",   "passwords",   "apikey",     "apikeys",    "privkey", "privkeys",
    "privatekey", "privatekeys", "credential", "credentials"};

// Setting bit 0x20 turns 'E' (0x45) into 'e' (0x65). Bytes of multi-byte UTF-8 characters lie
// outside A to Z and pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool is_credential_dir(std::string_view c) { return contains(kCredentialDirs, c); }

// The name an upload was given, when `name` carries the generated prefix
// of a staged file: 32 hex digits and "_", or a hyphenated UUID and "_".
std::optional<std::string_view> staged_upload_name(std::string_view name) {
  // The test below reads index 32, so 33 characters are the least it can work on.
  if (name.size() < 33) return std::nullopt;
  if (std::all_of(name.begin(), name.begin() + 32, is_hex_digit) && name[32] == '_') {
    // A bare prefix carries no upload name.
    if (name.size() == 33) return std::nullopt;
    return name.substr(33);
  }
  // The hyphenated form needs 36 characters, "_" and at least one more, so the returned view is
  // not empty. Like the one above, it points into the caller's text.
  if (name.size() < 38) return std::nullopt;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? name[i] != '-' : !is_hex_digit(name[i])) return std::nullopt;
  }
  if (name[36] != '_') return std::nullopt;
  return name.substr(37);
}

// Joins the working directory with the directories of the relative path, so the pair is also found
// when it straddles the two: "/w/.ravo" with "local-attachments/d/f" matches. The last component
// of r is left out because it is the file name.
bool has_staging_pair(const std::vector<std::string>& w, const std::vector<std::string>& r) {
  std::vector<std::string_view> scan(w.begin(), w.end());
  // Written as i + 1 < size because size - 1 would wrap around for an empty r.
  for (std::size_t i = 0; i + 1 < r.size(); ++i) scan.push_back(r[i]);
  for (std::size_t i = 0; i < scan.size(); ++i) {
    if (scan[i] != kProductDir) continue;
    if (i + 1 >= scan.size()) return false;
    if (scan[i + 1] == kStagingDir) return true;
    ++i;  // the scan goes on after the component that followed ".ravo"
  }
  return false;
}

// Cuts the stem into runs of ASCII letters and digits; every other byte separates, including those
// of non-ASCII characters. "my-api_key" gives my, api and key, and is secret through the
// neighbours api and key, although neither is on the list alone.
bool words_are_secret(std::string_view stem) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < stem.size()) {
    if (!is_ascii_alnum(stem[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < stem.size() && is_ascii_alnum(stem[j])) ++j;
    words.push_back(stem.substr(i, j - i));
    i = j;
  }
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (contains(kSecretWords, words[k])) return true;
    const bool lead = words[k] == "api" || words[k] == "priv" || words[k] == "private";
    if (lead && k + 1 < words.size() && (words[k + 1] == "key" || words[k + 1] == "keys"))
      return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> split_path_components(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // When no separator is left, end becomes size and start becomes size + 1, which ends the loop. A
  // text ending in a separator gives one more empty segment, which is dropped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view seg = text.substr(start, end - start);
    if (!seg.empty() && seg != ".") {
      std::string lowered(seg);
      for (char& c : lowered) c = ascii_lower(c);
      out.push_back(std::move(lowered));
    }
    start = end + 1;
  }
  return out;
}

std::string simplified_path_text(std::string_view path) {
  const std::string text = to_lossy_utf8(path);
  // Six characters are needed to read the letter at 4 and the colon at 5. A "\\?\UNC\srv" path has
  // no colon there, keeps its prefix and therefore still counts as a network path in is_unc_path.
  if (text.size() >= 6 && text.compare(0, 4, "\\\\?\\") == 0) {
    const char letter = text[4];
    if (((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z')) && text[5] == ':') {
      return text.substr(4);
    }
  }
  // The lossy copy served for the test; returning it here would alter a name that holds invalid
  // UTF-8.
  return std::string(path);
}

bool is_unc_path(std::string_view path) {
  // Held in a variable because t is a view into it.
  const std::string simplified = simplified_path_text(path);
  const std::string_view t = trim_white_space(simplified);
  return t.size() >= 2 && ((t[0] == '\\' && t[1] == '\\') || (t[0] == '/' && t[1] == '/'));
}

std::string workdir_slash_text(const std::filesystem::path& path) {
  std::string text = to_lossy_utf8(path.native());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool name_has_prefix_from_list(std::string_view name, std::span<const std::string_view> list) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view p) { return name.starts_with(p); });
}

bool matches_secret_name_rules(std::string_view name, bool inside_product_dir) {
  if (contains(kNeverSecret, name)) return false;
  if (name == ".env" || name.starts_with(".env.") || name == ".envrc" ||
      name.starts_with(".envrc.") || name.ends_with(".env")) {
    return true;
  }
  if (contains(kSecretExact, name)) return true;
  // Eight characters means at least one before ".secret". The bare ".secret" is covered by the
  // exact list, and the bare ".secrets" already has eight.
  if (name.size() >= 8 && (name.ends_with(".secret") || name.ends_with(".secrets"))) return true;
  if (name.ends_with(".token") || name.ends_with(".npmrc") || name.ends_with(".netrc") ||
      name.starts_with("id_")) {
    return true;
  }
  if (name.size() >= 4 &&
      (name.ends_with(".pem") || name.ends_with(".key") || name.ends_with(".p12") ||
       name.ends_with(".pfx") || name.ends_with(".jks"))) {
    return true;
  }
  if (name.ends_with(".keystore")) return true;
  if (inside_product_dir && name_has_prefix_from_list(name, kInternalNames)) return true;

  std::string_view stem = name;
  const std::size_t dot = name.rfind('.');
  // A leading or trailing dot marks no extension, so the whole name goes to the word scan:
  // ".password" is found through its single word.
  if (dot != std::string_view::npos && dot != 0 && dot != name.size() - 1) {
    if (!contains(kStemExtensions, name.substr(dot))) return false;
    stem = name.substr(0, dot);
  }
  return words_are_secret(stem);
}

// Tries the name as it is, then peels one kind of decoration after another and tests what remains,
// each step working on the result of the last. "auth.json.bak~" loses "~", which leaves
// "auth.json.bak", still no match, and then ".bak", which leaves the listed "auth.json".
bool is_secret_file_name(std::string_view name, bool inside_product_dir) {
  if (matches_secret_name_rules(name, inside_product_dir)) return true;
  const auto secret = [&](std::string_view v) {
    return matches_secret_name_rules(v, inside_product_dir);
  };
  std::string cur(name);
  if (cur.size() >= 3 && cur.front() == '#' && cur.back() == '#') {
    cur = cur.substr(1, cur.size() - 2);
    if (secret(cur)) return true;
    // A single remaining character has no room for a further decoration around a name.
    if (cur.size() < 2) return false;
  }
  if (cur.size() >= 3 && cur.starts_with(".#")) {
    cur = cur.substr(2);
    if (secret(cur)) return true;
    if (cur.size() < 2) return false;
  }
  if (cur.ends_with('~')) {
    cur.erase(cur.find_last_not_of('~') + 1);  // npos + 1 == 0: all tildes
    if (cur.empty()) return false;
    if (secret(cur)) return true;
  }
  if (cur.size() > 4 && (cur.ends_with(".swp") || cur.ends_with(".swo"))) {
    cur.resize(cur.size() - 4);
    // A swap file may have had a dot put before the original name. ".auth.json.swp" becomes
    // ".auth.json", which matches nothing, so the form without the dot is tested too.
    if (cur.starts_with('.')) {
      if (cur == ".") return false;
      if (secret(cur) || secret(std::string_view(cur).substr(1))) return true;
    } else if (secret(cur)) {
      return true;
    }
  }
  // The word scan already ignores these endings, but exact names and suffix rules do not:
  // "auth.json.bak" is recognised only once ".bak" is gone. One such ending is removed, not a
  // chain of them.
  for (std::string_view suffix : {".bak", ".old", ".backup", ".orig", ".save"}) {
    if (cur.size() > suffix.size() && cur.ends_with(suffix)) {
      return secret(std::string_view(cur).substr(0, cur.size() - suffix.size()));
    }
  }
  return false;
}

bool detect_secret_path(std::string_view rel_path, std::string_view workdir_text) {
  const std::vector<std::string> w = split_path_components(workdir_text);
  // Runs before the test for an empty relative path, so the root of a working directory under
  // ".ssh" is secret as well.
  if (std::any_of(w.begin(), w.end(), [](const std::string& c) { return is_credential_dir(c); })) {
    return true;
  }
  const std::vector<std::string> r = split_path_components(rel_path);
  if (r.empty()) return false;
  if (std::any_of(r.begin(), r.end(), [](const std::string& c) { return is_credential_dir(c); })) {
    return true;
  }
  // The file name itself is excluded, so a file called ".ravo" does not put itself inside the
  // product directory. The end() - 1 needs r to be non-empty, which the return above ensures.
  bool inside = std::find(w.begin(), w.end(), kProductDir) != w.end() ||
                std::find(r.begin(), r.end() - 1, kProductDir) != r.end() - 1;
  const std::string& last = r.back();
  if (is_secret_file_name(last, inside)) return true;
  // The generated prefix hides rules tied to the start of a name, such as "id_", so in the staging
  // area the name behind the prefix is judged too.
  if (!has_staging_pair(w, r)) return false;
  const auto uploaded = staged_upload_name(last);
  return uploaded && is_secret_file_name(*uploaded, inside);
}

std::optional<std::string_view> hidden_reason_for_path(std::string_view rel_path,
                                                       std::string_view workdir_text) {
  // Secret takes precedence: a ".env" below "node_modules" is reported as secret, not skipped.
  if (detect_secret_path(rel_path, workdir_text)) return kHiddenSecret;
  // The working directory is left out here, so a node that itself runs below "node_modules" can
  // still show its files.
  const std::vector<std::string> r = split_path_components(rel_path);
  if (std::find(r.begin(), r.end(), kRestrictedDir) != r.end()) return kHiddenSkipped;
  return std::nullopt;
}

std::optional<std::string> file_extension_of(std::string_view name) {
  std::string_view t = trim_white_space(name);
  // Dots and blanks can alternate at the end, so both are stripped until the length stops
  // changing: " a.b.. . " shrinks to "a.b.." and then to "a.b", giving "b".
  for (;;) {
    const std::size_t before = t.size();
    while (!t.empty() && t.back() == '.') t.remove_suffix(1);
    t = trim_white_space(t);
    if (t.size() == before) break;
  }
  const std::size_t dot = t.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == t.size()) return std::nullopt;
  std::string ext(t.substr(dot + 1));
  for (char& c : ext) c = ascii_lower(c);
  return ext;
}

std::string mime_for_extension(std::string_view name) {
  struct Entry {
    std::string_view ext, mime;
  };
  static constexpr Entry kTable[] = {
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"webp", "image/webp"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"avif", "image/avif"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain"},
      {"log", "text/plain"},
      {"md", "text/markdown"},
      {"markdown", "text/markdown"},
      {"csv", "text/csv"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"xml", "application/xml"},
      {"yml", "text/yaml"},
      {"yaml", "text/yaml"},
      {"json", "application/json"},
      {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"zip", "application/zip"},
      {"tar", "application/x-tar"},
      {"gz", "application/gzip"},
      {"7z", "application/x-7z-compressed"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
  };
  std::string lowered(name);
  for (char& c : lowered) c = ascii_lower(c);
  // The name is not trimmed here, unlike in file_extension_of. "trailing." yields an empty
  // extension, which no table entry has, and ends at the default type.
  const std::size_t dot = lowered.rfind('.');
  const std::string_view ext = dot == std::string::npos ? std::string_view(lowered)
                                                        : std::string_view(lowered).substr(dot + 1);
  for (const Entry& e : kTable) {
    if (e.ext == ext) return std::string(e.mime);
  }
  return "application/octet-stream";
}

}  // namespace ravo::local_node_fs
