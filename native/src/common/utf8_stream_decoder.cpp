/*
 * Decodes with a small state machine kept in the members, so a sequence can stop at the end of one
 * call and go on in the next. A lead byte sets how many continuation bytes must follow and which
 * range the first may take; the bytes collect in pending_ and reach the output only once complete.
 * finish() must come last, to flush an unfinished sequence and reset the state for reuse.
 */
#include "common/utf8_stream_decoder.h"

namespace ravo {
namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}

void Utf8StreamDecoder::decode(std::string_view bytes, std::string& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed_ == 0) {
      if (byte < 0x80) {
        // Copy the ASCII run in one go.
        size_t j = i;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
        out.append(bytes.substr(i, j - i));
        i = j;
        continue;
      }
      if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed_ = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // After E0, a byte below A0 would be an overlong form; after ED, one above 9F would encode
        // a surrogate.
        if (byte == 0xE0) lower_ = 0xA0;
        if (byte == 0xED) upper_ = 0x9F;
        bytes_needed_ = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // F0 followed by less than 90 is overlong, and F4 followed by more than 8F lies beyond
        // U+10FFFF.
        if (byte == 0xF0) lower_ = 0x90;
        if (byte == 0xF4) upper_ = 0x8F;
        bytes_needed_ = 3;
      } else {
        out.append(kReplacement);
        ++i;
        continue;
      }
      pending_[0] = static_cast<char>(byte);
      pending_size_ = 1;
      ++i;
      continue;
    }
    if (byte < lower_ || byte > upper_) {
      // The sequence is broken; this byte starts afresh.
      bytes_needed_ = 0;
      pending_size_ = 0;
      lower_ = 0x80;
      upper_ = 0xBF;
      out.append(kReplacement);
      continue;
    }
    // Only the first continuation byte has a narrowed range.
    lower_ = 0x80;
    upper_ = 0xBF;
    pending_[pending_size_++] = static_cast<char>(byte);
    ++i;
    if (--bytes_needed_ == 0) {
      out.append(pending_, static_cast<size_t>(pending_size_));
      pending_size_ = 0;
    }
  }
}

void Utf8StreamDecoder::finish(std::string& out) {
  if (bytes_needed_ != 0) out.append(kReplacement);
  bytes_needed_ = 0;
  pending_size_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

}  // namespace ravo
