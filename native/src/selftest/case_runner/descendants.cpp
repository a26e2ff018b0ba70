/*
 * Finds and ends the processes below this one by reading /proc. list_descendants walks the tree
 * from our own pid, and stop_descendants works from fresh lists as it waits, sends SIGTERM and
 * finally SIGKILL. An ended child stays in those lists until it is reaped, so reaping has to come
 * before each test for an empty list. The pids reaped here are added to the set the caller passes
 * in.
 */
#include "descendants.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ravo::selftest {

namespace {

// The kernel lists children per thread, so each entry under task is read. A process that has ended
// gives an empty list.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  const std::string task_dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(task_dir.c_str());
  if (dir == nullptr) return children;
  while (const dirent* entry = ::readdir(dir)) {
    std::string tid = entry->d_name;
    if (tid == "." || tid == "..") continue;
    std::ifstream file(task_dir + "/" + tid + "/children");
    pid_t child = 0;
    while (file >> child) children.push_back(child);
  }
  ::closedir(dir);
  return children;
}

}  // namespace

// Breadth first: a pid is recorded before its own children are queued, which puts parents ahead of
// them.
std::vector<pid_t> list_descendants() {
  std::vector<pid_t> all;
  std::vector<pid_t> pending = children_of(::getpid());
  while (!pending.empty()) {
    pid_t pid = pending.front();
    pending.erase(pending.begin());
    all.push_back(pid);
    for (pid_t child : children_of(pid)) pending.push_back(child);
  }
  return all;
}

std::string process_name(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(file, name)) return "?";
  return name;
}

void reap_ended_children(std::set<pid_t>& reaped) {
  for (;;) {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0) {
      reaped.insert(pid);
      continue;
    }
    // Zero means that children remain but none has ended; other errors, such as having no
    // children, end the loop too.
    if (pid < 0 && errno == EINTR) continue;
    return;
  }
}

void stop_descendants(std::set<pid_t>& reaped,
                      const std::function<void(pid_t, const std::string&)>& on_stopped) {
  // The bus daemon and the keyring end by themselves once the session has;
  // give them a moment so that only real leftovers are reported.
  const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  do {
    reap_ended_children(reaped);
    if (list_descendants().empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  } while (std::chrono::steady_clock::now() < grace);
  std::vector<pid_t> pids = list_descendants();
  for (pid_t pid : pids) {
    // The name is read before the signal goes out, while the process can still be looked up.
    on_stopped(pid, process_name(pid));
    ::kill(pid, SIGTERM);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    reap_ended_children(reaped);
    if (list_descendants().empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Orphans of the signalled processes re-parent to us as well; take them
  // in the final sweep.
  for (int round = 0; round < 3; ++round) {
    // Listed anew each round, because killing a parent can hand us children that were deeper in
    // the tree before.
    std::vector<pid_t> left = list_descendants();
    if (left.empty()) break;
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reap_ended_children(reaped);
  }
}

}  // namespace ravo::selftest
