#pragma once
// The receiving side of render extraction. The GPU backend implements it; tests and benchmarks use
// recording or empty sinks, so extraction runs without a display.
#include "engine/render/render_types.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class RenderSink {
 public:
  virtual ~RenderSink() = default;
  virtual std::optional<std::string> set_mesh(RenderKey key, const MeshData& mesh) = 0;
  virtual void remove_mesh(RenderKey key) = 0;
  virtual std::optional<std::string> set_image(RenderKey key, const ImageData& image) = 0;
  virtual std::optional<std::string> set_render_target(RenderKey key, std::uint32_t width,
                                                       std::uint32_t height) = 0;
  virtual void remove_image(RenderKey key) = 0;
  virtual std::optional<std::string> set_standard_material(RenderKey key,
                                                           const StandardMaterialDesc& desc) = 0;
  virtual std::optional<std::string> set_custom_material(RenderKey key, const std::string& source,
                                                         const CustomMaterialParams& params) = 0;
  virtual void remove_material(RenderKey key) = 0;
  virtual void set_instance(RenderKey key, const InstanceDesc& desc) = 0;
  virtual void set_instance_transform(RenderKey key, const glm::mat4& world) = 0;
  // New joint matrices of an instance last set with as many of them. False when the sink did not
  // take them (it poses only parts that may be seen): send them again in a later frame.
  virtual bool set_instance_joints(RenderKey key, std::span<const glm::mat4> joints) {
    (void)key, (void)joints;
    return true;
  }
  virtual void remove_instance(RenderKey key) = 0;
  virtual void set_directional_light(RenderKey key, const DirectionalLightDesc& desc) = 0;
  virtual void set_point_light(RenderKey key, const PointLightDesc& desc) = 0;
  virtual void remove_light(RenderKey key) = 0;
  virtual void set_ambient(const AmbientDesc& ambient) = 0;
  virtual void set_camera(RenderKey key, const CameraDesc& desc) = 0;
  virtual void remove_camera(RenderKey key) = 0;
  virtual void debug_line(const DebugLine& line) = 0;
  virtual void debug_sphere(glm::vec3 center, float radius, glm::vec4 color_srgb, int segments) = 0;
  virtual void request_screenshot(const std::string& path) = 0;

  // Frames. A sink may decline one (its driver is still busy with an earlier frame, or it is at a
  // limit): nothing is sent for a declined frame, and the next frame it takes carries the latest
  // state. end_frame draws what was sent since begin_frame; false when nothing was drawn.
  virtual bool begin_frame() { return true; }
  virtual bool end_frame() { return true; }
  // The last refused upload was refused for want of room, not for its data: send it again later.
  virtual bool at_limit() const { return false; }
};

}  // namespace engine
