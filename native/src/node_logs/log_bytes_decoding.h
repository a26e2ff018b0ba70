// Turning bytes a node wrote into text: valid UTF-8 is used as it is (the
// common case, checked with an ASCII fast path), anything else goes through
// the lossy decoder, each invalid sequence becoming U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace ravo::node_logs {

// True when `bytes` is well-formed UTF-8; fast on mostly-ASCII log text.
bool is_valid_log_utf8(std::string_view bytes);

// `bytes` itself when valid, else the lossy decoding, kept in `storage`.
std::string_view decode_log_bytes(std::string_view bytes, std::string& storage);

}  // namespace ravo::node_logs
