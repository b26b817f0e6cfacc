#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace client {

// Calls `visit` for every entry below `dir` that is not a folder, with the entry's own status (a
// link's, not its target's). Links are never entered, so the walk cannot loop or leave `dir`;
// folders and entries that cannot be read are skipped.
void walk_files(const std::filesystem::path& dir,
                const std::function<void(const std::filesystem::directory_entry&,
                                         const std::filesystem::file_status&)>& visit);

// Bytes that are not UTF-8 become U+FFFD, one for each maximal ill-formed run.
std::string lossy_utf8(std::string_view s);

// `file` relative to `root` as text: "/" between folder names, U+FFFD for bytes that are not UTF-8.
std::string relative_path_text(const std::filesystem::path& file,
                               const std::filesystem::path& root);

}  // namespace client
