// Ephemeral minisign key pairs made at test time with the minisign tool, and
// signatures made with them, in the Base64 forms the updater reads.
#pragma once

#include "testing/temp_dir.h"

#include <filesystem>
#include <string>

namespace ravo::updater::testing {

class MinisignKey {
 public:
  // Runs `minisign -G` (no password) in a temporary directory; aborts the
  // test binary when minisign is missing or fails.
  MinisignKey();

  // Base64 of the whole public key file (152 characters).
  const std::string& public_key() const { return public_key_; }

  // Base64 of the ".minisig" file that `minisign -S` writes for `file` with
  // the trusted comment `comment`; `legacy` signs the whole file ("Ed").
  std::string sign(const std::filesystem::path& file, const std::string& comment,
                   bool legacy = false) const;

 private:
  ravo::testing::TempDir dir_;
  std::string public_key_;
};

}  // namespace ravo::updater::testing
