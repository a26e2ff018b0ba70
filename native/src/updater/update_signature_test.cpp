/*
 * Runs the whole path from Base64 texts to verdict against signatures made by MinisignKey, and
 * checks the key id text on its own. The verify helper parses, hashes and verifies as one step, so
 * a case fails with the message of whichever stage refuses it. Damaged signatures are made from a
 * good one by decoding it, editing the text and encoding it again. Keys and artifact are shared by
 * the suite, so tests change copies only.
 */
#include "updater/update_signature.h"

#include "common/base64.h"
#include "testing/temp_dir.h"
#include "updater/testing/minisign_keys.h"

#include <gtest/gtest.h>

#include <functional>

namespace ravo::updater {
namespace {

using ravo::testing::read_file;
using ravo::testing::TempDir;
using ravo::testing::write_file;
using testing::MinisignKey;

// TRY hands a parse error back as the result, so callers see parsing and verification faults in
// the same way. The 44-byte artifact is hashed as six pieces of 7 bytes and one of 2.
Result<void> verify(const std::string& key_b64, const std::string& sig_b64,
                    const std::string& artifact, std::string_view version) {
  auto key = TRY(parse_update_key(key_b64));
  auto sig = TRY(parse_update_signature(sig_b64));
  ArtifactHasher hasher;
  // Fed in uneven chunks, as the download writes them.
  for (size_t i = 0; i < artifact.size(); i += 7)
    hasher.update(std::string_view(artifact).substr(i, 7));
  return verify_update_signature(key, sig, hasher.finish(), expected_trusted_comment(version));
}

// Rewrites one line of the signature file behind its Base64.
std::string edit_signature(const std::string& sig_b64,
                           const std::function<void(std::string& text)>& edit) {
  std::string text = base64_decode(sig_b64).value();
  edit(text);
  return base64_encode(text);
}

// Flips bit 0 of raw byte `index` of the second line (algorithm 0–1, key id
// 2–9, file signature 10–73).
std::string flip_signature_byte(const std::string& sig_b64, size_t index) {
  return edit_signature(sig_b64, [&](std::string& text) {
    // The record sits between the first and the second newline. It has its own Base64 layer, so it
    // is decoded, changed and encoded again in place.
    size_t start = text.find('\n') + 1;
    size_t end = text.find('\n', start);
    std::string raw = base64_decode(text.substr(start, end - start)).value();
    // Inverting one bit guarantees a different byte, which writing a fixed value would not. The
    // length stays the same, so the parser accepts the record and the fault surfaces in
    // verification.
    raw[index] = static_cast<char>(raw[index] ^ 1);
    text.replace(start, end - start, base64_encode(raw));
  });
}

// Pass exactly two bytes: another length would change the 74-byte record, and the parser would
// refuse it before the algorithm is looked at.
std::string set_algorithm(const std::string& sig_b64, std::string_view alg) {
  return edit_signature(sig_b64, [&](std::string& text) {
    size_t start = text.find('\n') + 1;
    size_t end = text.find('\n', start);
    std::string raw = base64_decode(text.substr(start, end - start)).value();
    raw.replace(0, 2, alg);
    text.replace(start, end - start, base64_encode(raw));
  });
}

class UpdateSignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new MinisignKey;
    other_ = new MinisignKey;
    dir_ = new TempDir;
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after the 13 characters of "release bytes".
    artifact_ = std::string("release bytes\x00\x01\x02 of quillora-desktop-0.2.765", 44);
    write_file(dir_->path() / "a.tar.gz", artifact_);
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
    delete dir_;
  }
  // Signs the artifact file written by SetUpTestSuite, with the comment verification expects for
  // this version. Passing another version to verify therefore gives a genuine signature with the
  // wrong comment.
  static std::string sign(const MinisignKey& k, std::string_view version, bool legacy = false) {
    return k.sign(dir_->path() / "a.tar.gz", expected_trusted_comment(version), legacy);
  }

  static MinisignKey* key_;
  static MinisignKey* other_;
  static TempDir* dir_;
  static std::string artifact_;
};
MinisignKey* UpdateSignatureTest::key_ = nullptr;
MinisignKey* UpdateSignatureTest::other_ = nullptr;
TempDir* UpdateSignatureTest::dir_ = nullptr;
std::string UpdateSignatureTest::artifact_;

TEST_F(UpdateSignatureTest, GenuineSignatureOfTheNamedVersionVerifies) {
  // 152 is a multiple of four, so the key cut to 151 characters in the next test ends in an
  // incomplete group and is refused as Base64.
  EXPECT_EQ(key_->public_key().size(), 152u);
  auto result = verify(key_->public_key(), sign(*key_, "0.2.765"), artifact_, "0.2.765");
  EXPECT_TRUE(result.ok()) << result.error();
}

TEST_F(UpdateSignatureTest, TamperedInputsAreRejected) {
  const std::string good = sign(*key_, "0.2.765");
  std::string flipped_artifact = artifact_;
  // Turns the "e" at index 3 into "E", which changes the digest but not the length.
  flipped_artifact[3] = static_cast<char>(flipped_artifact[3] ^ 0x20);
  std::string key_text = base64_decode(key_->public_key()).value();

  struct Case {
    std::string name;
    std::string key;
    std::string sig;
    std::string artifact;
    std::string version;
    std::string reason;  // after "update signature is invalid: "
  };
  const std::string k = key_->public_key();
  // Each case is meant to reach one particular check. Byte 40 lies inside the file signature and
  // byte 2 is the first of the key id. The altered comment is verified as 0.2.766, the version it
  // now names, so the comparison of texts would pass and only the comment's signature can refuse
  // it. The older version has valid signatures throughout and fails on the text alone.
  std::vector<Case> cases = {
      {"flipped artifact byte", k, good, flipped_artifact, "0.2.765",
       "file signature does not verify"},
      {"flipped signature byte", k, flip_signature_byte(good, 40), artifact_, "0.2.765",
       "file signature does not verify"},
      {"changed key id", k, flip_signature_byte(good, 2), artifact_, "0.2.765",
       "signature key id "},
      {"signed by another key", k, sign(*other_, "0.2.765"), artifact_, "0.2.765",
       "does not match the update key "},
      {"altered trusted comment", k,
       edit_signature(good, [](std::string& t) { t.replace(t.find("0.2.765"), 7, "0.2.766"); }),
       artifact_, "0.2.766", "trusted comment signature does not verify"},
      {"legacy algorithm", k, sign(*key_, "0.2.765", /*legacy=*/true), artifact_, "0.2.765",
       "unsupported signature algorithm"},
      {"unknown algorithm", k, set_algorithm(good, "XY"), artifact_, "0.2.765",
       "unsupported signature algorithm"},
      {"older version under a newer manifest", k, sign(*key_, "0.2.700"), artifact_, "0.2.999",
       "trusted comment names `quillora-desktop 0.2.700 linux-x86_64`, expected "
       "`quillora-desktop 0.2.999 linux-x86_64`"},
      {"three lines", k,
       edit_signature(good, [](std::string& t) { t.erase(t.rfind('\n', t.size() - 2)); }),
       artifact_, "0.2.765", "the signature is not a minisign signature"},
      {"CRLF line ends", k,
       edit_signature(good,
                      [](std::string& t) {
                        // After the insertion the newline sits at p + 1, so the search resumes at
                        // p + 2. A step of one would find the same newline again, without end.
                        for (size_t p = 0; (p = t.find('\n', p)) != std::string::npos; p += 2) {
                          t.insert(p, "\r");
                        }
                      }),
       artifact_, "0.2.765", "the signature has a carriage return"},
      {"signature not Base64", k, good.substr(0, good.size() - 2) + "!!", artifact_, "0.2.765",
       "the signature is not valid Base64"},
      {"key of 151 characters", k.substr(0, 151), good, artifact_, "0.2.765",
       "the update key is not valid Base64"},
      {"key with a third line", base64_encode(key_text + "extra\n"), good, artifact_, "0.2.765",
       "the update key is not a minisign public key"},
      {"oversized signature", k, std::string(kMaxSignatureChars + 1, 'A'), artifact_, "0.2.765",
       "the signature exceeds 4096 characters"},
  };
  for (const Case& c : cases) {
    auto result = verify(c.key, c.sig, c.artifact, c.version);
    // Fatal, because the lines below read the error, which exists only on failure. The reason is
    // searched anywhere in the text, since some messages contain key ids that differ between keys.
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(result.error().starts_with(kSignatureInvalid)) << c.name << ": " << result.error();
    EXPECT_NE(result.error().find(c.reason), std::string::npos) << c.name << ": " << result.error();
  }
}

// minisign writes the id as a 64-bit number without leading zeros; a random
// key's id starts with a zero digit one time in sixteen.
TEST(UpdateKeyIdText, WrittenAsMinisignWritesIt) {
  // The last byte leads the number: 0x06 loses its zero and leaves 15 digits, while 0xB6 below
  // gives all 16.
  EXPECT_EQ(key_id_hex({0x7A, 0xD9, 0xB9, 0xCD, 0x04, 0x60, 0x57, 0x06}), "6576004CDB9D97A");
  EXPECT_EQ(key_id_hex({0x7A, 0xD9, 0xB9, 0xCD, 0x04, 0x60, 0x57, 0xB6}), "B6576004CDB9D97A");
  EXPECT_EQ(key_id_hex({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
}

// The id comes from the binary record on the second line and the expected text from the comment on
// the first, so the two sources check each other.
TEST_F(UpdateSignatureTest, KeyIdTextMatchesTheKeyFileComment) {
  auto key = parse_update_key(key_->public_key());
  ASSERT_TRUE(key.ok());
  std::string text = base64_decode(key_->public_key()).value();
  EXPECT_NE(text.find("minisign public key " + key_id_hex(key->key_id)), std::string::npos) << text;
}

}  // namespace
}  // namespace ravo::updater
