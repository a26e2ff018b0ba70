// Cuts a Hub event stream (server-sent events) into the JSON values the
// interface receives: bytes in, one `event` value per block with data out.
// Pure and incremental: chunks may split characters, lines and blocks
// anywhere.
#pragma once

#include "common/result.h"
#include "common/utf8_stream_decoder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::hub_events {

inline constexpr size_t kDefaultSsePendingLimit = 8 * 1024 * 1024;

class SseBlockParser {
 public:
  // `pending_limit`: the most text held while waiting for the end of a block.
  explicit SseBlockParser(size_t pending_limit = kDefaultSsePendingLimit);

  // Decodes `bytes` and appends, for every block completed, the serialised
  // `event` value to `events`. Fails once the pending text exceeds the limit
  // ("event stream block exceeds 8 MiB"); the parser is then spent.
  Result<void> feed(std::string_view bytes, std::vector<std::string>& events);

 private:
  void cut_blocks(std::vector<std::string>& events);

  size_t pending_limit_;
  Utf8StreamDecoder decoder_;
  std::string pending_;
  size_t scan_from_ = 0;  // no block end starts before this offset
};

// The `event` value of one block: its data lines joined, as JSON when they
// parse (re-serialised with sorted keys), else {"_raw": text, "type":
// "unknown"}; empty when the block carries no data.
std::string sse_block_event(std::string_view block);

}  // namespace ravo::hub_events
