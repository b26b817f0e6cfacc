#pragma once
// Connects a network client to a loopback peer and records every request it sends, so tests can
// check what a system asked of the server.

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/core/net.hpp"
#include "support/loopback_peer.hpp"

namespace client::testing {

class NetRecorder {
 public:
  // Connects `net` (which must outlive the recorder's use) and starts recording.
  void attach(NetClient& net) {
    net.connect(peer.address());
    peer.accept();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!net.connected && std::chrono::steady_clock::now() < until) {
      net.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(net.connected);
    auto real = net.encode;
    auto log = sent_;
    net.encode = [real, log](const quorvel::ClientMessage& m, std::vector<std::uint8_t>& out) {
      log->push_back(m);
      real(m, out);
    };
  }
  const std::vector<quorvel::ClientMessage>& sent() const { return *sent_; }
  // Takes what was recorded so far.
  std::vector<quorvel::ClientMessage> take() { return std::exchange(*sent_, {}); }

  LoopbackPeer peer;

 private:
  std::shared_ptr<std::vector<quorvel::ClientMessage>> sent_ =
      std::make_shared<std::vector<quorvel::ClientMessage>>();
};

}  // namespace client::testing
