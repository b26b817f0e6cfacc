// Writes one encoded sample of every server message into a folder, as the fuzzer's first corpus.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "quorvel/testsupport/mirror.hpp"
#include "samples.hpp"

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage, 1 a sample that could not be written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // A folder that already exists is fine.
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const auto& msg : samples::server_messages()) {
    const auto bytes = quorvel::testsupport::serialize_server(msg);
    // Names count up from sample-0, so another run overwrites the same files.
    std::ofstream out(dir / ("sample-" + std::to_string(n++)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, since the stream stays in its failed state.
    if (!out) {
      std::fprintf(stderr, "cannot write into %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
