// Generates the asset set into a temporary folder once, loads every file back through the engine's
// asset server and glTF loader, and checks the names, skins and clips the client relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/asset/png.hpp"
#include "engine/asset/server.hpp"
#include "engine/gltf/gltf.hpp"
#include "engine/render/render_types.hpp"
#include "generate.hpp"
#include "quorvel/items.hpp"

namespace fs = std::filesystem;
using engine::AnimationClip;
using engine::AnimationTargetId;
using engine::Gltf;
using engine::Scene;

namespace {

// Runs the generator once for the whole suite, reads the result back and checks it against what
// the client expects. The AssetSet fixture owns the output folder and the stores filled by the
// asset server; its tests only read them, through helpers that throw when a model, scene or clip
// is absent. Model tests look at names, skins, clips and placement, and the picture tests decode
// the PNG files directly. The two AssetGen tests at the end call the generator on paths of their
// own, because they change its inputs or make it fail.
const std::vector<std::string> kOwnBones = {
    "hips",   "neck",  "spine_pivot", "leg_l_pivot", "leg_r_pivot", "shin_l", "shin_r", "foot_l",
    "foot_r", "arm_l", "arm_r",       "fore_l",      "fore_r",      "hand_l", "hand_r"};
// The same fifteen bones in the same order under the outside rig's names. The two shoulders are in
// neither list and are checked separately where they matter.
const std::vector<std::string> kRigBones = {
    "mixamorig:Hips",         "mixamorig:Neck",     "mixamorig:Spine1",   "mixamorig:LeftUpLeg",
    "mixamorig:RightUpLeg",   "mixamorig:LeftLeg",  "mixamorig:RightLeg", "mixamorig:LeftFoot",
    "mixamorig:RightFoot",    "mixamorig:LeftArm",  "mixamorig:RightArm", "mixamorig:LeftForeArm",
    "mixamorig:RightForeArm", "mixamorig:LeftHand", "mixamorig:RightHand"};

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// The length check comes first because the subtraction is unsigned and would wrap for a string
// shorter than the tail.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The server loads in the background, while these stores hold what apply_loaded moved over, one
// store per asset type. Tests look assets up here by handle.
struct Loaded {
  std::unique_ptr<engine::AssetServer> server;
  engine::Assets<Gltf> docs;
  engine::Assets<Scene> scenes;
  engine::Assets<engine::GltfNode> nodes;
  engine::Assets<engine::GltfMesh> gmeshes;
  engine::Assets<engine::GltfSkin> skins;
  engine::Assets<engine::Mesh> meshes;
  engine::Assets<engine::StandardMaterial> materials;
  engine::Assets<engine::Image> images;
  engine::Assets<AnimationClip> clips;
  // Keyed by the path relative to the output folder, as the generator reports it. It holds the
  // .glb files only.
  std::map<std::string, engine::Handle<Gltf>> handles;
  // Pairs of path and reason, taken from the server once after loading.
  std::vector<std::pair<std::string, std::string>> failures;
};

// All state is static, so generating and loading happen once and not for each test. Tests must
// leave the shared data as they found it, since their order is not fixed.
class AssetSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("assetgen_test_" + std::to_string(::getpid()));
    // Clears what an aborted earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "shader_src");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the generator reads it.
    std::ofstream(dir_ / "shader_src" / "water.mat") << "material { name : water }\n";
    // The result is only stored here; EveryModelLoadsThroughTheEngine asserts that it is ok and
    // prints the error.
    result_ = assetgen::generate(dir_ / "out", dir_ / "shader_src");
    // Every model goes through the engine's loader, as the client will load it.
    set_ = new Loaded();
    set_->server = std::make_unique<engine::AssetServer>(dir_ / "out", 4);
    // The loader has to be registered before the first load, so that the server knows how to read
    // .glb files.
    engine::register_gltf_loader(*set_->server);
    for (const auto& rel : result_.files)
      if (ends_with(rel, ".glb")) set_->handles[rel] = set_->server->load<Gltf>(rel);
    // Loads run in the background, so all of them must have finished before the results are moved
    // into the stores.
    set_->server->wait_idle();
    // One call per asset type. A type left out here would stay missing from its store, and lookups
    // through its handles would give null.
    set_->server->apply_loaded(set_->docs);
    set_->server->apply_loaded(set_->scenes);
    set_->server->apply_loaded(set_->nodes);
    set_->server->apply_loaded(set_->gmeshes);
    set_->server->apply_loaded(set_->skins);
    set_->server->apply_loaded(set_->meshes);
    set_->server->apply_loaded(set_->materials);
    set_->server->apply_loaded(set_->images);
    set_->server->apply_loaded(set_->clips);
    set_->failures = set_->server->drain_failures();
  }
  static void TearDownTestSuite() {
    // The server goes away before the folder it reads from is deleted.
    delete set_;
    set_ = nullptr;
    fs::remove_all(dir_);
  }

  static fs::path out() { return dir_ / "out"; }

  // Throws with a message that tells a file never generated from one that failed to load.
  // GoogleTest reports the exception as a failure of the running test, so callers need no check of
  // their own.
  static const Gltf& doc(const std::string& rel) {
    auto it = set_->handles.find(rel);
    // find and not [], which would insert an empty handle and distort the model count.
    if (it == set_->handles.end()) throw std::runtime_error("not generated: " + rel);
    const Gltf* d = set_->docs.get(it->second);
    if (d == nullptr) throw std::runtime_error("not loaded: " + rel);
    return *d;
  }
  static const Scene& scene(const std::string& rel) {
    const Gltf& d = doc(rel);
    // Two things can be absent: the document may name no default scene, or the scene may not have
    // reached its store.
    if (!d.default_scene || set_->scenes.get(*d.default_scene) == nullptr)
      throw std::runtime_error("no scene: " + rel);
    return *set_->scenes.get(*d.default_scene);
  }
  // Takes the index within the file, since the client addresses clips by position.
  static const AnimationClip& clip(const std::string& rel, size_t i) {
    const Gltf& d = doc(rel);
    if (i >= d.animations.size() || set_->clips.get(d.animations[i]) == nullptr)
      throw std::runtime_error("no clip");
    return *set_->clips.get(d.animations[i]);
  }
  // A set, so nodes that share a name count once.
  static std::set<std::string> node_names(const Scene& s) {
    std::set<std::string> names;
    for (const auto& n : s.nodes) names.insert(n.name);
    return names;
  }
  // Names of the scene nodes that the skins of the scene use as joints.
  static std::set<std::string> joint_names(const Scene& s) {
    std::set<std::string> names;
    // Joints that did not resolve to a node are skipped here; EveryModelLoadsThroughTheEngine is
    // the test that demands they all resolve.
    for (const auto& sk : s.skins)
      for (const auto& j : sk.joints)
        if (j) names.insert(s.nodes[*j].name);
    return names;
  }
  // One entry per named primitive, in node order, so a material used twice appears twice.
  static std::vector<std::string> material_names(const Scene& s) {
    std::vector<std::string> names;
    for (const auto& n : s.nodes)
      for (const auto& p : n.primitives)
        if (p.material_name) names.push_back(*p.material_name);
    return names;
  }
  // Keeps the order of the scene's roots; the item test relies on it when it reads the second
  // root.
  static std::vector<std::string> root_names(const Scene& s) {
    std::vector<std::string> names;
    for (auto r : s.roots) names.push_back(s.nodes[r].name);
    return names;
  }

  static inline fs::path dir_;
  static inline assetgen::Result result_;
  static inline Loaded* set_ = nullptr;
};

// rfind with position 0 can match only at the very start, so it stops there and does not search
// the rest of the string.
bool any_starts_with(const std::vector<std::string>& v, const std::string& prefix) {
  return std::any_of(v.begin(), v.end(),
                     [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

TEST_F(AssetSet, EveryModelLoadsThroughTheEngine) {
  // Asserted first: if generation failed, the checks below would only repeat the same cause.
  ASSERT_TRUE(result_.ok) << result_.error;
  for (const auto& [path, why] : set_->failures) ADD_FAILURE() << path << ": " << why;
  // A floor, not an exact count, so adding items does not break the test while losing a whole
  // group does.
  EXPECT_GT(set_->handles.size(), 150u);
  for (const auto& [rel, handle] : set_->handles) {
    SCOPED_TRACE(rel);
    // Must hold before scene() is called, which would otherwise throw and end the loop over the
    // models.
    ASSERT_EQ(set_->server->load_state(handle), engine::LoadState::Loaded);
    const Scene& s = scene(rel);
    ASSERT_FALSE(s.roots.empty());
    ASSERT_TRUE(s.player_node.has_value());
    for (const auto& n : s.nodes) {
      for (const auto& p : n.primitives) {
        // What the renderer, prop baking and the tints read on every primitive.
        const engine::Mesh* m = set_->meshes.get(p.mesh);
        // A fatal check, because the lines after it dereference the mesh.
        ASSERT_NE(m, nullptr) << n.name;
        EXPECT_FALSE(m->positions().empty()) << n.name;
        EXPECT_EQ(m->normals().size(), m->positions().size()) << n.name;
        EXPECT_EQ(m->uv0().size(), m->positions().size()) << n.name;
        EXPECT_FALSE(m->indices().empty()) << n.name;
        EXPECT_TRUE(m->valid_triangles()) << n.name;
        // And the renderer accepts it for upload.
        engine::MeshData upload{m->positions(),     m->normals(),       m->uv0(),    m->colors(),
                                m->joint_indices(), m->joint_weights(), m->indices()};
        // validate_mesh returns an optional message; an empty one means the mesh was accepted.
        EXPECT_EQ(engine::validate_mesh(upload), std::nullopt) << n.name;
        ASSERT_TRUE(p.material_name.has_value()) << n.name;
        EXPECT_FALSE(p.material_name->empty()) << n.name;
        // Skinned primitives sit on a node with a skin whose joints all resolved in the scene.
        EXPECT_EQ(!m->joint_indices().empty(), n.skin.has_value()) << n.name;
        if (n.skin) {
          // One set of joint indices per vertex, or the skinning data would not line up with the
          // positions.
          EXPECT_EQ(m->joint_indices().size(), m->positions().size()) << n.name;
          for (const auto& j : s.skins[*n.skin].joints) EXPECT_TRUE(j.has_value()) << n.name;
        }
      }
    }
  }
}

// A second run with the same inputs goes into a sibling folder. The file lists must agree in order
// too, so neither directory order, time nor unseeded randomness may reach the output.
TEST_F(AssetSet, OutputIsByteIdenticalFromRunToRun) {
  fs::path again = dir_ / "again";
  assetgen::Result r = assetgen::generate(again, dir_ / "shader_src");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.files, result_.files);
  for (const auto& rel : r.files) EXPECT_EQ(read_file(again / rel), read_file(out() / rel)) << rel;
}

TEST_F(AssetSet, HeroBodiesCarryTheBonesSkinMaterialsAndAnimationPlayer) {
  for (const char* body : {"body_warrior", "body_rogue", "body_priest", "body_f_warrior",
                           "body_f_rogue", "body_f_priest"}) {
    SCOPED_TRACE(body);
    const Scene& s = scene(std::string("models/") + body + ".glb");
    // Both sets are needed: a bone can exist as a node and still be left out of the skin, and then
    // it would move without taking any vertices along.
    std::set<std::string> names = node_names(s), joints = joint_names(s);
    for (const auto& b : kOwnBones) {
      EXPECT_TRUE(names.count(b)) << b;
      EXPECT_TRUE(joints.count(b)) << b;
    }
    // The rig debugger measures the arms from the shoulders.
    EXPECT_TRUE(names.count("shoulder_l") && names.count("shoulder_r"));
    auto mats = material_names(s);
    EXPECT_TRUE(any_starts_with(mats, "MI_Valdrinok"));
    EXPECT_TRUE(any_starts_with(mats, "MI_Hair"));
    // The animation player sits on the root that holds the skeleton.
    EXPECT_EQ(s.nodes[*s.player_node].name, "Armature");
  }
  // The warrior bodies carry the shield nodes that the client hides.
  for (const char* body : {"body_warrior", "body_f_warrior"}) {
    // Checked by node name, because the client finds these nodes that way.
    std::set<std::string> names = node_names(scene(std::string("models/") + body + ".glb"));
    for (const char* n : {"shield", "shield_rim", "shield_boss"})
      EXPECT_TRUE(names.count(n)) << body << " " << n;
  }
}

TEST_F(AssetSet, SharedClipsSitAtTheirIndicesAndDriveBothBoneNamings) {
  const Gltf& d = doc("models/anims.glb");
  ASSERT_GE(d.animations.size(), 10u);
  // Position and name must point at the same clip. Indices 0 and 1 are spare and therefore not
  // listed.
  const std::map<size_t, std::string> kAt = {{2, "idle"},      {3, "run"},     {4, "sit"},
                                             {5, "attack_2h"}, {6, "idle_2h"}, {7, "attack"},
                                             {8, "gather"},    {9, "walk"}};
  for (const auto& [index, name] : kAt) {
    ASSERT_TRUE(d.named_animations.count(name)) << name;
    // Compares handles, so the name has to lead to the very clip stored at that index and not just
    // to an equal one.
    EXPECT_EQ(d.named_animations.at(name), d.animations[index]) << name;
  }
  for (size_t i = 2; i < d.animations.size(); ++i) {
    const AnimationClip& c = clip("models/anims.glb", i);
    EXPECT_GT(c.duration(), 0.0f) << i;
    for (const auto& b : kOwnBones)
      EXPECT_NE(c.curves_for_target(AnimationTargetId::from_name(b)), nullptr) << i << " " << b;
    // Curves are looked up by bone name, so one clip can drive either skeleton only if it carries
    // curves for both namings.
    for (const auto& b : kRigBones)
      EXPECT_NE(c.curves_for_target(AnimationTargetId::from_name(b)), nullptr) << i << " " << b;
  }
}

// Range suits swinging clips. FromRest is for held poses such as sitting, where the samples hardly
// differ from each other but lie far from the rest pose.
enum class Measure { Range, FromRest };

// How far a bone's curve of `property` moves over the clip: the largest difference between two
// samples (Range) or between a sample and the bone's rest value (FromRest). Radians for rotations,
// units for translations.
float movement(const AnimationClip& c, const Scene& rest_scene, const std::string& bone,
               engine::AnimatedProperty property, Measure measure) {
  const auto* curves = c.curves_for_target(AnimationTargetId::from_name(bone));
  // No curves counts as no movement, which then fails the caller's lower bound and needs no
  // special case.
  if (curves == nullptr) return 0;
  // Starts as the identity rotation and stays so if the scene has no bone of that name.
  glm::vec4 rest(0, 0, 0, 1);
  for (const auto& n : rest_scene.nodes)
    if (n.name == bone) {
      // The parts are put in x, y, z, w order, so the rest value can be compared with the curve
      // samples.
      const auto& q = n.transform.rotation;
      rest = property == engine::AnimatedProperty::Rotation ? glm::vec4(q.x, q.y, q.z, q.w)
                                                            : glm::vec4(n.transform.translation, 0);
    }
  // For unit quaternions the angle between two rotations is 2 * acos(|dot|). The absolute value is
  // needed because q and -q are the same rotation, and the min keeps rounding just above 1 from
  // giving NaN. A dot of 0.7071 gives about 1.571, a quarter turn. Translations use the largest
  // difference on a single axis.
  auto diff = [&](glm::vec4 a, glm::vec4 b) {
    if (property == engine::AnimatedProperty::Rotation)
      return 2 * std::acos(std::min(1.0f, std::abs(glm::dot(a, b))));
    glm::vec3 d = glm::abs(glm::vec3(a) - glm::vec3(b));
    return std::max(d.x, std::max(d.y, d.z));
  };
  float best = 0;
  for (const auto& curve : *curves) {
    if (curve.property != property) continue;
    std::vector<glm::vec4> samples;
    // 41 evenly spaced samples including both ends, independent of the clip's own keys, so
    // movement between keys counts too.
    for (int k = 0; k <= 40; ++k)
      samples.push_back(engine::sample_curve(curve, c.duration() * static_cast<float>(k) / 40.0f));
    for (size_t i = 0; i < samples.size(); ++i) {
      if (measure == Measure::FromRest) best = std::max(best, diff(samples[i], rest));
      // The measure is part of the loop condition, so FromRest skips the pairs altogether; Range
      // compares all 820.
      for (size_t j = i + 1; measure == Measure::Range && j < samples.size(); ++j)
        best = std::max(best, diff(samples[i], samples[j]));
    }
  }
  return best;
}

TEST_F(AssetSet, ClipsVisiblyMoveTheBonesTheirNamesPromise) {
  using P = engine::AnimatedProperty;
  const Scene& rest = scene("models/anims.glb");
  struct Case {
    size_t clip;
    const char* bone;
    P property;
    Measure measure;
    float at_least;
  };
  // The limits are lower bounds in radians, or in units for the hips. They lie below the intended
  // movement, so a clip may be retuned but not go still.
  const Case kCases[] = {
      {9, "leg_l_pivot", P::Rotation, Measure::Range, 0.8f},  // walk swings the legs
      {9, "mixamorig:LeftUpLeg", P::Rotation, Measure::Range, 0.8f},
      {3, "leg_r_pivot", P::Rotation, Measure::Range, 1.5f},  // run swings them further
      {7, "arm_r", P::Rotation, Measure::Range, 2.0f},        // attack swings the right arm
      {5, "arm_l", P::Rotation, Measure::Range, 2.0f},        // two-handed attack uses both arms
      {5, "arm_r", P::Rotation, Measure::Range, 2.0f},
      {8, "arm_r", P::Rotation, Measure::Range, 0.8f},           // gather chops
      {8, "spine_pivot", P::Rotation, Measure::FromRest, 0.2f},  // bent over
      {4, "hips", P::Translation, Measure::FromRest, 0.3f},      // sit lowers the hips
      {4, "leg_l_pivot", P::Rotation, Measure::FromRest, 1.0f},  // with the thighs forward
      {2, "arm_r", P::Rotation, Measure::FromRest,
       1.0f},  // idle lowers the arms from the rest pose
      {6, "fore_l", P::Rotation, Measure::FromRest, 0.5f},  // two-handed idle holds the forearms up
  };
  for (const auto& c : kCases)
    EXPECT_GT(movement(clip("models/anims.glb", c.clip), rest, c.bone, c.property, c.measure),
              c.at_least)
        << c.clip << " " << c.bone;
}

TEST_F(AssetSet, MonstersHaveSceneAndAttackIdleWalkClips) {
  for (const char* mob : {"skeleton", "goblin", "orc", "ghoul", "troll", "golem", "banshee",
                          "shadowstalker", "minotaur", "deathknight", "frostgiant", "lich"}) {
    std::string rel = std::string("models/") + mob + ".glb";
    const Gltf& d = doc(rel);
    // Exactly three, and fatal, because the loop below indexes animations[0] to [2].
    ASSERT_EQ(d.animations.size(), 3u) << mob;
    const char* kNames[] = {"attack", "idle", "walk"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(d.named_animations.at(kNames[i]), d.animations[i]) << mob;
      // Each clip drives nodes of the monster's own scene.
      const AnimationClip& c = clip(rel, i);
      size_t driven = 0;
      // Adds 1 for each node whose target has curves. write_mob animates eleven of its twelve
      // nodes, so the limit of 8 leaves some room.
      for (const auto& n : scene(rel).nodes) driven += c.curves_for_target(n.target) != nullptr;
      EXPECT_GE(driven, 8u) << mob << " " << kNames[i];
    }
  }
}

TEST_F(AssetSet, PropsAreTwoLevelWithTurnedRootsAndNamedMaterials) {
  for (const char* prop : {"models/tree.glb", "models/rock.glb"}) {
    const Scene& s = scene(prop);
    ASSERT_EQ(s.roots.size(), 1u) << prop;
    const auto& root = s.nodes[s.roots[0]];
    // A turned or scaled root is wanted here: with an identity root, baking code that ignored the
    // root transform would go unnoticed.
    EXPECT_NE(root.transform.matrix(), glm::mat4(1.0f)) << prop;
    ASSERT_FALSE(root.children.empty()) << prop;
    // The meshes must sit directly on the root's children, as prop baking expects two levels and
    // no more.
    for (auto c : root.children) EXPECT_FALSE(s.nodes[c].primitives.empty()) << prop;
  }
}

TEST_F(AssetSet, ScenesTheWorldCatalogueLoadsExist) {
  for (const char* f : {"player", "rogue", "priest", "campfire", "house_small", "chapel", "tavern"})
    EXPECT_FALSE(scene(std::string("models/") + f + ".glb").nodes.empty()) << f;
  // The class models use the outside rig's names, which the client maps onto its own.
  std::set<std::string> names = node_names(scene("models/player.glb"));
  // Checks the player model for the outside names; for the other files in this test it is enough
  // that their scene has nodes.
  for (const auto& b : kRigBones) EXPECT_TRUE(names.count(b)) << b;
}

TEST_F(AssetSet, TestCharacterPlaysItsOwnWalkFirst) {
  const Gltf& d = doc("models/ybot.glb");
  ASSERT_FALSE(d.animations.empty());
  // Compares handles again: the clip called walk has to be the first one in the file.
  EXPECT_EQ(d.named_animations.at("walk"), d.animations[0]);
  const Scene& s = scene("models/ybot.glb");
  EXPECT_FALSE(s.skins.empty());
  EXPECT_NE(clip("models/ybot.glb", 0)
                .curves_for_target(AnimationTargetId::from_name("mixamorig:LeftUpLeg")),
            nullptr);
}

TEST_F(AssetSet, SkinnedPartsBindByTheBodysBoneNames) {
  // Gathers 40 paths: 12 leather pieces, 8 hair pieces and 20 outfit pieces. The accessory and
  // head pieces are listed for the ranger alone.
  std::vector<std::string> stems;
  for (const char* slot : {"head", "chest", "legs", "feet", "wrists", "hands"})
    for (const char* g : {"m", "f"})
      stems.push_back(std::string("armor/leather_") + slot + "_" + g);
  for (const char* h : {"hair_long", "hair_buns", "hair_buzzed", "hair_buzzed_f",
                        "hair_simple_parted", "brows_regular", "brows_female", "beard"})
    stems.push_back(std::string("hair/") + h);
  for (const char* g : {"male", "female"}) {
    for (const char* o : {"peasant", "ranger"})
      for (const char* p : {"body", "arms", "legs", "feet"})
        stems.push_back(std::string("outfits/") + g + "_" + o + "_" + p);
    for (const char* p : {"acc", "head"})
      stems.push_back(std::string("outfits/") + g + "_ranger_" + p);
  }
  std::set<std::string> own(kOwnBones.begin(), kOwnBones.end());
  // Parts may also bind to the shoulders, which the bone list leaves out.
  own.insert({"shoulder_l", "shoulder_r"});
  for (const auto& stem : stems) {
    SCOPED_TRACE(stem);
    const Scene& s = scene("models/" + stem + ".glb");
    ASSERT_FALSE(s.skins.empty());
    std::set<std::string> joints = joint_names(s);
    EXPECT_FALSE(joints.empty());
    // Checked in one direction: a part may use fewer joints than the body, but never one the body
    // lacks, since binding goes by name.
    for (const auto& j : joints) EXPECT_TRUE(own.count(j)) << j;
    // Parts have no clips: the body's bones move them once bound.
    EXPECT_TRUE(doc("models/" + stem + ".glb").animations.empty());
    if (stem.rfind("hair/", 0) == 0) {
      EXPECT_TRUE(any_starts_with(material_names(s), "MI_Hair"));
    }
  }
}

// Boots are two halves mirrored about the mesh's x centre, as the armour tweak splits them.
TEST_F(AssetSet, LeatherBootsAreMirroredAboutTheMeshCentre) {
  for (const char* rel : {"models/armor/leather_feet_m.glb", "models/armor/leather_feet_f.glb"}) {
    for (const auto& n : scene(rel).nodes)
      for (const auto& p : n.primitives) {
        // The halves mirror about x = 0 when the box is symmetric, that is when min.x equals
        // -max.x. A boot pair spanning -0.15 to 0.15 passes; one shifted by 0.01 does not.
        auto box = set_->meshes.get(p.mesh)->compute_aabb();
        ASSERT_TRUE(box.has_value());
        EXPECT_NEAR(box->min.x, -box->max.x, 1e-5) << rel;
      }
  }
}

TEST_F(AssetSet, EveryHeldOrRigidlyWornItemHasItsModelWithPruningNames) {
  // Text that must occur in some root name for each slot, because the client prunes pieces by
  // name. Slots that are not listed have a single root.
  const std::map<std::string, std::vector<std::string>> kRoots = {
      {"Chest", {"Cuirass", "_l", "_r"}},
      {"Feet", {"Boot_l", "Boot_r"}},
      {"Hands", {"Glove_l", "Glove_r"}},
      {"Wrists", {"Bracer_l", "Bracer_r"}},
      {"Legs", {"Belt", "greave_l", "greave_r"}}};
  int models = 0;
  for (const quorvel::ItemDef& d : quorvel::all_items()) {
    std::string name(d.name), slot = d.slot ? std::string(*d.slot) : "";
    std::string rel = "models/items/" + assetgen::lower(name) + ".glb";
    // Leather is worn as skinned parts, which SkinnedPartsBindByTheBodysBoneNames covers, so
    // leather armour must not have an item model.
    bool leather = d.armor_kind == quorvel::ArmorKind::Leather;
    bool held = slot == "MainHand" || slot == "OffHand";
    bool rigid =
        !leather && (slot == "Head" || slot == "Chest" || slot == "Legs" || slot == "Feet" ||
                     slot == "Hands" || slot == "Wrists" || slot == "Back");
    // Works both ways: an item that needs a model must have one, and an item that does not must
    // have none.
    EXPECT_EQ(set_->handles.count(rel) == 1, held || rigid) << name;
    if (!set_->handles.count(rel)) continue;
    ++models;
    std::vector<std::string> roots = root_names(scene(rel));
    auto it = kRoots.find(slot);
    // Held items, helmets and cloaks end up here, with one root and no pieces to prune.
    if (it == kRoots.end()) {
      EXPECT_EQ(roots.size(), 1u) << name;
      continue;
    }
    // A substring search, so "_l" is satisfied by a root called pauldron_l.
    for (const auto& want : it->second)
      EXPECT_TRUE(
          std::any_of(roots.begin(), roots.end(),
                      [&](const std::string& r) { return r.find(want) != std::string::npos; }))
          << name << " lacks " << want;
  }
  // Guards against the loop passing because few or no items took part.
  EXPECT_GT(models, 150);
  // Side pieces start with a keyword that pruning reads.
  EXPECT_EQ(root_names(scene("models/items/plate_chest_04.glb"))[1], "pauldron_l");
  std::vector<std::string> legs = root_names(scene("models/items/cloth_legs_04.glb"));
  // Exactly one of each, so a doubled or missing trouser leg is caught.
  EXPECT_EQ(std::count(legs.begin(), legs.end(), "trouser_l"), 1);
  EXPECT_EQ(std::count(legs.begin(), legs.end(), "trouser_r"), 1);
}

// The model-space matrix of a scene node at rest.
glm::mat4 rest_global(const Scene& s, const std::string& name) {
  for (size_t i = 0; i < s.nodes.size(); ++i) {
    if (s.nodes[i].name != name) continue;
    glm::mat4 m = s.nodes[i].transform.matrix();
    // Walks up to the root and puts each parent's matrix on the left, giving root * ... * parent *
    // node. The first node with the name is used.
    for (auto p = s.nodes[i].parent; p; p = s.nodes[*p].parent)
      m = s.nodes[*p].transform.matrix() * m;
    return m;
  }
  throw std::runtime_error("no node " + name);
}

// A grip as the client applies it: translation, Euler XYZ rotation, uniform scale.
glm::mat4 grip(glm::vec3 t, glm::vec3 r, float s) {
  // Each call multiplies on the right, so a point is scaled first, then turned about z, y and x,
  // and moved last. A different order would place the piece elsewhere for the same grip values.
  glm::mat4 m = glm::translate(glm::mat4(1.0f), t);
  m = glm::rotate(m, r.x, glm::vec3(1, 0, 0));
  m = glm::rotate(m, r.y, glm::vec3(0, 1, 0));
  m = glm::rotate(m, r.z, glm::vec3(0, 0, 1));
  return glm::scale(m, glm::vec3(s));
}

// With the client's default grips, each piece ends up on the body part it was made for.
TEST_F(AssetSet, ItemsLandOnTheirBonesWithTheDefaultGrips) {
  const Scene& body = scene("models/body_warrior.glb");
  const float kPi = 3.1415927f;
  struct Case {
    const char* file;
    const char* node;
    const char* bone;
    glm::mat4 grip;
    glm::vec3 expect;  // where the piece's bounding box centre belongs on the rest body
  };
  // Some files appear more than once, because their pieces hang on different bones: the plate
  // chest gives a cuirass and two pauldrons. Left and right grips mirror the x offset and the z
  // angle.
  const Case kCases[] = {
      {"plate_head_04",
       "Helm",
       "neck",
       grip({0, 0.147f, 0.02f}, {-0.294f, 0, 0}, 0.45f),
       {0, 1.68f, 0}},
      {"plate_chest_04",
       "Cuirass",
       "spine_pivot",
       grip({0, -0.121f, -0.014f}, {0.226f, 0, 0}, 0.9f),
       {0, 1.28f, 0}},
      {"plate_chest_04",
       "pauldron_l",
       "arm_l",
       grip({-0.044f, 0.302f, 0.025f}, {0.03f, 0, 1.571f}, 0.85f),
       {0.3f, 1.42f, 0}},
      {"plate_chest_04",
       "pauldron_r",
       "arm_r",
       grip({0.044f, 0.302f, 0.025f}, {0.03f, 0, -1.571f}, 0.85f),
       {-0.3f, 1.42f, 0}},
      {"chain_legs_08",
       "leggings_l",
       "leg_l_pivot",
       grip({0.14f, 0.211f, -0.026f}, {kPi, 0, 0}, 0.85f),
       {0.1f, 0.7f, 0}},
      {"chain_legs_08",
       "greave_r",
       "shin_r",
       grip({-0.12f, 0.139f, -0.042f}, {3.029f, 0, 0}, 0.85f),
       {-0.1f, 0.34f, 0}},
      {"chain_legs_08",
       "Belt",
       "hips",
       grip({0, 0.016f, 0.087f}, {-0.286f, 0, 0}, 0.85f),
       {0, 0.99f, 0}},
      {"plate_feet_04",
       "Boot_l",
       "foot_l",
       grip({0.103f, 0.059f, -0.045f}, {-2.036f, 0, 0}, 0.85f),
       {0.1f, 0.115f, 0.04f}},
      {"plate_hands_04",
       "Glove_r",
       "hand_r",
       grip({0, 0.117f, 0.005f}, {0, 0, -1.571f}, 0.8f),
       {-0.78f, 1.42f, 0}},
      {"plate_wrists_04",
       "Bracer_l",
       "fore_l",
       grip({0, 0.186f, -0.003f}, {-0.031f, 0, 1.571f}, 0.8f),
       {0.62f, 1.42f, 0}},
      {"cloak_04",
       "Cloak",
       "spine_pivot",
       grip({0, -0.127f, 0.148f}, {0.226f, 0, 0}, 0.9f),
       {0, 1.01f, -0.075f}},
      {"sword_04",
       "Sword_04",
       "hand_r",
       grip({-0.03f, 0.21f, 0.417f}, {1.41f, 1.682f, -0.151f}, 1.0f),
       {-0.785f, 1.42f, 0.37f}},
      {"shield_04",
       "Shield_04",
       "hand_l",
       grip({-0.05f, 0.04f, -0.02f}, {0, -1.985f, 1.571f}, 0.9f),
       {0.78f, 1.5f, 0}},
      {"staff_04",
       "Staff_04",
       "hand_r",
       grip({0, 0, 0}, {0.272f, -0.377f, -0.862f}, 1.0f),
       {-0.68f, 1.42f, 0.02f}},
      {"axe_01",
       "Axe_01",
       "hand_r",
       grip({-0.006f, 0.18f, 0.26f}, {-1.95f, -0.07f, -3.071f}, 0.85f),
       {-0.785f, 1.48f, 0.2f}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.node);
    const Scene& item = scene(std::string("models/items/") + c.file + ".glb");
    // Read from right to left: the item node's own place in its file, then the grip, then the bone
    // at rest on the body.
    glm::mat4 place = rest_global(body, c.bone) * c.grip * rest_global(item, c.node);
    // Starts inverted, so the first vertex sets both corners. If the node had no vertices the
    // centre would come out as the origin, which lies further than 0.04 from every expected point.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& n : item.nodes) {
      // Only this node's own mesh counts; the other pieces in the file hang on other bones.
      if (n.name != c.node) continue;
      for (const auto& p : n.primitives)
        for (const auto& v : set_->meshes.get(p.mesh)->positions()) {
          glm::vec3 w = glm::vec3(place * glm::vec4(v, 1));
          lo = glm::min(lo, w);
          hi = glm::max(hi, w);
        }
    }
    // The middle of the bounding box and not the mean of the vertices, so dense detail on one side
    // does not shift it.
    glm::vec3 centre = (lo + hi) * 0.5f;
    EXPECT_LT(glm::length(centre - c.expect), 0.04f)
        << "centre (" << centre.x << ", " << centre.y << ", " << centre.z << ")";
  }
}

std::optional<engine::Image> load_png(const fs::path& p) {
  std::vector<uint8_t> bytes = read_file(p);
  return engine::decode_png(bytes);
}

TEST_F(AssetSet, TexturesIconsAndSkyFacesDecode) {
  // Both size limits are inclusive and apply to the width; the height is covered by the check that
  // pictures are square.
  struct Png {
    std::string path;
    uint32_t min_size, max_size;
  };
  std::vector<Png> pngs;
  for (const char* t : {"water", "grass", "path", "desert", "beach", "wood", "deadgrass",
                        "darkmoss", "crag", "ash", "snow", "crypt"})
    pngs.push_back({std::string("textures/") + t + ".png", 64, 512});
  for (const quorvel::ItemDef& d : quorvel::all_items()) {
    // Each item is expected under two names, its image and its own name, so either can be used to
    // find the icon.
    pngs.push_back({"textures/items/" + std::string(d.image) + ".png", 32, 64});
    pngs.push_back({"textures/items/" + std::string(d.name) + ".png", 32, 64});
  }
  for (const char* i : {"Fist01", "GoldCoin", "SilverCoin", "CopperCoin", "Bread", "Campfire"})
    pngs.push_back({std::string("textures/items/") + i + ".png", 32, 64});
  for (const char* g : {"textures/gui/BackPack.png", "textures/gui/Chest.png"})
    pngs.push_back({g, 32, 128});
  for (const auto& p : pngs) {
    auto img = load_png(out() / p.path);
    ASSERT_TRUE(img.has_value()) << p.path;
    EXPECT_EQ(img->width, img->height) << p.path;
    EXPECT_GE(img->width, p.min_size) << p.path;
    EXPECT_LE(img->width, p.max_size) << p.path;
  }
  // Six square faces of one size, no two alike.
  std::vector<std::vector<uint8_t>> faces;
  for (const char* f : {"px", "nx", "py", "ny", "pz", "nz"}) {
    auto img = load_png(out() / (std::string("skybox/") + f + ".png"));
    ASSERT_TRUE(img.has_value()) << f;
    EXPECT_EQ(img->width, img->height) << f;
    // The first face sets the size the other five are compared with.
    if (!faces.empty()) {
      EXPECT_EQ(img->pixels.size(), faces[0].size()) << f;
    }
    faces.push_back(img->pixels);
  }
  // Compares all 15 pairs, so a face written twice under different names is caught.
  for (size_t a = 0; a < faces.size(); ++a)
    for (size_t b = a + 1; b < faces.size(); ++b) EXPECT_NE(faces[a], faces[b]) << a << " " << b;
}

// The sky faces meet without seams where the sky box puts them side by side: +x then +z then -x
// going right, -z then +x, the top face above +z and the bottom face below it.
TEST_F(AssetSet, SkyFacesMeetWithoutSeams) {
  std::vector<decltype(load_png(out()))> f;
  // This order gives the numbers used in the edge table: 0 is +x, 1 is -x, 2 is +y, 3 is -y, 4 is
  // +z and 5 is -z.
  for (const char* n : {"px", "nx", "py", "ny", "pz", "nz"}) {
    f.push_back(load_png(out() / (std::string("skybox/") + n + ".png")));
    ASSERT_TRUE(f.back().has_value()) << n;
  }
  const int n = static_cast<int>(f[0]->width);
  // Four bytes per pixel, stored row by row. Alpha is left out of the comparison.
  auto px = [&](int face, int x, int y) {
    const uint8_t* p = &f[face]->pixels[(static_cast<size_t>(y) * n + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  struct Edge {
    const char* what;
    int a, b;
    bool columns;  // a's right column against b's left column; else a's bottom row against b's top
                   // row
  };
  // These edges run the same way on both faces, so pixel i on one meets pixel i on the other
  // without reversing the index.
  const Edge edges[] = {{"+x | +z", 0, 4, true},
                        {"+z | -x", 4, 1, true},
                        {"-z | +x", 5, 0, true},
                        {"+y over +z", 2, 4, false},
                        {"+z over -y", 4, 3, false}};
  for (const auto& e : edges) {
    int worst = 0;
    for (int i = 0; i < n; ++i) {
      const auto p = e.columns ? px(e.a, n - 1, i) : px(e.a, i, n - 1);
      const auto q = e.columns ? px(e.b, 0, i) : px(e.b, i, 0);
      // Keeps the largest difference in a single channel. The edge pixels are not equal, because
      // pixels are sampled at their centres: on a 256 wide face the outermost one is at 0.996 and
      // not at 1, so each lies half a pixel from the seam.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - q[c]));
    }
    EXPECT_LE(worst, 24) << e.what;
  }
}

// Terrain textures repeat: the left column continues the right one and the top row the bottom one.
TEST_F(AssetSet, TerrainTexturesTileWithoutSeams) {
  // wood and crypt are left out because their patterns draw dark lines along the top rows, which
  // differ from the bottom row by design.
  for (const char* t : {"grass", "desert", "snow", "darkmoss", "water"}) {
    auto img = load_png(out() / (std::string("textures/") + t + ".png"));
    ASSERT_TRUE(img.has_value()) << t;
    const int w = static_cast<int>(img->width), h = static_cast<int>(img->height);
    auto at = [&](int x, int y, int c) {
      return static_cast<int>(img->pixels[static_cast<size_t>((y * w + x) * 4 + c)]);
    };
    int worst = 0;
    // One index serves columns and rows, which works because the textures are square.
    for (int i = 0; i < w; ++i)
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::abs(at(0, i, c) - at(w - 1, i, c)));
        worst = std::max(worst, std::abs(at(i, 0, c) - at(i, h - 1, c)));
      }
    EXPECT_LT(worst, 40) << t;
  }
}

TEST_F(AssetSet, ShaderSourcesAreCopied) {
  // Compares the whole content, so the shader must be copied byte for byte.
  EXPECT_EQ(read_file(out() / "shaders" / "water.mat"),
            read_file(dir_ / "shader_src" / "water.mat"));
}

// A file the previous run wrote and this one does not is removed; files of others stay.
TEST(AssetGen, RerunRemovesWhatItNoLongerWritesAndNothingElse) {
  fs::path dir = fs::temp_directory_path() / ("assetgen_rerun_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "shaders_src");
  std::ofstream(dir / "shaders_src" / "old.mat") << "old";
  // The first run has to write old.mat, or its absence after the second run would prove nothing.
  ASSERT_TRUE(assetgen::generate(dir / "out", dir / "shaders_src").ok);
  ASSERT_TRUE(fs::exists(dir / "out" / "shaders" / "old.mat"));
  // Stands for a file that another tool put into the output folder; the generator never wrote it
  // and must leave it alone.
  std::ofstream(dir / "out" / "shaders" / "compiled.filamat") << "someone else's";
  // Between the runs one source disappears and another appears, so the second run has something to
  // remove and something to add.
  fs::remove(dir / "shaders_src" / "old.mat");
  std::ofstream(dir / "shaders_src" / "new.mat") << "new";
  ASSERT_TRUE(assetgen::generate(dir / "out", dir / "shaders_src").ok);
  EXPECT_FALSE(fs::exists(dir / "out" / "shaders" / "old.mat"));
  EXPECT_TRUE(fs::exists(dir / "out" / "shaders" / "new.mat"));
  EXPECT_TRUE(fs::exists(dir / "out" / "shaders" / "compiled.filamat"));
  // A file that both runs write must survive the clean-up.
  EXPECT_TRUE(fs::exists(dir / "out" / "models" / "anims.glb"));
  fs::remove_all(dir);
}

TEST(AssetGen, UnwritableOutputIsReportedNotThrown) {
  fs::path file = fs::temp_directory_path() / ("assetgen_blocker_" + std::to_string(::getpid()));
  // A regular file stands where the output path needs a folder, so creating the folder below it
  // fails whatever the user's permissions.
  std::ofstream(file) << "x";
  // The call itself is part of the check: an exception leaving generate would fail the test before
  // the result is looked at.
  assetgen::Result r = assetgen::generate(file / "sub", "");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  fs::remove(file);
}

}  // namespace
