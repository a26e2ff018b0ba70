// Turns a built web interface (web/dist) into the sources that embed it in
// the executable: one blob of brotli streams, a sorted index, the assembler
// file that pulls the blob into .rodata, and a depfile.
//
// The output depends only on the files' paths and bytes (no timestamps, no
// directory order), so two builds of the same tree are byte-identical.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace ravo::asset_gen {

struct DistFile {
  std::string url_path;  // "/index.html"
  std::string bytes;
};

// Every regular file under `dist` except source maps, sorted bytewise by URL
// path. `inputs` receives every file and directory read (for the depfile).
Result<std::vector<DistFile>> read_dist_tree(const std::filesystem::path& dist,
                                             std::vector<std::string>* inputs);

// "'sha256-" + padded Base64 of the digest + "'".
std::string csp_script_hash(std::string_view script);

// The bodies of the inline <script> elements of an HTML document (those
// without a src attribute), exactly as they stand between ">" and "</script>".
std::vector<std::string> inline_scripts(std::string_view html);

// The script hashes the policy lists: every ".js" / ".mjs" file and every
// inline script of "/index.html", in path order.
std::vector<std::string> script_hashes(const std::vector<DistFile>& files);

struct BundleOptions {
  std::string symbol;  // C++ function name in ravo::assets, also the blob's stem
  int quality = 5;     // brotli quality 0..11
};

struct GeneratedBundle {
  std::string blob;       // the concatenated brotli streams
  std::string index_cpp;  // the table and the hashes
  std::string assembly;   // .incbin of the blob
};

// `blob_path` is the absolute path the assembler includes.
Result<GeneratedBundle> generate_bundle(const std::vector<DistFile>& files,
                                        const BundleOptions& options, const std::string& blob_path);

// A Makefile-style depfile: "{target}: {inputs...}" with spaces escaped.
std::string depfile_text(const std::string& target, const std::vector<std::string>& inputs);

}  // namespace ravo::asset_gen
