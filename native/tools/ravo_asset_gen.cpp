// ravo_asset_gen: embeds a web build in the executable.
//
//   ravo_asset_gen --dist web/dist --out-dir DIR --symbol web_assets --quality 11
//
// writes DIR/{symbol}.bin, DIR/{symbol}_index.cpp, DIR/{symbol}.S and
// DIR/{symbol}.d (the depfile naming every file and directory it read, so the
// build reruns the tool when anything in the tree changes).
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "asset_gen/asset_bundle.h"

namespace fs = std::filesystem;

namespace {

// Always rewritten, even when unchanged: the build compares the outputs'
// times with the inputs' to decide whether to run the tool again.
bool write_whole_file(const fs::path& path, const std::string& bytes) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

int usage() {
  fprintf(stderr,
          "usage: ravo_asset_gen --dist DIR --out-dir DIR --symbol NAME [--quality 0..11]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dist, out_dir, symbol;
  int quality = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "--dist")
      dist = value;
    else if (flag == "--out-dir")
      out_dir = value;
    else if (flag == "--symbol")
      symbol = value;
    else if (flag == "--quality")
      quality = std::atoi(value.c_str());
    else
      return usage();
  }
  if (dist.empty() || out_dir.empty() || symbol.empty() || quality < 0 || quality > 11)
    return usage();

  std::vector<std::string> inputs;
  auto files = ravo::asset_gen::read_dist_tree(dist, &inputs);
  if (!files.ok()) {
    fprintf(stderr, "ravo_asset_gen: %s\n", files.error().c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  fs::path out = fs::absolute(out_dir, ec);
  fs::path blob_path = out / (symbol + ".bin");
  fs::path index_path = out / (symbol + "_index.cpp");
  auto bundle = ravo::asset_gen::generate_bundle(
      *files, ravo::asset_gen::BundleOptions{symbol, quality}, blob_path.string());
  if (!bundle.ok()) {
    fprintf(stderr, "ravo_asset_gen: %s\n", bundle.error().c_str());
    return 1;
  }
  bool written = write_whole_file(blob_path, bundle->blob) &&
                 write_whole_file(index_path, bundle->index_cpp) &&
                 write_whole_file(out / (symbol + ".S"), bundle->assembly) &&
                 write_whole_file(out / (symbol + ".d"),
                                  ravo::asset_gen::depfile_text(index_path.string(), inputs));
  if (!written) {
    fprintf(stderr, "ravo_asset_gen: cannot write into %s\n", out.string().c_str());
    return 1;
  }
  return 0;
}
