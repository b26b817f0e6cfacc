/*
 * Finds the program's folder and the asset folder, and builds asset paths from bare names. Names
 * pass a check before they are joined to a prefix and suffix; a refused one gives an empty string,
 * which callers must be ready for.
 */
#include "client/core/paths.hpp"

#include <array>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace client {

namespace fs = std::filesystem;

std::optional<fs::path> program_dir() {
  std::error_code ec;
#if defined(_WIN32)
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  // A completely filled buffer means that the path was cut off, so it counts as a failure like 0.
  if (n == 0 || n >= buf.size()) return std::nullopt;
  buf.resize(n);
  fs::path exe(buf);
#else
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
#endif
  if (!exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

// The first candidate with a "models" entry wins, so folders near the program come before those
// under cwd. Relative candidates are probed under cwd but returned unchanged, so the result holds
// only while that stays the working directory.
fs::path find_asset_root(const fs::path& program, const fs::path& cwd) {
  const std::array<fs::path, 4> candidates = {program / "assets", program / "../../client/assets",
                                              fs::path("client/assets"), fs::path("assets")};
  for (const auto& candidate : candidates) {
    const fs::path probe = candidate.is_absolute() ? candidate : cwd / candidate;
    std::error_code ec;
    // Any entry named "models" counts, a plain file included.
    if (fs::exists(probe / "models", ec) && !ec) return candidate;
  }
  // Equals the last candidate, so the result alone does not tell a found folder from a missing
  // one.
  return "assets";
}

bool is_safe_asset_name(std::string_view name) {
  if (name.empty()) return false;
  // Refused anywhere in the name, so "a..b" fails as well as "..".
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Separators would lead into other folders, and a colon could name a Windows drive. Bytes from
    // 0x80 up pass, so UTF-8 names work.
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string asset_name_path(std::string_view prefix, std::string_view name,
                            std::string_view suffix) {
  if (!is_safe_asset_name(name)) return {};
  std::string out;
  out.reserve(prefix.size() + name.size() + suffix.size());
  out.append(prefix).append(name).append(suffix);
  return out;
}

std::string item_icon_path(std::string_view name) {
  return asset_name_path("textures/items/", name, ".png");
}

}  // namespace client
