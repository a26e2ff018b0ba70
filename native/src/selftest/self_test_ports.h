// Loopback ports the self-tests hold or hand out.
#pragma once

#include <cstdint>
#include <utility>

#include "common/result.h"
#include "common/unique_fd.h"

namespace ravo::selftest {

// A listening socket on 127.0.0.1:port (SO_REUSEADDR, so the TIME_WAIT left
// by an earlier Hub on that port does not refuse it), closed with the
// object. Listening matters: a merely bound socket would still let the
// supervisor's own listen test take the port.
class PortReservation {
 public:
  static Result<PortReservation> listen_on(std::uint16_t port);
  std::uint16_t port() const { return port_; }
  void release() { fd_.reset(); }

 private:
  PortReservation(UniqueFd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

// Two distinct ports the system assigned: both listeners stay open until
// both ports are known, so the second can never be the first again.
Result<std::pair<std::uint16_t, std::uint16_t>> reserve_two_free_ports();

}  // namespace ravo::selftest
