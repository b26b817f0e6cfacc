/*
 * Turns labels placed in the 3D scene into textured quads. A system run in Update picks the labels
 * that changed, builds a mesh for each from the UI fonts and attaches it with a material in the
 * label's colour. The labels sample one copy of the font atlas, made when the first changed label
 * is met, and labels of equal colour share a material. The mesh builder needs just the fonts and
 * the text, so it can also be called without the system.
 */
#include <engine/ui/world_text.hpp>

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <engine/asset/assets.hpp>
#include <engine/asset/image.hpp>
#include <engine/asset/material.hpp>
#include <engine/asset/mesh_instance.hpp>
#include <engine/ecs/ecs.hpp>
#include <engine/ui/font.hpp>
#include <engine/ui/plugin.hpp>

namespace engine {

namespace {

// The baked face is the large one, so labels stay sharp when the camera comes close.
constexpr float kBakedPx = 48.0f;

struct Line {
  std::string_view text;
  float width = 0.0f;  // atlas pixels
};

// The views point into the caller's text, so they must not outlive it. Empty text gives one empty
// line and "a\n" gives two, the second empty, so blank lines keep their height.
std::vector<Line> split_lines(const ImFont& font, std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const ImVec2 size =
        font.CalcTextSizeA(font.FontSize, FLT_MAX, 0.0f, line.data(), line.data() + line.size());
    lines.push_back({line, size.x});
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

struct TextState {
  std::optional<Handle<Image>> atlas;
  std::map<std::tuple<float, float, float, float>, Handle<StandardMaterial>> materials;
};

// state.atlas must be set before the call, as it is dereferenced for a new colour. Colours match
// by their exact float components.
Handle<StandardMaterial> material_for(TextState& state, Assets<StandardMaterial>& materials,
                                      Color color) {
  const auto key = std::make_tuple(color.r, color.g, color.b, color.a);
  if (auto it = state.materials.find(key); it != state.materials.end()) return it->second;
  StandardMaterial m;
  m.base_color = color;
  m.base_color_texture = *state.atlas;
  m.unlit = true;
  m.alpha_mode = AlphaMode::blend();
  m.cull_mode = CullMode::None;
  const auto handle = materials.add(std::move(m));
  state.materials.emplace(key, handle);
  return handle;
}

void world_text_system(Commands commands, Query<Entity, Ref<Text3d>> texts,
                       std::optional<Res<UiDrawOutput>> ui,
                       std::optional<ResMut<Assets<Mesh>>> meshes,
                       std::optional<ResMut<Assets<StandardMaterial>>> materials,
                       std::optional<ResMut<Assets<Image>>> images, Local<TextState> state) {
  if (!ui || !meshes || !materials || !images) return;
  const UiFonts& fonts = (*ui)->fonts();
  for (auto [e, text] : texts) {
    if (!text.is_changed()) continue;
    if (!state->atlas) {
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      fonts.atlas()->GetTexDataAsRGBA32(&pixels, &w, &h);
      Image img;
      img.width = static_cast<std::uint32_t>(w);
      img.height = static_cast<std::uint32_t>(h);
      // ImGui owns the buffer behind pixels, so the image takes its own copy, four bytes per
      // pixel.
      img.pixels.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
      state->atlas = (*images)->add(std::move(img));
    }
    Mesh quads = world_text_mesh(fonts, text->text, text->font_size);
    // Text without a visible glyph gives no quads. The old mesh is removed, or the label would go
    // on showing its former text.
    if (quads.positions().empty()) {
      commands.entity(e).remove<Mesh3d>();
      continue;
    }
    const Handle<Mesh> mesh = (*meshes)->add(std::move(quads));
    commands.entity(e).insert(Mesh3d{mesh},
                              MeshMaterial3d{material_for(*state, **materials, text->color)});
  }
}

}  // namespace

Mesh world_text_mesh(const UiFonts& fonts, std::string_view text, float font_size) {
  const ImFont& font = *fonts.font_for(kBakedPx);
  // Maps atlas pixels to the label's units, so that a line is font_size high.
  const float scale = font_size / font.FontSize;
  const std::vector<Line> lines = split_lines(font, text);
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<std::uint32_t> indices;
  // Atlas pixels have y down; the label's y is up, its block centred on the origin.
  const float top = 0.5f * font.FontSize * static_cast<float>(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    float pen = -0.5f * line.width;
    // Two lines of a 48 pixel face have top = 48: the first spans 48 to 0, the second 0 to -48,
    // before scaling.
    const float line_top = top - font.FontSize * static_cast<float>(l);
    const char* s = line.text.data();
    const char* end = s + line.text.size();
    while (s < end) {
      unsigned int c = 0;
      const int used = ImTextCharFromUtf8(&c, s, end);
      // A step of at least one byte keeps the loop from standing still when nothing was decoded.
      s += used > 0 ? used : 1;
      const ImFontGlyph* g = font.FindGlyph(static_cast<ImWchar>(c));
      if (g == nullptr) continue;
      if (g->Visible) {
        const auto base = static_cast<std::uint32_t>(positions.size());
        const float x0 = (pen + g->X0) * scale, x1 = (pen + g->X1) * scale;
        const float y0 = (line_top - g->Y0) * scale, y1 = (line_top - g->Y1) * scale;
        positions.insert(positions.end(), {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}});
        uvs.insert(uvs.end(), {{g->U0, g->V0}, {g->U1, g->V0}, {g->U1, g->V1}, {g->U0, g->V1}});
        // Corners run top left, top right, bottom right, bottom left. Both triangles wind
        // counter-clockwise seen from +z, matching the normals.
        indices.insert(indices.end(), {base, base + 3, base + 2, base, base + 2, base + 1});
      }
      // A blank draws nothing but still moves the pen.
      pen += g->AdvanceX;
    }
  }
  normals.assign(positions.size(), glm::vec3(0, 0, 1));
  Mesh mesh;
  mesh.set_positions(std::move(positions))
      .set_normals(std::move(normals))
      .set_uv0(std::move(uvs))
      .set_indices(std::move(indices));
  return mesh;
}

void WorldTextPlugin::build(App& app) {
  app.add_systems(Update, system(world_text_system));
}

}  // namespace engine
