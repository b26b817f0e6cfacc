#pragma once
// UiPlugin: pointer interaction in PreUpdate (from the previous layout), layout and painting in
// PostUpdate. The renderer draws UiDrawOutput's draw data over the 3D view.

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include <engine/app/app.hpp>
#include <engine/ui/components.hpp>

struct ImGuiContext;
struct ImDrawData;

namespace engine {

class UiFonts;

enum class UiSystems { Interaction, Layout, Paint };

// Resource: the UI's ImGui context (with the built-in font atlas) and this frame's draw data.
// Draw commands carry texture keys (see paint.hpp): an image's asset id, or the atlas' TexID,
// which starts as kUiFontTextureKey; the renderer maps both to its textures. Render-target images
// are drawn with v flipped (their rows are bottom-up).
class UiDrawOutput {
 public:
  UiDrawOutput();
  ~UiDrawOutput();
  UiDrawOutput(UiDrawOutput&&) noexcept;
  UiDrawOutput& operator=(UiDrawOutput&&) noexcept;

  ImGuiContext* imgui_context() const;
  // This frame's UI in layout pixels (the window's logical size); null before the first paint.
  ImDrawData* draw_data() const;
  glm::vec2 display_size() const;
  std::uint64_t frames_painted() const;
  const UiFonts& fonts() const;

 private:
  friend void ui_paint_system(World& world);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Resource: the nodes under the pointer after the last interaction pass, topmost first: those of
// the topmost layer (a root or a globally z-indexed subtree) that takes the pointer there.
struct UiPointerHits {
  std::vector<Entity> top_first;
};

// Private state of the layout (the mirrored tree, stacking order, change ticks).
class UiLayoutState {
 public:
  UiLayoutState();
  ~UiLayoutState();
  UiLayoutState(UiLayoutState&&) noexcept;
  UiLayoutState& operator=(UiLayoutState&&) noexcept;
  struct Impl;
  Impl& impl() { return *impl_; }
  // How many times the tree was laid out (a tree that did not change is not laid out again).
  std::uint64_t layouts() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Keeps UiViewport at the primary window's logical size, when there is a window.
void ui_viewport_system(World& world);
void ui_interaction_system(World& world);
void ui_layout_system(World& world);
void ui_paint_system(World& world);

class UiPlugin final : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace engine
