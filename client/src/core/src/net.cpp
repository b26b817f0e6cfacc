/*
 * Runs the client's TCP connection without stalling the frame that polls it. connect hands the
 * blocking lookup and connect to a worker thread; poll collects the answer, and from then on it
 * flushes queued bytes, reads what has arrived and decodes it into inbox. Both directions frame a
 * message as a four-byte big-endian length followed by the payload. The worker shares just a
 * mutex-guarded state block with the client, where each end marks its own departure, so either may
 * go first. Failures end up as text in error, which take_error hands out.
 */
#include "client/core/net.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include <asio.hpp>

#include "engine/log/log.hpp"

namespace client {

using asio::ip::tcp;

std::string local_server_address() {
  return std::string(LOCAL_SERVER_HOST) + ":" + std::to_string(DEFAULT_PORT);
}

// Bundles a socket with a context of its own, so that the worker can build a stream and pass it to
// the client as one unit.
class TcpStream {
 public:
  TcpStream(std::unique_ptr<asio::io_context> io, std::unique_ptr<tcp::socket> sock)
      : io_(std::move(io)), sock_(std::move(sock)) {}
  ~TcpStream() {
    // Errors are collected and ignored: shutdown fails when the peer has already gone, and a
    // destructor must not throw.
    asio::error_code ec;
    sock_->shutdown(tcp::socket::shutdown_both, ec);
    sock_->close(ec);
  }
  tcp::socket& sock() { return *sock_; }

 private:
  // Declared first so the socket goes before the context it belongs to.
  std::unique_ptr<asio::io_context> io_;
  std::unique_ptr<tcp::socket> sock_;
};

// ---------------------------------------------------------------------------------------------
// The connect worker's one-shot channel.

struct ConnectReceiver::State {
  // Guards the three fields below, which the worker and the polling thread both touch.
  std::mutex mutex;
  std::optional<ConnectAnswer> answer;
  bool receiver_alive = true;
  // Lets try_recv tell a worker that ended without an answer from one that is still busy.
  bool sender_alive = true;
};

namespace {

class ConnectSender {
 public:
  explicit ConnectSender(std::shared_ptr<ConnectReceiver::State> state)
      : state_(std::move(state)) {}
  ConnectSender(ConnectSender&& o) noexcept = default;
  ~ConnectSender() {
    // A moved-from sender holds no state and must not mark the channel as closed.
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
  }
  // Hands the answer over; when nobody waits any more, a stream in it is closed here.
  void send(ConnectAnswer answer) {
    // Declared outside the locked block, so that a refused stream is closed after the mutex has
    // been released.
    std::optional<ConnectAnswer> unwanted;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->receiver_alive) {
        state_->answer = std::move(answer);
      } else {
        unwanted = std::move(answer);
      }
    }
  }

 private:
  std::shared_ptr<ConnectReceiver::State> state_;
};

// Returns false when the system cannot start another thread. Nobody joins the thread, so job must
// own everything it uses.
bool spawn_detached(std::function<void()> job) {
  try {
    std::thread(std::move(job)).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void encode_request(const quorvel::ClientMessage& msg, std::vector<std::uint8_t>& out) {
  msg.serialize(out);
}

// Both codes mean that a non-blocking socket has nothing to give or take right now, not that it
// failed.
bool would_block(const asio::error_code& ec) {
  return ec == asio::error::would_block || ec == asio::error::try_again;
}

// Splits "host:port" at the last colon; "[v6]:port" keeps the brackets off the host.
bool split_address(const std::string& address, std::string& host, std::string& port) {
  const auto colon = address.rfind(':');
  // Refuses an address without a colon and one with an empty port, such as "host:".
  if (colon == std::string::npos || colon + 1 >= address.size()) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // The length test runs first, so stoul sees at most five digits and cannot overflow. "99999"
  // passes that test and is refused by the range.
  return port.size() <= 5 && std::stoul(port) <= 65535;
}

}  // namespace

ConnectReceiver::ConnectReceiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

ConnectReceiver::~ConnectReceiver() {
  // Declared before the lock and therefore destroyed after it: a stream nobody collected is closed
  // once the mutex is free.
  std::optional<ConnectAnswer> dropped;
  std::lock_guard lock(state_->mutex);
  state_->receiver_alive = false;
  dropped = std::move(state_->answer);
  state_->answer.reset();
}

ConnectReceiver::Poll ConnectReceiver::try_recv(std::optional<ConnectAnswer>& out) {
  std::lock_guard lock(state_->mutex);
  if (state_->answer) {
    out = std::move(state_->answer);
    // A moved-from optional still counts as filled; without the reset the next call would report
    // an answer again.
    state_->answer.reset();
    return Poll::Answer;
  }
  // Reached only without an answer, so a worker that sent one and then ended still yields Answer
  // first. Empty means ask again later, Closed means nothing will come.
  return state_->sender_alive ? Poll::Empty : Poll::Closed;
}

// Tries the resolved endpoints in order and returns the first stream that connects, or else the
// text of the last failure. It blocks for the lookup plus up to CONNECT_TIMEOUT_PER_ADDRESS for
// each endpoint, which is why connect runs it on a worker.
ConnectAnswer connect_blocking(const std::string& address) {
  std::string host, port;
  if (!split_address(address, host, port)) return std::string("invalid socket address");
  asio::error_code ec;
  std::vector<tcp::endpoint> endpoints;
  {
    asio::io_context io;
    tcp::resolver resolver(io);
    const auto results = resolver.resolve(host, port, ec);
    if (ec) return ec.message();
    for (const auto& entry : results) {
      endpoints.push_back(entry.endpoint());
      // Bounds the number of attempts and with it the total connecting time.
      if (endpoints.size() == CONNECT_MAX_ADDRESSES) break;
    }
  }
  ConnectAnswer answer = std::string("no addresses resolved");
  for (const auto& endpoint : endpoints) {
    // Each attempt gets a context of its own. After a timeout the handler that has not run is
    // discarded with it, uncalled, so it cannot write to a result that no longer exists.
    auto io = std::make_unique<asio::io_context>();
    auto sock = std::make_unique<tcp::socket>(*io);
    // Serves as the mark for "the handler has not run yet"; an asynchronous connect does not
    // finish with this code.
    asio::error_code result = asio::error::would_block;
    sock->async_connect(endpoint, [&result](const asio::error_code& e) { result = e; });
    // Returns as soon as the handler has run, because no other work is left, or when the time is
    // up.
    io->run_for(CONNECT_TIMEOUT_PER_ADDRESS);
    if (result == asio::error::would_block) {
      asio::error_code ignored;
      sock->close(ignored);
      answer = asio::error_code(asio::error::timed_out).message();
      continue;
    }
    if (result) {
      answer = result.message();
      continue;
    }
    return std::make_unique<TcpStream>(std::move(io), std::move(sock));
  }
  return answer;
}

// ---------------------------------------------------------------------------------------------

NetClient::NetClient()
    : clock(Clock::now),
      spawn_worker(spawn_detached),
      connector([](const std::string& address, ConnectAnswer& answer) {
        answer = connect_blocking(address);
      }),
      encode(encode_request) {}
// Defined here because destroying the socket member needs the complete TcpStream type.
NetClient::~NetClient() = default;
NetClient::NetClient(NetClient&&) noexcept = default;
NetClient& NetClient::operator=(NetClient&&) noexcept = default;

// Hands the error out once. Moving alone would leave the optional filled, hence the reset.
std::optional<std::string> NetClient::take_error() {
  auto out = std::move(error);
  error.reset();
  return out;
}

// Keeps socket and connected in step. The buffers stay as they are, so callers that need them
// empty clear them.
void NetClient::close_socket() {
  socket.reset();
  connected = false;
}

void NetClient::lose_connection() {
  close_socket();
  error = "Connection lost";
}

// Drops the present connection or attempt and starts a new one in the background. It returns at
// once; success or failure shows up in a later poll, except for a worker that could not be
// started.
void NetClient::connect(std::string_view address) {
  engine::log::info("[net] connecting to {}", address);
  address_ = std::string(address);
  error.reset();
  // Has to come before close_socket, since send needs the open socket. Bytes the socket does not
  // take at once are lost in the clearing below.
  if (connected) send(quorvel::ClientMessage::Logout{});
  close_socket();
  connecting = false;
  // Destroying the old receiver tells a worker still running for an earlier address to close its
  // late stream instead of delivering it here.
  connect_result.reset();
  connect_started.reset();
  last_received.reset();
  read_buf.clear();
  outbox.clear();

  connecting = true;
  connect_started = clock();
  auto state = std::make_shared<ConnectReceiver::State>();
  connect_result = std::make_unique<ConnectReceiver>(state);
  // The sender sits in a shared_ptr because std::function needs a copyable callable and
  // ConnectSender can only be moved. The address and connector are copied, so the worker never
  // touches the NetClient. When the last copy of the job is gone, the sender goes too and the
  // channel closes.
  auto job = [addr = std::string(address), sender = std::make_shared<ConnectSender>(state),
              connect = connector]() {
    // An exception leaving a thread would end the program (out of file descriptors, say); caught
    // here, the channel closes without an answer and the poll reports the worker as died.
    try {
      ConnectAnswer answer = std::string("no addresses resolved");
      connect(addr, answer);
      sender->send(std::move(answer));
    } catch (...) {
    }
  };
  // A thread that cannot be started is a failed attempt, not the end of the program.
  if (!spawn_worker(std::move(job))) {
    connecting = false;
    connect_result.reset();
    connect_started.reset();
    error = "failed to spawn thread";
    engine::log::warn("[net] {}", *error);
  }
}

// Does one stage per call: a connection completed in this call is first read in the next one.
void NetClient::poll() {
  // Failures also reach the run log, not only standard error and the notice line.
  const bool had_error = error.has_value();
  // Remembered beforehand, because poll_connecting clears the flag on failure and the log text
  // depends on it.
  const bool was_connecting = connecting;
  if (connecting) {
    poll_connecting();
  } else if (connected) {
    poll_connected();
  }
  // Only an error that arose in this poll is logged, so one that nobody has taken yet is not
  // repeated every frame.
  if (had_error || !error) return;
  if (was_connecting)
    engine::log::warn("[net] connecting to {} failed: {}", address_, *error);
  else
    engine::log::warn("[net] connection to {} ended: {}", peer_, *error);
}

void NetClient::poll_connecting() {
  std::optional<ConnectAnswer> answer;
  // A lost channel and a dead worker are turned into error texts, so that they take the same path
  // as a failed connect.
  if (!connect_result) {
    answer = std::string("connect lost");
  } else if (connect_result->try_recv(answer) == ConnectReceiver::Poll::Closed) {
    answer = std::string("connect worker died");
  }
  // This limit also covers the name lookup, which connect_blocking does not bound. It is tested
  // after try_recv, so even a success arriving past the limit counts as timed out.
  if (connect_started && clock() - *connect_started > CONNECT_TIMEOUT_OVERALL) {
    connecting = false;
    connect_result.reset();
    error = "connection timed out";
    answer.reset();  // closes a stream that came too late
    return;
  }
  if (!answer) return;
  connecting = false;
  connect_result.reset();
  if (auto* text = std::get_if<std::string>(&*answer)) {
    error = *text;
    return;
  }
  auto stream = std::move(std::get<std::unique_ptr<TcpStream>>(*answer));
  asio::error_code ec;
  // The read and write loops stop on would_block; with a blocking socket they would stall the
  // frame.
  stream->sock().non_blocking(true, ec);
  if (ec) {
    error = "socket setup failed";
    return;
  }
  stream->sock().set_option(tcp::no_delay(true), ec);  // a failure only costs latency
  const auto peer = stream->sock().remote_endpoint(ec);
  // ec now holds the result of remote_endpoint. If that failed, the requested address stands in
  // for the peer in the log.
  peer_ = ec ? address_ : peer.address().to_string() + ":" + std::to_string(peer.port());
  engine::log::info("[net] connected to {}", peer_);
  socket = std::move(stream);
  connected = true;
  // Counts the connect as the first sign of life, so that silence is measured from here until
  // bytes arrive.
  last_received = clock();
}

void NetClient::poll_connected() {
  if (!flush_outbox()) {
    lose_connection();
    std::cerr << "[net] poll: flush_outbox failed -> Connection lost" << std::endl;
    return;
  }

  // Read what the socket holds, but never more than the buffer cap in one poll: the rest waits
  // in the socket for the next frame, so a burst of small frames cannot end the connection.
  std::array<std::uint8_t, READ_CHUNK> chunk;
  std::string outcome;
  // The cap must be at least FRAME_PAYLOAD_CAP + 4. Otherwise a frame of the largest size could
  // fill the buffer without ever being complete, and reading would stop for good.
  while (read_buf.size() < READ_BUF_CAP) {
    const std::size_t want = std::min(chunk.size(), READ_BUF_CAP - read_buf.size());
    asio::error_code ec;
    const std::size_t n = socket->sock().read_some(asio::buffer(chunk.data(), want), ec);
    if (would_block(ec)) break;
    if (ec == asio::error::interrupted) continue;
    if (ec == asio::error::eof || (!ec && n == 0)) {
      outcome = "end of stream";
      break;
    }
    if (ec) {
      outcome = ec.message();
      break;
    }
    read_buf.insert(read_buf.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    last_received = clock();
  }
  // A loss wins over data: frames read in this same poll are dropped undecoded.
  if (!outcome.empty()) {
    std::cerr << "[net] poll: read_into -> " << outcome << " -> Connection lost" << std::endl;
    read_buf.clear();
    lose_connection();
    return;
  }

  // Kept apart from inbox until the whole pass has succeeded, so a bad frame also discards the
  // good ones decoded before it in this pass.
  std::vector<quorvel::ServerMessage> decoded;
  std::size_t pos = 0;
  std::optional<std::string> frame_error;
  while (read_buf.size() - pos > 3) {
    const std::uint8_t* p = read_buf.data() + pos;
    // Most significant byte first: 0, 0, 1, 2 gives 258. Widening before the shift keeps a first
    // byte of 0x80 or more out of the sign bit of an int.
    const std::size_t n =
        (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
    // Checked before waiting for the payload, so an oversized length fails at once.
    if (n > FRAME_PAYLOAD_CAP) {
      frame_error = "frame length over cap";
      break;
    }
    // An incomplete frame stays in the buffer and its header is read again next time. With 10
    // bytes left and n = 8, 12 are needed, so the loop stops.
    if (read_buf.size() - pos < n + 4) break;
    auto result = quorvel::ServerMessage::deserialize(std::span<const std::uint8_t>(p + 4, n));
    if (!result) {
      frame_error = "undecodable frame (" + std::to_string(n) + " B): " + result.error().text();
      break;
    }
    decoded.push_back(std::move(result).value());
    pos += n + 4;
  }
  if (frame_error) {
    close_socket();
    read_buf.clear();
    error = "Protocol error: " + *frame_error;
    return;
  }
  // Removes the consumed frames in one go; an incomplete tail moves to the front for the next
  // poll.
  read_buf.erase(read_buf.begin(), read_buf.begin() + static_cast<std::ptrdiff_t>(pos));
  for (auto& m : decoded) inbox.push_back(std::move(m));
}

// Queues one frame and tries to write it at once. True means queued or written, not delivered.
// After a failed flush the socket stays open here; poll flushes again and closes it if that fails
// too.
bool NetClient::send(const quorvel::ClientMessage& msg) {
  if (!socket) return false;
  std::vector<std::uint8_t> payload;
  try {
    encode(msg, payload);
    // The length must fit the 32-bit header. Throwing takes the same path as a failure in encode.
    if (payload.size() > 0xFFFFFFFFull) throw std::length_error("payload does not fit a frame");
  } catch (const std::exception& e) {
    // Reported like every other connection failure instead of ending the program.
    close_socket();
    error = std::string("serialize message: ") + e.what();
    return false;
  }
  const auto n = static_cast<std::uint32_t>(payload.size());
  // Mirrors the decoding in poll_connected: a payload of 258 bytes gets the header 0, 0, 1, 2.
  const std::array<std::uint8_t, 4> header = {
      static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
      static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  outbox.insert(outbox.end(), header.begin(), header.end());
  outbox.insert(outbox.end(), payload.begin(), payload.end());
  return flush_outbox();
}

// Writes from the front of outbox until it is empty or the socket takes no more.
bool NetClient::flush_outbox() {
  if (!socket) return false;
  std::size_t written = 0;
  bool ok = true;
  while (written < outbox.size()) {
    asio::error_code ec;
    const std::size_t n = socket->sock().write_some(
        asio::buffer(outbox.data() + written, outbox.size() - written), ec);
    if (would_block(ec)) {
      // A full socket is normal and the rest waits for the next flush. It counts as a failure only
      // when more than OUTBOX_CAP bytes are left over.
      ok = outbox.size() - written <= OUTBOX_CAP;
      break;
    }
    if (ec == asio::error::interrupted) continue;
    if (ec) {
      std::cerr << "[net] flush_outbox write error: " << ec.message() << std::endl;
      ok = false;
      break;
    }
    // Without this exit a write that takes nothing and reports no error would loop forever.
    if (n == 0) {
      ok = false;
      break;
    }
    written += n;
  }
  // Runs after failures too, so that bytes already written are not sent twice by a later flush.
  outbox.erase(outbox.begin(), outbox.begin() + static_cast<std::ptrdiff_t>(written));
  return ok;
}

// The log lines and the Logout come first because they depend on the flags and the socket cleared
// below. Unlike connect, this does not reset error.
void NetClient::disconnect() {
  if (connected) engine::log::info("[net] disconnected from {}", peer_);
  if (connecting) engine::log::info("[net] connecting to {} given up", address_);
  if (connected) send(quorvel::ClientMessage::Logout{});
  close_socket();
  connecting = false;
  connect_result.reset();
  connect_started.reset();
  last_received.reset();
  read_buf.clear();
  outbox.clear();
}

void net_poll_system(engine::ResMut<NetClient> net) {
  net->poll();
}

}  // namespace client
