/*
 * Drives NetClient over real loopback sockets, with a LoopbackPeer in the same process as the
 * server. A test typically connects the two, lets the peer write raw bytes or close, and polls
 * until the client's inbox or error shows the outcome. Received bytes and the connect worker's
 * answer take effect in poll, so checks on them come after it. Some connection tests swap
 * spawn_worker, connector, clock or encode before the call that uses them, to hold, fail or time
 * out an attempt at will.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "client/core/net.hpp"
#include "engine/log/log.hpp"
#include "quorvel/testsupport/mirror.hpp"
#include "support/loopback_peer.hpp"

namespace client {
namespace {

using namespace std::chrono_literals;
using quorvel::ClientMessage;
using quorvel::ServerMessage;
using testing::connect_pair;
using testing::frame;
using testing::LoopbackPeer;
using testing::poll_until;
using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// On the wire these are 0x07 and 0x06 0x00, the payloads used in the table below.
const ServerMessage PW_OK = ServerMessage::PasswordChangeOk{};
const ServerMessage ADMIN_FALSE = ServerMessage::AdminStatus{false};

// Takes the reason from the decoder itself, so the expected text follows its wording. The payload
// must be one that fails to decode, since error() is read without a check.
std::string undecodable(const Bytes& payload) {
  auto r = ServerMessage::deserialize(payload);
  return "Protocol error: undecodable frame (" + std::to_string(payload.size()) +
         " B): " + r.error().text();
}

// A frame is a four-byte big-endian length and then the payload. The cap is 1 MiB, 0x00100000: a
// header of exactly that waits for its payload, while 0x00100001 is refused before any payload
// arrives. When a bad frame follows good ones in the same chunk, the good ones are not delivered
// either, so the expected inbox is empty.
TEST(NetClientFraming, DeliversWhatArrivesAndStopsOnBadFrames) {
  const struct {
    const char* name;
    std::vector<Bytes> chunks;  // written one after another, each awaited before the next
    std::vector<ServerMessage> expected;
    std::optional<std::string> error;
    // Bytes of an unfinished frame: in the frame-and-a-half case, four of header and one of
    // payload make 5. Checked only when no error is expected.
    std::size_t left_in_buffer;
  } cases[] = {
      {"two frames together",
       {cat({frame({0x07}), frame({0x06, 0x00})})},
       {PW_OK, ADMIN_FALSE},
       {},
       0},
      {"header split", {{0x00, 0x00}, {0x00, 0x01, 0x07}}, {PW_OK}, {}, 0},
      {"payload split", {{0x00, 0x00, 0x00, 0x02, 0x06}, {0x00}}, {ADMIN_FALSE}, {}, 0},
      {"bytes after the message are dropped with the frame",
       {frame({0x07, 0x00, 0x01})},
       {PW_OK},
       {},
       0},
      {"frame and a half",
       {cat({frame({0x07}), Bytes{0x00, 0x00, 0x00, 0x02, 0x06}})},
       {PW_OK},
       {},
       5},
      {"bad frame behind good ones",
       {cat({frame({0x07}), frame({0x07}), frame({0x22})})},
       {},
       undecodable({0x22}),
       0},
      {"header over the cap",
       {cat({frame({0x07}), Bytes{0x00, 0x10, 0x00, 0x01}})},
       {},
       "Protocol error: frame length over cap",
       0},
      {"header at the cap waits for its payload", {{0x00, 0x10, 0x00, 0x00, 0x01}}, {}, {}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer;
    NetClient net;
    ASSERT_TRUE(connect_pair(net, peer));
    for (const auto& chunk : c.chunks) {
      peer.write(chunk);
      // Loopback bytes are in the client's socket once the write returns; poll a few times anyway.
      for (int i = 0; i < 5; ++i) {
        net.poll();
        std::this_thread::sleep_for(2ms);
      }
    }
    poll_until(net, [&] { return net.error.has_value() || net.inbox.size() >= c.expected.size(); });
    net.poll();
    EXPECT_EQ(net.inbox, c.expected);
    EXPECT_EQ(net.error, c.error);
    EXPECT_EQ(net.connected, !c.error.has_value());
    if (!c.error) {
      EXPECT_EQ(net.read_buf.size(), c.left_in_buffer);
    } else {
      EXPECT_TRUE(peer.sees_end_of_stream()) << "a protocol error closes the socket";
    }
  }
}

TEST(NetClientFraming, PayloadOfExactlyTheCapIsAccepted) {
  LoopbackPeer peer;
  NetClient net;
  ASSERT_TRUE(connect_pair(net, peer));
  // ConnectFail: tag, text length in the 32-bit form (5 bytes), text: 1 + 5 + L = 1 MiB.
  const std::string reason(FRAME_PAYLOAD_CAP - 6, 'r');
  const Bytes payload = quorvel::testsupport::serialize_server(ServerMessage::ConnectFail{reason});
  ASSERT_EQ(payload.size(), FRAME_PAYLOAD_CAP);
  // A mebibyte may not fit in the socket buffers, so the write can block until the client reads;
  // it needs its own thread.
  std::thread writer([&] { peer.write(frame(payload)); });
  // Not an ASSERT: returning before the join would destroy a joinable thread and end the process
  // through std::terminate.
  EXPECT_TRUE(poll_until(net, [&] { return !net.inbox.empty() || net.error; }));
  writer.join();
  ASSERT_EQ(net.inbox.size(), 1u);
  EXPECT_EQ(std::get<ServerMessage::ConnectFail>(net.inbox[0].value).reason.size(), reason.size());
  EXPECT_FALSE(net.error);
}

TEST(NetClientFraming, MoreThanTheBufferCapBetweenPollsKeepsAHealthyConnection) {
  LoopbackPeer peer;
  NetClient net;
  ASSERT_TRUE(connect_pair(net, peer));
  // 250,000 small frames, 1.25 MB, all sent before the client reads again.
  constexpr std::size_t count = 250'000;
  Bytes burst;
  for (std::size_t i = 0; i < count; ++i) {
    const Bytes f = frame({0x07});
    burst.insert(burst.end(), f.begin(), f.end());
  }
  ASSERT_GT(burst.size(), READ_BUF_CAP);
  std::thread writer([&] { peer.write(burst); });
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(poll_until(net, [&] { return net.inbox.size() == count || net.error; }));
  writer.join();
  EXPECT_EQ(net.inbox.size(), count);
  // The streamed part runs only on failure, so error is dereferenced only when it is set.
  EXPECT_FALSE(net.error) << *net.error;
  EXPECT_TRUE(net.connected);
}

TEST(NetClientConnection, PeerCloseIsConnectionLost) {
  LoopbackPeer peer;
  NetClient net;
  ASSERT_TRUE(connect_pair(net, peer));
  peer.close();
  EXPECT_TRUE(poll_until(net, [&] { return net.error.has_value(); }));
  EXPECT_EQ(net.error, "Connection lost");
  EXPECT_FALSE(net.connected);
  EXPECT_FALSE(net.socket);
}

// What reaches the log layers (the run log is one), as lines.
class CapturedLog {
 public:
  // layer_ is set by its member initializer before this body runs. The destructor takes the layer
  // out again, so captures of different tests do not mix.
  CapturedLog() { engine::log::add_layer(layer_); }
  ~CapturedLog() { engine::log::remove_layer(layer_.get()); }
  // A substring match, so a test can leave out parts that vary, such as the port.
  bool has(const std::string& text) const {
    std::lock_guard lock(layer_->mutex);
    for (const auto& line : layer_->lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::lock_guard lock(layer_->mutex);
    std::string out;
    for (const auto& line : layer_->lines) out += line + "\n";
    return out;
  }

 private:
  struct Lines : engine::log::Layer {
    void on_event(const engine::log::Event& e) override {
      // Events may arrive from another thread while a test reads the lines, so both sides take the
      // mutex.
      std::lock_guard lock(mutex);
      lines.emplace_back(e.formatted);
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Lines> layer_ = std::make_shared<Lines>();
};

TEST(NetClientConnection, ConnectionsAndTheirEndsAreLogEvents) {
  struct Case {
    const char* what;
    Bytes sent;  // empty: the server closes instead
    const char* logged;
  };
  // 0x80000000 is 2,147,483,648. Read as a signed 32-bit length it would be negative and slip
  // under the cap, so the second row also pins the unsigned reading.
  const Case cases[] = {
      {"server closes", {}, "ended: Connection lost"},
      {"header over the cap", {0x80, 0, 0, 0}, "ended: Protocol error: frame length over cap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    LoopbackPeer peer;
    NetClient net;
    ASSERT_TRUE(connect_pair(net, peer));
    if (c.sent.empty()) {
      peer.close();
    } else {
      peer.write(c.sent);
    }
    ASSERT_TRUE(poll_until(net, [&] { return net.error.has_value(); }));
    EXPECT_TRUE(log.has("[net] connecting to " + peer.address())) << log.all();
    EXPECT_TRUE(log.has("[net] connected to 127.0.0.1:")) << log.all();
    // Which connection ended, and why.
    EXPECT_TRUE(log.has("[net] connection to 127.0.0.1:")) << log.all();
    EXPECT_TRUE(log.has(c.logged)) << log.all();
  }
  {
    CapturedLog log;
    LoopbackPeer peer;
    NetClient net;
    ASSERT_TRUE(connect_pair(net, peer));
    net.disconnect();
    EXPECT_TRUE(log.has("[net] disconnected from 127.0.0.1:")) << log.all();
  }
  CapturedLog log;
  NetClient net;
  net.connect("127.0.0.1:1");  // nothing listens there
  ASSERT_TRUE(poll_until(net, [&] { return net.error.has_value(); }));
  EXPECT_TRUE(log.has("[net] connecting to 127.0.0.1:1 failed: " + *net.error)) << log.all();
}

TEST(NetClientConnection, SendWritesOneFramedRequestAtOnce) {
  LoopbackPeer peer;
  NetClient net;
  ASSERT_TRUE(connect_pair(net, peer));
  const ClientMessage login = ClientMessage::Login{"ana", "secret"};
  // No poll runs between send and the peer's read, so the whole frame must leave inside send
  // itself.
  EXPECT_TRUE(net.send(login));
  const auto payload = peer.read_frame();
  ASSERT_TRUE(payload);
  auto decoded = quorvel::testsupport::deserialize_client(*payload);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value(), login);
  EXPECT_TRUE(net.outbox.empty());
}

// A worker start that keeps the job for the test to run later (or never).
struct HeldWorker {
  std::function<void()> job;
  // The returned function keeps a pointer to this object, so the object must be alive whenever
  // connect calls it. Returning true tells connect that the worker started.
  std::function<bool(std::function<void()>)> spawner() {
    return [this](std::function<void()> j) {
      job = std::move(j);
      return true;
    };
  }
};

// The job is never run, so the client stays in the connecting state for the whole test.
TEST(NetClientConnection, SendingWhileConnectingIsRefused) {
  LoopbackPeer peer;
  NetClient net;
  HeldWorker worker;
  net.spawn_worker = worker.spawner();
  net.connect(peer.address());
  EXPECT_TRUE(net.connecting);
  EXPECT_FALSE(net.send(ClientMessage::ListCharacters{}));
  EXPECT_TRUE(net.outbox.empty()) << "the request is lost, not queued";
}

TEST(NetClientConnection, OverallTimeOutWithAnInjectedClock) {
  LoopbackPeer peer;
  NetClient net;
  HeldWorker worker;
  NetClient::Clock::time_point now{};
  net.clock = [&] { return now; };
  net.spawn_worker = worker.spawner();
  net.connect(peer.address());

  // The attempt ends only after more than CONNECT_TIMEOUT_OVERALL, so one nanosecond decides
  // between the two polls.
  now += CONNECT_TIMEOUT_OVERALL;
  net.poll();
  EXPECT_TRUE(net.connecting) << "exactly ten seconds is still waiting";
  EXPECT_FALSE(net.error);

  now += 1ns;
  net.poll();
  EXPECT_FALSE(net.connecting);
  EXPECT_FALSE(net.connect_result);
  EXPECT_EQ(net.error, "connection timed out");

  // The worker answers late: nobody waits, so its socket is closed.
  std::thread late(worker.job);
  peer.accept();
  late.join();
  EXPECT_TRUE(peer.sees_end_of_stream());
  // A late success must not bring the abandoned attempt back.
  net.poll();
  EXPECT_FALSE(net.connected);
}

TEST(NetClientConnection, AnswerInTheTimeOutPollIsClosed) {
  LoopbackPeer peer;
  NetClient net;
  NetClient::Clock::time_point now{};
  net.clock = [&] { return now; };
  net.connect(peer.address());
  peer.accept();
  std::this_thread::sleep_for(100ms);  // the worker has handed its stream over by now
  // Only the injected clock counts towards the time-out, not the real sleep above. The answer and
  // the elapsed limit now meet in the same poll: the time-out wins, and the stream that is ready
  // has to be closed.
  now += 11s;
  net.poll();
  EXPECT_EQ(net.error, "connection timed out");
  EXPECT_FALSE(net.connected);
  EXPECT_TRUE(peer.sees_end_of_stream());
}

TEST(NetClientConnection, FailuresBecomeErrorTexts) {
  {
    SCOPED_TRACE("worker thread cannot start");
    NetClient net;
    // false means no thread was started, so connect itself sets the error, without a poll.
    net.spawn_worker = [](std::function<void()>) { return false; };
    net.connect("127.0.0.1:1");
    EXPECT_EQ(net.error, "failed to spawn thread");
    EXPECT_FALSE(net.connecting);
    net.poll();
  }
  {
    SCOPED_TRACE("address without a port");
    NetClient net;
    net.connect("localhost");
    EXPECT_TRUE(poll_until(net, [&] { return !net.connecting; }));
    EXPECT_EQ(net.error, "invalid socket address");
  }
  {
    SCOPED_TRACE("nobody listens");
    std::string address;
    {
      // Takes a port and gives it up at the end of the block, which leaves an address with no
      // listener.
      LoopbackPeer closed;
      address = closed.address();
    }
    NetClient net;
    net.connect(address);
    EXPECT_TRUE(poll_until(net, [&] { return !net.connecting; }));
    ASSERT_TRUE(net.error);
    EXPECT_FALSE(net.error->empty());
    EXPECT_FALSE(net.connected);
  }
  {
    SCOPED_TRACE("worker ends without an answer");
    NetClient net;
    net.spawn_worker = [](std::function<void()> job) {
      (void)job;  // dropped unrun: the channel closes empty
      return true;
    };
    net.connect("127.0.0.1:1");
    net.poll();
    EXPECT_EQ(net.error, "connect worker died");
    EXPECT_FALSE(net.connecting);
  }
}

TEST(NetClientConnection, WorkerThatThrowsIsReportedNotFatal) {
  // A worker thread whose connect throws (no file descriptor left for its I/O, say) must not take
  // the program with it: the attempt ends as a died worker.
  NetClient net;
  // An exception that leaves a thread's function ends the process through std::terminate, so it
  // has to be caught on the worker. The answer is never filled in, which leads to the same error
  // text as a job dropped unrun.
  net.connector = [](const std::string&, ConnectAnswer&) {
    throw std::system_error(EMFILE, std::generic_category());
  };
  net.connect("127.0.0.1:1");
  EXPECT_TRUE(poll_until(net, [&] { return !net.connecting; }));
  EXPECT_EQ(net.error, "connect worker died");
  EXPECT_FALSE(net.connected);
}

TEST(NetClientConnection, EncodingFailureIsReportedNotFatal) {
  LoopbackPeer peer;
  NetClient net;
  ASSERT_TRUE(connect_pair(net, peer));
  // Replaced only after the connection is up, so the failure falls in send. It has to catch the
  // exception, return false and close the connection, with what() appended to the error text.
  net.encode = [](const ClientMessage&, std::vector<std::uint8_t>&) {
    throw std::length_error("too big");
  };
  EXPECT_FALSE(net.send(ClientMessage::ListCharacters{}));
  EXPECT_EQ(net.error, "serialize message: too big");
  EXPECT_FALSE(net.connected);
  EXPECT_TRUE(peer.sees_end_of_stream());
}

TEST(NetClientConnection, ReconnectAndDisconnectSayGoodbye) {
  for (const bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect ? "connect again" : "disconnect");
    LoopbackPeer peer;
    NetClient net;
    ASSERT_TRUE(connect_pair(net, peer));
    // Seeded to see what survives: both paths keep the inbox, but only connect clears the error.
    net.inbox.push_back(PW_OK);
    net.error = "kept";
    if (reconnect) {
      HeldWorker worker;
      net.spawn_worker = worker.spawner();
      net.connect("127.0.0.1:1");
      EXPECT_TRUE(net.connecting);
      EXPECT_FALSE(net.error) << "a new attempt clears the error";
    } else {
      net.disconnect();
      EXPECT_FALSE(net.connecting);
      EXPECT_EQ(net.error, "kept");
    }
    EXPECT_FALSE(net.connected);
    EXPECT_EQ(net.inbox.size(), 1u) << "the inbox is the dispatcher's to empty";
    // The Logout has to be written before the socket is closed; the peer reads it first and meets
    // the end of the stream after it.
    const auto payload = peer.read_frame();
    ASSERT_TRUE(payload);
    auto decoded = quorvel::testsupport::deserialize_client(*payload);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::holds_alternative<ClientMessage::Logout>(decoded.value().value));
    EXPECT_TRUE(peer.sees_end_of_stream());
  }
}

}  // namespace
}  // namespace client
