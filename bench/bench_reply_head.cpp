// The pooled fetch reply head written in front of the body:
//   BM_WriteResponseHead/{5,10}  write_response_head with a typical Hub JSON
//                                reply's headers (the second set with
//                                interleaved set-cookie)
// The whole reply path, header collection included, is part of the relay's
// round trip in bench_pooled_fetch; read its share under callgrind:
//   valgrind --tool=callgrind
//     --toggle-collect='ravo::hub_http::HttpExchange::capture_final_head()'
//     bench_pooled_fetch --benchmark_filter=BM_Relay/h1
#include "hub_http/pooled_fetch_frame.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ravo::hub_http;

const HeaderPairs& typical_headers(int count) {
  static const HeaderPairs five = {
      {"content-type", "application/json; charset=utf-8"},
      {"content-length", "64"},
      {"date", "Thu, 31 Dec 2026 14:00:00 GMT"},
      {"cache-control", "no-store"},
      {"x-request-id", "7f3c2a9e-4b1d-4c8e-9a6f-2d5e8b1c0a47"},
  };
  static const HeaderPairs ten = [] {
    HeaderPairs h = five;
    h.insert(h.end(), {{"server", "hub/0.9.0"},
                       {"vary", "Accept-Encoding"},
                       {"set-cookie", "session=4b1d4c8e9a6f; Path=/; HttpOnly"},
                       {"set-cookie", "theme=dark; Path=/"},
                       {"strict-transport-security", "max-age=31536000"}});
    return h;
  }();
  return count == 5 ? five : ten;
}

void BM_WriteResponseHead(benchmark::State& state) {
  const HeaderPairs& headers = typical_headers(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    write_response_head(out, 200, "http://127.0.0.1:40000/api/v1/items?page=2", headers);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_WriteResponseHead)->Arg(5)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
