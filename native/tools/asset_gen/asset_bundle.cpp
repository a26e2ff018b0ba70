#include "asset_gen/asset_bundle.h"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/base64.h"
#include "common/os_error.h"
#include "common/sha256.h"

namespace ravo::asset_gen {

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

Result<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error::format("cannot read {}", path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error::format("cannot read {}", path.string());
  return bytes;
}

// A C++ string literal that survives any byte (paths may hold spaces,
// quotes or UTF-8).
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\{:03o}", c);
    }
  }
  out += '"';
  return out;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Result<std::vector<DistFile>> read_dist_tree(const fs::path& dist,
                                             std::vector<std::string>* inputs) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) return Error::format("not a directory: {}", dist.string());
  if (inputs) inputs->push_back(fs::absolute(dist, ec).string());
  std::vector<DistFile> files;
  fs::recursive_directory_iterator it(dist, fs::directory_options::none, ec);
  if (ec) return Error::format("cannot list {}: {}", dist.string(), os_error_text(ec.value()));
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return Error::format("cannot list {}: {}", dist.string(), os_error_text(ec.value()));
    const fs::path& path = it->path();
    if (it->is_directory(ec)) {
      if (inputs) inputs->push_back(fs::absolute(path, ec).string());
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::string rel = fs::relative(path, dist, ec).generic_string();
    if (ec) return Error::format("cannot place {}", path.string());
    if (ends_with(rel, ".map")) continue;
    if (inputs) inputs->push_back(fs::absolute(path, ec).string());
    files.push_back(DistFile{"/" + rel, TRY(read_whole_file(path))});
  }
  std::sort(files.begin(), files.end(),
            [](const DistFile& a, const DistFile& b) { return a.url_path < b.url_path; });
  if (inputs) std::sort(inputs->begin(), inputs->end());
  return files;
}

std::string csp_script_hash(std::string_view script) {
  Sha256Digest digest = sha256(script);
  std::string raw(reinterpret_cast<const char*>(digest.data()), digest.size());
  return "'sha256-" + base64_encode(raw) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::string lower = lower_ascii(html);
  std::size_t at = 0;
  while (true) {
    std::size_t open = lower.find("<script", at);
    if (open == std::string::npos) break;
    std::size_t tag_end = lower.find('>', open);
    if (tag_end == std::string::npos) break;
    std::string_view tag = std::string_view(lower).substr(open, tag_end - open);
    std::size_t close = lower.find("</script>", tag_end + 1);
    if (close == std::string::npos) break;
    bool has_src = tag.find(" src=") != std::string_view::npos ||
                   tag.find("\tsrc=") != std::string_view::npos ||
                   tag.find("\nsrc=") != std::string_view::npos;
    if (!has_src) scripts.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close + 9;
  }
  return scripts;
}

std::vector<std::string> script_hashes(const std::vector<DistFile>& files) {
  std::vector<std::string> hashes;
  for (const DistFile& file : files) {
    if (ends_with(file.url_path, ".js") || ends_with(file.url_path, ".mjs")) {
      hashes.push_back(csp_script_hash(file.bytes));
    } else if (file.url_path == "/index.html") {
      for (const std::string& script : inline_scripts(file.bytes))
        hashes.push_back(csp_script_hash(script));
    }
  }
  return hashes;
}

Result<GeneratedBundle> generate_bundle(const std::vector<DistFile>& files,
                                        const BundleOptions& options,
                                        const std::string& blob_path) {
  if (files.empty()) return Error("the web build holds no files");
  GeneratedBundle out;
  std::string entries;
  for (const DistFile& file : files) {
    std::string compressed(BrotliEncoderMaxCompressedSize(file.bytes.size()) + 16, '\0');
    std::size_t size = compressed.size();
    if (!BrotliEncoderCompress(options.quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               file.bytes.size(),
                               reinterpret_cast<const uint8_t*>(file.bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(compressed.data()))) {
      return Error::format("brotli failed on {}", file.url_path);
    }
    compressed.resize(size);
    entries += fmt::format("    {{{}, {}u, {}u, {}u}},\n", cpp_literal(file.url_path),
                           out.blob.size(), size, file.bytes.size());
    out.blob += compressed;
  }
  std::string hashes;
  for (const std::string& hash : script_hashes(files)) hashes += "    " + cpp_literal(hash) + ",\n";
  if (hashes.empty()) hashes = "    \"\",\n";  // a zero-length array is not C++

  const std::string begin = "ravo_assets_" + options.symbol + "_begin";
  const std::string end = "ravo_assets_" + options.symbol + "_end";
  out.index_cpp = fmt::format(
      "// Generated by ravo_asset_gen from the web build; do not edit.\n"
      "#include \"platform/gtk/asset_table.h\"\n\n"
      "extern \"C\" const unsigned char {0}[];\n"
      "extern \"C\" const unsigned char {1}[];\n\n"
      "namespace ravo::assets {{\n\n"
      "namespace {{\n\n"
      "constexpr AssetEntry kEntries[] = {{\n{2}}};\n\n"
      "constexpr std::string_view kScriptHashes[] = {{\n{3}}};\n\n"
      "}}  // namespace\n\n"
      "const AssetTable& {4}() {{\n"
      "  static const AssetTable table(kEntries, {0}, static_cast<std::size_t>({1} - {0}),\n"
      "                                kScriptHashes);\n"
      "  return table;\n"
      "}}\n\n"
      "}}  // namespace ravo::assets\n",
      begin, end, entries, hashes, options.symbol);
  out.assembly = fmt::format("/* Generated by ravo_asset_gen; do not edit. */\n"
                             "  .section .rodata\n"
                             "  .global {0}\n"
                             "  .global {1}\n"
                             "  .balign 16\n"
                             "{0}:\n"
                             "  .incbin {2}\n"
                             "{1}:\n"
                             "  .byte 0\n"
                             "  .section .note.GNU-stack,\"\",@progbits\n",
                             begin, end, cpp_literal(blob_path));
  return out;
}

std::string depfile_text(const std::string& target, const std::vector<std::string>& inputs) {
  auto escape = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c == ' ' || c == '#' || c == '\\') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string text = escape(target) + ":";
  for (const std::string& input : inputs) text += " \\\n  " + escape(input);
  text += "\n";
  return text;
}

}  // namespace ravo::asset_gen
