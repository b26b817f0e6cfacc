// Text in the 3D world: glyph quads centred on the entity, a line as high as the font size, and
// the plug-in giving each text entity its mesh and a shared material per colour.

#include <engine/ui/font.hpp>
#include <engine/ui/plugin.hpp>
#include <engine/ui/world_text.hpp>

#include <engine/asset/assets.hpp>
#include <engine/asset/material.hpp>
#include <engine/asset/mesh_instance.hpp>
#include <engine/input/input.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace engine {
namespace {

// The box starts inside out, min at 1e9 and max at -1e9, so the first point replaces both; a mesh
// with no positions leaves min above max.
struct Bounds {
  glm::vec3 min{1e9f}, max{-1e9f};
};
Bounds bounds(const Mesh& m) {
  Bounds b;
  for (const glm::vec3& p : m.positions()) {
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

TEST(WorldTextTest, QuadsCentredAndScaledToTheFontSize) {
  const UiFonts fonts;
  const Mesh one = world_text_mesh(fonts, "Hero", 0.35f);
  // Four glyphs with four corners each give 16 vertices; two triangles per quad give 4 * 6 = 24
  // indices.
  ASSERT_EQ(one.positions().size(), 16u);
  EXPECT_EQ(one.indices().size(), 24u);
  ASSERT_EQ(one.uv0().size(), 16u);
  for (const glm::vec3& n : one.normals()) EXPECT_EQ(n, glm::vec3(0, 0, 1));
  const Bounds b = bounds(one);
  EXPECT_NEAR(b.min.x, -b.max.x, 0.02f) << "centred along the line";
  EXPECT_GT(b.max.y, 0.0f);
  EXPECT_LT(b.min.y, 0.0f);
  EXPECT_LE(b.max.y - b.min.y, 0.35f) << "glyphs stay inside their line";
  // The lower bound catches quads that collapse or come out far too small, which the upper bound
  // alone would accept.
  EXPECT_GT(b.max.y - b.min.y, 0.15f);

  // Twice the size is twice as large; a second line goes below the first; blanks draw nothing.
  const Bounds twice = bounds(world_text_mesh(fonts, "Hero", 0.7f));
  EXPECT_NEAR(twice.max.x, 2.0f * b.max.x, 1e-4f);
  const Bounds two_lines = bounds(world_text_mesh(fonts, "Hero\nHero", 0.35f));
  // Only the line step is added to the height of one line, so the spacing between lines must equal
  // the font size, 0.35.
  EXPECT_NEAR(two_lines.max.y - two_lines.min.y, (b.max.y - b.min.y) + 0.35f, 0.01f);
  EXPECT_TRUE(world_text_mesh(fonts, "  ", 1.0f).positions().empty());
}

TEST(WorldTextTest, EachTextEntityGetsItsMeshAndAMaterialPerColour) {
  App app;
  app.add_plugin(InputPlugin{});
  app.add_plugin(UiPlugin{});
  app.init_resource<Assets<Mesh>>()
      .init_resource<Assets<StandardMaterial>>()
      .init_resource<Assets<Image>>();
  app.add_plugin(WorldTextPlugin{});
  World& w = app.world();
  const Entity a = w.spawn(Text3d{"a", 0.35f, Color::white()});
  const Entity b = w.spawn(Text3d{"b", 0.35f, Color::white()});
  const Entity red = w.spawn(Text3d{"c", 0.35f, Color::srgb(1, 0, 0)});
  app.update();
  ASSERT_TRUE(w.has<Mesh3d>(a) && w.has<Mesh3d>(b) && w.has<Mesh3d>(red));
  // The texts differ, so the meshes must too, while the equal colours of a and b must lead to one
  // material handle.
  EXPECT_NE(w.get<Mesh3d>(a)->mesh, w.get<Mesh3d>(b)->mesh);
  EXPECT_EQ(w.get<MeshMaterial3d>(a)->material, w.get<MeshMaterial3d>(b)->material);
  EXPECT_NE(w.get<MeshMaterial3d>(a)->material, w.get<MeshMaterial3d>(red)->material);
  const StandardMaterial* m =
      w.resource<Assets<StandardMaterial>>()->get(w.get<MeshMaterial3d>(a)->material);
  // Stops the test here on a missing material, since the checks below dereference the pointer.
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->unlit);
  EXPECT_EQ(m->alpha_mode, AlphaMode::blend());
  EXPECT_EQ(m->cull_mode, CullMode::None);
  EXPECT_TRUE(m->base_color_texture.valid());

  // The handle is kept to tell reuse from rebuilding: an idle update must leave it alone, and an
  // edited text must bring a new handle, not new contents behind the old one.
  const auto before = w.get<Mesh3d>(a)->mesh;
  app.update();
  EXPECT_EQ(w.get<Mesh3d>(a)->mesh, before) << "an unchanged text keeps its mesh";
  w.get_mut<Text3d>(a)->text = "longer";
  app.update();
  EXPECT_NE(w.get<Mesh3d>(a)->mesh, before);
  // Clearing the text has to remove the Mesh3d component that earlier updates added, not leave an
  // empty mesh behind.
  w.get_mut<Text3d>(a)->text = "";
  app.update();
  EXPECT_FALSE(w.has<Mesh3d>(a)) << "an empty text draws nothing";
}

}  // namespace
}  // namespace engine
