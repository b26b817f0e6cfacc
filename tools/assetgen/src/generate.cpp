#include "generate.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace assetgen {

namespace {

// Copies the hand-written shader sources; a missing folder copies nothing.
void copy_shaders(Output& out, const std::filesystem::path& dir) {
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.write("shaders/" + f.filename().string(), bytes);
  }
}

}  // namespace

Result generate(const std::filesystem::path& out_dir, const std::filesystem::path& shader_dir) {
  Result r;
  try {
    Output out(out_dir);
    write_textures(out);
    write_characters(out);
    write_world_models(out);
    write_items(out);
    copy_shaders(out, shader_dir);
    r.files = out.written();
    if (!out.error().empty()) {
      r.ok = false;
      r.error = out.error();
    }
  } catch (const std::exception& e) {
    r.ok = false;
    r.error = e.what();
  }
  return r;
}

}  // namespace assetgen
