/*
 * Walks a directory tree and turns file paths into valid UTF-8 text with forward slashes.
 */
#include "client/core/file_walk.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace client {

namespace fs = std::filesystem;

// Uses its own stack instead of recursion. Symlinks are not followed: a link to a folder goes to
// visit like a file, so links can't cause a loop. Folders that can't be opened are skipped.
void walk_files(
    const fs::path& dir,
    const std::function<void(const fs::directory_entry&, const fs::file_status&)>& visit) {
  std::vector<fs::path> stack{dir};
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& entry = *it;
      std::error_code sec;
      const fs::file_status st = entry.symlink_status(sec);
      if (sec) continue;
      if (fs::is_directory(st)) {
        stack.push_back(entry.path());
        continue;
      }
      visit(entry, st);
    }
  }
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t need = 0;
    // These bounds apply to the second byte only. The cases below narrow them to shut out overlong
    // forms, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j <= need && i + j < s.size(); ++j) {
      const auto b = static_cast<unsigned char>(s[i + j]);
      const unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (j == need + 1) {
      out.append(s.substr(i, need + 1));
    } else {
      out += "\xEF\xBF\xBD";
    }
    // Skips just the bytes that fitted, at least one. For E2 82 41, j stops at 2: one replacement
    // character is written, and 41 is then read as "A".
    i += j;
  }
  return out;
}

std::string relative_path_text(const fs::path& file, const fs::path& root) {
  std::string rel = lossy_utf8(file.lexically_relative(root).generic_string());
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return rel;
}

}  // namespace client
