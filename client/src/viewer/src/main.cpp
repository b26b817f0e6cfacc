// quorvel_viewer: the model viewer as a program of its own.

#include <cstdio>
#include <string>
#include <vector>

#include "client/viewer/cli.hpp"
#include "client/viewer/viewer.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  client::viewer::CommandLine line =
      client::viewer::parse_command_line(args, client::viewer::asset_dir());
  if (!line.out.empty()) std::fputs(line.out.c_str(), stdout);
  if (!line.err.empty()) std::fprintf(stderr, "%s\n", line.err.c_str());
  // No configuration means there is nothing to run: help, the model list or an error has been
  // printed above, and the parser's exit code is passed on.
  if (!line.cfg) return line.exit_code;
  client::viewer::run(std::move(*line.cfg));
  return 0;
}
