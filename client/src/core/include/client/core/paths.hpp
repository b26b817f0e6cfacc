#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace client {

// The folder of the running executable, when the platform tells it.
std::optional<std::filesystem::path> program_dir();

// The asset folder: the first of program folder + "assets", program folder + "../../client/assets",
// "client/assets" and "assets" (the last two under the working directory) that holds an entry named
// "models"; else "assets". `cwd` resolves the relative candidates when they are probed; an empty
// `program` makes the first two relative as well.
std::filesystem::path find_asset_root(const std::filesystem::path& program,
                                      const std::filesystem::path& cwd);

// Whether a name that came from the server may become one component of an asset path: no path
// separators, no drive, no "..", no control characters, not empty.
bool is_safe_asset_name(std::string_view name);

// prefix + name + suffix when the name is safe; otherwise the empty path, which loads nothing.
std::string asset_name_path(std::string_view prefix, std::string_view name,
                            std::string_view suffix);

// The icon of an item: "textures/items/" + name + ".png", the name unchanged.
std::string item_icon_path(std::string_view name);

}  // namespace client
