// Decodes UTF-8 that arrives in pieces (network chunks) into UTF-8 text with
// invalid input replaced: a character split between two pieces is decoded
// whole, and each maximal invalid subsequence becomes one U+FFFD, as the
// WHATWG Encoding Standard's decoder does.
#pragma once

#include <string>
#include <string_view>

namespace ravo {

class Utf8StreamDecoder {
 public:
  // Appends the text decoded from `bytes` to `out`. Up to three bytes of an
  // unfinished sequence are held back for the next call.
  void decode(std::string_view bytes, std::string& out);

  // Ends the stream: an unfinished sequence becomes U+FFFD.
  void finish(std::string& out);

 private:
  char pending_[4] = {};
  int pending_size_ = 0;
  int bytes_needed_ = 0;
  unsigned char lower_ = 0x80;
  unsigned char upper_ = 0xBF;
};

}  // namespace ravo
