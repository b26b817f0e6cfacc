#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "client/core/net.hpp"

namespace client::testing {

// A scripted game server on the loopback interface: accepts one connection and writes and reads
// raw bytes, blocking.
class LoopbackPeer {
 public:
  LoopbackPeer()
      : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {}

  std::string address() const {
    return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }

  void accept() { sock_ = acceptor_.accept(); }
  asio::ip::tcp::socket& sock() { return sock_; }

  void write(const std::vector<std::uint8_t>& bytes) { asio::write(sock_, asio::buffer(bytes)); }

  // Reads exactly n bytes; fewer when the client closed first.
  std::vector<std::uint8_t> read(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    asio::error_code ec;
    const auto got = asio::read(sock_, asio::buffer(out), ec);
    out.resize(got);
    return out;
  }

  // Reads one frame's payload; empty optional when the stream ended.
  std::optional<std::vector<std::uint8_t>> read_frame() {
    const auto header = read(4);
    if (header.size() < 4) return std::nullopt;
    const std::size_t n = (std::size_t{header[0]} << 24) | (std::size_t{header[1]} << 16) |
                          (std::size_t{header[2]} << 8) | header[3];
    auto payload = read(n);
    if (payload.size() < n) return std::nullopt;
    return payload;
  }

  // True when the client closed its end (a read sees the end of the stream).
  bool sees_end_of_stream() {
    std::uint8_t byte;
    asio::error_code ec;
    sock_.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

  void close() {
    asio::error_code ec;
    sock_.close(ec);
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::socket sock_{io_};
};

inline std::vector<std::uint8_t> frame(const std::vector<std::uint8_t>& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(n >> 24),
                                   static_cast<std::uint8_t>(n >> 16),
                                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Polls until the condition holds or ten seconds pass (a bound for slow sanitizer builds).
inline bool poll_until(NetClient& net, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    net.poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Connects the client to the peer and waits until the connection is up.
inline bool connect_pair(NetClient& net, LoopbackPeer& peer) {
  net.connect(peer.address());
  peer.accept();
  return poll_until(net, [&] { return net.connected; });
}

}  // namespace client::testing
