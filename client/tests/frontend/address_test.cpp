/*
 * Checks the address-building helpers from a table of typed strings: empty input yields the
 * loopback default, a name without a colon gains port 25000, and one holding a colon passes
 * through untouched.
 */
#include "client/frontend/join/address.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace client {
namespace {

TEST(FormAddress, Table) {
  struct Case {
    std::string typed;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", "127.0.0.1:25000"},
      {"10.1.2.3", "10.1.2.3:25000"},
      {"game.example.org", "game.example.org:25000"},
      {"game.example.org:7000", "game.example.org:7000"},
      {"host:", "host:"},  // used as typed; the network client reports the failure
      {":", ":"},
      {"a:b:c", "a:b:c"},
      {"127.0.0.1:25000", "127.0.0.1:25000"},
  };
  for (const auto& c : cases) EXPECT_EQ(form_address(c.typed), c.want) << "typed: " << c.typed;
}

TEST(FormAddress, FixedServers) {
  EXPECT_EQ(local_server_address(), "127.0.0.1:25000");
  EXPECT_FALSE(public_server_host().empty());
  // The host is read back from its own accessor, so this holds for whichever host it returns.
  EXPECT_EQ(public_server_address(), std::string(public_server_host()) + ":25000");
}

}  // namespace
}  // namespace client
