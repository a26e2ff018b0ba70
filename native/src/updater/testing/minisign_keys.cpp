/*
 * Drives the minisign tool to create a key pair in the object's own temporary directory and to
 * sign files with it. The public key is read once at construction, while the secret key stays on
 * disk and is used again for each signature.
 */
#include "updater/testing/minisign_keys.h"

#include "common/base64.h"
#include "testing/run_binary.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace ravo::updater::testing {
namespace {

// Covers a tool that could not be run, one that did not exit normally and one that returned a
// non-zero code.
void must(const Result<ravo::testing::BinaryRun>& run, const char* what) {
  if (!run.ok() || !run->exited() || run->exit_code() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", what,
                 run.ok() ? run->err.c_str() : run.error().c_str());
    std::abort();
  }
}

}  // namespace

MinisignKey::MinisignKey() {
  auto pk = (dir_ / "key.pub").string();
  auto sk = (dir_ / "key.sec").string();
  must(ravo::testing::run_binary({"minisign", "-G", "-W", "-f", "-p", pk, "-s", sk}),
       "minisign -G");
  public_key_ = base64_encode(ravo::testing::read_file(pk));
}

std::string MinisignKey::sign(const std::filesystem::path& file, const std::string& comment,
                              bool legacy) const {
  // The counter is shared by all keys in the process, so each signature gets its own output file
  // and repeated calls do not collide.
  static std::atomic<int> counter{0};
  auto out = (dir_ / ("sig-" + std::to_string(counter++) + ".minisig")).string();
  std::vector<std::string> argv{"minisign", "-S"};
  if (legacy) argv.push_back("-l");
  for (const std::string& a : {std::string("-s"), (dir_ / "key.sec").string(), std::string("-m"),
                               file.string(), std::string("-x"), out, std::string("-t"), comment}) {
    argv.push_back(a);
  }
  must(ravo::testing::run_binary(argv), "minisign -S");
  return base64_encode(ravo::testing::read_file(out));
}

}  // namespace ravo::updater::testing
