// The strict reader on a profile index of about 64 KiB, against a plain
// nlohmann::json::parse of the same text.
#include "common/json/read.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ProfileMetadata {
  std::string profile_id;
  std::string server_url;
  std::string username;
  std::optional<std::string> network_id;
  std::optional<std::string> display_name;
  std::uint64_t created_at = 0;
  std::uint64_t updated_at = 0;
  bool requires_reauth = false;
};

struct ProfileIndex {
  std::uint32_t schema_version = 0;
  std::optional<std::string> active_profile_id;
  std::vector<ProfileMetadata> profiles;
};

// The Tag argument carries no data and serves to choose the overload for a record type. Its
// template argument is a type of this namespace, so argument-dependent lookup searches here too.
const ravo::json::RecordSpec<ProfileMetadata>& json_spec(ravo::json::Tag<ProfileMetadata>) {
  using namespace ravo::json;
  using P = ProfileMetadata;
  // Built on the first call and returned by reference, so later reads share one table. The key
  // strings must match those written by profile_index_text.
  static const RecordSpec<P> spec{
      .expecting = "struct ProfileMetadata",
      .fields = {field<&P::profile_id>("profileId"), field<&P::server_url>("serverUrl"),
                 field<&P::username>("username"), field<&P::network_id>("networkId"),
                 field<&P::display_name>("displayName"), field<&P::created_at>("createdAt"),
                 field<&P::updated_at>("updatedAt"),
                 field_or_default<&P::requires_reauth>("requiresReauth")}};
  return spec;
}

const ravo::json::RecordSpec<ProfileIndex>& json_spec(ravo::json::Tag<ProfileIndex>) {
  using namespace ravo::json;
  // The index's own keys are in snake case while those of its profiles are in camel case, just as
  // in the sample text.
  static const RecordSpec<ProfileIndex> spec{
      .expecting = "struct ProfileIndex",
      .fields = {field<&ProfileIndex::schema_version>("schema_version"),
                 field<&ProfileIndex::active_profile_id>("active_profile_id"),
                 field<&ProfileIndex::profiles>("profiles")}};
  return spec;
}

// The size is tested before each profile, so the text ends after the first whole profile that
// reaches the target and runs slightly over it. A target of 0 gives an empty list.
std::string profile_index_text(std::size_t target_bytes) {
  std::string text = R"({"schema_version":1,"active_profile_id":"p-0000","profiles":[)";
  for (int i = 0; text.size() < target_bytes; ++i) {
    if (i > 0) text += ',';
    text += fmt::format(
        R"({{"profileId":"p-{:04}","serverUrl":"https://hub{}.example.test","username":"user{}",)"
        R"("networkId":"net-{}","displayName":"Profile \u00e9 {}","createdAt":{},)"
        R"("updatedAt":{},"requiresReauth":{}}})",
        i, i % 7, i, i % 3, i, 1700000000000 + i, 1700000500000 + i, i % 5 == 0);
  }
  text += "]}";
  return text;
}

// Both benchmarks read the same bytes, and the text is built before their timed loops begin.
const std::string& sample() {
  static const std::string text = profile_index_text(64 * 1024);
  return text;
}

void BM_strict_reader(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    // The result is destroyed at the end of each iteration, so freeing it is part of the time.
    auto index = ravo::json::read_text<ProfileIndex>(text);
    if (!index.ok()) state.SkipWithError("the sample did not read");
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_strict_reader);

void BM_nlohmann_parse(benchmark::State& state) {
  const std::string& text = sample();
  for (auto _ : state) {
    // With exceptions off, bad input gives a discarded value instead of a throw, which is why the
    // next line tests for it.
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) state.SkipWithError("the sample did not parse");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_nlohmann_parse);

}  // namespace bench

BENCHMARK_MAIN();
