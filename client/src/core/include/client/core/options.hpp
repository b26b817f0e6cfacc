#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace client {

// The user's settings that outlive a run, kept in "options.json" in the working directory.
struct Options {
  bool fullscreen = false;
  bool vsync = false;
  std::uint32_t frame_limit = 240;
  bool remember_name = false;
  std::string saved_name;

  static constexpr const char* FILE_NAME = "options.json";

  // Reads the file; any fault gives the defaults for all five fields. `outcome`, when given, gets
  // what happened for the run log: the path, then "read", "missing: defaults", "unreadable:
  // defaults" or "not a valid options file: defaults".
  static Options load(std::string* outcome = nullptr);
  static Options load_from(const std::filesystem::path& path, std::string* outcome = nullptr);
  // Parses the file's text; any fault gives the defaults for all five fields.
  static Options parse(std::string_view text);
  // The same, with none for a fault.
  static std::optional<Options> try_parse(std::string_view text);

  // The settings for the run log, without the saved name.
  std::string summary() const;

  // Writes the file through a temporary beside it and a rename; failures are ignored.
  void save() const;
  void save_to(const std::filesystem::path& path) const;
  // The file's text: two-space indent, keys in field order, no newline after the brace.
  std::string to_json() const;

  bool operator==(const Options&) const = default;
};

}  // namespace client
