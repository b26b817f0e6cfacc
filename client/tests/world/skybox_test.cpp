// The sky box: the environment switches, waiting for all six faces, the face check and where the
// assembled cube map goes.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/world/camera.hpp"
#include "client/world/skybox.hpp"
#include "client/world/world_labels.hpp"
#include "client/world/world_plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/asset/png.hpp"
#include "engine/input/input.hpp"
#include "engine/log/log.hpp"
#include "engine/render/components.hpp"
#include "support/temp_dir.hpp"

namespace client {
namespace {

using engine::Handle;
using engine::Image;

// Collects the warnings logged while it lives.
class WarningLog final : public engine::log::Layer {
 public:
  WarningLog() = default;
  void on_event(const engine::log::Event& e) override {
    // Levels compare in order of severity, so Info and Debug events are dropped and a test that
    // counts lines sees Warn and above only.
    if (e.level < engine::log::Level::Warn) return;
    std::lock_guard lock(mutex_);
    lines_.emplace_back(e.message);
  }
  // Returns a copy made under the lock, so the caller can walk the lines while on_event keeps
  // appending.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Keeps a WarningLog registered for one scope. The shared pointer is a member, so the layer is
// still alive while the destructor body unregisters it by raw address. Declare it before the app
// whose warnings are to be counted.
struct ScopedLog {
  ScopedLog() : layer(std::make_shared<WarningLog>()) { engine::log::add_layer(layer); }
  ~ScopedLog() { engine::log::remove_layer(layer.get()); }
  std::shared_ptr<WarningLog> layer;
};

// One face: a solid colour whose red channel names the face, so the stacking order shows.
Image face(std::uint8_t index, std::uint32_t w = 4, std::uint32_t h = 4) {
  // Face 0 gets red 10 and face 5 gets red 60; the +1 keeps the first face distinct from zeroed
  // pixels.
  return Image::solid(w, h, static_cast<std::uint8_t>(10 * (index + 1)), 0, 0);
}

TEST(SkyboxFaces, TheSwitchOffIsExactlyZero) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  // Only the exact text "0" switches the sky off. "00", " 0", "off" and the empty string leave it
  // on, as does an unset variable.
  const std::vector<Case> cases = {{std::nullopt, true}, {"0", false}, {"00", true},
                                   {"off", true},        {"", true},   {" 0", true}};
  for (const auto& c : cases) {
    testing::TempDir dir;
    engine::AssetServer server(dir.path());
    const SkyboxFaces sky = SkyboxFaces::request(server, c.value);
    const std::string label = c.value.value_or("<unset>");
    EXPECT_EQ(sky.done, !c.on) << label;
    // Stops the test on a wrong count, because the loop below uses the same index for
    // SKY_FACE_NAMES.
    ASSERT_EQ(sky.faces.size(), c.on ? 6u : 0u) << label;
    for (std::size_t i = 0; i < sky.faces.size(); ++i)
      EXPECT_EQ(server.path_of(sky.faces[i].id()),
                "skybox/" + std::string(SKY_FACE_NAMES[i]) + ".png");
  }
}

TEST(SkyboxFaces, BrightnessParsesTheWholeValueOrFallsBack) {
  struct Case {
    std::optional<std::string> value;
    float want;
  };
  // The whole text has to be a finite number: "2.5e2" gives 250 and a leading plus is accepted,
  // but a blank on either side or trailing letters give the default 1000. "nan" and "inf" also
  // fall back, while -3 is kept and not clamped.
  const std::vector<Case> cases = {{"250", 250.0f},       {std::nullopt, 1000.0f}, {"", 1000.0f},
                                   {"bright", 1000.0f},   {"2.5e2", 250.0f},       {"+40", 40.0f},
                                   {" 40", 1000.0f},      {"40 ", 1000.0f},        {"-3", -3.0f},
                                   {"12abc", 1000.0f},    {"nan", 1000.0f},        {"inf", 1000.0f},
                                   {"-infinity", 1000.0f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(sky_brightness(c.value), c.want) << c.value.value_or("<unset>");
}

TEST(SkyboxFaces, StackingKeepsFaceOrderAndRefusesFacesThatCannotMakeACube) {
  {
    std::array<Image, 6> faces;
    for (std::uint8_t i = 0; i < 6; ++i) faces[i] = face(i);
    std::array<const Image*, 6> ptrs{};
    for (std::size_t i = 0; i < 6; ++i) ptrs[i] = &faces[i];
    const StackedSky s = stack_sky_faces(ptrs);
    ASSERT_TRUE(s.image) << s.error;
    EXPECT_EQ(s.image->width, 4u);
    EXPECT_EQ(s.image->height, 24u);
    // Faces are stacked downwards, 4 rows each, so face i starts at row 4 * i: face 2 starts at
    // row 8 with red 30.
    for (std::uint32_t i = 0; i < 6; ++i)
      EXPECT_EQ(s.image->pixel(0, 4 * i)[0], 10 * (i + 1)) << "face " << i;
  }
  struct Case {
    const char* what;
    void (*spoil)(std::array<Image, 6>&);
  };
  // Each entry spoils one face and leaves the other five valid, so a refusal can only come from
  // that one property. The 8 by 8 face is square by itself but differs from its 4 by 4 neighbours;
  // the short one still claims 4 by 4 while holding just 8 bytes.
  const Case cases[] = {
      {"not square", [](std::array<Image, 6>& f) { f[2] = face(2, 4, 8); }},
      {"another size", [](std::array<Image, 6>& f) { f[5] = face(5, 8, 8); }},
      {"another colour encoding", [](std::array<Image, 6>& f) { f[3].srgb = false; }},
      {"no pixels", [](std::array<Image, 6>& f) { f[1] = Image::new_render_target(4, 4); }},
      {"short pixel data", [](std::array<Image, 6>& f) { f[4].pixels.resize(8); }},
  };
  for (const auto& c : cases) {
    std::array<Image, 6> faces;
    for (std::uint8_t i = 0; i < 6; ++i) faces[i] = face(i);
    c.spoil(faces);
    std::array<const Image*, 6> ptrs{};
    for (std::size_t i = 0; i < 6; ++i) ptrs[i] = &faces[i];
    const StackedSky s = stack_sky_faces(ptrs);
    EXPECT_FALSE(s.image) << c.what;
    EXPECT_FALSE(s.error.empty()) << c.what;
  }
}

// assemble_skybox alone, over faces put straight into the image store.
struct SkyApp {
  explicit SkyApp(int cameras = 1) {
    app.init_resource<engine::Assets<Image>>();
    auto& store = *app.world().resource_mut<engine::Assets<Image>>();
    SkyboxFaces sky;
    for (std::uint8_t i = 0; i < 6; ++i) sky.faces.push_back(store.add(face(i)));
    app.insert_resource(std::move(sky));
    // Holds the last camera spawned. With zero cameras it stays a default entity, so tests with
    // another number than one query the world instead of calling skybox().
    for (int i = 0; i < cameras; ++i) camera = app.world().spawn(GameCamera{});
    app.add_systems(engine::Update, engine::system(assemble_skybox));
  }
  engine::Assets<Image>& store() { return *app.world().resource_mut<engine::Assets<Image>>(); }
  const SkyboxFaces& sky() { return *app.world().resource<SkyboxFaces>(); }
  const engine::Skybox* skybox() { return app.world().get<engine::Skybox>(camera); }

  engine::App app;
  engine::Entity camera;
};

TEST(AssembleSkybox, WaitsForAllSixFacesThenAttachesOnce) {
  SkyApp s;
  const Handle<Image> last = s.sky().faces[5];
  // Takes the image out but leaves its handle in the sky's face list, which looks the same as a
  // face that has not finished loading.
  Image held = *s.store().remove(last);
  for (int i = 0; i < 3; ++i) s.app.update();
  EXPECT_FALSE(s.sky().done);
  EXPECT_EQ(s.skybox(), nullptr);
  // Five faces remain and no cube map was added from an incomplete set.
  EXPECT_EQ(s.store().size(), 5u);

  // Stored under the same handle, so the face list resolves again without being changed.
  s.store().insert(last, std::move(held));
  s.app.update();
  EXPECT_TRUE(s.sky().done);
  const engine::Skybox* box = s.skybox();
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->brightness, 1000.0f);
  // glm takes w first, so this is the identity rotation.
  EXPECT_EQ(box->rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  const Image* cube = s.store().get(box->image);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->height, 6 * cube->width);

  // Done: later frames make no second cube map.
  s.app.update();
  // Six faces plus one cube map; an eighth image would mean the sky was assembled again.
  EXPECT_EQ(s.store().size(), 7u);
}

TEST(AssembleSkybox, BrightnessComesFromTheEnvironmentWhenAttached) {
  ::setenv("QUORVEL_SKY_BRIGHT", "250", 1);
  SkyApp s;
  s.app.update();
  ::unsetenv("QUORVEL_SKY_BRIGHT");
  // Checked after the variable is removed, since a failed ASSERT returns at once and would
  // otherwise leave 250 set for later tests in this process.
  ASSERT_NE(s.skybox(), nullptr);
  EXPECT_FLOAT_EQ(s.skybox()->brightness, 250.0f);
}

TEST(AssembleSkybox, WithoutExactlyOneCameraTheImageIsMadeButNotAttached) {
  for (int cameras : {0, 2}) {
    SkyApp s(cameras);
    s.app.update();
    EXPECT_TRUE(s.sky().done) << cameras;
    EXPECT_EQ(s.store().size(), 7u) << cameras;
    // Counts over the whole world, so with two cameras it also shows that neither was picked.
    EXPECT_EQ(s.app.world().query<const engine::Skybox&>().count(), 0u) << cameras;
  }
}

TEST(AssembleSkybox, MismatchedFacesAreRefusedWithOneLogLine) {
  ScopedLog log;
  SkyApp s;
  *s.store().get_mut(s.sky().faces[4]) = face(4, 8, 8);
  // Several frames run so that a refusal repeated every frame would show up as more than one line.
  for (int i = 0; i < 3; ++i) s.app.update();
  EXPECT_TRUE(s.sky().done);
  EXPECT_EQ(s.skybox(), nullptr);
  EXPECT_EQ(s.store().size(), 6u);
  const auto lines = log.layer->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("assemble_skybox: "), std::string::npos) << lines[0];
  // The message has to name the offending face, here index 4.
  EXPECT_NE(lines[0].find("pz"), std::string::npos) << lines[0];
}

TEST(AssembleSkybox, SwitchedOffNeverAttaches) {
  SkyApp s;
  // Replaces the face list from SkyApp with an empty one already marked done. The six images stay
  // in the store, so a count of 6 below means no cube map was made.
  s.app.insert_resource(SkyboxFaces{{}, true});
  s.app.update();
  EXPECT_EQ(s.skybox(), nullptr);
  EXPECT_EQ(s.store().size(), 6u);
}

// Through the world plug-in: the faces are requested when it is built and the sky lands on the
// game camera as soon as they have loaded, in whatever state the client is, before any world.
TEST(AssembleSkybox, TheWorldPluginPutsTheSkyOnTheCameraInTheFrontEnd) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "skybox");
  // The files are written before the plug-in is added, because building it already requests them.
  for (std::uint8_t i = 0; i < 6; ++i) {
    const auto bytes = engine::encode_png(face(i));
    std::ofstream(dir / sky_face_path(SKY_FACE_NAMES[i]), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  engine::App app;
  app.add_plugin(engine::AssetPlugin{dir.path()});
  app.add_plugin(engine::InputPlugin{});
  app.init_state<AppState>(AppState::Intro);
  app.init_resource<NetClient>().init_resource<TextFocus>().init_resource<SelectedHouse>();
  app.init_resource<AdminState>().init_resource<WorldLabels>();
  app.add_plugin(WorldPlugin{});
  EXPECT_EQ(app.world().resource<SkyboxFaces>()->faces.size(), 6u)
      << "requested while the plug-in is built";
  // Loading finishes at no fixed frame, so this polls for up to 400 updates with a 2 ms pause
  // after each. If the sky is never done the loop still ends, and the count below reports the
  // failure.
  for (int i = 0; i < 400 && !app.world().resource<SkyboxFaces>()->done; ++i) {
    app.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto boxes = app.world().query<const engine::Skybox&, engine::With<GameCamera>>();
  EXPECT_EQ(boxes.count(), 1u);
}

}  // namespace
}  // namespace client
