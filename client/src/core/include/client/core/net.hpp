#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/ecs/ecs.hpp"
#include "quorvel/messages.hpp"

namespace asio {
class io_context;
}

namespace client {

// The game server's port when an address names none, and the server on this machine.
inline constexpr std::uint16_t DEFAULT_PORT = 25000;
inline constexpr std::string_view LOCAL_SERVER_HOST = "127.0.0.1";
// "127.0.0.1:25000".
std::string local_server_address();

// Limits of the connection.
inline constexpr std::size_t FRAME_PAYLOAD_CAP = 1'048'576;
inline constexpr std::size_t READ_BUF_CAP = FRAME_PAYLOAD_CAP + 4;
inline constexpr std::size_t READ_CHUNK = 8'192;
inline constexpr std::size_t OUTBOX_CAP = 1'048'576;
inline constexpr std::chrono::seconds CONNECT_TIMEOUT_PER_ADDRESS{4};
inline constexpr std::chrono::seconds CONNECT_TIMEOUT_OVERALL{10};
inline constexpr std::size_t CONNECT_MAX_ADDRESSES = 4;

// A connected TCP stream together with the I/O context it belongs to.
class TcpStream;

// What a connect worker hands back: a connected stream or the last error's text.
using ConnectAnswer = std::variant<std::unique_ptr<TcpStream>, std::string>;

// The receiving end of a connect worker's one-shot channel. Dropping it tells the worker that
// nobody waits any more; a stream that arrives afterwards is closed.
class ConnectReceiver {
 public:
  enum class Poll { Empty, Answer, Closed };
  struct State;
  explicit ConnectReceiver(std::shared_ptr<State> state);
  ~ConnectReceiver();
  ConnectReceiver(const ConnectReceiver&) = delete;
  ConnectReceiver& operator=(const ConnectReceiver&) = delete;
  // Looks for the answer without waiting.
  Poll try_recv(std::optional<ConnectAnswer>& out);

 private:
  std::shared_ptr<State> state_;
};

// Resolves "host:port" and tries the first four addresses with a time-out each.
ConnectAnswer connect_blocking(const std::string& address);

// The client's one connection to the game server.
class NetClient {
 public:
  using Clock = std::chrono::steady_clock;

  NetClient();
  ~NetClient();
  NetClient(NetClient&&) noexcept;
  NetClient& operator=(NetClient&&) noexcept;

  // Starts a new connection attempt on a short-lived worker thread.
  void connect(std::string_view address);
  // Advances a pending connect, or flushes the outbox and reads, frames and decodes.
  void poll();
  // Frames and writes a request. False when there is no socket or the connection is unusable.
  bool send(const quorvel::ClientMessage& msg);
  // Writes as much of the outbox as the socket takes; false when the connection is unusable.
  bool flush_outbox();
  // Says goodbye when connected and closes; `error` and `inbox` stay.
  void disconnect();

  // Takes the last error (it becomes absent).
  std::optional<std::string> take_error();

  std::unique_ptr<ConnectReceiver> connect_result;
  std::vector<std::uint8_t> read_buf;
  std::vector<std::uint8_t> outbox;
  std::vector<quorvel::ServerMessage> inbox;
  std::optional<std::string> error;
  std::optional<Clock::time_point> connect_started;
  // When the server last sent a byte (or the connection came up): how long it has been silent.
  std::optional<Clock::time_point> last_received;
  std::unique_ptr<TcpStream> socket;
  bool connecting = false;
  bool connected = false;

  // Seams for tests: the clock of the connect time-out, how a connect worker is started (false
  // when it could not be), what the worker runs to connect, and the request encoder.
  std::function<Clock::time_point()> clock;
  std::function<bool(std::function<void()>)> spawn_worker;
  std::function<void(const std::string& address, ConnectAnswer& answer)> connector;
  std::function<void(const quorvel::ClientMessage&, std::vector<std::uint8_t>&)> encode;

 private:
  // The address of the last connect attempt and, once up, the peer it reached, for the run log.
  std::string address_;
  std::string peer_;

  void close_socket();
  void lose_connection();
  void poll_connecting();
  void poll_connected();
};

// The per-frame driver of the connection, in every state, chained before the dispatcher.
void net_poll_system(engine::ResMut<NetClient> net);

}  // namespace client
