#pragma once

// The stand-in server's network side: one thread, non-blocking loopback sockets and poll(2). Frames
// are a 4-byte big-endian payload length and the payload, as the client writes them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "game.hpp"
#include "request_log.hpp"

namespace quorvel::standin {

inline constexpr std::uint32_t MAX_PAYLOAD = 1u << 20;
inline constexpr std::size_t MAX_CONNECTIONS = 16;
// A client that stops reading is dropped before its backlog grows without bound.
inline constexpr std::size_t MAX_OUTBOX = 8u << 20;

class ServerLoop {
 public:
  // Binds 127.0.0.1 on `port` (0 picks a free one). Failure is the reason as text.
  static std::variant<std::unique_ptr<ServerLoop>, std::string> open(std::uint16_t port,
                                                                     LogSink log,
                                                                     GameConfig config = {});
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  std::uint16_t port() const { return port_; }

  // Serves until `stop` turns true or `limit` has passed.
  void run(const std::atomic<bool>& stop, std::chrono::steady_clock::duration limit);

 private:
  struct Conn {
    int fd = -1;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
    std::size_t out_sent = 0;
  };

  ServerLoop(int listen_fd, std::uint16_t port, LogSink log, GameConfig config);
  void accept_all();
  bool read_from(ConnId id, Conn& c);  // false: close it
  bool frame_requests(ConnId id, Conn& c);
  bool flush(Conn& c);
  void deliver();
  void close_conn(ConnId id, const std::string& why);

  int listen_fd_;
  std::uint16_t port_;
  LogSink log_;
  Game game_;
  std::map<ConnId, Conn> conns_;
  ConnId next_id_ = 1;
};

}  // namespace quorvel::standin
