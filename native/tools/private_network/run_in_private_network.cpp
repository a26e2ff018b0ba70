// run_in_private_network COMMAND [ARG...]: runs COMMAND in a network
// namespace of its own, with nothing but a loopback interface that is up.
//
// Tests that need the local Hub's fixed loopback ports (its range, 9200 of
// the self-tests, a range held whole) then meet no other process of the
// machine: another test run, a developer's own Hub. As root the namespace is
// made directly; otherwise inside a user namespace that maps the user and
// group to themselves, so that files keep their owners and COMMAND, exec'd
// with a user other than root, holds no capability. Where neither is allowed
// it says so on stderr and runs COMMAND in the shared network.
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool write_proc_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

std::string identity_map(unsigned id) {
  return std::to_string(id) + " " + std::to_string(id) + " 1";
}

// A user namespace of our own in which we keep our ids, with the network
// namespace it owns. False when it may not be made; a namespace made whose
// ids cannot be mapped ends the program, since nothing would run right in it.
bool enter_user_and_network_namespace() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
  if (!write_proc_file("/proc/self/setgroups", "deny") ||
      !write_proc_file("/proc/self/uid_map", identity_map(uid)) ||
      !write_proc_file("/proc/self/gid_map", identity_map(gid))) {
    std::fprintf(stderr, "run_in_private_network: cannot map the user namespace's ids: %s\n",
                 std::strerror(errno));
    std::exit(125);
  }
  return true;
}

// A new network namespace has its loopback interface down.
bool bring_loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: run_in_private_network COMMAND [ARG...]\n");
    return 2;
  }
  const bool entered = ::unshare(CLONE_NEWNET) == 0 || enter_user_and_network_namespace();
  if (!entered) {
    std::fprintf(stderr,
                 "run_in_private_network: no network namespace of its own here (%s); running "
                 "%s in the shared network\n",
                 std::strerror(errno), argv[1]);
  } else if (!bring_loopback_up()) {
    std::fprintf(stderr, "run_in_private_network: cannot bring the loopback interface up: %s\n",
                 std::strerror(errno));
    return 125;
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "run_in_private_network: cannot run %s: %s\n", argv[1],
               std::strerror(errno));
  return 127;
}
