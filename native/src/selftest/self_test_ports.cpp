/*
 * Opens listening sockets on the loopback address and reports the port each one got. The pair
 * function relies on the single one, holding two sockets open at once so that their numbers
 * differ.
 */
#include "selftest/self_test_ports.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "common/os_error.h"

namespace ravo::selftest {

Result<PortReservation> PortReservation::listen_on(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Here and below the errno text is built before fd is destroyed, so closing the socket cannot
  // change the reported error.
  if (!fd.valid()) return Error(os_error_text(errno));
  int one = 1;
  if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    return Error(os_error_text(errno));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Error(os_error_text(errno));
  }
  if (::listen(fd.get(), 16) != 0) return Error(os_error_text(errno));
  // For port 0 the system picks the number, so it is read back from the socket. A fixed port comes
  // back unchanged.
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Error(os_error_text(errno));
  }
  return PortReservation(std::move(fd), ntohs(address.sin_port));
}

Result<std::pair<std::uint16_t, std::uint16_t>> reserve_two_free_ports() {
  PortReservation first = TRY(PortReservation::listen_on(0));
  PortReservation second = TRY(PortReservation::listen_on(0));
  return std::pair{first.port(), second.port()};
}

}  // namespace ravo::selftest
