#pragma once

// A blocking loopback client for tests: frames requests with the client's own encoder and reads
// replies with the client's own decoder. Every read is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorvel/messages.hpp"

namespace quorvel::standin::support {

class TestClient {
 public:
  explicit TestClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{2, 0};  // every read is bounded
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~TestClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  void raw(const std::vector<std::uint8_t>& bytes) {
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  static std::vector<std::uint8_t> frame(const ClientMessage& msg) {
    std::vector<std::uint8_t> out(4);
    msg.serialize(out);  // appends after the room left for the length
    const auto n = static_cast<std::uint32_t>(out.size() - 4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    return out;
  }
  void send(const ClientMessage& msg) { raw(frame(msg)); }

  // The next message, or nothing when the stream ended or stayed silent for two seconds.
  std::optional<ServerMessage> next() {
    std::uint8_t head[4];
    if (!read_exact(head, 4)) return std::nullopt;
    const std::uint32_t n = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                            (std::uint32_t{head[2]} << 8) | head[3];
    if (n > (1u << 20)) return std::nullopt;
    std::vector<std::uint8_t> payload(n);
    if (!read_exact(payload.data(), n)) return std::nullopt;
    auto msg = ServerMessage::deserialize(payload);
    if (!msg) {
      ADD_FAILURE() << "undecodable reply: " << msg.error().text();
      return std::nullopt;
    }
    return std::move(msg).value();
  }

  // Skips other messages (snapshots) until one of type T, within a bounded number of messages.
  template <class T>
  std::optional<T> wait_for() {
    for (int i = 0; i < 200; ++i) {
      auto m = next();
      if (!m) return std::nullopt;
      if (auto* v = std::get_if<T>(&m->value)) return *v;
    }
    return std::nullopt;
  }

  // True when the server closed the stream (reads end) within the bound.
  bool closed_by_server() {
    std::uint8_t buf[4096];
    for (int i = 0; i < 1000; ++i) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
    return false;
  }

 private:
  bool read_exact(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const ssize_t got = ::recv(fd_, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
};

}  // namespace quorvel::standin::support
