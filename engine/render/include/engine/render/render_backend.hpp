#pragma once
// The renderer behind one interface. Objects are named by caller-chosen keys; every call replaces
// what the key held before. Calls must come from the thread that created the backend.
#include "engine/render/render_sink.hpp"
#include "engine/render/render_types.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImDrawData;
struct ImFontAtlas;

namespace engine {

// What a frame does while the driver is still busy with the previous one.
enum class FramePacing {
  Skip,  // declines it: the game goes on and the next frame shows the latest state
  Wait,  // waits for the driver, so every frame is drawn (drawing tests)
};

struct RenderSettings {
  GraphicsBackend backend = GraphicsBackend::OpenGL;
  // X11 window to present into; null renders into an off-screen surface of width x height.
  void* native_window = nullptr;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  bool post_processing = true;
  // Window frames wait for the display's vertical blank (OpenGL backend; Vulkan keeps its own).
  bool vsync = true;
  FramePacing pacing = FramePacing::Skip;
};

// Where the drawing engine is allowed to start: it ends the process when it finds no X display, so
// we refuse first. Returns the reason when it cannot start.
std::optional<std::string> render_environment_problem(GraphicsBackend backend);

class RenderBackend final : public RenderSink {
 public:
  // None with `error` filled when the engine cannot start here.
  static std::unique_ptr<RenderBackend> create(const RenderSettings& settings, std::string& error);
  ~RenderBackend();
  RenderBackend(const RenderBackend&) = delete;
  RenderBackend& operator=(const RenderBackend&) = delete;

  // The window's framebuffer size in physical pixels.
  void resize(std::uint32_t width, std::uint32_t height);
  std::uint32_t width() const;
  std::uint32_t height() const;

  // Vertical sync of the window, applied at the next presented frame.
  void set_vsync(bool on);
  VsyncStatus vsync_status() const;

  // Geometry and images. Errors leave what the key held before in place.
  std::optional<std::string> set_mesh(RenderKey key, const MeshData& mesh);
  void remove_mesh(RenderKey key);
  std::optional<std::string> set_image(RenderKey key, const ImageData& image);
  // A GPU image that cameras can render into and materials and the UI can show.
  std::optional<std::string> set_render_target(RenderKey key, std::uint32_t width,
                                               std::uint32_t height);
  void remove_image(RenderKey key);
  bool has_image(RenderKey key) const;

  // Materials.
  std::optional<std::string> set_standard_material(RenderKey key, const StandardMaterialDesc& desc);
  // Compiles a material source once per distinct text (see material_source.hpp for the format).
  std::optional<std::string> set_custom_material(RenderKey key, const std::string& source,
                                                 const CustomMaterialParams& params);
  void remove_material(RenderKey key);

  // Drawn meshes. An instance whose mesh or material is missing, or that finds no room in the
  // driver, is kept and drawn once it can be.
  void set_instance(RenderKey key, const InstanceDesc& desc);
  void set_instance_transform(RenderKey key, const glm::mat4& world);
  // A built skinned part out of every camera's view at the last frame keeps its pose and takes
  // no joints (false); one in view takes them for the next frame.
  bool set_instance_joints(RenderKey key, std::span<const glm::mat4> joints) override;
  void remove_instance(RenderKey key);
  std::size_t instance_count() const;

  // Lights. Only one directional light is drawn as such; further ones add to the ambient light.
  void set_directional_light(RenderKey key, const DirectionalLightDesc& desc);
  void set_point_light(RenderKey key, const PointLightDesc& desc);
  void remove_light(RenderKey key);
  void set_ambient(const AmbientDesc& ambient);

  void set_camera(RenderKey key, const CameraDesc& desc);
  void remove_camera(RenderKey key);

  // Immediate-mode lines for the next frame only.
  void debug_line(const DebugLine& line);
  void debug_sphere(glm::vec3 center, float radius, glm::vec4 color_srgb, int segments = 32);

  // UI draw lists painted over the window after every camera, laid out in `display_size` logical
  // pixels. Texture ids hold image keys; 0 and ~0 select the atlas of `fonts`. The data is read
  // during render_frame and never changed; null switches the overlay off.
  void set_ui_overlay(ImDrawData* data, glm::vec2 display_size, ImFontAtlas* fonts);

  // Saves the next presented window frame as a PNG file.
  void request_screenshot(const std::string& path);
  std::vector<ScreenshotResult> take_screenshot_results();

  // Frames as the render plug-in runs them: begin_frame declines (and nothing should be sent)
  // while the driver has not finished the previous frame, unless pacing is Wait; end_frame draws.
  bool begin_frame() override;
  bool end_frame() override;
  bool at_limit() const override;
  // Whether a frame drawn now would differ from the last one drawn even with nothing new sent:
  // read-backs or screenshots asked for or not yet handed back (the engine hands them back as it
  // starts a frame), instances, bones or materials still waiting for room, or
  // an instance with a material that moves with time.
  bool wants_frame() const;
  void set_frame_pacing(FramePacing pacing);
  const RenderStats& stats() const;

  // Draws every active camera (by order) and the UI. False when the frame was skipped.
  bool render_frame();
  // Blocks until the GPU has finished all submitted work and pending readbacks are delivered.
  void finish();

  // Reads the window's current picture (RGBA8, rows top-down); renders a frame to get it.
  std::optional<std::vector<std::uint8_t>> read_window_pixels();
  // Reads a render-target image (RGBA8, rows top-down) after the last frame.
  std::optional<std::vector<std::uint8_t>> read_image_pixels(RenderKey image);

  const RenderTimings& timings() const;

  struct Impl;

 private:
  explicit RenderBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Writes RGBA8 pixels (rows top-down) to a PNG file.
std::optional<std::string> write_png(const std::string& path, std::uint32_t width,
                                     std::uint32_t height, std::span<const std::uint8_t> rgba8);

}  // namespace engine
