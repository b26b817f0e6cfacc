// The version texts are written once in code (the project version, the shared protocol version);
// the READMEs quote them, and go stale unnoticed when a version moves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/core/state.hpp"
#include "quorvel/messages.hpp"

namespace client {
namespace {

std::string read_source(const std::string& relative) {
  std::ifstream in(std::filesystem::path(QUORVEL_SOURCE_DIR) / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(VersionTexts, ReadmesQuoteTheCurrentVersions) {
  struct Case {
    const char* file;
    std::string quoted;
  };
  const Case cases[] = {
      {"README.md", "\"" + window_title() + "\""},
      {"tools/standin_server/README.md", "(\"" + std::string(quorvel::PROTOCOL_VERSION) + "\""},
  };
  for (const Case& c : cases) {
    const std::string text = read_source(c.file);
    ASSERT_FALSE(text.empty()) << c.file;
    EXPECT_NE(text.find(c.quoted), std::string::npos) << c.file << " should quote " << c.quoted;
  }
}

}  // namespace
}  // namespace client
