// The character list's preview shows the whole look: hair, brows and beard parts on the body and
// the skin and hair colours, so two characters that differ only in their looks look different.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/frontend/characters/characters.hpp"
#include "client/frontend/characters/preview_stage.hpp"
#include "client/world/actor.hpp"
#include "support/client_render_fixture.hpp"
#include "support/looks.hpp"

namespace client {
namespace {

using testing::ClientRenderApp;
using testing::Picture;
using testing::Rgb;
using Box = ClientRenderApp::Box;

quorvel::CharacterSummary summary(std::string name, quorvel::CharLook look) {
  quorvel::CharacterSummary c;
  c.name = std::move(name);
  c.class_name = "Rogue";
  c.level = 1;
  c.look = std::move(look);
  return c;
}

// The stems of the parts bound on the preview character.
std::vector<std::string> preview_parts(engine::World& w) {
  std::vector<std::string> out;
  for (auto [outfit, parent] : w.query<const WornOutfit&, const engine::Parent&>())
    if (w.has<CharPreviewModel>(parent.get())) out.push_back(outfit.stem);
  std::sort(out.begin(), out.end());
  return out;
}

// The part of the picture inside `b`, as its own picture.
Picture crop(const Picture& p, Box b) {
  Picture out;
  out.width = int(b.size().x);
  out.height = int(b.size().y);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const Rgb c = p.at(int(b.min.x) + x, int(b.min.y) + y);
      out.rgba.insert(out.rgba.end(),
                      {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), 255});
    }
  return out;
}

Picture side_by_side(const Picture& a, const Picture& b) {
  Picture out;
  out.width = a.width + b.width;
  out.height = std::max(a.height, b.height);
  out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const Picture& src = x < a.width ? a : b;
      const int sx = x < a.width ? x : x - a.width;
      if (y >= src.height) continue;
      std::copy_n(&src.rgba[(std::size_t(y) * src.width + sx) * 4], 4,
                  &out.rgba[(std::size_t(y) * out.width + x) * 4]);
    }
  }
  return out;
}

TEST(PreviewLooksDrawn, TwoLooksOfOneClassDiffer) {
  ClientRenderApp app(AppState::Characters);
  ASSERT_TRUE(app.started()) << app.start_error();
  Session& session = app.res<Session>();
  session.characters = {
      summary("Alba", testing::plain_look()),
      summary("Bren", testing::bearded_look({0.42f, 0.33f, 0.26f}, {0.8f, 0.32f, 0.18f}))};
  session.max_characters = 4;
  session.characters_rev = 1;
  ASSERT_TRUE(app.settle());

  const auto show = [&](const char* row, std::vector<std::string> parts) {
    app.click(app.text(std::string(row) + "  [Rogue]  Lv 1"));
    EXPECT_TRUE(app.frames_until([&] { return preview_parts(app.world()) == parts; }))
        << row << ": the look's parts were not bound";
    app.frames(10);
    return crop(app.capture(), app.box_of(app.first_with<CharPreviewImage>()));
  };
  const Picture a = show("Alba", {"hair/brows_regular", "hair/hair_buzzed"});
  const Picture b = show("Bren", {"hair/beard", "hair/brows_regular", "hair/hair_long"});
  app.save_png(side_by_side(a, b), "preview_looks.png");
  ASSERT_EQ(a.width, b.width);

  // The light skin of the model shows only on the first; the second's is dark. The stage is lit
  // dimly, so "light" is modest.
  const auto light_skin = [](Rgb c) {
    return c.r > 100 && c.g > 75 && c.b > 55 && c.r > c.b + 20 && c.r < c.g + 60;
  };
  const glm::vec2 all{float(a.width), float(a.height)};
  const int light_a = a.count({0, 0}, all, light_skin);
  const int light_b = b.count({0, 0}, all, light_skin);
  EXPECT_GT(light_a, 50);
  EXPECT_LT(light_b * 4, light_a) << light_b;
  int differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) differ += !a.at(x, y).near(b.at(x, y), 40);
  EXPECT_GT(differ, a.width * a.height / 100);
}

}  // namespace
}  // namespace client
