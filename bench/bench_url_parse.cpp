// Cost of url::parse for the addresses every pooled HTTP request parses: a
// local node by IPv4 address, a hub by domain with a query, and localhost.
//
// Under callgrind, divide the instructions inside ravo::url::parse by its
// call count to get the per-URL cost independent of the iteration count.
#include "common/url.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 3> kUrls = {
    "http://127.0.0.1:40000/blob",
    "https://hub.example.com/api/nodes?x=1",
    "http://localhost:8080/a/b",
};

void BM_UrlParse(benchmark::State& state) {
  const std::string_view input = kUrls[static_cast<size_t>(state.range(0))];
  if (!ravo::url::parse(input).ok()) {
    state.SkipWithError("the benchmark URL does not parse");
    return;
  }
  state.SetLabel(std::string(input));
  for (auto _ : state) {
    auto parsed = ravo::url::parse(input);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_UrlParse)->DenseRange(0, static_cast<int>(kUrls.size()) - 1);

}  // namespace

BENCHMARK_MAIN();
