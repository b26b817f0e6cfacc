// The sample screen drawn over the 3D view in a window under Xvfb, checked by pixel probes.

#include <engine/ui/plugin.hpp>

#include <engine/app/transform.hpp>
#include <engine/asset/assets.hpp>
#include <engine/input/input.hpp>
#include <engine/render/render_plugin.hpp>
#include <engine/window/window.hpp>

#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "sample_screen.hpp"
#include "testsupport/render_shot.hpp"

namespace engine {
namespace {

// Plain ints let the channel differences below go negative, and make failure messages print
// numbers where bytes would print as characters.
struct Px {
  int r, g, b;
};

TEST(UiDraw, SampleScreenOverTheView) {
  // Used for the window, the expected root size and the row stride of the pixel probes, so the
  // three must agree.
  constexpr int kW = 480, kH = 420;
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("quorvel_ui_draw_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto shot = (dir / "ui.png").string();
  // Removes any earlier shot, so the picture read below can only come from this run.
  std::filesystem::remove(shot);

  std::string error;
  WindowSettings ws;
  ws.title = "ui draw test";
  ws.width = kW;
  ws.height = kH;
  std::shared_ptr<Window> window = Window::create(ws, error);
  ASSERT_NE(window, nullptr) << error;

  App app;
  app.insert_resource(PrimaryWindow{window});
  app.add_plugin(TransformPlugin{});
  app.add_plugin(VisibilityPlugin{});
  app.add_plugin(InputPlugin{});
  app.add_plugin(UiPlugin{});
  RenderPlugin rp;
  rp.asset_root = dir;
  app.add_plugin(rp);
  // Stops here with the renderer's own error text if no backend started, since the later steps
  // need one to draw and take the shot.
  ASSERT_TRUE(app.world().resource<RenderContext>()->backend)
      << app.world().resource<RenderContext>()->start_error;
  World& w = app.world();
  w.spawn(Camera3d{}, Transform::from_xyz(0, 0, 5));
  const Handle<Image> picture =
      w.resource_mut<Assets<Image>>()->add(Image::solid(4, 4, 200, 30, 30));
  const sample::Screen s = sample::spawn_screen(w, picture);

  for (int i = 0; i < 3; ++i) app.update();
  ASSERT_TRUE(testsupport::take_screenshot(app, shot));

  int iw = 0, ih = 0, comp = 0;
  // Asks for four channels whatever the PNG holds, which fixes the pixel stride of 4 that the
  // probe relies on.
  std::uint8_t* data = stbi_load(shot.c_str(), &iw, &ih, &comp, 4);
  ASSERT_NE(data, nullptr);
  // The probe below multiplies by kW and checks no bounds, so a shot of another size must end the
  // test first.
  ASSERT_EQ(iw, kW);
  ASSERT_EQ(ih, kH);
  // Cuts the position down to whole pixels. (3, 3) becomes byte (3 * 480 + 3) * 4 = 5772.
  auto at = [&](glm::vec2 p) {
    const std::size_t i = (std::size_t(p.y) * kW + std::size_t(p.x)) * 4;
    return Px{data[i], data[i + 1], data[i + 2]};
  };
  EXPECT_EQ(w.get<ComputedNode>(s.root)->size, glm::vec2(kW, kH));  // laid out against the window
  const ComputedNode& button = *w.get<ComputedNode>(s.button);
  const ComputedNode& field = *w.get<ComputedNode>(s.field);
  const ComputedNode& image = *w.get<ComputedNode>(s.image);
  const ComputedNode& list = *w.get<ComputedNode>(s.list);

  const Px screen = at({3, 3});
  // Six pixels in from the left edge at mid height, so the probe meets the plain fill and neither
  // the edge nor a centred label.
  const Px button_px = at({button.position.x + 6, button.center().y});
  const Px corner =
      at({button.position.x + 0.5f, button.position.y + 0.5f});  // cut by the rounding
  const Px border = at({field.position.x + 1, field.center().y});
  const Px picture_px = at(image.center());
  int bright = 0;  // glyph pixels of the scrolled lines inside the list
  for (int y = int(list.position.y); y < int(list.position.y + list.size.y); ++y)
    for (int x = int(list.position.x); x < int(list.position.x + list.size.x); ++x) {
      const Px p = at({float(x), float(y)});
      // All three channels must be high, so the light text counts while the dark background and
      // the red picture, strong in one channel only, do not.
      if (p.r > 150 && p.g > 150 && p.b > 150) ++bright;
    }
  int above = 0;  // lines scrolled out of the list are clipped away
  // Looks at the twelve pixel rows directly above the list, where an unclipped line would show
  // first.
  for (int y = int(list.position.y) - 12; y < int(list.position.y); ++y)
    for (int x = int(list.position.x); x < int(list.position.x + list.size.x); ++x) {
      const Px p = at({float(x), float(y)});
      if (p.r > 150 && p.g > 150 && p.b > 150) ++above;
    }
  // The probe reads this buffer, so it must not be called after this point.
  stbi_image_free(data);

  auto near = [](Px p, int r, int g, int b, int tol) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
  };
  EXPECT_TRUE(near(screen, 26, 26, 38, 12)) << screen.r << "," << screen.g << "," << screen.b;
  // These are the bytes that the channel values 0.25, 0.28 and 0.30 round to; the tolerance leaves
  // room for blending and colour conversion.
  EXPECT_TRUE(near(button_px, 64, 71, 77, 14))
      << button_px.r << "," << button_px.g << "," << button_px.b;
  EXPECT_TRUE(near(corner, 26, 26, 38, 16)) << corner.r << "," << corner.g << "," << corner.b;
  // Compares blue with red instead of testing an exact shade, so only the border's bluish tint
  // matters.
  EXPECT_GT(border.b, border.r + 50) << border.r << "," << border.g << "," << border.b;
  // A clearly red picture; its exact shade depends on the renderer's colour handling of textures.
  EXPECT_GT(picture_px.r, 120) << picture_px.r << "," << picture_px.g << "," << picture_px.b;
  EXPECT_LT(picture_px.g, 60);
  EXPECT_GT(bright, 40);
  EXPECT_EQ(above, 0);
  // If the variable names an existing directory, the shot is copied there before the temporary one
  // is deleted.
  if (const char* keep = std::getenv("QUORVEL_RENDER_DUMP"))
    std::filesystem::copy_file(shot, std::filesystem::path(keep) / "ui_sample.png",
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine
