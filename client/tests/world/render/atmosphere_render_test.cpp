// The sky, the campfire and toon shading as the renderer draws them, in a small window of their
// own: the six sky faces in their places and the right way round, the fire lighting the ground
// around it in a dark night, and a toon-shaded sphere in bands next to a smoothly lit one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "client/world/campfire.hpp"
#include "client/world/skybox.hpp"
#include "client/world/toon.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/asset/png.hpp"
#include "engine/render/render_plugin.hpp"
#include "engine/time/time.hpp"
#include "engine/window/window.hpp"
#include "quorvel/island.hpp"

#ifndef QUORVEL_TEST_ASSET_ROOT
// Draws small scenes with the real renderer and checks the pixels read back from the window. Stage
// owns the window and the app; a test adds its scene to the app, calls frame to draw and read
// back, and samples the result with at. The sky test writes its own labelled face images to a
// temporary folder, while the campfire and toon tests use the asset root defined here unless the
// build sets one. Probe points are projected with the same camera that draws, so they land on the
// intended spots.
#define QUORVEL_TEST_ASSET_ROOT "assets"
#endif

namespace client {
namespace {

constexpr int W = 256;

// One pixel's colour channels from 0 to 255, kept as int so that differences can go negative. All
// channels at -1 mark a sample that could not be taken.
struct Px {
  int r = 0, g = 0, b = 0;
  int sum() const { return r + g + b; }
};

std::ostream& operator<<(std::ostream& os, Px p) {
  return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// A window and the plug-ins that draw into it; the world's state starts at `state`.
class Stage {
 public:
  // A constructor can't use ASSERT, so a failure is kept in error_ and each test checks ok()
  // first. Without a window the plug-ins are never added, and the stage must not be drawn.
  explicit Stage(const std::filesystem::path& asset_root, int width = W, int height = W)
      : width_(width), height_(height) {
    engine::WindowSettings ws;
    ws.title = "atmosphere test";
    ws.width = width;
    ws.height = height;
    std::string error;
    window_ = engine::Window::create(ws, error);
    if (!window_) {
      error_ = error;
      return;
    }
    app.insert_resource(engine::PrimaryWindow{window_});
    app.add_plugin(engine::TransformPlugin{});
    app.add_plugin(engine::VisibilityPlugin{});
    app.add_plugin(engine::AssetPlugin{asset_root});
    engine::RenderPlugin rp;
    rp.asset_root = asset_root;
    rp.settings.pacing = engine::FramePacing::Wait;  // every frame drawn
    app.add_plugin(rp);
    app.insert_resource(engine::Time{});
    // Whatever the scene leaves uncovered is black, so it adds no light to a probe.
    app.insert_resource(engine::ClearColor{engine::Color::black()});
    auto* ctx = app.world().resource<engine::RenderContext>();
    if (!ctx->backend) error_ = ctx->start_error;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Draws a few frames and reads the window back.
  std::vector<std::uint8_t> frame(int frames = 3) {
    for (int i = 0; i < frames; ++i) app.update();
    auto* ctx = app.world().resource<engine::RenderContext>();
    // Finishes the drawing before the read, so that the pixels belong to the last frame. If the
    // read fails the result is empty, which the tests assert against.
    ctx->backend->finish();
    return ctx->backend->read_window_pixels().value_or(std::vector<std::uint8_t>{});
  }
  Px at(const std::vector<std::uint8_t>& px, int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || px.empty()) return Px{-1, -1, -1};
    // Four bytes per pixel, rows from the top: in a 256 wide window, (48, 48) starts at byte (48 *
    // 256 + 48) * 4 = 49344.
    const std::size_t i = (std::size_t(y) * width_ + x) * 4;
    return Px{px[i], px[i + 1], px[i + 2]};
  }
  void dump(const std::vector<std::uint8_t>& px, const std::string& name) const {
    // Pictures are written only when this variable names a folder. The folder has to exist, as
    // opening the file doesn't create it.
    const char* keep = std::getenv("QUORVEL_RENDER_DUMP");
    if (keep == nullptr || px.empty()) return;
    engine::Image img;
    img.width = static_cast<std::uint32_t>(width_);
    img.height = static_cast<std::uint32_t>(height_);
    img.pixels = px;
    const auto bytes = engine::encode_png(img);
    std::ofstream(std::filesystem::path(keep) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  engine::App app;

 private:
  int width_, height_;
  std::shared_ptr<engine::Window> window_;
  std::string error_;
};

std::filesystem::path temp_folder(const char* what) {
  // The process id keeps test processes that run at the same time out of each other's folders.
  const auto dir = std::filesystem::temp_directory_path() /
                   (std::string("quorvel_atmos_") + what + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// --- sky ---------------------------------------------------------------------------------------

// 5 by 7 glyphs of the letters the face names use, one row a byte, high bit left.
const std::uint8_t* glyph(char c) {
  static const std::uint8_t P[7] = {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10};
  static const std::uint8_t N[7] = {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
  static const std::uint8_t X[7] = {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11};
  static const std::uint8_t Y[7] = {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04};
  static const std::uint8_t Z[7] = {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F};
  switch (c) {
    case 'p':
      return P;
    case 'n':
      return N;
    case 'x':
      return X;
    case 'y':
      return Y;
    // Any letter without a case of its own is drawn as Z.
    default:
      return Z;
  }
}

constexpr int FACE = 64;
// Indexed like SKY_FACE_NAMES. Any two colours differ by well over the 40 per channel that the sky
// test tolerates, so one face can't pass for another.
const std::uint8_t FACE_COLOURS[6][3] = {{200, 40, 40},  {40, 160, 40},  {40, 60, 200},
                                         {200, 200, 40}, {40, 190, 190}, {190, 40, 190}};

// A face in its own colour, a white block in its top-left corner and its name in black below the
// middle, so a turned or mirrored face shows in a probe and to the eye.
engine::Image labelled_face(int f) {
  engine::Image img =
      engine::Image::solid(FACE, FACE, FACE_COLOURS[f][0], FACE_COLOURS[f][1], FACE_COLOURS[f][2]);
  auto put = [&](int x, int y, std::uint8_t v) {
    std::uint8_t* p = img.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    p[0] = p[1] = p[2] = v;
  };
  // The block covers pixels 4 to 19 both ways. In the 256 pixel view a face pixel is 4 screen
  // pixels wide, so the probe at 48 reads face pixel 12, well inside it.
  for (int y = 4; y < 20; ++y)
    for (int x = 4; x < 20; ++x) put(x, y, 255);
  const std::string_view name = SKY_FACE_NAMES[f];
  // Each glyph pixel is drawn 2 by 2. The letters start at x 20 and 34 and the name covers x 20 to
  // 43 and y 38 to 51, which keeps it clear of the probes at face pixels 12, 27 and 52.
  for (int k = 0; k < 2; ++k) {
    const std::uint8_t* g = glyph(name[k]);
    // The mask 0x10 >> col walks from bit 4, the left column, down to bit 0, the right one.
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g[row] & (0x10 >> col))
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) put(20 + k * 14 + col * 2 + dx, 38 + row * 2 + dy, 0);
  }
  return img;
}

TEST(AtmosphereRender, SkyFacesSitInTheirPlacesTheRightWayRound) {
  const auto dir = temp_folder("sky");
  std::filesystem::create_directories(dir / "skybox");
  for (int f = 0; f < 6; ++f) {
    const auto bytes = engine::encode_png(labelled_face(f));
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the stage asks for it.
    std::ofstream(dir / sky_face_path(SKY_FACE_NAMES[f]), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  {
    // The inner block destroys the stage before the folder it loads from is removed.
    Stage s(dir);
    ASSERT_TRUE(s.ok()) << s.error();
    auto& w = s.app.world();
    s.app.insert_resource(
        SkyboxFaces::request(*w.resource_mut<engine::AssetServer>(), std::nullopt));
    s.app.add_systems(engine::Update, engine::system(assemble_skybox));
    engine::Camera3d cam;
    cam.projection.fov_y = 1.5707964f;  // a square window then shows exactly one face
    const engine::Entity camera = w.spawn(GameCamera{}, cam, engine::Transform{});
    // The skybox is attached only after the faces have loaded, so the loop keeps updating, with a
    // pause of 5 ms each time. It gives up after 200 rounds, and the assertion below then fails.
    for (int i = 0; i < 200 && w.get<engine::Skybox>(camera) == nullptr; ++i) {
      s.app.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(w.get<engine::Skybox>(camera), nullptr);

    // Looking at each face with the screen's up along the edge its top row belongs to: the side
    // faces stand upright; the top face continues the +z face upwards, the bottom face downwards.
    struct Case {
      int face;
      glm::vec3 look, up;
    };
    // The top and bottom views look along the y axis, so they need an up vector other than y. Its
    // sign decides which way round the face appears.
    const Case cases[] = {{0, {1, 0, 0}, {0, 1, 0}},  {1, {-1, 0, 0}, {0, 1, 0}},
                          {2, {0, 1, 0}, {0, 0, -1}}, {3, {0, -1, 0}, {0, 0, 1}},
                          {4, {0, 0, 1}, {0, 1, 0}},  {5, {0, 0, -1}, {0, 1, 0}}};
    for (const auto& c : cases) {
      *w.get_mut<engine::Transform>(camera) = engine::Transform{}.looking_at(c.look, c.up);
      const auto px = s.frame();
      ASSERT_FALSE(px.empty());
      s.dump(px, "sky_" + std::string(SKY_FACE_NAMES[c.face]) + ".png");
      const Px want{FACE_COLOURS[c.face][0], FACE_COLOURS[c.face][1], FACE_COLOURS[c.face][2]};
      auto like = [](Px a, Px b) {
        // Leaves room for small changes to the colours between the file and the window.
        return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
      };
      const std::string name(SKY_FACE_NAMES[c.face]);
      // The face's colour fills the view, the white block sits top-left and nowhere else.
      EXPECT_TRUE(like(s.at(px, W / 2, W / 2 - 20), want))
          << name << " centre " << s.at(px, W / 2, W / 2 - 20);
      const Px mark = s.at(px, 48, 48);
      // Each face colour has a channel of only 40, so a smallest channel above 150 can come from
      // the white block alone. A turned or mirrored face would bring the block to one of the other
      // three corners.
      EXPECT_GT(std::min({mark.r, mark.g, mark.b}), 150) << name << " top left " << mark;
      EXPECT_TRUE(like(s.at(px, W - 48, 48), want))
          << name << " top right " << s.at(px, W - 48, 48);
      EXPECT_TRUE(like(s.at(px, 48, W - 48), want))
          << name << " bottom left " << s.at(px, 48, W - 48);
      EXPECT_TRUE(like(s.at(px, W - 48, W - 48), want))
          << name << " bottom right " << s.at(px, W - 48, W - 48);
    }
  }
  std::filesystem::remove_all(dir);
}

// --- campfire ----------------------------------------------------------------------------------

engine::Mesh ground_plane(float half) {
  engine::Mesh m;
  // Both triangles run anticlockwise seen from above, so their front sides face up like the
  // normals.
  m.set_positions({{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}})
      .set_normals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}})
      .set_indices({0, 2, 1, 0, 3, 2});
  return m;
}

TEST(AtmosphereRender, TheCampfireLightsTheGroundAroundItAtNight) {
  Stage s(QUORVEL_TEST_ASSET_ROOT);
  ASSERT_TRUE(s.ok()) << s.error();
  auto& w = s.app.world();
  // The plane, the camera and the probes are all placed relative to this height, the island's own
  // ground height at the fire.
  const float h = quorvel::ground_height(CAMPFIRE_X, CAMPFIRE_Z);
  // A moonless night: a faint blue ambient light and no sun.
  s.app.insert_resource(engine::AmbientLight{engine::Color::srgb(0.3f, 0.36f, 0.48f), 2.0f, true});
  s.app.insert_resource(WorldAssets{});
  // The stage sets no state itself, so the test starts the app in Game for the campfire plug-in.
  s.app.init_state<AppState>(AppState::Game);
  s.app.add_plugin(CampfirePlugin{});
  engine::StandardMaterial grey;
  grey.base_color = engine::Color::srgb(0.6f, 0.6f, 0.6f);
  // Full roughness keeps shiny highlights from disturbing the brightness of the ground.
  grey.perceptual_roughness = 1.0f;
  // The plane reaches 40 units each way, so the far probe, offset by -14 and -20, still falls on
  // it.
  w.spawn(
      engine::Mesh3d{w.resource_mut<engine::Assets<engine::Mesh>>()->add(ground_plane(40.0f))},
      engine::MeshMaterial3d{w.resource_mut<engine::Assets<engine::StandardMaterial>>()->add(grey)},
      engine::Transform::from_xyz(CAMPFIRE_X, h, CAMPFIRE_Z));
  const engine::Transform cam_t =
      engine::Transform::from_xyz(CAMPFIRE_X, h + 2.5f, CAMPFIRE_Z + 6.0f)
          .looking_at({CAMPFIRE_X, h + 0.4f, CAMPFIRE_Z});
  w.spawn(engine::Camera3d{}, cam_t);

  const auto px = s.frame(6);
  ASSERT_FALSE(px.empty());
  s.dump(px, "campfire_night.png");
  auto probe = [&](glm::vec3 p) {
    // Rebuilds the view from the transform and the default Camera3d that were spawned. If the
    // spawned camera changes, this has to change with it, or the probes read the wrong pixels.
    const engine::CameraView view =
        engine::camera_view(engine::Camera3d{}, cam_t.compute_matrix(), {float(W), float(W)});
    const auto sp = engine::world_to_viewport(view, p);
    EXPECT_TRUE(sp.has_value());
    return sp ? s.at(px, int(sp->x), int(sp->y)) : Px{-1, -1, -1};
  };
  // About 1.1 units from the fire, against about 24.4 for the far point.
  const Px near_ground = probe({CAMPFIRE_X + 0.8f, h, CAMPFIRE_Z + 0.8f});
  const Px far_ground = probe({CAMPFIRE_X - 14.0f, h, CAMPFIRE_Z - 20.0f});
  const Px flame = probe({CAMPFIRE_X, h + 0.35f, CAMPFIRE_Z});
  EXPECT_GT(near_ground.r, 45) << near_ground;
  // Firelight on grey ground has to order the channels red, green, blue. The faint ambient light
  // has the opposite order, so it can't pass this check.
  EXPECT_GT(near_ground.r, near_ground.g + 10) << "warm light " << near_ground;
  EXPECT_GT(near_ground.g, near_ground.b) << "warm light " << near_ground;
  // Less than 20 per channel on average.
  EXPECT_LT(far_ground.sum(), 60) << "the night beyond the fire's reach " << far_ground;
  EXPECT_GT(flame.r, 150) << flame;
  EXPECT_GT(flame.r, flame.b + 80) << flame;
}

// --- toon --------------------------------------------------------------------------------------

engine::Mesh sphere(float radius, int rings, int segments) {
  std::vector<glm::vec3> pos, nrm;
  std::vector<std::uint32_t> idx;
  // Both loops include their end value, so there are (rings + 1) * (segments + 1) vertices. The
  // last column repeats the first one's positions to close the seam, and each pole is a whole row
  // of equal points.
  for (int r = 0; r <= rings; ++r) {
    const float phi = 3.14159265f * float(r) / float(rings);
    for (int s = 0; s <= segments; ++s) {
      const float theta = 6.2831853f * float(s) / float(segments);
      // A unit vector from the centre, used as the normal and, times the radius, as the position.
      const glm::vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi),
                        std::sin(phi) * std::sin(theta)};
      pos.push_back(n * radius);
      nrm.push_back(n);
    }
  }
  const auto row = static_cast<std::uint32_t>(segments + 1);
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // a is a vertex and b the one straight below it in the next row. The order a, a + 1, b runs
      // anticlockwise seen from outside. At the poles one triangle of each pair has no area, which
      // does no harm to the shape.
      const auto a = static_cast<std::uint32_t>(r) * row + static_cast<std::uint32_t>(s),
                 b = a + row;
      idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  engine::Mesh m;
  m.set_positions(std::move(pos)).set_normals(std::move(nrm)).set_indices(std::move(idx));
  return m;
}

TEST(AtmosphereRender, AToonShadedSphereIsDrawnInBands) {
  // Twice as wide as high, to fit the two spheres side by side.
  Stage s(QUORVEL_TEST_ASSET_ROOT, 2 * W, W);
  ASSERT_TRUE(s.ok()) << s.error();
  auto& w = s.app.world();
  s.app.insert_resource(engine::AmbientLight{engine::Color::srgb(0.3f, 0.36f, 0.48f), 70.0f, true});
  s.app.init_state<AppState>(AppState::Game);
  s.app.add_plugin(ToonPlugin{});
  engine::StandardMaterial clay;
  clay.base_color = engine::Color::srgb(0.8f, 0.55f, 0.4f);
  clay.perceptual_roughness = 1.0f;
  auto& meshes = *w.resource_mut<engine::Assets<engine::Mesh>>();
  // Both spheres share this mesh and the clay material, so the shading is the only difference
  // between them.
  const auto ball = meshes.add(sphere(1.0f, 48, 96));
  const auto mat = w.resource_mut<engine::Assets<engine::StandardMaterial>>()->add(clay);
  // Left: the same material kept standard (already examined); right: toon shaded.
  w.spawn(engine::Mesh3d{ball}, engine::MeshMaterial3d{mat}, ShadingClassified{},
          engine::Transform::from_xyz(-1.15f, 0, 0));
  const engine::Entity toon = w.spawn(engine::Mesh3d{ball}, engine::MeshMaterial3d{mat},
                                      engine::Transform::from_xyz(1.15f, 0, 0));
  // The sun from the upper right, a little in front.
  w.spawn(engine::DirectionalLight{engine::Color::srgb(1.0f, 0.95f, 0.9f), 5500.0f, false},
          engine::Transform{}.looking_at({-0.8f, -0.3f, -0.5f}));
  const engine::Transform cam_t = engine::Transform::from_xyz(0, 0, 5.2f).looking_at({0, 0, 0});
  w.spawn(engine::Camera3d{}, cam_t);

  const auto px = s.frame(6);
  ASSERT_FALSE(px.empty());
  // Shows that the plug-in really replaced the material; without this the pixel checks could be
  // judging a standard sphere.
  ASSERT_NE(w.get<engine::CustomMaterial3d>(toon), nullptr);
  s.dump(px, "toon_sphere.png");

  // Along each sphere's middle row, inside its outline: how often the brightness steps.
  auto steps_across = [&](float centre_x, int& darkest, int& brightest) {
    const engine::CameraView view =
        engine::camera_view(engine::Camera3d{}, cam_t.compute_matrix(), {float(2 * W), float(W)});
    // With x at 0.85 and z at 0.5 the point lies 0.986 from the centre, just under the surface, so
    // the walk stays on the sphere and its outline adds no step.
    const auto left = engine::world_to_viewport(view, {centre_x - 0.85f, 0, 0.5f});
    const auto right = engine::world_to_viewport(view, {centre_x + 0.85f, 0, 0.5f});
    EXPECT_TRUE(left && right);
    // The EXPECT above has already failed the test, so the -1 can't turn into a pass.
    if (!left || !right) return -1;
    const int y = int(left->y);
    int steps = 0;
    // Starts above the largest possible sum, 765, so that the first pixel replaces it.
    darkest = 1000;
    brightest = 0;
    Px prev = s.at(px, int(left->x), y);
    for (int x = int(left->x) + 1; x <= int(right->x); ++x) {
      const Px p = s.at(px, x, y);
      // Compares neighbouring pixels by the sum of their channels and ignores changes of up to 6.
      // A flat band adds nothing, and an edge between bands adds a step for each pixel it is
      // spread over.
      if (std::abs(p.sum() - prev.sum()) > 6) ++steps;
      darkest = std::min(darkest, p.sum());
      brightest = std::max(brightest, p.sum());
      prev = p;
    }
    return steps;
  };
  int smooth_lo = 0, smooth_hi = 0, toon_lo = 0, toon_hi = 0;
  const int smooth_steps = steps_across(-1.15f, smooth_lo, smooth_hi);
  const int toon_steps = steps_across(1.15f, toon_lo, toon_hi);
  EXPECT_LE(toon_steps, 4) << "bands, not a gradient";
  EXPECT_GT(toon_hi, toon_lo + 90) << "lit and shadowed bands differ";
  // Without this check, a sphere lit too evenly to show a gradient could make the low toon count
  // meaningless.
  EXPECT_GE(smooth_steps, 10) << "the standard material shades smoothly (the comparison holds)";
  // The bright band faces the light, on the right.
  const engine::CameraView view =
      engine::camera_view(engine::Camera3d{}, cam_t.compute_matrix(), {float(2 * W), float(W)});
  // Both points lie on the toon sphere. Against the direction to the sun, (0.8, 0.3, 0.5), the
  // first has a cosine of about 0.95 and the second about -0.35, so one faces the light and the
  // other is turned away.
  const auto lit = engine::world_to_viewport(view, {1.15f + 0.6f, 0.3f, 0.74f});
  const auto shade = engine::world_to_viewport(view, {1.15f - 0.75f, -0.2f, 0.63f});
  ASSERT_TRUE(lit && shade);
  EXPECT_GT(s.at(px, int(lit->x), int(lit->y)).sum(),
            s.at(px, int(shade->x), int(shade->y)).sum() + 90);
}

}  // namespace
}  // namespace client
