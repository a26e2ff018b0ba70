// The failure of one connection-level step of the bridge (connect,
// handshake, request, reply): a snake_case code the interface switches on and
// the text it shows.
#pragma once

#include <string>

namespace ravo::local_ipc {

struct LocalIpcError {
  std::string code;
  std::string message;
};

}  // namespace ravo::local_ipc
