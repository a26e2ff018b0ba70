#include "local_ipc/local_ipc_registry.h"

#include "local_ipc/local_ipc_test_fixtures.h"
#include "local_ipc/node_requests.h"
#include "local_ipc/reader_thread.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace ravo::local_ipc {
namespace {

using testing::CapturingSink;

// Connections over socket pairs with running readers: the far end of each
// pair stands for the node.
class Registry : public ::testing::Test {
 protected:
  ~Registry() override {
    {
      auto [guard, poisoned] = registry->mutex.lock();
      close_local_ipc_registry(*registry);
    }
    for (int fd : node_ends) ::close(fd);
  }

  std::shared_ptr<LocalIpcConnection> open(const std::string& node_id,
                                           const std::string& scope = "scope-a") {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    node_ends.push_back(fds[1]);
    LocalIpcConnectionIdentity identity;
    identity.scope = scope;
    identity.node_id = node_id;
    identity.conn_id = "ipc-" + std::to_string(++opened) + "-" + node_id;
    identity.ipc_token = "ipc-token-registry";
    identity.request_token = "hub-token-registry";
    auto connection = std::make_shared<LocalIpcConnection>(fds[0], std::move(identity));
    {
      auto [guard, poisoned] = registry->mutex.lock();
      register_local_ipc_connection(*registry, connection);
    }
    EXPECT_TRUE(start_local_ipc_reader_thread(connection, registry,
                                              new_local_ipc_frame_reader(fds[0]), sink));
    return connection;
  }

  std::size_t size() {
    auto [guard, poisoned] = registry->mutex.lock();
    return registry->connections.size();
  }
  bool holds(const std::shared_ptr<LocalIpcConnection>& connection) {
    auto [guard, poisoned] = registry->mutex.lock();
    auto it = registry->connections.find(connection->node_id());
    return it != registry->connections.end() && it->second == connection;
  }

  static void poison(PoisonableMutex& mutex) {
    try {
      auto [guard, poisoned] = mutex.lock();
      throw std::runtime_error("unwound while holding the lock");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(mutex.is_poisoned());
  }

  std::shared_ptr<LocalIpcRegistry> registry = std::make_shared<LocalIpcRegistry>();
  std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
  std::vector<int> node_ends;
  int opened = 0;
};

TEST_F(Registry, SeventeenthEvictsAnOlderOneAndKeepsTheNew) {
  std::vector<std::shared_ptr<LocalIpcConnection>> all;
  for (int i = 0; i < 16; ++i) all.push_back(open("n" + std::to_string(i)));
  const auto newest = open("n16");
  EXPECT_EQ(size(), 16u);
  EXPECT_TRUE(holds(newest));
  EXPECT_FALSE(newest->is_closed());
  std::size_t closed = 0;
  for (const auto& c : all) {
    if (!c->is_closed()) continue;
    ++closed;
    EXPECT_FALSE(holds(c));
    EXPECT_TRUE(sink->wait_reader_finished(c->conn_id()));
  }
  EXPECT_EQ(closed, 1u);
  EXPECT_EQ(sink->count_state("disconnected"), 0u);
}

TEST_F(Registry, SameNodeReplacesQuietlyAndAStaleRemovalKeepsTheNewer) {
  const auto first = open("n1");
  const auto second = open("n1");
  EXPECT_TRUE(first->is_closed());
  ASSERT_TRUE(sink->wait_reader_finished(first->conn_id()));
  EXPECT_TRUE(holds(second));
  {
    auto [guard, poisoned] = registry->mutex.lock();
    remove_local_ipc_connection_if_current(*registry, "n1", first->conn_id());
  }
  EXPECT_TRUE(holds(second));
  EXPECT_EQ(sink->count_state("disconnected"), 0u);
}

TEST_F(Registry, ScopeChangesCloseEverythingButTheSameScopeNothing) {
  const auto a = open("n1", "scope-a");
  {
    auto [guard, poisoned] = registry->mutex.lock();
    set_local_ipc_scope(*registry, "scope-a");
  }
  EXPECT_FALSE(a->is_closed());
  const auto b = open("n2", "scope-b");
  EXPECT_TRUE(a->is_closed());
  EXPECT_TRUE(holds(b));
  {
    auto [guard, poisoned] = registry->mutex.lock();
    set_local_ipc_scope(*registry, "");
    EXPECT_FALSE(registry->scope);
  }
  EXPECT_TRUE(b->is_closed());
  EXPECT_EQ(size(), 0u);
}

TEST_F(Registry, NodeThatEndsItsStreamReportsOnceAndLeaves) {
  const auto c = open("n1");
  ::shutdown(node_ends.back(), SHUT_RDWR);
  ASSERT_TRUE(sink->wait_reader_finished(c->conn_id()));
  EXPECT_EQ(size(), 0u);
  EXPECT_EQ(sink->texts(), std::vector<std::string>{
                               R"({"kind":"state","scope":"scope-a","node_id":"n1","conn_id":")" +
                               c->conn_id() + R"(","state":"disconnected","code":"eof"})"});
}

TEST_F(Registry, ReadFailureEndsWithItsCodeAndReason) {
  const auto c = open("n1");
  const std::string line(40000, 'x');
  std::thread writer([&] { ::send(node_ends.back(), line.data(), line.size(), MSG_NOSIGNAL); });
  ASSERT_TRUE(sink->wait_reader_finished(c->conn_id()));
  writer.join();
  ASSERT_EQ(sink->texts().size(), 1u);
  EXPECT_EQ(sink->payloads().at(0)["code"], "frame_too_large");
  EXPECT_EQ(sink->payloads().at(0)["reason"], "本机 IPC 读通道中断（frame_too_large）");
}

TEST_F(Registry, PoisonedLockStillClosesAllButSkipsTheReadersRemoval) {
  const auto c = open("n1");
  poison(registry->mutex);
  // The node ends its stream: the reader cannot take itself out.
  ::shutdown(node_ends.back(), SHUT_RDWR);
  ASSERT_TRUE(sink->wait_reader_finished(c->conn_id()));
  EXPECT_EQ(size(), 1u);
  const auto d = open("n2");  // registration uses the record anyway
  {
    auto [guard, poisoned] = registry->mutex.lock();
    EXPECT_TRUE(poisoned);
    close_local_ipc_registry(*registry);
  }
  EXPECT_TRUE(d->is_closed());
  EXPECT_EQ(size(), 0u);
}

TEST_F(Registry, ClosingTwiceShutsDownOnceAndWaitersEndDisconnected) {
  const auto c = open("n1");
  std::thread waiter([&] {
    auto reply = send_local_ipc_request(*c, {{"cmd", "status"}});
    const LocalIpcError* error = ipc_error(reply);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, "disconnected");
  });
  // Wait until the request is on the wire.
  char buffer[256];
  ASSERT_GT(::recv(node_ends.back(), buffer, sizeof buffer, 0), 0);
  close_local_ipc_connection(*c);
  close_local_ipc_connection(*c);
  waiter.join();
  auto after = send_local_ipc_request(*c, {{"cmd", "status"}});
  ASSERT_NE(ipc_error(after), nullptr);
  EXPECT_EQ(ipc_error(after)->code, "disconnected");
}

TEST_F(Registry, ClosingWithAPoisonedWriterLockStillShutsTheSocketDown) {
  const auto c = open("n1");
  poison(c->writer_mutex);
  close_local_ipc_connection(*c);
  // The reader wakes from its receive, and the node sees the end of the stream.
  EXPECT_TRUE(sink->wait_reader_finished(c->conn_id()));
  pollfd node{node_ends.back(), POLLIN, 0};
  ASSERT_EQ(::poll(&node, 1, 3000), 1);
  char byte = 0;
  EXPECT_EQ(::recv(node_ends.back(), &byte, 1, 0), 0);
}

}  // namespace
}  // namespace ravo::local_ipc
