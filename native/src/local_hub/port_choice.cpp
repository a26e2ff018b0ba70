/*
 * Finds a usable loopback port by opening a real listener on each candidate. The configured port
 * is tried first, which keeps the endpoint stable between runs, then the range in ascending order.
 * The probe socket closes on return, so the answer reserves nothing.
 */
#include "local_hub/port_choice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/unique_fd.h"
#include "local_hub/supervisor_settings.h"

namespace ravo::local_hub {

bool loopback_port_can_be_bound(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  int yes = 1;
  // Lets a port pass whose old connections are still in TIME_WAIT, as after a Hub that has just
  // ended.
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  return ::listen(fd.get(), 1) == 0;
}

Result<std::uint16_t> pick_local_hub_port(std::optional<std::uint16_t> configured_port) {
  const PortRange range = supervisor_settings().ports;
  if (configured_port && *configured_port >= range.first && *configured_port <= range.last &&
      loopback_port_can_be_bound(*configured_port)) {
    return *configured_port;
  }
  // The counter is wider than 16 bits: with a last port of 65535 a 16-bit one would wrap to 0 and
  // never end the loop.
  for (unsigned port = range.first; port <= range.last; ++port) {
    if (loopback_port_can_be_bound(static_cast<std::uint16_t>(port))) {
      return static_cast<std::uint16_t>(port);
    }
  }
  return Error::format("no free loopback port in {}..={}", range.first, range.last);
}

}  // namespace ravo::local_hub
