// The node-side byte stream of a local IPC connection, cut into receives of
// random sizes: the frame assembler must never return a line over 32767
// bytes or one that is not valid UTF-8, and every line it hands on that is
// an event must become a payload text that parses.
#include "common/text.h"
#include "local_ipc/frame_codec.h"
#include "local_ipc/node_text_redaction.h"
#include "local_ipc/reader_thread.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 97;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  static const ravo::local_ipc::ConnectionSecrets secrets("fuzz-ipc-token", "fuzz-hub-token");

  ravo::local_ipc::FrameAssembler assembler;
  std::size_t offset = 0;
  auto receive = [&](std::span<char> into) -> ssize_t {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min({step, into.size(), bytes.size() - offset});
    std::memcpy(into.data(), bytes.data() + offset, n);
    offset += n;
    return static_cast<ssize_t>(n);
  };
  for (;;) {
    const std::size_t offset_before = offset;
    const std::size_t unread_before = assembler.unread();
    const auto result = assembler.read(receive);
    using Status = ravo::local_ipc::FrameReadResult::Status;
    if (result.status == Status::end_of_stream) break;
    if (result.status == Status::failed) {
      // A failure that consumed nothing would repeat forever; the reader
      // thread stops there too.
      if (offset == offset_before && assembler.unread() == unread_before) break;
      continue;
    }
    if (result.frame.size() > 32767 || !ravo::is_valid_utf8(result.frame)) std::abort();
    if (auto payload = ravo::local_ipc::event_line_to_payload_text(result.frame, secrets)) {
      if (nlohmann::json::parse(*payload, nullptr, false).is_discarded()) std::abort();
    }
  }
  return 0;
}
