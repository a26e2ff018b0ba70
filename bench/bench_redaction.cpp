// Secret redaction throughput: redact_secrets (RE2 with Unicode boundary
// checks and a no-match prefilter) against a naive std::regex loop that
// applies the same eighteen passes to the same synthetic node log.
//
// Both process the same lines, so the runner's time ratio (ours over the
// peer's, as for every comparison) is the peer's throughput over ours. Before
// timing, both must agree byte for byte on every line, and the prefilter
// must agree with the sequential passes; otherwise the benchmark fails.
#include "local_node/redact_secrets.h"

#include <benchmark/benchmark.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using ravo::local_node::cut_to_redaction_limit;
using ravo::local_node::is_redaction_marker;

// Both redactors take these values from here, and cases 13 and 14 of the corpus plant them in the
// log. Each must be non-empty: in peer_redact an empty value would match again after every
// inserted marker and the loop would not end.
const std::vector<std::string> kKnownValues = {"node-secret-value-0042", "hub-token-abcdef",
                                               "s3cr3t-env"};

// ---- the synthetic log -----------------------------------------------------

std::vector<std::string> make_corpus(std::size_t target_bytes) {
  // The fixed seed makes a given build produce the same corpus on every run, so timings from
  // different runs cover the same text.
  std::mt19937 random(20240611);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto token = [&](std::size_t n, const char* alphabet) {
    std::string out;
    const std::size_t size = std::char_traits<char>::length(alphabet);
    for (std::size_t i = 0; i < n; ++i) out += alphabet[pick(size)];
    return out;
  };
  const char* alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Not every line here passes through unchanged: `input_tokens=1200` contains the word "token"
  // followed by `=`, so the key passes turn it into `input_tokens=[REDACTED]`.
  const std::vector<std::string> plain = {
      "worker 3 picked task 8812 from queue default",
      R"({"event":"tool_call","name":"read_file","path":"src/main.rs","ok":true})",
      "正在处理用户请求，请稍候。 任务已完成，共耗时 1.2 秒",
      "GET /api/v1/tasks?limit=20 200 14ms",
      "    at Object.run (/usr/lib/node/agent/index.js:118:22)",
      "stdout: compiled 42 files, 0 warnings, input_tokens=1200 output_tokens=380",
      "http request finished status=204 duration_ms=12",
  };
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  // The size is tested before each line, so the corpus passes the target by at most one line. The
  // count includes one byte per line for a newline that is not stored.
  while (bytes < target_bytes) {
    std::string line = "[08:00:0" + std::to_string(pick(10)) + "] [INFO ] ";
    // About one line in twenty carries a secret, which leaves most lines for the prefilter to
    // reject.
    if (pick(20) == 0) {
      switch (pick(16)) {
        case 0: line += "using ntsv_" + token(24, alnum) + " for node"; break;
        case 1: line += "push with ghp_" + token(36, alnum) + " ok"; break;
        case 2: line += "fine github_pat_" + token(30, alnum) + " ok"; break;
        case 3: line += "slack xoxb-" + token(28, alnum) + " ok"; break;
        case 4: line += "aws AKIA" + token(16, upper) + " ok"; break;
        case 5: line += "db postgres://app:" + token(10, alnum) + "@db.local:5432/app ok"; break;
        case 6: line += R"({"authorization": "Basic )" + token(16, alnum) + R"("})"; break;
        case 7: line += "Authorization: Bearer " + token(32, alnum); break;
        case 8:
          line += "jwt eyJ" + token(12, alnum) + "." + token(16, alnum) + "." + token(20, alnum);
          break;
        case 9: line += "model key sk-" + token(32, alnum) + " loaded"; break;
        case 10: line += "maps AIza" + token(35, alnum) + " loaded"; break;
        case 11: line += R"(config {"api_key": ")" + token(20, alnum) + R"("})"; break;
        case 12: line += "env password=" + token(12, alnum) + " set"; break;
        case 13: line += "node secret " + kKnownValues[0] + " seen"; break;
        case 14: line += "hub " + kKnownValues[1] + " and " + kKnownValues[2]; break;
        default: line += "client_secret " + token(24, alnum); break;
      }
    } else {
      line += plain[pick(plain.size())];
    }
    bytes += line.size() + 1;
    lines.push_back(std::move(line));
  }
  return lines;
}

// ---- the naive peer ----------------------------------------------------------

enum class Rewrite {
  // The rewrite decides which capture groups peer_apply puts back, so it must suit its pattern:
  // key_plain reads four groups, key_dq and key_sq two. A group the pattern lacks reads as empty
  // text, and that part of the line would vanish without an error.
  whole,
  prefix,
  dquoted,
  squoted,
  auth_value,
  scheme,
  key_dq,
  key_sq,
  key_plain
};

struct PeerPass {
  std::regex re;
  Rewrite rewrite;
};

// The seventeen patterns here and the known-value replacement in peer_redact make up the eighteen
// passes. Their order shapes the output, because each pass reads what the previous one wrote.
std::vector<PeerPass> make_peer_passes() {
  // The keyword alternatives sit in a non-capturing group, so inserting this text into a larger
  // pattern does not shift the group numbers that peer_apply reads.
  const std::string k =
      R"([A-Za-z0-9_.-]*(?:token|secret|password|passwd|pwd|api[_-]?key|access[_-]?key|private[_-]?key|client[_-]?key|key)[A-Za-z0-9_.-]*)";
  const auto cs = std::regex::ECMAScript | std::regex::optimize;
  const auto ci = cs | std::regex::icase;
  std::vector<PeerPass> passes;
  auto add = [&](const std::string& pattern, std::regex::flag_type flags, Rewrite rewrite) {
    passes.push_back({std::regex(pattern, flags), rewrite});
  };
  add(R"(\b(ntsv|utsv|atsv)_[A-Za-z0-9_-]+)", cs, Rewrite::prefix);
  add(R"(\bghp_[A-Za-z0-9]{36}\b)", cs, Rewrite::whole);
  add(R"(\bgithub_pat_[A-Za-z0-9_]{20,}\b)", cs, Rewrite::whole);
  add(R"(\bxox[abprs]-[A-Za-z0-9-]{20,}\b)", cs, Rewrite::whole);
  add(R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)", cs, Rewrite::whole);
  add(R"(\b(?:postgres(?:ql)?|mysql|mariadb|mongodb(?:\+srv)?|redis|rediss|amqp|amqps)://[^\s:@/]+:[^@\s/]+@[^\s"'<>]+)",
      ci, Rewrite::whole);
  add(R"re((["']?authorization["']?\s*[:=]\s*)"(?:\\.|[^"\\\r\n])*")re", ci, Rewrite::dquoted);
  add(R"re((["']?authorization["']?\s*[:=]\s*)'(?:\\.|[^'\\\r\n])*')re", ci, Rewrite::squoted);
  // For `Authorization: Bearer abc`, group 1 is `Authorization: ` and group 2 is `abc`. The scheme
  // word lies outside both groups, so the result is `Authorization: [REDACTED]` and the bearer
  // pass below finds nothing left to match.
  add(R"re((\bauthorization\s*[:=]\s*)(?:(?:bearer|basic|token|digest)\s+)?([^\s,;}"']+))re", ci,
      Rewrite::auth_value);
  add(R"(\b(bearer)\s+[A-Za-z0-9._~+/=-]+)", ci, Rewrite::scheme);
  add(R"(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})", cs, Rewrite::whole);
  add(R"(\b(?:sk-(?:ant-)?|xai-|gsk_)[A-Za-z0-9_-]{16,})", cs, Rewrite::whole);
  add(R"(\bAIza[0-9A-Za-z_-]{30,})", cs, Rewrite::whole);
  add(R"re(("?)re" + k + R"re("?\s*[:=]\s*)"((?:\\.|[^"\\\r\n])*)")re", ci, Rewrite::key_dq);
  add(R"re(('?)re" + k + R"re('?\s*[:=]\s*)'((?:\\.|[^'\\\r\n])*)')re", ci, Rewrite::key_sq);
  // std::regex has no lookbehind, so group 1 consumes the character before the key and the rewrite
  // puts it back. In ` input_tokens=1200` the groups are the space, `input_tokens`, `=` and
  // `1200`.
  add(R"re((^|[^A-Za-z0-9_.-])()re" + k + R"re()(\s*[:=]\s*)([^\s,;}\])"']+))re", ci,
      Rewrite::key_plain);
  // With only whitespace as separator, the value needs at least 20 characters; otherwise prose
  // such as "secret value" would be redacted too.
  add(R"re((^|[^A-Za-z0-9_.-])()re" + k + R"re()(\s+)([A-Za-z0-9+/_=-]{20,}))re", ci,
      Rewrite::key_plain);
  return passes;
}

// Rewrites the matches from left to right. `copied` marks the end of the input already accounted
// for in `out`, while `pos` is where the next search starts; the two part when a match is kept.
std::string peer_apply(const PeerPass& pass, const std::string& text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t pos = 0;
  bool changed = false;
  std::smatch m;
  while (pos <= text.size()) {
    // After the first match the search starts inside the line. The flag lets `\b` look at the
    // preceding character and stops `^` from taking the resume point for the start of the line.
    auto flags = pos > 0 ? std::regex_constants::match_prev_avail
                         : std::regex_constants::match_default;
    if (!std::regex_search(text.begin() + static_cast<long>(pos), text.end(), m, pass.re, flags))
      break;
    // position(0) counts from the iterator where the search began, not from the start of the text.
    const std::size_t start = pos + static_cast<std::size_t>(m.position(0));
    const std::size_t end = start + static_cast<std::size_t>(m.length(0));
    std::string replacement;
    bool keep = false;
    switch (pass.rewrite) {
      case Rewrite::whole: replacement = "[REDACTED]"; break;
      case Rewrite::prefix: replacement = m.str(1) + "_[REDACTED]"; break;
      case Rewrite::dquoted: replacement = m.str(1) + "\"[REDACTED]\""; break;
      case Rewrite::squoted: replacement = m.str(1) + "'[REDACTED]'"; break;
      case Rewrite::auth_value:
        keep = is_redaction_marker(m.str(2));
        replacement = m.str(1) + "[REDACTED]";
        break;
      case Rewrite::scheme: replacement = m.str(1) + " [REDACTED]"; break;
      case Rewrite::key_dq:
      case Rewrite::key_sq: {
        const std::string value = m.str(2);
        // An empty quoted value has nothing to hide, so `"password": ""` stays as it is.
        keep = value.empty() || is_redaction_marker(value);
        const char* quote = pass.rewrite == Rewrite::key_dq ? "\"" : "'";
        replacement = m.str(1) + quote + "[REDACTED]" + quote;
        break;
      }
      case Rewrite::key_plain:
        // The value group excludes `]`, so a marker written by an earlier pass arrives here as
        // `[REDACTED`. Rewriting it would leave a doubled `]` in the line.
        keep = is_redaction_marker(m.str(4));
        replacement = m.str(1) + m.str(2) + m.str(3) + "[REDACTED]";
        break;
    }
    // A kept match leaves `copied` alone, so its original text goes out with the next append.
    if (!keep) {
      out.append(text, copied, start - copied);
      out += replacement;
      copied = end;
      changed = true;
    }
    // An empty match moves on by one character, since searching again from the same place would
    // loop forever.
    pos = end > start ? end : start + 1;
  }
  if (!changed) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

std::string peer_redact(const std::vector<PeerPass>& passes, std::string text) {
  for (const std::string& value : kKnownValues) {
    // The step of 10 is the length of `[REDACTED]`: a value found at 12 is replaced and the search
    // resumes at 22, just past the marker.
    for (std::size_t at = text.find(value); at != std::string::npos;
         at = text.find(value, at + 10)) {
      text.replace(at, value.size(), "[REDACTED]");
    }
  }
  for (const PeerPass& pass : passes) text = peer_apply(pass, text);
  // The cut comes last, because cutting first could split a secret and leave a piece that no
  // pattern recognizes.
  return cut_to_redaction_limit(std::move(text));
}

// ---- the benchmarks ----------------------------------------------------------

struct Fixture {
  // The member initializers build the corpus and the patterns before the constructor body compares
  // the redactors, so neither cost falls inside a timed loop.
  std::vector<std::string> lines = make_corpus(1 << 20);
  std::vector<PeerPass> passes = make_peer_passes();
  std::size_t bytes = 0;
  std::string disagreement;

  // Stops at the first mismatch, which leaves `bytes` partial; both benchmarks test `disagreement`
  // before they use it.
  Fixture() {
    for (const auto& line : lines) {
      bytes += line.size();
      const std::string ours = ravo::local_node::redact_secrets(line, kKnownValues);
      if (ours != ravo::local_node::redact_secrets_sequential(line, kKnownValues)) {
        disagreement = "prefilter differs on: " + line;
        break;
      }
      if (ours != peer_redact(passes, line)) {
        disagreement = "peer differs on: " + line + " -> " + ours + " vs " +
                       peer_redact(passes, line);
        break;
      }
    }
  }
};

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count. The static instance is built and checked on the first call, then shared by both
// benchmarks.
const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

// One iteration redacts the whole corpus, so the reported time is per corpus, not per line.
void BM_redact_secrets(benchmark::State& state) {
  const Fixture& f = fixture();
  if (!f.disagreement.empty()) {
    state.SkipWithError(f.disagreement.c_str());
    return;
  }
  for (auto _ : state) {
    for (const auto& line : f.lines)
      benchmark::DoNotOptimize(ravo::local_node::redact_secrets(line, kKnownValues));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_redact_secrets)->Unit(benchmark::kMillisecond);

void BM_naive_std_regex_redaction(benchmark::State& state) {
  const Fixture& f = fixture();
  if (!f.disagreement.empty()) {
    state.SkipWithError(f.disagreement.c_str());
    return;
  }
  for (auto _ : state) {
    // The timed peer work includes the known-value replacement and the final cut, not just the
    // regex passes.
    for (const auto& line : f.lines) benchmark::DoNotOptimize(peer_redact(f.passes, line));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}
// One pass over the corpus takes seconds, so Google Benchmark stops at one
// iteration by itself.
BENCHMARK(BM_naive_std_regex_redaction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
