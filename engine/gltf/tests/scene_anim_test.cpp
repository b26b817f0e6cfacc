// Scenes instanced in the ECS, clips from another file driving them by bone names, skinning.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/anim/plugin.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/gltf/scene.hpp"
#include "engine/gltf/testsupport/glb_builder.hpp"

namespace fs = std::filesystem;
using namespace engine;
using namespace engine::testsupport;

namespace {

// Compares element by element with an absolute tolerance of 1e-4. glm matrices are column-major,
// so the first index printed on a mismatch is the column and the second the row.
void expect_mat_near(const glm::mat4& a, const glm::mat4& b, const std::string& what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(a[i][j], b[i][j], 1e-4f) << what << " [" << i << "][" << j << "]";
}

// Gives each test its own asset directory and App. SetUp writes the model files before the App
// exists. A test then requests loads, calls settle() to let them arrive, and looks entities up by
// name or by component.
class SceneAnimTest : public ::testing::Test {
 protected:
  fs::path root;
  std::unique_ptr<App> app;

  void SetUp() override {
    // The process id separates test binaries running in parallel, and the clock value separates
    // tests running one after another in the same process.
    root = fs::temp_directory_path() /
           ("scene_anim_test_" + std::to_string(::getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root / "models");
    // The body has no clips of its own.
    skinned_two_bone_model("upper", "lower", 2.0f).write(root / "models/body.glb");
    // The clip file: same bone names, another layout (extra nodes first, other indices).
    GlbBuilder clips;
    // Here Camera is node 0, Rig 1, upper 2 and lower 3. In body.glb, Armature is 0, upper 1,
    // lower 2 and Body 3. A clip bound by node index would therefore move the wrong nodes;
    // matching names is what makes it fit.
    int extra = clips.add_node("Camera");
    int rig = clips.add_node("Rig");
    int up = clips.add_node("upper");
    int lo = clips.add_node("lower", {0, 1, 0});
    clips.add_child(rig, up);
    clips.add_child(up, lo);
    clips.add_scene({extra, rig});
    // Over two seconds lower turns from 0 to 1 radian about z while upper moves from z = 0 to z =
    // 0.5. The lift is thus 0.25 per second of clip time, which the expected values below rely on.
    clips.add_animation("Bend", bend_channels(up, lo, 1.0f, 2.0f, 0.5f));
    clips.write(root / "models/anims.glb");
    // The four magic bytes are right, but seven bytes cannot hold the 12-byte GLB header, so the
    // file is recognisable and still unreadable.
    std::vector<std::uint8_t> junk = {'g', 'l', 'T', 'F', 1, 2, 3};
    std::ofstream(root / "models/broken.glb", std::ios::binary)
        .write(reinterpret_cast<const char*>(junk.data()), 7);

    app = std::make_unique<App>();
    app->add_plugin(TransformPlugin{});
    app->add_plugin(AssetPlugin{root});
    app->add_plugin(GltfPlugin{});
  }
  void TearDown() override {
    // The App goes first, so that nothing it owns outlives the directory it reads from. The
    // error_code overload keeps a failed cleanup from throwing out of the teardown.
    app.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  World& w() { return app->world(); }
  AssetServer& server() { return *w().resource_mut<AssetServer>(); }

  // Frames until the loads are through (each frame after the workers finished).
  void settle() {
    // Three frames outlast the two-frame life of messages. The test that inspects load events
    // therefore does its own single wait and update instead of calling this.
    for (int i = 0; i < 3; ++i) {
      server().wait_idle();
      app->update();
    }
  }

  // Only requests the scene and attaches its handle. The bones and the mesh do not exist until
  // settle() has run, so lookups below the returned entity must come after it.
  Entity spawn_body(glm::vec3 at = glm::vec3(0.0f)) {
    auto scene = server().load<Scene>("models/body.glb#Scene0");
    return w().spawn(SceneRoot{scene}, Transform::from_translation(at));
  }

  // Depth-first walk with an explicit stack, starting with the given entity itself. Entities
  // without a Name are passed over, but their children are still searched. Siblings are popped
  // last to first, so among siblings of the same name the later one is found. Returns the null
  // entity when nothing matches.
  Entity find_named(Entity root_entity, const std::string& name) {
    std::vector<Entity> stack{root_entity};
    while (!stack.empty()) {
      Entity e = stack.back();
      stack.pop_back();
      if (auto* n = w().get<Name>(e); n && n->value == name) return e;
      if (auto* c = w().get<Children>(e))
        for (Entity ch : *c) stack.push_back(ch);
    }
    return Entity::null();
  }

  // The same walk as find_named, but it stops at the first entity that carries component C.
  template <class C>
  Entity find_with(Entity root_entity) {
    std::vector<Entity> stack{root_entity};
    while (!stack.empty()) {
      Entity e = stack.back();
      stack.pop_back();
      if (w().has<C>(e)) return e;
      if (auto* c = w().get<Children>(e))
        for (Entity ch : *c) stack.push_back(ch);
    }
    return Entity::null();
  }
};

}  // namespace

TEST_F(SceneAnimTest, SceneInstancesUnderItsRootWithNamesTargetsAndSkin) {
  Entity body = spawn_body({5, 0, 0});
  // Nothing is spawned before the scene is in its store.
  EXPECT_FALSE(w().has<SceneInstance>(body));
  settle();
  ASSERT_TRUE(w().has<SceneInstance>(body));
  // The four nodes of body.glb: Armature, upper, lower and Body.
  EXPECT_EQ(w().get<SceneInstance>(body)->nodes.size(), 4u);
  Entity armature = find_named(body, "Armature");
  Entity upper = find_named(body, "upper");
  Entity lower = find_named(body, "lower");
  // Fatal, because the checks below dereference components of these entities.
  ASSERT_FALSE(armature.is_null() || upper.is_null() || lower.is_null());
  EXPECT_EQ(w().parent_of(armature), body);
  EXPECT_EQ(w().parent_of(lower), upper);
  EXPECT_TRUE(w().has<AnimationPlayer>(armature));
  ASSERT_NE(w().get<AnimationTarget>(lower), nullptr);
  // The id is made from the bare bone name, with no path or file in it, and this is what lets a
  // clip from another file address the bone.
  EXPECT_EQ(w().get<AnimationTarget>(lower)->id, AnimationTargetId::from_name("lower"));
  EXPECT_EQ(w().get<AnimationTarget>(lower)->player, armature);
  // Globals follow the root's transform.
  EXPECT_NEAR(w().get<GlobalTransform>(lower)->translation().x, 5.0f, 1e-5f);
  // The model is 2 high and its second bone stands at half height, so y is 1. The x of 5 comes
  // from the spawn position.
  EXPECT_NEAR(w().get<GlobalTransform>(lower)->translation().y, 1.0f, 1e-5f);

  Entity mesh = find_with<SkinnedMesh>(body);
  ASSERT_FALSE(mesh.is_null());
  EXPECT_EQ(w().get<GltfMaterialName>(mesh)->name, "MI_Skin");
  EXPECT_TRUE(w().get<Mesh3d>(mesh)->mesh.valid());
  EXPECT_NE(w().resource<Assets<Mesh>>()->get(w().get<Mesh3d>(mesh)->mesh), nullptr);
  EXPECT_NE(w().resource<Assets<StandardMaterial>>()->get(w().get<MeshMaterial3d>(mesh)->material),
            nullptr);
  const auto& joints = w().get<SkinnedMesh>(mesh)->joints;
  // The order has to be that of the skin's joint list, since the vertices refer to joints by
  // position: 0 is upper, 1 is lower.
  EXPECT_EQ(joints, (std::vector<Entity>{upper, lower}));
  // At rest the bone matrices are the identity.
  const auto* m = w().get<SkinJointMatrices>(mesh);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->matrices.size(), 2u);
  // The body stands at x = 5 and identity is still expected, so joint matrices are relative to the
  // mesh entity and leave out where the model was placed.
  for (const auto& j : m->matrices) expect_mat_near(j, glm::mat4(1.0f), "rest pose");
}

TEST_F(SceneAnimTest, ClipFromAnotherFileDrivesTheBodyByBoneNames) {
  Entity body = spawn_body();
  auto clip = server().load<AnimationClip>("models/anims.glb#Animation0");
  settle();
  ASSERT_EQ(server().load_state(clip), LoadState::Loaded);
  Entity player = find_with<AnimationPlayer>(body);
  ASSERT_FALSE(player.is_null());
  auto [graph, nodes] = AnimationGraph::from_clips({clip});
  w().insert(player, AnimationGraphHandle{
                         w().resource_mut<Assets<AnimationGraph>>()->add(std::move(graph))});
  w().get_mut<AnimationPlayer>(player)->play(nodes[0]).repeat();
  // Half way through the two-second clip.
  advance_animations(w(), 1.0f);
  app->update();
  Entity upper = find_named(body, "upper");
  Entity lower = find_named(body, "lower");
  const Transform* tu = w().get<Transform>(upper);
  const Transform* tl = w().get<Transform>(lower);
  EXPECT_NEAR(tu->translation.z, 0.25f, 1e-5f);
  glm::quat want = glm::angleAxis(0.5f, glm::vec3(0, 0, 1));
  // A quaternion and its negation are the same rotation, so the sign of the dot product is
  // dropped. A magnitude of 1 means equal rotations.
  EXPECT_NEAR(std::abs(glm::dot(tl->rotation, want)), 1.0f, 1e-5f);
  // The bone keeps its own translation: the clip has no translation curve for it.
  EXPECT_NEAR(tl->translation.y, 1.0f, 1e-5f);

  Entity mesh = find_with<SkinnedMesh>(body);
  const auto& mats = w().get<SkinJointMatrices>(mesh)->matrices;
  // The expected matrix is the joint's global transform times its inverse bind matrix. For upper
  // the inverse bind is the identity, leaving just the lift. For lower it is a shift by -1 in y,
  // applied first to bring vertices into bone space. The body stands at the origin, so mesh space
  // and world space coincide here.
  glm::mat4 up_g = glm::translate(glm::mat4(1.0f), {0, 0, 0.25f});
  glm::mat4 lo_g = up_g * glm::translate(glm::mat4(1.0f), {0, 1, 0}) * glm::mat4_cast(want);
  expect_mat_near(mats[0], up_g, "upper joint");
  expect_mat_near(mats[1], lo_g * glm::translate(glm::mat4(1.0f), {0, -1, 0}), "lower joint");
}

TEST_F(SceneAnimTest, PauseSeekResumeAndStopAll) {
  Entity body = spawn_body();
  auto clip = server().load<AnimationClip>("models/anims.glb#Animation0");
  settle();
  Entity player = find_with<AnimationPlayer>(body);
  auto [graph, nodes] = AnimationGraph::from_clips({clip});
  w().insert(player, AnimationGraphHandle{
                         w().resource_mut<Assets<AnimationGraph>>()->add(std::move(graph))});
  auto node = nodes[0];
  w().get_mut<AnimationPlayer>(player)->play(node).repeat();
  Entity upper = find_named(body, "upper");
  // The steps build on each other and must keep their order. Clip time runs 0.4, stays at 0.4
  // while paused, jumps to 1.6 and ignores the next second, goes on to 1.8, then reaches 2.2 and
  // wraps to 0.2. A quarter of each time is the wanted lift: 0.1, 0.1, 0.4, 0.45, 0.05.
  struct Step {
    const char* what;
    std::function<void(AnimationPlayer&)> act;
    float dt;
    float want_lift;
  } steps[] = {
      {"plays", [](AnimationPlayer&) {}, 0.4f, 0.1f},
      {"paused holds", [](AnimationPlayer& p) { p.pause_all(); }, 1.0f, 0.1f},
      {"seek while paused shows the new time",
       [node](AnimationPlayer& p) { p.animation_mut(node)->seek_to(1.6f); }, 1.0f, 0.4f},
      {"resume goes on from the seek", [](AnimationPlayer& p) { p.resume_all(); }, 0.2f, 0.45f},
      {"repeat wraps", [](AnimationPlayer&) {}, 0.4f, 0.05f},
  };
  for (const auto& s : steps) {
    s.act(*w().get_mut<AnimationPlayer>(player));
    advance_animations(w(), s.dt);
    app->update();
    EXPECT_NEAR(w().get<Transform>(upper)->translation.z, s.want_lift, 1e-4f) << s.what;
  }
  // Stop all: the bones keep the last pose and nothing moves them any more.
  w().get_mut<AnimationPlayer>(player)->stop_all();
  // The value 3 lies outside the clip's range of 0 to 0.5, so a single write by the animation
  // would show. The comparison below is exact for the same reason.
  w().get_mut<Transform>(upper)->translation.z = 3.0f;
  advance_animations(w(), 0.3f);
  app->update();
  EXPECT_EQ(w().get<Transform>(upper)->translation.z, 3.0f);
}

TEST_F(SceneAnimTest, JointListsCanBeRewrittenAndDeadJointsHoldTheBindPose) {
  Entity a = spawn_body();
  Entity b = spawn_body({0, 0, 4});
  settle();
  Entity mesh_a = find_with<SkinnedMesh>(a);
  Entity upper_b = find_named(b, "upper");
  Entity lower_b = find_named(b, "lower");
  // Bind a's mesh to b's skeleton: its bone matrices now follow b's bones.
  w().get_mut<SkinnedMesh>(mesh_a)->joints = {upper_b, lower_b};
  w().get_mut<Transform>(upper_b)->translation.x = 2.0f;
  app->update();
  const auto& mats = w().get<SkinJointMatrices>(mesh_a)->matrices;
  // The 4 in z comes from the root of b and the 2 in x from the moved bone. Mesh a sits at the
  // origin and upper has an identity inverse bind, so nothing else enters the matrix.
  expect_mat_near(mats[0], glm::translate(glm::mat4(1.0f), {2, 0, 4}), "rebound upper");
  // A joint that no longer exists leaves its vertices where they were bound.
  w().despawn(b);
  app->update();
  for (const auto& m : w().get<SkinJointMatrices>(mesh_a)->matrices)
    expect_mat_near(m, glm::mat4(1.0f), "dead joint");
}

TEST_F(SceneAnimTest, FailedScenesNeverSpawnAndLoadEventsArrive) {
  // Four ways to fail: a damaged file, a file that does not exist, a scene index past the one
  // scene in a good file, and a path that climbs out of the asset root.
  Entity broken =
      w().spawn(SceneRoot{server().load<Scene>("models/broken.glb#Scene0")}, Transform{});
  Entity missing =
      w().spawn(SceneRoot{server().load<Scene>("models/none.glb#Scene0")}, Transform{});
  Entity out_of_range =
      w().spawn(SceneRoot{server().load<Scene>("models/body.glb#Scene7")}, Transform{});
  Entity escaping =
      w().spawn(SceneRoot{server().load<Scene>("../models/body.glb#Scene0")}, Transform{});
  // Messages live for two frames: look right after the frame that hands the loads over.
  server().wait_idle();
  app->update();
  for (Entity e : {broken, missing, out_of_range, escaping}) {
    EXPECT_FALSE(w().has<SceneInstance>(e));
    EXPECT_EQ(server().load_state(w().get<SceneRoot>(e)->scene), LoadState::Failed);
  }
  auto* failed = w().resource<Messages<AssetLoadFailed>>();
  ASSERT_NE(failed, nullptr);
  // At least one message for each of the four requests; further failures would not break the
  // check.
  EXPECT_GE(failed->size(), 4u);
  // The good scene of the same file did arrive, with an Added event.
  auto* scene_events = w().resource<Messages<AssetEvent<Scene>>>();
  ASSERT_NE(scene_events, nullptr);
  bool added = false;
  // Messages sit in an older and a newer buffer depending on the frame they were sent in, so both
  // are searched.
  for (const auto& inst : scene_events->older())
    added |= inst.message.kind == AssetEventKind::Added;
  for (const auto& inst : scene_events->newer())
    added |= inst.message.kind == AssetEventKind::Added;
  EXPECT_TRUE(added);
}
