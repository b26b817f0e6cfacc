/*
 * Puts generated bytes on disk under a root folder and records each relative path that succeeded.
 * The first failure stays in error_ and blocks later writes, so a caller can check once after many
 * calls.
 */
#include "output.hpp"

#include <fstream>
#include <system_error>

namespace assetgen {

bool Output::write(const std::string& relative, const std::vector<uint8_t>& bytes) {
  if (!error_.empty()) return false;
  std::filesystem::path path = root_ / relative;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    error_ = "cannot create " + path.parent_path().string() + ": " + ec.message();
    return false;
  }
  // Leave an identical file alone so its time stamp, and whatever depends on it, stays put.
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      if (old == bytes) {
        // Listed although the disk was not touched, so the list covers unchanged files too.
        written_.push_back(relative);
        return true;
      }
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write failure still reaches the check below.
  out.close();
  if (!out) {
    error_ = "cannot write " + path.string();
    return false;
  }
  written_.push_back(relative);
  return true;
}

}  // namespace assetgen
