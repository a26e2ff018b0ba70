// One request of the pooled fetch relay, however it arrived (JSON argument or
// binary frame).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravo::hub_http {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string url;
  std::string method;
  HeaderPairs headers;              // in order, names may repeat
  std::optional<std::string> body;  // none: no body; "": an empty body
  std::optional<uint64_t> timeout_ms;
};

}  // namespace ravo::hub_http
