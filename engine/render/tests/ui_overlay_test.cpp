// The UI overlay: ImGui draw data with image keys, drawn over the window's camera.
#include "engine/render/render_backend.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <vector>

namespace {

using namespace engine;

TEST(UiOverlay, DrawsBoxesAndImagesOverTheSceneWithoutTouchingTheUiData) {
  std::string error;
  RenderSettings s;
  s.width = 256;
  s.height = 256;
  auto backend = RenderBackend::create(s, error);
  ASSERT_NE(backend, nullptr) << error;
  CameraDesc cam;
  cam.clear_color_srgb = {0, 0, 1, 1};
  backend->set_camera(1, cam);
  const std::vector<std::uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  ASSERT_FALSE(backend->set_image(77, ImageData{2, 2, 1, green}));

  // The UI's own context, as the UI module keeps one; the renderer must leave it current.
  ImGuiContext* ui = ImGui::CreateContext();
  ImGui::SetCurrentContext(ui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {256, 256};
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  io.Fonts->TexID = reinterpret_cast<ImTextureID>(~std::uintptr_t{0});
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled({20, 20}, {120, 120}, IM_COL32(255, 0, 0, 255));
  dl->AddImage(reinterpret_cast<ImTextureID>(std::uintptr_t{77}), {140, 20}, {240, 120});
  dl->AddImage(reinterpret_cast<ImTextureID>(std::uintptr_t{999}), {20, 140}, {120, 240});  // not uploaded
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  std::vector<ImTextureID> ids_before;
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawCmd& c : data->CmdLists[i]->CmdBuffer) ids_before.push_back(c.TextureId);

  backend->set_ui_overlay(data, {256, 256}, io.Fonts);
  auto pixels = backend->read_window_pixels();
  ASSERT_TRUE(pixels.has_value());
  auto at = [&](int x, int y) {
    const std::size_t i = (std::size_t(y) * 256 + std::size_t(x)) * 4;
    return std::array<int, 3>{(*pixels)[i], (*pixels)[i + 1], (*pixels)[i + 2]};
  };
  const auto box = at(70, 70), image = at(190, 70), missing = at(70, 190), background = at(190, 190);
  EXPECT_GT(box[0], 200);
  EXPECT_LT(box[2], 60);
  EXPECT_GT(image[1], 200);
  EXPECT_LT(image[0], 60);
  EXPECT_GT(missing[2], 150) << "an image that is not uploaded yet shows the scene through";
  EXPECT_GT(background[2], 150);

  EXPECT_EQ(ImGui::GetCurrentContext(), ui);
  std::vector<ImTextureID> ids_after;
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawCmd& c : data->CmdLists[i]->CmdBuffer) ids_after.push_back(c.TextureId);
  EXPECT_EQ(ids_before, ids_after);
  backend->set_ui_overlay(nullptr, {256, 256}, nullptr);
  backend.reset();
  EXPECT_EQ(ImGui::GetCurrentContext(), ui);
  ImGui::DestroyContext(ui);
}

}  // namespace
