#pragma once
// Where generated files go, and the list of what was written (for the tests and the summary).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

class Output {
 public:
  explicit Output(std::filesystem::path root) : root_(std::move(root)) {}
  // Writes `bytes` to root/relative, creating folders; false with `error` set on failure.
  bool write(const std::string& relative, const std::vector<uint8_t>& bytes);
  const std::vector<std::string>& written() const { return written_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::vector<std::string> written_;
  std::string error_;
};

}  // namespace assetgen
