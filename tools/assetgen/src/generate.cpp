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
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    out.write("shaders/" + f.filename().string(), bytes);
  }
}

constexpr const char* kManifest = ".assetgen-files";

std::vector<std::string> read_manifest(const std::filesystem::path& dir) {
  std::vector<std::string> files;
  std::ifstream in(dir / kManifest);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) files.push_back(line);
  return files;
}

// Removes what an earlier run wrote and this one did not (a renamed model, a deleted shader), so
// the folder holds exactly the current set; files written by anyone else are never touched.
void prune_and_record(const std::filesystem::path& dir, const std::vector<std::string>& before,
                      const std::vector<std::string>& now) {
  std::vector<std::string> sorted = now;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& old : before) {
    if (std::binary_search(sorted.begin(), sorted.end(), old)) continue;
    // Only plain relative names that stay inside the folder.
    std::filesystem::path rel(old);
    if (rel.is_absolute() || old.find("..") != std::string::npos) continue;
    std::error_code ec;
    std::filesystem::remove(dir / rel, ec);
  }
  std::ofstream out(dir / kManifest, std::ios::trunc);
  for (const auto& f : now) out << f << "\n";
}

}  // namespace

Result generate(const std::filesystem::path& out_dir, const std::filesystem::path& shader_dir) {
  Result r;
  try {
    const std::vector<std::string> before = read_manifest(out_dir);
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
    } else {
      prune_and_record(out_dir, before, r.files);
    }
  } catch (const std::exception& e) {
    r.ok = false;
    r.error = e.what();
  }
  return r;
}

}  // namespace assetgen
