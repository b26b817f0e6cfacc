#pragma once
// Builds material packages with the run-time material compiler.
#include "engine/render/render_types.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace utils {
class JobSystem;
}

namespace engine::detail {

struct MaterialPackage {
  std::vector<std::uint8_t> bytes;
  std::string error;  // empty on success
};

// The standard material in one of its fixed-function variants.
MaterialPackage build_standard_material(utils::JobSystem& js, bool unlit, AlphaMode::Kind alpha, bool opengl);
// Unlit, vertex-coloured, double-sided; for debug lines.
MaterialPackage build_line_material(utils::JobSystem& js, bool opengl);

}  // namespace engine::detail
