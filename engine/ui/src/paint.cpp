/*
 * Turns boxes, borders, images and text into ImGui draw lists without running an ImGui frame.
 * begin takes the display size and recycles the previous lists, the draw calls append to the
 * newest list, and end gathers the lists into one ImDrawData. The clip stack is kept outside the
 * lists, because a new list can open in the middle of a clip and must start with the clip in
 * force. What end returns points into the painter's own storage, so it holds only until the next
 * begin.
 */
#include <engine/ui/paint.hpp>

#include <engine/ui/font.hpp>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
// ImGui indices are 16-bit: start another list well before a list reaches 65536 vertices.
constexpr int kMaxVerticesPerList = 60000;

ImU32 pack(glm::vec4 c) {
  auto byte = [](float v) {
    if (!(v > 0.0f)) return 0u;  // NaN and negatives
    if (v >= 1.0f) return 255u;
    return static_cast<unsigned>(v * 255.0f + 0.5f);
  };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

ImTextureID texture_id(UiTextureKey key) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(key));
}

// Radii are reduced like CSS does when adjacent corners would overlap.
UiCorners fit(UiCorners r, float w, float h) {
  // Negative radii become square corners. A NaN also ends as 0, since std::max returns its first
  // argument when the comparison fails.
  r.top_left = std::max(0.0f, r.top_left);
  r.top_right = std::max(0.0f, r.top_right);
  r.bottom_right = std::max(0.0f, r.bottom_right);
  r.bottom_left = std::max(0.0f, r.bottom_left);
  // One factor serves all four corners, taken from the tightest side. With w 100 and top radii 80
  // and 40 the sum is 120, so f is 100 / 120 and they become about 66.7 and 33.3.
  float f = 1.0f;
  auto limit = [&f](float sum, float side) {
    if (sum > side && sum > 0.0f) f = std::min(f, side / sum);
  };
  limit(r.top_left + r.top_right, w);
  limit(r.bottom_left + r.bottom_right, w);
  limit(r.top_left + r.bottom_left, h);
  limit(r.top_right + r.bottom_right, h);
  return {r.top_left * f, r.top_right * f, r.bottom_right * f, r.bottom_left * f};
}

// Leaves the outline on the list's current path, so the caller must finish with PathFillConvex or
// PathStroke, which also clear it. Points run clockwise on screen, the winding ImGui's
// anti-aliased fill expects. The radii must already fit the rectangle.
void rounded_path(ImDrawList* dl, ImVec2 a, ImVec2 b, UiCorners r) {
  if (r.top_left == r.top_right && r.top_left == r.bottom_right && r.top_left == r.bottom_left) {
    // Equal corners take ImGui's cached arc vertices.
    dl->PathRect(a, b, r.top_left,
                 r.top_left > 0.0f ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersNone);
    return;
  }
  auto corner = [dl](ImVec2 c, float radius, float a0, float a1, ImVec2 sharp) {
    if (radius <= 0.0f)
      dl->PathLineTo(sharp);
    else
      dl->PathArcTo(c, radius, a0, a1);
  };
  // Y points down, so angles grow clockwise: pi is left and 1.5 pi is up, and this arc runs from
  // the left edge to the top edge.
  corner({a.x + r.top_left, a.y + r.top_left}, r.top_left, kPi, 1.5f * kPi, a);
  corner({b.x - r.top_right, a.y + r.top_right}, r.top_right, 1.5f * kPi, 2.0f * kPi, {b.x, a.y});
  corner({b.x - r.bottom_right, b.y - r.bottom_right}, r.bottom_right, 0.0f, 0.5f * kPi, b);
  corner({a.x + r.bottom_left, b.y - r.bottom_left}, r.bottom_left, 0.5f * kPi, kPi, {a.x, b.y});
}

}  // namespace

// Fills by hand the shared data that an ImGui context would normally supply to its lists.
// TexUvLines is a pointer into the atlas, so the fonts must outlive the painter.
UiPainter::UiPainter(const UiFonts& fonts)
    : fonts_(fonts),
      shared_(std::make_unique<ImDrawListSharedData>()),
      data_(std::make_unique<ImDrawData>()) {
  ImFontAtlas* atlas = fonts_.atlas();
  shared_->TexUvWhitePixel = atlas->TexUvWhitePixel;
  shared_->TexUvLines = atlas->TexUvLines;
  shared_->Font = fonts_.font_for(16.0f);
  shared_->FontSize = 16.0f;
  shared_->CurveTessellationTol = 1.25f;
  shared_->SetCircleTessellationMaxError(0.30f);
  shared_->InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill;
}

// A list sits in exactly one of the two vectors, so each is deleted once. The lists refer to
// shared_, which as a member is still alive here.
UiPainter::~UiPainter() {
  for (ImDrawList* dl : lists_) IM_DELETE(dl);
  for (ImDrawList* dl : spare_) IM_DELETE(dl);
}

void UiPainter::open_list() {
  ImDrawList* dl;
  if (!spare_.empty()) {
    dl = spare_.back();
    spare_.pop_back();
  } else {
    dl = IM_NEW(ImDrawList)(shared_.get());
  }
  dl->_ResetForNewFrame();
  dl->PushTextureID(fonts_.atlas()->TexID);
  // Starting from the innermost clip lets drawing carry on unchanged when a full list is replaced
  // halfway through a clipped node.
  const glm::vec4 c = clips_.empty() ? glm::vec4(0, 0, display_.x, display_.y) : clips_.back();
  dl->PushClipRect({c.x, c.y}, {c.z, c.w}, false);
  lists_.push_back(dl);
}

// The size is checked once per draw call, before any vertices are added, so one shape is never
// split between two lists.
ImDrawList* UiPainter::list() {
  if (lists_.empty() || lists_.back()->VtxBuffer.Size > kMaxVerticesPerList) open_list();
  return lists_.back();
}

void UiPainter::begin(glm::vec2 display_size) {
  display_ = display_size;
  // Lists are kept for reuse with their buffers; open_list resets them before they are drawn into
  // again.
  for (ImDrawList* dl : lists_) spare_.push_back(dl);
  lists_.clear();
  clips_.clear();
  // ImGui falls back to this rectangle whenever a list's clip stack is empty, as happens for a
  // moment in pop_clip.
  shared_->ClipRectFullscreen = ImVec4(0.0f, 0.0f, display_size.x, display_size.y);
  // The atlas texture id may be replaced by the renderer after upload; follow it.
  if (fonts_.atlas()->TexID == nullptr) fonts_.atlas()->TexID = texture_id(kUiFontTextureKey);
  data_->Clear();
}

// Stores the clip already intersected with its parent, or with the display for the outermost one,
// which is why ImGui is told not to intersect again.
void UiPainter::push_clip(glm::vec2 min, glm::vec2 max) {
  glm::vec4 c(min.x, min.y, max.x, max.y);
  if (!clips_.empty()) {
    const glm::vec4 p = clips_.back();
    c = {std::max(c.x, p.x), std::max(c.y, p.y), std::min(c.z, p.z), std::min(c.w, p.w)};
  } else {
    c = {std::max(c.x, 0.0f), std::max(c.y, 0.0f), std::min(c.z, display_.x),
         std::min(c.w, display_.y)};
  }
  // Disjoint clips collapse to zero size instead of inverting. A parent spanning 0 to 100 and a
  // child spanning 150 to 200 give x 150 and z 100, and z is raised to 150.
  c.z = std::max(c.z, c.x);
  c.w = std::max(c.w, c.y);
  clips_.push_back(c);
  if (!lists_.empty()) lists_.back()->PushClipRect({c.x, c.y}, {c.z, c.w}, false);
}

void UiPainter::pop_clip() {
  if (clips_.empty()) return;
  clips_.pop_back();
  if (!lists_.empty()) {
    ImDrawList* dl = lists_.back();
    // A list opened under this clip has it as its only entry; keep the stack balanced.
    if (dl->_ClipRectStack.Size > 1)
      dl->PopClipRect();
    else {
      // clips_ has been popped already, so this is the enclosing clip, which this list has never
      // seen.
      const glm::vec4 c = current_clip();
      dl->PopClipRect();
      dl->PushClipRect({c.x, c.y}, {c.z, c.w}, false);
    }
  }
}

glm::vec4 UiPainter::current_clip() const {
  return clips_.empty() ? glm::vec4(0, 0, display_.x, display_.y) : clips_.back();
}

void UiPainter::box(glm::vec2 min, glm::vec2 max, glm::vec4 color, UiCorners radius) {
  // The negated comparisons also reject NaN sizes and alpha, which a plain <= test would let
  // through.
  if (!(color.a > 0.0f) || !(max.x > min.x) || !(max.y > min.y)) return;
  ImDrawList* dl = list();
  const UiCorners r = fit(radius, max.x - min.x, max.y - min.y);
  rounded_path(dl, {min.x, min.y}, {max.x, max.y}, r);
  dl->PathFillConvex(pack(color));
}

void UiPainter::border(glm::vec2 min, glm::vec2 max, UiEdges w, glm::vec4 color, UiCorners radius) {
  if (!(color.a > 0.0f) || !(max.x > min.x) || !(max.y > min.y)) return;
  if (!(w.left > 0.0f || w.right > 0.0f || w.top > 0.0f || w.bottom > 0.0f)) return;
  ImDrawList* dl = list();
  const ImU32 col = pack(color);
  if (w.left == w.right && w.left == w.top && w.left == w.bottom) {
    // A stroke centred on the inset path covers exactly the border band.
    const float t = w.left;
    // With width 4 and outer radius 10, the path is inset by 2 with radius 8, and the stroke
    // covers radii 6 to 10.
    const float h = t / 2.0f;
    const UiCorners outer = fit(radius, max.x - min.x, max.y - min.y);
    const UiCorners inset{std::max(0.0f, outer.top_left - h), std::max(0.0f, outer.top_right - h),
                          std::max(0.0f, outer.bottom_right - h),
                          std::max(0.0f, outer.bottom_left - h)};
    rounded_path(dl, {min.x + h, min.y + h}, {max.x - h, max.y - h}, inset);
    dl->PathStroke(col, ImDrawFlags_Closed, t);
    return;
  }
  // Unequal widths: four bands (corners stay square).
  dl->AddRectFilled({min.x, min.y}, {max.x, min.y + w.top}, col);
  dl->AddRectFilled({min.x, max.y - w.bottom}, {max.x, max.y}, col);
  // The side bands stop where the top and bottom bands begin, so a translucent colour is not
  // blended twice at the corners.
  dl->AddRectFilled({min.x, min.y + w.top}, {min.x + w.left, max.y - w.bottom}, col);
  dl->AddRectFilled({max.x - w.right, min.y + w.top}, {max.x, max.y - w.bottom}, col);
}

void UiPainter::image(glm::vec2 min, glm::vec2 max, UiTextureKey key, glm::vec4 tint,
                      UiCorners radius, bool flip_v) {
  if (!(tint.a > 0.0f) || !(max.x > min.x) || !(max.y > min.y)) return;
  // Without a texture the tint is used as a plain fill.
  if (key == kUiNoTexture) {
    box(min, max, tint, radius);
    return;
  }
  ImDrawList* dl = list();
  const UiCorners r = fit(radius, max.x - min.x, max.y - min.y);
  const ImVec2 uv0(0.0f, flip_v ? 1.0f : 0.0f), uv1(1.0f, flip_v ? 0.0f : 1.0f);
  // AddImageRounded takes a single radius, so unequal corners are all drawn with the largest one.
  const float rr = std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left});
  dl->AddImageRounded(texture_id(key), {min.x, min.y}, {max.x, max.y}, uv0, uv1, pack(tint), rr,
                      rr > 0.0f ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersNone);
}

void UiPainter::text(glm::vec2 pos, std::string_view text, float px, glm::vec4 color,
                     float wrap_width) {
  if (text.empty() || !(px > 0.0f) || !(color.a > 0.0f)) return;
  ImDrawList* dl = list();
  // Whole pixels keep glyphs crisp.
  const ImVec2 p(std::floor(pos.x + 0.5f), std::floor(pos.y + 0.5f));
  // A wrap width of 0 means no wrapping to ImGui, so negative and NaN widths are turned into that.
  dl->AddText(fonts_.font_for(px), px, p, pack(color), text.data(), text.data() + text.size(),
              wrap_width > 0.0f ? wrap_width : 0.0f);
}

// Call once after the last draw call: trimming a list's open command leaves it unfit for more
// drawing until begin recycles it.
ImDrawData* UiPainter::end() {
  ImDrawData& d = *data_;
  d.Clear();
  d.Valid = true;
  d.DisplayPos = ImVec2(0.0f, 0.0f);
  d.DisplaySize = ImVec2(display_.x, display_.y);
  d.FramebufferScale = ImVec2(1.0f, 1.0f);
  for (ImDrawList* dl : lists_) {
    // Drop the trailing empty command ImGui leaves open, as ImGui::Render does.
    if (dl->CmdBuffer.Size > 0 && dl->CmdBuffer.back().ElemCount == 0 &&
        dl->CmdBuffer.back().UserCallback == nullptr)
      dl->CmdBuffer.pop_back();
    d.TotalVtxCount += dl->VtxBuffer.Size;
    d.TotalIdxCount += dl->IdxBuffer.Size;
  }
  // Borrows the vector's array, so lists_ must not grow or be cleared while the result is in use.
  d.CmdLists = lists_.empty() ? nullptr : lists_.data();
  d.CmdListsCount = static_cast<int>(lists_.size());
  return data_.get();
}

}  // namespace engine
