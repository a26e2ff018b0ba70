#include "node_logs/log_page_reader.h"

#include "local_node/redact_secrets.h"
#include "node_logs/log_bytes_decoding.h"
#include "node_logs/node_log_files.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace ravo::node_logs {

namespace {

struct LogFileSpan {
  std::string name;
  ResolvedLogFile file;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};

// A kept line points into its chunk's bytes, which live until the page is
// assembled; only a line redacted for the grep test owns its text.
struct KeptLine {
  std::optional<std::int64_t> ts;
  std::optional<std::string_view> level;  // static text
  std::string_view text;
  std::string redacted;
  bool is_redacted = false;
  std::size_t span = 0;
  std::uint64_t offset = 0;
};

// The bytes of one chunk (not zero-filled: every byte used is read first)
// and its lossy decoding when it was not valid UTF-8.
struct ChunkBytes {
  std::unique_ptr<char[]> raw;
  std::string lossy;
};

// The descriptor of the span being read, kept open across its chunks.
class OpenSpan {
 public:
  ~OpenSpan() { close(); }
  int fd_for(const std::vector<LogFileSpan>& spans, std::size_t index) {
    if (index != index_) {
      close();
      fd_ = open_resolved_log_file(spans[index].file);
      index_ = index;
    }
    return fd_;
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::size_t index_ = static_cast<std::size_t>(-1);
  int fd_ = -1;
};

}  // namespace

LogPage read_log_page(const std::filesystem::path& logs_dir, const std::filesystem::path& root,
                      std::span<const std::string> secret_values, const LogFilter& filter,
                      std::optional<std::uint64_t> cursor) {
  LogPage page;
  page.files = list_node_log_files(logs_dir, root, kPageLogFiles);

  std::vector<LogFileSpan> spans;
  std::uint64_t total = 0;
  for (const std::string& name : page.files) {
    auto resolved = resolve_node_log_path(logs_dir, root, name);
    if (!resolved) continue;
    const std::uint64_t size = resolved->size;
    spans.push_back({name, std::move(*resolved), total, size});
    total += size;
  }
  if (spans.empty() || total == 0) return page;
  const std::uint64_t end = cursor ? std::min(*cursor, total) : total;
  if (end == 0) return page;

  // A deque never moves its elements, so views into them stay valid.
  std::deque<ChunkBytes> chunks;
  OpenSpan open_span;
  std::vector<std::vector<KeptLine>> batches;  // newest first
  std::uint64_t p = end;
  // Set when P was left inside a line longer than a chunk: the next chunk's
  // trailing piece is a fragment of that line and is not returned.
  bool ends_mid_line = false;
  std::uint64_t used = 0;
  std::size_t kept = 0;
  while (kept < filter.limit && used < kPageReadBudget) {
    std::size_t index = spans.size();
    for (std::size_t i = spans.size(); i-- > 0;) {
      if (spans[i].start < p && p <= spans[i].start + spans[i].size) {
        index = i;
        break;
      }
    }
    if (index == spans.size()) break;
    const LogFileSpan& span = spans[index];
    const std::uint64_t chunk = std::min(kPageReadBudget - used, kPageChunkBytes);
    const std::uint64_t local_end = p - span.start;
    const std::uint64_t local_start = local_end >= chunk ? local_end - chunk : 0;
    const bool partial = local_end > chunk;

    const int fd = open_span.fd_for(spans, index);
    if (fd < 0) break;
    ChunkBytes& bytes = chunks.emplace_back(
        ChunkBytes{std::unique_ptr<char[]>(new char[local_end - local_start]), {}});
    const ReadOutcome read = pread_fully(
        fd, bytes.raw.get(), static_cast<std::size_t>(local_end - local_start), local_start);
    if (read.failed) break;
    std::string_view text =
        decode_log_bytes(std::string_view(bytes.raw.get(), read.bytes), bytes.lossy);
    if (ends_mid_line) {
      const std::size_t last_nl = text.rfind('\n');
      text = last_nl == std::string_view::npos ? std::string_view() : text.substr(0, last_nl + 1);
    }

    std::vector<KeptLine> batch;
    LogLineCarry carry;
    const std::uint64_t first = for_each_node_log_line(
        span.name, text, local_start, partial, carry, [&](const LogLineView& line) {
          // The level and time tests read no text, so they go first.
          if (!log_line_passes_level_and_time(filter, line.level, line.ts)) return;
          KeptLine k{line.ts, line.level, line.text, {}, false, index, line.offset};
          if (filter.grep) {
            // The grep sees what the page would show.
            k.redacted = local_node::redact_secrets(line.text, secret_values);
            if (!log_text_matches_grep(filter, k.redacted)) return;
            k.is_redacted = true;
          }
          // Without a grep, redaction cannot change whether a line is kept:
          // only the lines finally returned are redacted.
          batch.push_back(std::move(k));
        });

    const std::uint64_t candidate = partial && local_start < first && first < local_end
                                        ? span.start + first
                                        : span.start + local_start;
    p = candidate < p ? candidate : span.start + local_start;
    ends_mid_line = local_start > 0 && p == span.start + local_start;
    used += local_end - local_start;
    kept += batch.size();
    if (!batch.empty()) batches.push_back(std::move(batch));
    if (p == 0) break;
  }
  const std::uint64_t stop = p;

  std::vector<KeptLine> joined;
  joined.reserve(kept);
  for (auto it = batches.rbegin(); it != batches.rend(); ++it) {
    for (KeptLine& line : *it) joined.push_back(std::move(line));
  }
  page.matched_count = joined.size();

  std::size_t from = 0;
  if (joined.size() <= filter.limit) {
    page.truncated = stop > 0;
    page.has_more = stop > 0;
    if (stop > 0) page.next_cursor = stop;
  } else {
    from = joined.size() - filter.limit;
    page.truncated = true;
    // The next page ends where the first line kept here starts.
    const KeptLine& first_kept = joined[from];
    const std::uint64_t first_start = spans[first_kept.span].start + first_kept.offset;
    page.next_cursor = first_start;
    page.has_more = first_start > 0;
  }

  page.lines.reserve(joined.size() - from);
  for (std::size_t i = from; i < joined.size(); ++i) {
    KeptLine& k = joined[i];
    NodeLogLine line;
    line.ts = k.ts;
    if (k.level) line.level = std::string(*k.level);
    line.text = k.is_redacted ? std::move(k.redacted)
                              : local_node::redact_secrets(k.text, secret_values);
    line.key = node_log_line_key(spans[k.span].name, k.offset);
    page.lines.push_back(std::move(line));
  }
  return page;
}

}  // namespace ravo::node_logs
