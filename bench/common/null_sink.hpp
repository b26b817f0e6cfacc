/*
 * Stands in for a real renderer behind the RenderSink interface. Each override ignores its
 * arguments, raises one of two counters and, where a result is due, returns a fixed one. No key is
 * remembered, so setting or removing something in any order is accepted. The counters are never
 * reset here; a benchmark reads one before and after its loop and takes the difference.
 */
#pragma once
// A renderer that takes every call and does nothing but count them, so benchmarks time the
// extraction without the GPU driver.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "engine/render/extract.hpp"

namespace bench {

struct NullSink final : engine::RenderSink {
  std::size_t frames = 0;  // frames begun
  // Sum over all overrides except begin_frame, which has its own counter.
  std::size_t calls = 0;
  std::optional<std::string> set_mesh(engine::RenderKey, const engine::MeshData&) override {
    // The comma operator raises the counter first and then yields the empty optional, so no error
    // text ever goes back to the caller. The other setters with this return type do the same.
    return ++calls, std::nullopt;
  }
  void remove_mesh(engine::RenderKey) override { ++calls; }
  std::optional<std::string> set_image(engine::RenderKey, const engine::ImageData&) override {
    return ++calls, std::nullopt;
  }
  std::optional<std::string> set_render_target(engine::RenderKey, std::uint32_t,
                                               std::uint32_t) override {
    return ++calls, std::nullopt;
  }
  void remove_image(engine::RenderKey) override { ++calls; }
  std::optional<std::string> set_standard_material(engine::RenderKey,
                                                   const engine::StandardMaterialDesc&) override {
    return ++calls, std::nullopt;
  }
  std::optional<std::string> set_custom_material(engine::RenderKey, const std::string&,
                                                 const engine::CustomMaterialParams&) override {
    return ++calls, std::nullopt;
  }
  void remove_material(engine::RenderKey) override { ++calls; }
  void set_instance(engine::RenderKey, const engine::InstanceDesc&) override { ++calls; }
  void set_instance_transform(engine::RenderKey, const glm::mat4&) override { ++calls; }
  bool set_instance_joints(engine::RenderKey, std::span<const glm::mat4>) override {
    // Always true, whether or not an instance with this key was ever set.
    return ++calls, true;
  }
  void remove_instance(engine::RenderKey) override { ++calls; }
  void set_directional_light(engine::RenderKey, const engine::DirectionalLightDesc&) override {
    ++calls;
  }
  void set_point_light(engine::RenderKey, const engine::PointLightDesc&) override { ++calls; }
  void remove_light(engine::RenderKey) override { ++calls; }
  void set_ambient(const engine::AmbientDesc&) override { ++calls; }
  void set_camera(engine::RenderKey, const engine::CameraDesc&) override { ++calls; }
  void remove_camera(engine::RenderKey) override { ++calls; }
  void debug_line(const engine::DebugLine&) override { ++calls; }
  void debug_sphere(glm::vec3, float, glm::vec4, int) override { ++calls; }
  void request_screenshot(const std::string&) override { ++calls; }
  // True on every call, so the caller is never told that a frame could not begin.
  bool begin_frame() override { return ++frames, true; }
};

}  // namespace bench
