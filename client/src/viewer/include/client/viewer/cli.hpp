#pragma once
// The viewer's command line: model names with their own options, then or between them the
// viewer's options, turned into a ViewerCfg.

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "client/viewer/viewer.hpp"

namespace client::viewer {

// Subjects placed without --pos stand in a row along x, this far apart, centred on the origin.
inline constexpr float SUBJECT_SPACING = 2.0f;

struct CommandLine {
  std::optional<ViewerCfg> cfg;  // run the viewer with it; none: end with `exit_code`
  int exit_code = 0;
  std::string out;  // for standard output (the usage, a model list)
  std::string err;  // one line for standard error, naming the bad argument
};

std::string usage();

// `args` without the program name; model names are checked against `asset_root`.
CommandLine parse_command_line(std::span<const std::string> args,
                               const std::filesystem::path& asset_root);

}  // namespace client::viewer
