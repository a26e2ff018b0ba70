// The failure of one connection-level step of the bridge (connect,
// handshake, request, reply): a snake_case code the interface switches on and
// the text it shows.
#pragma once

#include <string>
#include <variant>

namespace ravo::local_ipc {

struct LocalIpcError {
  std::string code;
  std::string message;
};

// The value of a connection-level step, or its failure.
template <typename T>
using IpcResult = std::variant<T, LocalIpcError>;

template <typename T>
const LocalIpcError* ipc_error(const IpcResult<T>& result) {
  return std::get_if<LocalIpcError>(&result);
}

}  // namespace ravo::local_ipc
