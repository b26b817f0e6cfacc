// The UI overlay: ImGui draw data with image keys, drawn over the window's camera.
#include "engine/render/render_backend.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int kSize = 256;
using Rgb = std::array<int, 3>;

std::vector<std::uint8_t> solid(int w, int h, std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), rgba.begin(), rgba.end());
  return px;
}

// A window-sized backend whose camera clears to blue, the background every check compares with.
std::unique_ptr<RenderBackend> blue_backend(std::string& error) {
  RenderSettings s;
  s.width = kSize;
  s.height = kSize;
  auto backend = RenderBackend::create(s, error);
  if (!backend) return nullptr;
  CameraDesc cam;
  cam.clear_color_srgb = {0, 0, 1, 1};
  backend->set_camera(1, cam);
  return backend;
}

// A current ImGui context of the window's size whose font atlas is built and keyed as the UI
// module keys it.
ImGuiContext* ui_context() {
  ImGuiContext* ui = ImGui::CreateContext();
  ImGui::SetCurrentContext(ui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {kSize, kSize};
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  io.Fonts->TexID = reinterpret_cast<ImTextureID>(~std::uintptr_t{0});
  return ui;
}

ImTextureID key_id(RenderKey key) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(key));
}

// The UI draws in display (sRGB) space: an image must come out with the bytes it was given, whether
// it is stored as colour (sRGB) or as data, and a tint multiplies those bytes.
TEST(UiOverlay, ShowsBoxesImagesAndRenderTargetsInTheirOwnColoursWithoutTouchingTheUiData) {
  std::string error;
  auto backend = blue_backend(error);
  ASSERT_NE(backend, nullptr) << error;

  const auto green = solid(2, 2, {0, 255, 0, 255});
  const auto orange = solid(2, 2, {200, 120, 40, 255});
  const auto half_orange = solid(2, 2, {200, 120, 40, 128});
  ImageData data_image{2, 2, 1, green};
  data_image.srgb = false;
  ASSERT_FALSE(backend->set_image(77, data_image));
  ASSERT_FALSE(backend->set_image(78, ImageData{2, 2, 1, orange}));  // colour image (sRGB)
  ImageData orange_data{2, 2, 1, orange};
  orange_data.srgb = false;
  ASSERT_FALSE(backend->set_image(79, orange_data));
  ImageData mipmapped{2, 2, 1, orange};
  mipmapped.sampler.mipmaps = true;
  ASSERT_FALSE(backend->set_image(80, mipmapped));
  ASSERT_FALSE(backend->set_image(81, ImageData{2, 2, 1, half_orange}));
  ImageData half_orange_data{2, 2, 1, half_orange};
  half_orange_data.srgb = false;
  ASSERT_FALSE(backend->set_image(82, half_orange_data));
  // A second camera draws into an image the UI shows.
  ASSERT_FALSE(backend->set_render_target(90, 32, 32));
  CameraDesc into;
  into.target_image = 90;
  into.clear_color_srgb = {200 / 255.0f, 120 / 255.0f, 40 / 255.0f, 1};
  backend->set_camera(2, into);
  const auto target = backend->read_image_pixels(90);
  ASSERT_TRUE(target.has_value());
  const std::size_t mid = (16 * 32 + 16) * 4;
  const Rgb target_rgb{(*target)[mid], (*target)[mid + 1], (*target)[mid + 2]};
  ASSERT_GT(target_rgb[0], target_rgb[2]) << "the target holds the camera's orange";

  // The UI's own context, as the UI module keeps one; the renderer must leave it current.
  ImGuiContext* ui = ui_context();
  ImGuiIO& io = ImGui::GetIO();
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetForegroundDrawList();

  struct Cell {
    const char* what;
    int col, row;
    std::optional<RenderKey> image;  // none: a plain box of `color`
    ImU32 color;                     // box colour or image tint
    bool flip_v;
    std::optional<Rgb> expect;  // none: filled in below from the scene or a sibling cell
  };
  const Cell cells[] = {
      {"red box", 0, 0, std::nullopt, IM_COL32(255, 0, 0, 255), false, Rgb{255, 0, 0}},
      {"orange box", 1, 0, std::nullopt, IM_COL32(200, 120, 40, 255), false, Rgb{200, 120, 40}},
      {"green data image", 2, 0, 77, IM_COL32_WHITE, false, Rgb{0, 255, 0}},
      {"orange colour image", 3, 0, 78, IM_COL32_WHITE, false, Rgb{200, 120, 40}},
      {"orange data image", 0, 1, 79, IM_COL32_WHITE, false, Rgb{200, 120, 40}},
      {"orange colour image with mipmaps", 1, 1, 80, IM_COL32_WHITE, false, Rgb{200, 120, 40}},
      {"tinted orange colour image", 2, 1, 78, IM_COL32(128, 255, 255, 255), false,
       Rgb{100, 120, 40}},
      {"render target image", 3, 1, 90, IM_COL32_WHITE, true, target_rgb},
      {"half transparent colour image", 0, 2, 81, IM_COL32_WHITE, false, std::nullopt},
      {"half transparent data image", 1, 2, 82, IM_COL32_WHITE, false, std::nullopt},
      {"image not uploaded yet", 2, 2, 999, IM_COL32_WHITE, false, std::nullopt},
      {"background", 3, 2, std::nullopt, 0, false, std::nullopt},
  };
  auto origin = [](const Cell& c) { return ImVec2(10.0f + 60.0f * c.col, 10.0f + 60.0f * c.row); };
  for (const Cell& c : cells) {
    const ImVec2 a = origin(c), b(a.x + 50, a.y + 50);
    if (c.image) {
      const ImVec2 uv0(0, c.flip_v ? 1.0f : 0.0f), uv1(1, c.flip_v ? 0.0f : 1.0f);
      dl->AddImage(key_id(*c.image), a, b, uv0, uv1, c.color);
    } else if (c.color != 0) {
      dl->AddRectFilled(a, b, c.color);
    }
  }
  ImGui::Render();
  ImDrawData* draw = ImGui::GetDrawData();
  std::vector<ImTextureID> ids_before;
  for (int i = 0; i < draw->CmdListsCount; ++i)
    for (const ImDrawCmd& c : draw->CmdLists[i]->CmdBuffer) ids_before.push_back(c.TextureId);

  backend->set_ui_overlay(draw, {kSize, kSize}, io.Fonts);
  auto pixels = backend->read_window_pixels();
  ASSERT_TRUE(pixels.has_value());
  auto probe = [&](const Cell& c) {
    const ImVec2 o = origin(c);
    const std::size_t i = (std::size_t(o.y + 25) * kSize + std::size_t(o.x + 25)) * 4;
    return Rgb{(*pixels)[i], (*pixels)[i + 1], (*pixels)[i + 2]};
  };
  auto near = [](Rgb got, Rgb want, int tolerance) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(got[k] - want[k]) > tolerance) return false;
    return true;
  };
  auto str = [](Rgb c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
  };
  const Rgb background = probe(cells[11]);
  // The scene's blue clear colour, through the camera's tone mapping.
  EXPECT_TRUE(background[2] > 200 && background[0] < 20 && background[1] < 20) << str(background);
  for (const Cell& c : cells) {
    if (!c.expect) continue;
    const Rgb got = probe(c);
    EXPECT_TRUE(near(got, *c.expect, 3))
        << c.what << ": " << str(got) << " instead of " << str(*c.expect);
  }
  // Blending over the scene works on the image's own bytes too.
  const Rgb half_colour = probe(cells[8]), half_data = probe(cells[9]);
  EXPECT_TRUE(near(half_colour, half_data, 3)) << str(half_colour) << " vs " << str(half_data);
  EXPECT_GT(half_data[0], 80);
  EXPECT_GT(half_data[2], 80);
  EXPECT_TRUE(near(probe(cells[10]), background, 3))
      << "an image that is not uploaded yet shows the scene through";

  EXPECT_EQ(ImGui::GetCurrentContext(), ui);
  std::vector<ImTextureID> ids_after;
  for (int i = 0; i < draw->CmdListsCount; ++i)
    for (const ImDrawCmd& c : draw->CmdLists[i]->CmdBuffer) ids_after.push_back(c.TextureId);
  EXPECT_EQ(ids_before, ids_after);

  // A colour image replaced under the same key shows its new bytes.
  const auto blue = solid(2, 2, {40, 80, 160, 255});
  ASSERT_FALSE(backend->set_image(78, ImageData{2, 2, 1, blue}));
  pixels = backend->read_window_pixels();
  ASSERT_TRUE(pixels.has_value());
  EXPECT_TRUE(near(probe(cells[3]), {40, 80, 160}, 3)) << str(probe(cells[3]));

  backend->set_ui_overlay(nullptr, {kSize, kSize}, nullptr);
  backend.reset();
  EXPECT_EQ(ImGui::GetCurrentContext(), ui);
  ImGui::DestroyContext(ui);
}

// Each draw command of the UI is a primitive of its own. Frames come far faster than a loaded
// driver draws them, so most are skipped, yet the UI is handed over every frame: the renderer
// must keep up through long runs of them, and still follow the UI as it shrinks and grows.
TEST(UiOverlay, KeepsUpWithAManyPieceUiThroughLongRunsOfFramesAndFollowsItsChanges) {
  std::string error;
  auto backend = blue_backend(error);
  ASSERT_NE(backend, nullptr) << error;
  const auto green_px = solid(2, 2, {0, 255, 0, 255});
  ImageData green{2, 2, 1, green_px};
  green.srgb = false;
  ASSERT_FALSE(backend->set_image(77, green));

  ImGuiContext* ui = ui_context();
  ImGuiIO& io = ImGui::GetIO();

  // A grid of small cells, each clipped on its own so that each is a draw command of its own.
  constexpr int kColumns = kSize / 8, kCells = kColumns * kColumns;
  auto cell_origin = [](int i) { return ImVec2(8.0f * (i % kColumns), 8.0f * (i / kColumns)); };
  auto make_ui = [&](int count, bool images, bool rounded, int lists) {
    ImGui::NewFrame();
    for (int i = 0; i < count; ++i) {
      // Extra lists come from windows of their own.
      ImDrawList* dl = ImGui::GetForegroundDrawList();
      if (lists > 1 && i % lists != 0) {
        const std::string name = "w" + std::to_string(i % lists);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({kSize, kSize});
        ImGui::Begin(name.c_str(), nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
        dl = ImGui::GetWindowDrawList();
      }
      const ImVec2 a = cell_origin(i), b(a.x + 6, a.y + 6);
      dl->PushClipRect(a, b);
      if (images && i % 2 == 1)
        dl->AddImage(key_id(77), a, b);
      else
        dl->AddRectFilled(a, b, IM_COL32(255, 0, 0, 255), rounded ? 2.0f : 0.0f);
      dl->PopClipRect();
      if (dl != ImGui::GetForegroundDrawList()) ImGui::End();
    }
    ImGui::Render();
    return ImGui::GetDrawData();
  };

  struct Step {
    const char* what;
    int cells;
    bool images, rounded;
    int lists;
    int frames;
  };
  const Step steps[] = {
      {"a long run of frames", kCells / 2, false, false, 1, 300},
      {"fewer cells, every other one an image", kCells / 3, true, false, 1, 3},
      {"the same cells with rounded corners (more vertices)", kCells / 3, true, true, 1, 3},
      {"more cells than ever, spread over several lists", kCells, true, false, 3, 3},
      {"one list again", kCells / 2, false, false, 1, 3},
      {"nothing", 0, false, false, 1, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ImDrawData* draw = make_ui(step.cells, step.images, step.rounded, step.lists);
    backend->set_ui_overlay(draw, {kSize, kSize}, io.Fonts);
    for (int f = 0; f < step.frames; ++f) backend->render_frame();
    const auto pixels = backend->read_window_pixels();
    ASSERT_TRUE(pixels.has_value());
    int wrong = 0;
    std::string first;
    for (int i = 0; i < kCells; ++i) {
      const ImVec2 o = cell_origin(i);
      const std::size_t at = (std::size_t(o.y + 3) * kSize + std::size_t(o.x + 3)) * 4;
      const Rgb got{(*pixels)[at], (*pixels)[at + 1], (*pixels)[at + 2]};
      Rgb want{255, 0, 0};
      if (i >= step.cells)
        want = {-1, -1, -1};  // the scene's blue
      else if (step.images && i % 2 == 1)
        want = {0, 255, 0};
      const bool ok = want[0] < 0
                          ? got[2] > 200 && got[0] < 20 && got[1] < 20
                          : std::abs(got[0] - want[0]) <= 3 && std::abs(got[1] - want[1]) <= 3 &&
                                std::abs(got[2] - want[2]) <= 3;
      if (!ok && wrong++ == 0)
        first = "cell " + std::to_string(i) + ": " + std::to_string(got[0]) + "," +
                std::to_string(got[1]) + "," + std::to_string(got[2]);
    }
    EXPECT_EQ(wrong, 0) << "first wrong " << first;
  }

  backend->set_ui_overlay(nullptr, {kSize, kSize}, nullptr);
  backend.reset();
  ImGui::DestroyContext(ui);
}

}  // namespace
