#pragma once
// Fills ImGui draw lists with the primitives of the UI: rounded boxes, borders, images and text,
// under clip rectangles. Headless: nothing here touches a GPU; the renderer draws the result.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

struct ImDrawData;
struct ImDrawList;
struct ImDrawListSharedData;

namespace engine {

class UiFonts;

// Texture keys carried in ImTextureID: an image's asset id, or one of the reserved values below.
using UiTextureKey = std::uint64_t;
inline constexpr UiTextureKey kUiNoTexture = 0;  // plain colour (the atlas' white pixel)
inline constexpr UiTextureKey kUiFontTextureKey = ~UiTextureKey{0};  // the font atlas

inline UiTextureKey texture_key_from_id(void* texture_id) {
  return static_cast<UiTextureKey>(reinterpret_cast<std::uintptr_t>(texture_id));
}

struct UiCorners {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  static constexpr UiCorners all(float r) { return {r, r, r, r}; }
};

struct UiEdges {
  float left = 0, right = 0, top = 0, bottom = 0;
  friend constexpr bool operator==(const UiEdges&, const UiEdges&) = default;
};

class UiPainter {
 public:
  explicit UiPainter(const UiFonts& fonts);
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  // Starts a frame of the given display size (layout pixels). Previous draw data becomes invalid.
  void begin(glm::vec2 display_size);
  // Clips what follows to the intersection with the current clip rectangle.
  void push_clip(glm::vec2 min, glm::vec2 max);
  void pop_clip();
  glm::vec4 current_clip() const;

  // Colours are sRGB red, green, blue and alpha from 0 to 1.
  void box(glm::vec2 min, glm::vec2 max, glm::vec4 color, UiCorners radius);
  void border(glm::vec2 min, glm::vec2 max, UiEdges widths, glm::vec4 color, UiCorners radius);
  void image(glm::vec2 min, glm::vec2 max, UiTextureKey key, glm::vec4 tint, UiCorners radius,
             bool flip_v);
  // wrap_width > 0 breaks lines between words exactly as UiFonts::measure does.
  void text(glm::vec2 pos, std::string_view text, float px, glm::vec4 color, float wrap_width);

  // Finishes the frame; the data stays valid until the next begin().
  ImDrawData* end();
  ImDrawData* draw_data() const { return data_.get(); }
  const std::vector<ImDrawList*>& lists() const { return lists_; }

 private:
  ImDrawList* list();  // the current list, split before 16-bit indices would overflow
  void open_list();

  const UiFonts& fonts_;
  std::unique_ptr<ImDrawListSharedData> shared_;
  std::unique_ptr<ImDrawData> data_;
  std::vector<ImDrawList*> lists_;
  std::vector<ImDrawList*> spare_;
  std::vector<glm::vec4> clips_;
  glm::vec2 display_{0.0f};
};

}  // namespace engine
