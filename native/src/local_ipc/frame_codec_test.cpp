/*
 * Tests the frame codec in two layers. The assembler tests feed scripted receives, so how the
 * bytes are cut up is under the test's control and no socket is involved. The SocketPair tests
 * write and read through a connected pair of Unix sockets, which is needed for timeouts, signals
 * and a peer that has gone. Read results are compared as short texts made by describe, for example
 * "fail:timeout".
 */
#include "local_ipc/frame_codec.h"

#include "local_ipc/local_ipc_test_fixtures.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <thread>

namespace ravo::local_ipc {
namespace {

using Status = FrameReadResult::Status;

// Feeds the assembler one scripted receive at a time: each chunk is what
// one recv returns; after the last one the stream ends (or fails with
// `final_errno`).
struct ScriptedPeer {
  std::deque<std::string> chunks;
  int final_errno = 0;
  int receives = 0;

  // The function captures this, so the peer must outlive it.
  ReceiveFunction receive() {
    return [this](std::span<char> into) -> ssize_t {
      ++receives;
      if (chunks.empty()) return final_errno == 0 ? 0 : -final_errno;
      std::string& front = chunks.front();
      // A chunk larger than the buffer is handed out in slices: 10000 bytes into 8192 gives 8192,
      // then 1808.
      const std::size_t n = std::min(front.size(), into.size());
      std::memcpy(into.data(), front.data(), n);
      front.erase(0, n);
      if (front.empty()) chunks.pop_front();
      return static_cast<ssize_t>(n);
    };
  }
};

std::string describe(const FrameReadResult& r) {
  switch (r.status) {
    case Status::frame: return "frame:" + r.frame;
    case Status::end_of_stream: return "end";
    case Status::failed: return "fail:" + std::string(r.code);
  }
  return "?";
}

struct ReadCase {
  const char* name;
  std::vector<std::string> chunks;
  int final_errno;
  std::vector<std::string> expected;  // one per read call, in order
};

TEST(FrameAssembler, ReadTable) {
  // With its line feed this makes 32768 bytes, exactly the limit; one more byte is refused.
  const std::string max_line(32767, 'a');
  const std::vector<ReadCase> cases = {
      {"crlf", {"{\"a\":1}\r\n"}, 0, {"frame:{\"a\":1}", "end"}},
      {"cr cr lf keeps one", {"x\r\r\n"}, 0, {"frame:x\r", "end"}},
      {"lone cr", {"\r\n"}, 0, {"frame:", "end"}},
      {"empty line kept", {"\n\n"}, 0, {"frame:", "frame:", "end"}},
      {"split over three", {"{\"a\"", ":12", "3}\n"}, 0, {"frame:{\"a\":123}", "end"}},
      {"unterminated then close", {"abc"}, 0, {"frame:abc", "end"}},
      {"unterminated cr kept", {"ab\r"}, 0, {"frame:ab\r", "end"}},
      {"bad utf8 then good", {"\xff\xfe\n{}\n"}, 0, {"fail:invalid_utf8", "frame:{}", "end"}},
      {"overlong utf8", {"\xc0\xaf\n"}, 0, {"fail:invalid_utf8", "end"}},
      {"surrogate utf8", {"\xed\xa0\x80\n"}, 0, {"fail:invalid_utf8", "end"}},
      {"bad utf8 unterminated", {"ok\xff"}, 0, {"fail:invalid_utf8", "end"}},
      {"largest line", {max_line + "\n"}, 0, {"frame:" + max_line, "end"}},
      {"one byte over with lf",
       {max_line + "a\nnext\n"},
       0,
       {"fail:frame_too_large", "frame:next", "end"}},
      {"one byte over without lf", {max_line + "ab"}, 0, {"fail:frame_too_large"}},
      {"timeout", {}, EAGAIN, {"fail:timeout"}},
      {"timeout after part", {"par"}, EWOULDBLOCK, {"fail:timeout"}},
      {"other error", {}, ECONNRESET, {"fail:io_error"}},
  };
  for (const ReadCase& c : cases) {
    ScriptedPeer peer{{c.chunks.begin(), c.chunks.end()}, c.final_errno};
    FrameAssembler assembler;
    // Reads go on with the same assembler after a failure, which shows where it resumes: after bad
    // UTF-8 the next line is still delivered.
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const FrameReadResult r = assembler.read(peer.receive());
      EXPECT_EQ(describe(r), c.expected[i]) << c.name << " read " << i;
    }
  }
}

TEST(FrameAssembler, TwoFramesInOneReceiveNeedOneReceive) {
  ScriptedPeer peer{{"{\"a\":1}\n{\"b\":2}\n"}};
  FrameAssembler assembler;
  EXPECT_EQ(describe(assembler.read(peer.receive())), "frame:{\"a\":1}");
  EXPECT_EQ(describe(assembler.read(peer.receive())), "frame:{\"b\":2}");
  // The second frame came from the bytes left unread by the first call.
  EXPECT_EQ(peer.receives, 1);
}

TEST(FrameAssembler, LineFilledAcrossManyBuffersStopsAtTheLimit) {
  // 40000 bytes in 8192-byte receives: refused before the accumulator
  // passes 32768, without reading the rest.
  ScriptedPeer peer{{std::string(40000, 'z') + "\n"}};
  FrameAssembler assembler;
  EXPECT_EQ(describe(assembler.read(peer.receive())), "fail:frame_too_large");
  // Four full receives give 32768 bytes, which still fit; the fifth brings the total over.
  EXPECT_LE(peer.receives, 5);
}

class SocketPair : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  // A test that closes an end itself sets it to -1, or this would close the number again, perhaps
  // after its reuse.
  void TearDown() override {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  // Reads until the end of the stream, an error or 100 ms without data, so an empty result shows
  // that nothing was sent.
  std::string drain(int fd) {
    std::string out;
    char buffer[8192];
    timeval short_wait{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &short_wait, sizeof short_wait);
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int fds[2] = {-1, -1};
};

TEST_F(SocketPair, WriteLimitIsOnTheBody) {
  // {"k":"…"} has 8 bytes around the text.
  const nlohmann::json at_limit = {{"k", std::string(4095 - 8, 'v')}};
  ASSERT_EQ(at_limit.dump().size(), 4095u);
  ASSERT_TRUE(write_local_ipc_frame(fds[0], at_limit).ok());
  const std::string sent = drain(fds[1]);
  EXPECT_EQ(sent.size(), 4096u);
  EXPECT_EQ(sent.back(), '\n');

  // 4088 letters plus 8 bytes make a body of 4096, one over the limit.
  const nlohmann::json over = {{"k", std::string(4096 - 8, 'v')}};
  auto refused = write_local_ipc_frame(fds[0], over);
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error(), "frame_too_large");
  EXPECT_EQ(drain(fds[1]), "");
}

TEST_F(SocketPair, WriteIsKeySortedCompactAndRefusesBadText) {
  // The members are given out of order because the library's default object sorts its keys. NaN
  // has no JSON form and is written as null.
  const nlohmann::json frame = {
      {"version", 1}, {"token", "t"}, {"cmd", "auth"}, {"id", "auth-1"}, {"n", NAN}};
  ASSERT_TRUE(write_local_ipc_frame(fds[0], frame).ok());
  EXPECT_EQ(drain(fds[1]),
            "{\"cmd\":\"auth\",\"id\":\"auth-1\",\"n\":null,\"token\":\"t\",\"version\":1}\n");

  auto bad = write_local_ipc_frame(fds[0], nlohmann::json{{"k", "\xff"}});
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.error(), "serialize_error");
}

TEST_F(SocketPair, WriteToAGonePeerIsAnIoErrorNotASignal) {
  ::close(fds[1]);
  fds[1] = -1;
  auto written = write_local_ipc_frame(fds[0], nlohmann::json{{"cmd", "status"}});
  ASSERT_TRUE(written.is_error());
  EXPECT_EQ(written.error(), "io_error");
}

TEST_F(SocketPair, ReaderTimesOutUnderTheReceiveTimeout) {
  auto reader = new_local_ipc_frame_reader(fds[0]);
  ASSERT_NE(reader, nullptr);
  // Set through the reader's duplicate descriptor; read does not set a timeout of its own and
  // would otherwise block.
  timeval timeout{0, 200000};
  ::setsockopt(reader->fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  EXPECT_EQ(describe(reader->read()), "fail:timeout");
}

// A handler is needed: the default action of SIGUSR1 ends the process, and an ignored signal would
// not interrupt recv.
void ignore_signal(int) {}

TEST_F(SocketPair, InterruptedReceiveIsRetried) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: recv fails with EINTR
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  auto reader = new_local_ipc_frame_reader(fds[0]);
  ASSERT_NE(reader, nullptr);
  std::atomic<bool> entered{false};
  FrameReadResult result;
  std::thread reading([&] {
    // Set just before the call, so the sleep below gives the thread time to block in recv before
    // the signal is sent.
    entered = true;
    result = reader->read_until(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  });
  while (!entered) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::pthread_kill(reading.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(::send(fds[1], "{\"ok\":true}\n", 12, MSG_NOSIGNAL), 12);
  reading.join();
  // Read after the join, which orders it after the thread's write to result.
  EXPECT_EQ(describe(result), "frame:{\"ok\":true}");
  ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace ravo::local_ipc
