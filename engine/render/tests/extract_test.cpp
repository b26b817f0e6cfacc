// Extraction decisions, headless: what reaches the renderer when the world changes.
#include "engine/render/extract.hpp"

#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"
#include "recording_sink.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace engine;
using engine::testing::RecordingSink;

// Fixture that takes one world through successive extractions. A test changes the world, calls
// run() and reads from the sink what that single extraction sent. The extractor lives as long as
// the test, so what it remembers from earlier runs decides what counts as a change; a test that
// wants to see an update therefore needs a first run to set the baseline.
class Extract : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: the asset stores are fetched from the world and dereferenced right below.
    engine::testing::init_extraction_resources(world);
    mesh = world.resource_mut<Assets<Mesh>>()->add(engine::testing::triangle());
    material = world.resource_mut<Assets<StandardMaterial>>()->add(StandardMaterial{});
  }
  // Clears the recorded calls before extracting, so counts never add up across runs.
  void run() {
    sink.reset();
    extractor.extract(world, sink);
  }
  // Gives the entity the mesh, material and transform that make it a drawn instance; taking the
  // material away later removes the instance again.
  Entity spawn_drawn() {
    return world.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, GlobalTransform(glm::mat4(1.0f)));
  }

  World world;
  RenderExtractor extractor;
  RecordingSink sink;
  Handle<Mesh> mesh;
  Handle<StandardMaterial> material;
};

TEST_F(Extract, SendsOnlyWhatChanged) {
  const Entity e = spawn_drawn();
  run();
  EXPECT_EQ(sink.n("set_mesh"), 1);
  EXPECT_EQ(sink.n("set_standard_material"), 1);
  EXPECT_EQ(sink.n("set_instance"), 1);
  EXPECT_EQ(sink.n("set_ambient"), 1);
  EXPECT_TRUE(sink.last_instance.cast_shadows);

  run();
  EXPECT_EQ(sink.total(), 0) << "an unchanged world sends nothing";

  struct Step {
    const char* what;
    std::function<void()> change;
    // Compared with the whole call map, so an extra call fails a step just as a lacking one does.
    // An empty map means the run must send nothing.
    std::map<std::string, int> expected;
  };
  // The steps build on each other and cannot be reordered: each starts from the world and
  // extractor state the previous one left. The entity must live until "despawn", and the mesh goes
  // last, when no instance uses it. Fetching the transform mutably without altering it expects no
  // call, so write access alone does not count as a move. Rewriting vertices expects the mesh
  // alone, without its instance.
  const Step steps[] = {
      {"move",
       [&] { world.get_mut<GlobalTransform>(e)->matrix[3] = glm::vec4(5, 0, 0, 1); },
       {{"set_instance_transform", 1}}},
      {"touch the transform without changing it",
       [&] { (void)world.get_mut<GlobalTransform>(e); },
       {}},
      {"rewrite the mesh's vertices",
       [&] { world.resource_mut<Assets<Mesh>>()->get_mut(mesh)->positions_mut()[0].x = 0.5f; },
       {{"set_mesh", 1}}},
      {"change the material",
       [&] { world.resource_mut<Assets<StandardMaterial>>()->get_mut(material)->unlit = true; },
       {{"set_standard_material", 1}}},
      {"opt out of casting shadows",
       [&] { world.insert(e, NotShadowCaster{}); },
       {{"set_instance", 1}}},
      {"hide", [&] { world.insert(e, InheritedVisibility{false}); }, {{"remove_instance", 1}}},
      {"show again", [&] { world.insert(e, InheritedVisibility{true}); }, {{"set_instance", 1}}},
      {"lose the material component",
       [&] { world.remove<MeshMaterial3d>(e); },
       {{"remove_instance", 1}}},
      {"get it back", [&] { world.insert(e, MeshMaterial3d{material}); }, {{"set_instance", 1}}},
      {"despawn", [&] { world.despawn(e); }, {{"remove_instance", 1}}},
      {"drop the mesh asset",
       [&] { world.resource_mut<Assets<Mesh>>()->remove(mesh); },
       {{"remove_mesh", 1}}},
  };
  for (const auto& step : steps) {
    step.change();
    run();
    EXPECT_EQ(sink.calls, step.expected) << step.what;
  }
  // The last set_instance came from "get it back", two runs before the end, so this shows that an
  // instance built anew still honours the NotShadowCaster inserted earlier.
  EXPECT_FALSE(sink.last_instance.cast_shadows);
}

// Six vertices and no index list must reach the sink as indices 0 to 5, that is the triangles
// 0,1,2 and 3,4,5.
TEST_F(Extract, MeshWithoutIndicesDrawsConsecutiveTriangles) {
  Mesh m;
  m.set_positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}});
  const auto h = world.resource_mut<Assets<Mesh>>()->add(m);
  world.spawn(Mesh3d{h}, MeshMaterial3d{material}, GlobalTransform(glm::mat4(1.0f)));
  run();
  EXPECT_EQ(sink.last_indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

// A changed pose with the same number of joints travels by itself; a changed number needs the
// whole instance again. The sink can also decline a pose, and the extractor then has to offer it
// on each run until it is taken.
TEST_F(Extract, SkinJointsGoAloneWhenOnlyThePoseChanged) {
  const Entity e = spawn_drawn();
  world.insert(e, SkinJointMatrices{{glm::mat4(1.0f), glm::mat4(2.0f)}});
  run();
  EXPECT_EQ(sink.n("set_instance"), 1);
  EXPECT_EQ(sink.last_joints.size(), 2u);

  struct Step {
    const char* what;
    std::function<void()> change;
    std::map<std::string, int> expected;
  };
  auto pose = [&](float f) {
    // The factor is captured by value because the parameter is gone by the time the step runs; the
    // world and entity outlive the steps and are captured by reference.
    return [&, f] { world.get_mut<SkinJointMatrices>(e)->matrices[1] = glm::mat4(f); };
  };
  // Pose 4 is sent while take_joints is false, sent again in the next run though nothing changed,
  // and once more when the sink accepts it; after that the run is silent. The flag is set before
  // run(), so it has to survive the sink's reset.
  const Step steps[] = {
      {"nothing", [] {}, {}},
      {"a new pose", pose(3.0f), {{"set_instance_joints", 1}}},
      {"a new pose the sink does not take",
       [&] { pose(4.0f)(), sink.take_joints = false; },
       {{"set_instance_joints", 1}}},
      {"no change, but the last pose was not taken", [] {}, {{"set_instance_joints", 1}}},
      {"taken at last", [&] { sink.take_joints = true; }, {{"set_instance_joints", 1}}},
      {"nothing after it was taken", [] {}, {}},
      {"a joint more builds the instance anew",
       [&] { world.get_mut<SkinJointMatrices>(e)->matrices.push_back(glm::mat4(5.0f)); },
       {{"set_instance", 1}}},
  };
  for (const auto& step : steps) {
    step.change();
    run();
    EXPECT_EQ(sink.calls, step.expected) << step.what;
  }
  ASSERT_EQ(sink.last_joints.size(), 3u);
  // The added joint must not disturb the others: joint 1 still holds the pose that was first
  // declined.
  EXPECT_EQ(sink.last_joints[1], glm::mat4(4.0f));
}

TEST_F(Extract, AnEntityInTheSlotOfADespawnedOneIsANewInstance) {
  const Entity old = spawn_drawn();
  run();
  // Despawn and spawn both happen between two runs, so the extractor never sees the slot empty.
  // Comparing the index alone would take the newcomer for the old entity; the full bits tell them
  // apart.
  const Entity reused = [&] {
    world.despawn(old);
    return spawn_drawn();
  }();
  ASSERT_EQ(reused.index, old.index) << "the fixture expects the slot to be reused";
  ASSERT_NE(reused.bits(), old.bits());
  run();
  EXPECT_EQ(sink.removed, std::vector<RenderKey>{old.bits()});
  EXPECT_EQ(sink.n("set_instance"), 1);
  // A move now goes out as a bare transform, which shows the new instance is tracked under its own
  // key.
  world.get_mut<GlobalTransform>(reused)->matrix[3].x = 2.0f;
  run();
  EXPECT_EQ(sink.calls, (std::map<std::string, int>{{"set_instance_transform", 1}}));
}

TEST_F(Extract, MeshOrMaterialSwappedInPlaceResendsTheInstanceWithTheNewAsset) {
  const Entity e = spawn_drawn();
  const Entity other = spawn_drawn();  // keeps the first mesh and material in use
  run();
  const auto mesh2 = world.resource_mut<Assets<Mesh>>()->add(engine::testing::triangle());
  const auto material2 = world.resource_mut<Assets<StandardMaterial>>()->add(StandardMaterial{});
  // Written through the existing component, with nothing inserted or removed, so the change has to
  // be noticed from the handle's value.
  world.get_mut<Mesh3d>(e)->mesh = mesh2;
  run();
  EXPECT_EQ(sink.n("set_mesh"), 1);
  EXPECT_EQ(sink.n("set_instance"), 1);
  EXPECT_EQ(sink.last_instance.mesh, mesh2.id().value);
  // The second material was already stored during the previous run, yet its upload is expected in
  // this one: a material is sent when an instance first uses it, not when it is added.
  world.get_mut<MeshMaterial3d>(e)->material = material2;
  run();
  EXPECT_EQ(sink.n("set_standard_material"), 1);
  EXPECT_EQ(sink.n("set_instance"), 1);
  EXPECT_EQ(sink.last_instance.material, material2.id().value);
  EXPECT_EQ(sink.last_instance.mesh, mesh2.id().value);
  run();
  EXPECT_EQ(sink.total(), 0);
  (void)other;
}

TEST_F(Extract, AnAssetRemovedUnderItsInstancesLeavesAndComesBackWhenStoredAgain) {
  for (int i = 0; i < 3; ++i) spawn_drawn();
  run();
  auto& meshes = *world.resource_mut<Assets<Mesh>>();
  meshes.remove(mesh);
  run();
  // Three instances share the mesh, but one removal is sent and no remove_instance.
  EXPECT_EQ(sink.calls, (std::map<std::string, int>{{"remove_mesh", 1}}))
      << "the instances stay, waiting for their mesh";
  run();
  EXPECT_EQ(sink.total(), 0);
  // Stored under the same handle, so the waiting instances match it again and need no resend.
  meshes.insert(mesh, engine::testing::triangle());
  run();
  EXPECT_EQ(sink.calls, (std::map<std::string, int>{{"set_mesh", 1}}));
}

TEST_F(Extract, LightsFollowTheirTransformsAndLeaveWithTheirEntities) {
  const Entity sun = world.spawn(DirectionalLight{}, GlobalTransform(glm::mat4(1.0f)));
  world.spawn(PointLight{}, GlobalTransform(glm::mat4(1.0f)));
  run();
  EXPECT_EQ(sink.n("set_directional_light"), 1);
  EXPECT_EQ(sink.n("set_point_light"), 1);
  EXPECT_NEAR(sink.last_dir.direction.z, -1.0f, 1e-6f) << "light travels along the entity's -Z";
  run();
  EXPECT_EQ(sink.total(), 0);
  world.get_mut<GlobalTransform>(sun)->matrix =
      glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));  // -Z turns to -Y
  run();
  EXPECT_EQ(sink.n("set_directional_light"), 1);
  EXPECT_NEAR(sink.last_dir.direction.y, -1.0f, 1e-5f);
  // The point light stays in the world, so exactly one removal is expected.
  world.despawn(sun);
  run();
  EXPECT_EQ(sink.n("remove_light"), 1);
}

TEST_F(Extract, CameraSkyBoxUsesTheStackedFacesAsACubeMap) {
  auto& images = *world.resource_mut<Assets<Image>>();
  Image faces = Image::solid(4, 24, 10, 20, 30);  // six 4x4 faces stacked
  const auto sky = images.add(faces);
  // 20 rows of width 4 make five square faces, one short of a cube.
  const auto bad = images.add(Image::solid(4, 20, 0, 0, 0));
  const auto target = images.add(Image::new_render_target(64, 64));
  const Entity cam = world.spawn(Camera3d{}, GlobalTransform(glm::mat4(1.0f)), Skybox{sky, 250.0f});
  run();
  EXPECT_EQ(sink.last_image.layers, 6u);
  EXPECT_EQ(sink.last_image.width, 4u);
  EXPECT_EQ(sink.last_image.height, 4u);
  ASSERT_TRUE(sink.last_camera.skybox.has_value());
  EXPECT_FLOAT_EQ(sink.last_camera.skybox->brightness, 250.0f);
  // The target is sent in the first run, before the camera is pointed at it.
  EXPECT_EQ(sink.n("set_render_target"), 1);
  EXPECT_TRUE(extractor.take_errors().empty());

  // A sky image that is not six square faces is refused with a reason, and the camera draws no sky.
  world.insert(cam, Skybox{bad, 1000.0f},
               Camera3d{PerspectiveProjection{}, target, 1, true, std::nullopt});
  run();
  EXPECT_FALSE(sink.last_camera.skybox.has_value());
  EXPECT_EQ(sink.last_camera.target_image, target.id().value);
  EXPECT_FALSE(extractor.take_errors().empty());
  run();
  EXPECT_EQ(sink.n("set_image"), 0) << "a failed upload is not retried until the image changes";
}

TEST_F(Extract, ImmediateRequestsAreForwardedOnce) {
  world.resource_mut<Gizmos>()->line({0, 0, 0}, {1, 0, 0}, Color::white());
  world.resource_mut<Gizmos>()->sphere({0, 0, 0}, 0.05f, Color::white());
  world.resource_mut<Screenshots>()->request("shot.png");
  run();
  EXPECT_EQ(sink.n("debug_line"), 1);
  EXPECT_EQ(sink.n("debug_sphere"), 1);
  EXPECT_EQ(sink.n("request_screenshot"), 1);
  // Lines, spheres and screenshot requests are used up by the run that forwards them; otherwise
  // they would be sent again here.
  run();
  EXPECT_EQ(sink.n("debug_line") + sink.n("debug_sphere") + sink.n("request_screenshot"), 0);
}

TEST_F(Extract, CustomMaterialSourcesStayInsideTheAssetFolder) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto root = std::filesystem::temp_directory_path() /
                    ("quorvel_extract_assets_" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "shaders");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // extractor reads it.
  std::ofstream(root / "shaders" / "water.mat") << "material { name : water }\nfragment { }\n";
  extractor.set_source_root(root);
  auto& store = *world.resource_mut<Assets<CustomMaterial>>();
  struct Case {
    const char* path;
    bool read;
  };
  const Case cases[] = {{"shaders/water.mat", true},
                        {"../quorvel_extract_assets/shaders/water.mat", false},
                        {"/etc/passwd", false},
                        {"shaders/missing.mat", false}};
  for (const auto& c : cases) {
    CustomMaterial m;
    m.source = c.path;
    const auto h = store.add(m);
    const Entity e =
        world.spawn(Mesh3d{mesh}, CustomMaterial3d{h}, GlobalTransform(glm::mat4(1.0f)));
    run();
    EXPECT_EQ(sink.n("set_custom_material"), c.read ? 1 : 0) << c.path;
    if (c.read) {
      EXPECT_NE(sink.last_source.find("name : water"), std::string::npos);
    }
    // Errors must be absent exactly when the source was read, so a refusal is never silent.
    EXPECT_EQ(extractor.take_errors().empty(), c.read) << c.path;
    // Leaves a single entity with a custom material in each run, so the count above belongs to the
    // current case.
    world.despawn(e);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
