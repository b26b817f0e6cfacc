// Pictures drawn by the real renderer under an X server, checked by a few pixel probes.
#include "engine/render/render_backend.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <stb/stb_image.h>
#include <glm/gtc/matrix_transform.hpp>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace engine;

constexpr std::uint32_t kW = 256, kH = 256;

struct MeshBuf {
  std::vector<glm::vec3> pos, nrm;
  std::vector<std::uint32_t> idx;
  MeshData data() const { return {pos, nrm, {}, {}, {}, {}, idx}; }
  void quad(glm::vec3 o, glm::vec3 u, glm::vec3 v, glm::vec3 n) {
    const auto b = static_cast<std::uint32_t>(pos.size());
    for (glm::vec3 p : {o, o + u, o + u + v, o + v}) {
      pos.push_back(p);
      nrm.push_back(n);
    }
    // Counter-clockwise seen from the side the normal points to.
    if (glm::dot(glm::cross(u, v), n) > 0)
      idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    else
      idx.insert(idx.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
  }
};

// A mesh whose every vertex follows the same joints with the same weights.
struct SkinnedBuf {
  MeshBuf mesh;
  std::vector<glm::u16vec4> joints;
  std::vector<glm::vec4> weights;
  SkinnedBuf(MeshBuf m, glm::u16vec4 j, glm::vec4 w)
      : mesh(std::move(m)), joints(mesh.pos.size(), j), weights(mesh.pos.size(), w) {}
  MeshData data() const {
    MeshData d = mesh.data();
    d.joints = joints;
    d.weights = weights;
    return d;
  }
};

MeshBuf box(glm::vec3 lo, glm::vec3 hi) {
  MeshBuf m;
  const glm::vec3 d = hi - lo;
  m.quad({lo.x, hi.y, lo.z}, {d.x, 0, 0}, {0, 0, d.z}, {0, 1, 0});
  m.quad(lo, {d.x, 0, 0}, {0, 0, d.z}, {0, -1, 0});
  m.quad({lo.x, lo.y, hi.z}, {d.x, 0, 0}, {0, d.y, 0}, {0, 0, 1});
  m.quad(lo, {d.x, 0, 0}, {0, d.y, 0}, {0, 0, -1});
  m.quad({hi.x, lo.y, lo.z}, {0, d.y, 0}, {0, 0, d.z}, {1, 0, 0});
  m.quad(lo, {0, d.y, 0}, {0, 0, d.z}, {-1, 0, 0});
  return m;
}

MeshBuf plane(float half) {
  MeshBuf m;
  m.quad({-half, 0, -half}, {2 * half, 0, 0}, {0, 0, 2 * half}, {0, 1, 0});
  return m;
}

struct Rgb {
  int r, g, b;
  int luma() const { return (r * 3 + g * 6 + b) / 10; }
};

Rgb at(const std::vector<std::uint8_t>& px, std::uint32_t w, glm::vec2 p) {
  const std::size_t i = (std::size_t(p.y) * w + std::size_t(p.x)) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

// Set QUORVEL_RENDER_DUMP to a folder to keep the pictures the probes look at.
void dump(const char* name, const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
  if (const char* dir = std::getenv("QUORVEL_RENDER_DUMP"))
    write_png(std::string(dir) + "/" + name + ".png", w, h, px);
}

class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    RenderSettings s;
    s.width = kW;
    s.height = kH;
    backend = RenderBackend::create(s, error);
    ASSERT_NE(backend, nullptr) << error;
  }

  CameraView top_down_view() const {
    CameraView v;
    v.world = look_at_transform({0, 10, 0}, {0, 0, 0}, {0, 0, -1});
    v.viewport = {0, 0, float(kW), float(kH)};
    return v;
  }

  // Unlit white material 10 and camera 2000 looking down on the origin.
  void white_from_above() {
    StandardMaterialDesc white;
    white.unlit = true;
    ASSERT_FALSE(backend->set_standard_material(10, white));
    CameraDesc cam;
    cam.world = top_down_view().world;
    backend->set_camera(2000, cam);
  }

  std::unique_ptr<RenderBackend> backend;
};

TEST_F(Draw, LitSceneCastsAShadowWhereTheSunPutsIt) {
  const MeshBuf ground = plane(20), cube = box({-0.5f, 1, -0.5f}, {0.5f, 2, 0.5f});
  ASSERT_FALSE(backend->set_mesh(1, ground.data()));
  ASSERT_FALSE(backend->set_mesh(2, cube.data()));
  StandardMaterialDesc grey;
  grey.base_color_srgb = {0.8f, 0.8f, 0.8f, 1};
  ASSERT_FALSE(backend->set_standard_material(10, grey));
  backend->set_instance(100, {1, 10, glm::mat4(1.0f), true, true, {}});
  backend->set_instance(101, {2, 10, glm::mat4(1.0f), true, true, {}});
  DirectionalLightDesc sun;
  sun.illuminance = 5500;
  sun.shadows = true;
  sun.direction = glm::normalize(glm::vec3(0.5f, -1, 0));  // shadow falls towards +x
  backend->set_directional_light(1000, sun);
  backend->set_ambient({{0.3f, 0.36f, 0.48f}, 70});
  CameraDesc cam;
  cam.world = top_down_view().world;
  backend->set_camera(2000, cam);

  auto px = backend->read_window_pixels();
  ASSERT_TRUE(px.has_value());
  // The shadow covers ground x in [0, 1.5]; x = -1.5 is open ground. Probes use the same maths
  // that picking uses, so this also checks it agrees with what is drawn.
  dump("shadow", *px, kW, kH);
  auto in_shadow = world_to_viewport(top_down_view(), {1.2f, 0, 0});
  auto in_sun = world_to_viewport(top_down_view(), {-1.5f, 0, 0});
  ASSERT_TRUE(in_shadow && in_sun);
  const Rgb dark = at(*px, kW, *in_shadow), lit = at(*px, kW, *in_sun);
  EXPECT_GT(lit.luma(), 60) << "lit ground should be clearly visible";
  EXPECT_LT(dark.luma() * 10, lit.luma() * 7)
      << "shadow " << dark.luma() << " vs lit " << lit.luma();
  // Turning shadow casting off on the cube removes the shadow.
  backend->set_instance(101, {2, 10, glm::mat4(1.0f), false, true, {}});
  px = backend->read_window_pixels();
  ASSERT_TRUE(px.has_value());
  EXPECT_GT(at(*px, kW, *in_shadow).luma() * 10, lit.luma() * 9);
}

TEST_F(Draw, CameraRendersIntoAnImage) {
  ASSERT_FALSE(backend->set_render_target(50, 64, 64));
  const MeshBuf q = box({-1, -1, -1}, {1, 1, 1});
  ASSERT_FALSE(backend->set_mesh(1, q.data()));
  StandardMaterialDesc green;
  green.base_color_srgb = {0, 1, 0, 1};
  green.unlit = true;
  ASSERT_FALSE(backend->set_standard_material(10, green));
  backend->set_instance(
      100, {1, 10, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -500)), true, true, {}});

  CameraDesc preview;
  preview.world = look_at_transform({0, 0, -494}, {0, 0, -500});
  preview.target_image = 50;
  preview.clear_color_srgb = {0.9f, 0.1f, 0.1f, 1};
  backend->set_camera(1, preview);
  CameraDesc main;  // the window camera looks elsewhere
  main.world = look_at_transform({0, 0, 10}, {0, 0, 20});
  main.clear_color_srgb = {0, 0, 1, 1};
  backend->set_camera(2, main);

  auto img = backend->read_image_pixels(50);
  ASSERT_TRUE(img.has_value());
  dump("rtt", *img, 64, 64);
  const Rgb centre = at(*img, 64, {32, 32}), corner = at(*img, 64, {2, 2});
  EXPECT_GT(centre.g, 150);
  EXPECT_LT(centre.r, 80);
  EXPECT_GT(corner.r, 150) << "background is the preview camera's clear colour";
  EXPECT_LT(corner.g, 80);
  EXPECT_LT(corner.b, 80);
  auto win = backend->read_window_pixels();
  ASSERT_TRUE(win.has_value());
  const Rgb w = at(*win, kW, {128, 128});
  EXPECT_GT(w.b, 150) << "the window keeps its own camera's background";
  EXPECT_LT(w.r, 80);
}

TEST_F(Draw, CameraWhoseImageIsMissingDrawsNothingIntoTheWindow) {
  CameraDesc preview;
  preview.target_image = 51;  // never uploaded, or already removed
  preview.clear_color_srgb = {0.9f, 0.1f, 0.1f, 1};
  backend->set_camera(1, preview);
  auto win = backend->read_window_pixels();
  ASSERT_TRUE(win.has_value());
  EXPECT_LT(at(*win, kW, {128, 128}).r, 40)
      << "the preview's background must not show in the window";

  // Once the image exists the camera draws into it.
  ASSERT_FALSE(backend->set_render_target(51, 16, 16));
  auto img = backend->read_image_pixels(51);
  ASSERT_TRUE(img.has_value());
  EXPECT_GT(at(*img, 16, {8, 8}).r, 150);
}

TEST_F(Draw, SkyBoxShowsTheFaceInView) {
  // Faces +X, -X, +Y, -Y, +Z, -Z in distinct colours.
  const std::uint8_t colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                      {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  const std::uint32_t n = 8;
  std::vector<std::uint8_t> px;
  for (auto& c : colours)
    for (std::uint32_t i = 0; i < n * n; ++i) px.insert(px.end(), {c[0], c[1], c[2], 255});
  ImageData cube{n, n, 6, px};
  ASSERT_FALSE(backend->set_image(7, cube));

  struct Case {
    glm::vec3 look;
    int face;
  };
  const Case cases[] = {{{1, 0, 0}, 0}, {{-1, 0, 0}, 1}, {{0, 0, 1}, 4}, {{0, 0, -1}, 5}};
  for (const auto& c : cases) {
    CameraDesc cam;
    cam.world = look_at_transform({0, 0, 0}, c.look);
    cam.skybox = SkyboxDesc{7, 1000};
    backend->set_camera(1, cam);
    auto shot = backend->read_window_pixels();
    ASSERT_TRUE(shot.has_value());
    dump(("sky" + std::to_string(c.face)).c_str(), *shot, kW, kH);
    const Rgb got = at(*shot, kW, {128, 128});
    const int want[3] = {colours[c.face][0], colours[c.face][1], colours[c.face][2]};
    const int gotv[3] = {got.r, got.g, got.b};
    for (int ch = 0; ch < 3; ++ch) {
      if (want[ch] > 0)
        EXPECT_GT(gotv[ch], 100) << "face " << c.face << " channel " << ch;
      else
        EXPECT_LT(gotv[ch], 60) << "face " << c.face << " channel " << ch;
    }
  }
}

// Faces read as drawn from inside: a white top-left quadrant stays top-left on the screen for the
// side faces seen upright and for the top and bottom faces seen from the +Z face.
TEST_F(Draw, SkyBoxFacesAreNotMirrored) {
  const std::uint32_t n = 8;
  std::vector<std::uint8_t> px;
  for (int f = 0; f < 6; ++f)
    for (std::uint32_t y = 0; y < n; ++y)
      for (std::uint32_t x = 0; x < n; ++x) {
        const bool mark = x < n / 2 && y < n / 2;
        px.insert(px.end(), {std::uint8_t(mark ? 255 : 200), std::uint8_t(mark ? 255 : 30),
                             std::uint8_t(mark ? 255 : 30), 255});
      }
  ASSERT_FALSE(backend->set_image(8, ImageData{n, n, 6, px}));
  struct Case {
    const char* what;
    glm::vec3 look, up;
  };
  const Case cases[] = {{"+x", {1, 0, 0}, {0, 1, 0}},  {"-x", {-1, 0, 0}, {0, 1, 0}},
                        {"+z", {0, 0, 1}, {0, 1, 0}},  {"-z", {0, 0, -1}, {0, 1, 0}},
                        {"+y", {0, 1, 0}, {0, 0, -1}}, {"-y", {0, -1, 0}, {0, 0, 1}}};
  for (const auto& c : cases) {
    CameraDesc cam;
    cam.world = look_at_transform({0, 0, 0}, c.look, c.up);
    cam.skybox = SkyboxDesc{8, 1000};
    backend->set_camera(1, cam);
    auto shot = backend->read_window_pixels();
    ASSERT_TRUE(shot.has_value());
    EXPECT_GT(at(*shot, kW, {64, 64}).g, 150) << c.what << ": the mark sits top left";
    EXPECT_LT(at(*shot, kW, {192, 64}).g, 100) << c.what << ": not mirrored";
    EXPECT_LT(at(*shot, kW, {64, 192}).g, 100) << c.what << ": not upside down";
  }
}

// A camera on the z axis over black, and a bundle of green horizontal lines through the middle
// (a bundle, so probes do not depend on exact rasterisation).
CameraDesc front_camera() {
  CameraDesc cam;
  cam.world = look_at_transform({0, 0, 5}, {0, 0, 0});
  cam.clear_color_srgb = {0, 0, 0, 1};
  return cam;
}
void green_line_bundle(RenderBackend& backend) {
  for (int i = -4; i <= 4; ++i)
    backend.debug_line({{-2, i * 0.004f, 0}, {2, i * 0.004f, 0}, {0, 1, 0, 1}});
}

TEST_F(Draw, DebugLinesAppearForOneFrameAndScreenshotIsWritten) {
  const CameraDesc cam = front_camera();
  backend->set_camera(1, cam);
  CameraView view;
  view.world = cam.world;
  view.viewport = {0, 0, float(kW), float(kH)};
  green_line_bundle(*backend);
  backend->debug_sphere({0, 0, 0}, 1.0f, {1, 0, 1, 1});
  const auto path = (std::filesystem::temp_directory_path() /
                     ("quorvel_render_shot_" + std::to_string(getpid()) + ".png"))
                        .string();
  std::filesystem::remove(path);
  backend->request_screenshot(path);
  backend->render_frame();
  for (int i = 0; i < 5; ++i) {
    backend->render_frame();
    backend->finish();
  }
  auto results = backend->take_screenshot_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok) << results[0].error;
  int w = 0, h = 0, comp = 0;
  std::uint8_t* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(w, int(kW));
  ASSERT_EQ(h, int(kH));
  std::vector<std::uint8_t> file(data, data + w * h * 4);
  dump("lines", file, kW, kH);
  stbi_image_free(data);

  auto centre = world_to_viewport(view, {0.5f, 0, 0});
  auto ring_top = world_to_viewport(view, {0, 1, 0});
  ASSERT_TRUE(centre && ring_top);
  auto brightest = [&](glm::vec2 p, auto channel) {
    int best = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        best = std::max(best, channel(at(file, kW, p + glm::vec2(dx, dy))));
    return best;
  };
  EXPECT_GT(brightest(*centre, [](Rgb c) { return c.g - c.r; }), 100)
      << "green line through the middle";
  EXPECT_GT(brightest(*ring_top, [](Rgb c) { return std::min(c.r, c.b) - c.g; }), 100)
      << "magenta sphere ring";
  EXPECT_LT(at(file, kW, {10, 10}).luma(), 20) << "background stays clear";

  // Lines are immediate: the next frame without new lines is empty there.
  auto next = backend->read_window_pixels();
  ASSERT_TRUE(next.has_value());
  EXPECT_LT(at(*next, kW, *centre).g, 40);
  std::filesystem::remove(path);
}

TEST_F(Draw, DebugLinesLeaveTheNextFrameAlsoWhenAnotherCameraGoes) {
  const CameraDesc cam = front_camera();
  backend->set_camera(1, cam);
  CameraDesc preview;
  preview.world = cam.world;
  ASSERT_FALSE(backend->set_render_target(60, 16, 16));
  preview.target_image = 60;
  backend->set_camera(2, preview);
  green_line_bundle(*backend);
  auto with_lines = backend->read_window_pixels();
  ASSERT_TRUE(with_lines.has_value());
  ASSERT_GT(at(*with_lines, kW, {200, 128}).g, 100) << "the lines are drawn at first";

  backend->remove_camera(2);  // a preview leaves in the same frame as the lines stop
  auto after = backend->read_window_pixels();
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(at(*after, kW, {200, 128}).g, 40) << "last frame's lines must not stay";
}

TEST_F(Draw, DistanceFogRisesFromStartToEnd) {
  // A black wall straight ahead at several distances under fog from 10 to 55: clear before the
  // start, in between partly fogged, near the end almost the fog's own colour.
  const MeshBuf wall = box({-500, -500, -0.5f}, {500, 500, 0.5f});
  ASSERT_FALSE(backend->set_mesh(1, wall.data()));
  StandardMaterialDesc black;
  black.base_color_srgb = {0, 0, 0, 1};
  black.unlit = true;
  ASSERT_FALSE(backend->set_standard_material(10, black));
  CameraDesc cam;
  cam.world = look_at_transform({0, 0, 0}, {0, 0, -1});
  cam.fog = FogDesc{{0.9f, 0.2f, 0.1f}, 10.0f, 55.0f};
  backend->set_camera(1, cam);
  auto red_at = [&](float distance) {
    backend->set_instance(100, {1,
                                10,
                                glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -distance - 0.5f)),
                                true,
                                true,
                                {}});
    auto px = backend->read_window_pixels();
    EXPECT_TRUE(px.has_value());
    if (!px) return 0.0f;
    dump(("fog" + std::to_string(int(distance))).c_str(), *px, kW, kH);
    return srgb_to_linear(at(*px, kW, {128, 128}).r / 255.0f);
  };
  const float full = red_at(400.0f);
  ASSERT_GT(full, 0.2f) << "far beyond the end the wall takes the fog's colour";
  struct Case {
    float distance, low, high;  // fraction of the full fog colour
  };
  const Case cases[] = {{5.0f, 0.0f, 0.1f}, {32.5f, 0.25f, 0.9f}, {52.0f, 0.75f, 1.05f}};
  for (const auto& c : cases) {
    const float f = red_at(c.distance) / full;
    EXPECT_GE(f, c.low) << "distance " << c.distance;
    EXPECT_LE(f, c.high) << "distance " << c.distance;
  }
}

TEST(DrawEnvironment, RefusesToStartWithoutDisplay) {
  const char* saved = std::getenv("DISPLAY");
  std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  std::string error;
  auto b = RenderBackend::create({}, error);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(error.find("display"), std::string::npos);
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace

namespace {

// A UI of many separately clipped pieces, each a material instance the engine commits per frame.
ImDrawData* many_piece_ui(int pieces) {
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {float(kW), float(kH)};
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  io.Fonts->TexID = reinterpret_cast<ImTextureID>(~std::uintptr_t{0});
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  for (int i = 0; i < pieces; ++i) {
    const ImVec2 a(float(4 * (i % 64)), float(4 * (i / 64))), b(a.x + 3, a.y + 3);
    dl->PushClipRect(a, b);
    dl->AddRectFilled(a, b, IM_COL32(255, 0, 0, 255));
    dl->PopClipRect();
  }
  ImGui::Render();
  return ImGui::GetDrawData();
}

// Keys of one entity slot in two generations name two instances: moving or removing one leaves
// the other where it is.
TEST_F(Draw, InstancesOfOneEntitySlotInTwoGenerationsStayApart) {
  const MeshBuf cube = box({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f});
  ASSERT_FALSE(backend->set_mesh(2, cube.data()));
  ASSERT_NO_FATAL_FAILURE(white_from_above());
  const RenderKey older = (RenderKey{1} << 32) | 5, newer = (RenderKey{2} << 32) | 5;
  auto at_x = [](float x) { return glm::translate(glm::mat4(1.0f), {x, 0, 0}); };
  backend->set_instance(older, {2, 10, at_x(-3), true, true, {}});
  backend->set_instance(newer, {2, 10, at_x(3), true, true, {}});
  auto lit = [&](float x) {
    auto px = backend->read_window_pixels();
    const auto p = world_to_viewport(top_down_view(), {x, 1, 0});
    return px && p && at(*px, kW, *p).luma() > 150;
  };
  backend->set_instance_transform(older, at_x(-1));
  EXPECT_TRUE(lit(-1) && lit(3) && !lit(-3)) << "the older one moved, the newer one stayed";
  backend->remove_instance(newer);
  backend->set_instance_transform(older, at_x(1));
  EXPECT_TRUE(lit(1) && !lit(-1) && !lit(3)) << "the older one still moves";
}

// A skinned part out of every view keeps its last pose and takes no new joints (the extractor
// sends them again); back in view it takes them and is drawn in the new pose.
TEST_F(Draw, APartOutOfViewTakesNoNewPoseUntilItIsBackInView) {
  const SkinnedBuf cube(box({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}), {0, 0, 0, 0}, {1, 0, 0, 0});
  ASSERT_FALSE(backend->set_mesh(2, cube.data()));
  ASSERT_NO_FATAL_FAILURE(white_from_above());
  const std::vector<glm::mat4> rest{glm::mat4(1.0f)};
  const std::vector<glm::mat4> shifted{glm::translate(glm::mat4(1.0f), {2.5f, 0, 0})};
  const glm::mat4 here = glm::translate(glm::mat4(1.0f), {0, 0, 2.5f});
  const glm::mat4 far_away = glm::translate(glm::mat4(1.0f), {500, 0, 0});
  backend->set_instance(100, {2, 10, here, true, true, rest});
  ASSERT_TRUE(backend->read_window_pixels().has_value());  // a frame poses it in view

  backend->set_instance_transform(100, far_away);
  ASSERT_TRUE(backend->read_window_pixels().has_value());
  EXPECT_FALSE(backend->set_instance_joints(100, shifted)) << "out of view";

  backend->set_instance_transform(100, here);
  ASSERT_TRUE(backend->read_window_pixels().has_value());
  EXPECT_TRUE(backend->set_instance_joints(100, shifted)) << "back in view";
  auto px = backend->read_window_pixels();
  ASSERT_TRUE(px.has_value());
  dump("pose_back_in_view", *px, kW, kH);
  const auto posed = world_to_viewport(top_down_view(), {2.5f, 1, 2.5f});
  const auto rest_place = world_to_viewport(top_down_view(), {0, 1, 2.5f});
  ASSERT_TRUE(posed && rest_place);
  EXPECT_GT(at(*px, kW, *posed).luma(), 150) << "drawn in the new pose";
  EXPECT_LT(at(*px, kW, *rest_place).luma(), 50) << "no longer in the old one";
}

// Ten thousand skinned parts that move every frame, more than a frame can carry, under a UI of a
// thousand pieces: the engine's command ring must never overflow (that corrupts memory), every
// frame is drawn (a UI left out of the frame's share once used to skip every frame after it), and
// the parts nearest the camera keep moving.
TEST_F(Draw, ACrowdLargerThanAFrameCarriesStaysInsideTheDriversRing) {
  const SkinnedBuf cube(box({-0.2f, 0, -0.2f}, {0.2f, 0.4f, 0.2f}), {0, 1, 0, 0},
                        {0.5f, 0.5f, 0, 0});
  ASSERT_FALSE(backend->set_mesh(2, cube.data()));
  StandardMaterialDesc white;
  white.unlit = true;
  ASSERT_FALSE(backend->set_standard_material(10, white));
  DirectionalLightDesc sun;
  sun.shadows = true;
  backend->set_directional_light(1000, sun);
  CameraDesc cam;
  cam.world = look_at_transform({0, 40, 0}, {0, 0, 0}, {0, 0, -1});
  backend->set_camera(2000, cam);
  const int rows = 100;
  std::vector<glm::mat4> bones(30, glm::mat4(1.0f));
  std::size_t largest = 0;
  std::uint64_t at_limit = 0;
  ImGuiContext* ui = ImGui::CreateContext();
  ImGui::SetCurrentContext(ui);
  backend->set_ui_overlay(many_piece_ui(1024), {float(kW), float(kH)}, ImGui::GetIO().Fonts);
  for (int frame = 0; frame < 8; ++frame) {
    bones[1] = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0.05f * float(frame), 0));
    RenderKey key = 100;
    for (int x = 0; x < rows; ++x)
      for (int z = 0; z < rows; ++z) {
        // Packed tight, so that all are in the camera's view.
        const glm::vec3 place = glm::vec3(x - rows / 2, 0, z - rows / 2) * 0.5f;
        InstanceDesc inst{2, 10, glm::translate(glm::mat4(1.0f), place), true, true, bones};
        backend->set_instance(key++, inst);
      }
    ASSERT_TRUE(backend->end_frame()) << "frame " << frame;
    backend->finish();
    largest = std::max(largest, backend->stats().largest_hand_over);
    at_limit = backend->stats().frames_at_limit;
  }
  backend->set_ui_overlay(nullptr, {}, nullptr);
  ImGui::DestroyContext(ui);
  EXPECT_LT(largest, backend->stats().command_ring / 2)
      << "the largest hand-over must leave the ring room for the next one";
  EXPECT_GT(at_limit, 0u) << "the crowd is larger than a frame carries";
  auto px = backend->read_window_pixels();
  ASSERT_TRUE(px.has_value());
  dump("crowd", *px, kW, kH);
  // The part below the camera is drawn and posed: its cube stands on the ground.
  EXPECT_GT(at(*px, kW, {kW / 2.0f, kH / 2.0f}).luma(), 150);
}

}  // namespace
