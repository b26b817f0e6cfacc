// Generates the asset set into a temporary folder once, reads every file back and checks the names,
// skins and clips the client relies on.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <quorvel/items.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "generate.hpp"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kOwnBones = {"hips",   "neck",   "spine_pivot", "leg_l_pivot", "leg_r_pivot",
                                            "shin_l", "shin_r", "foot_l",      "foot_r",      "arm_l",
                                            "arm_r",  "fore_l", "fore_r",      "hand_l",      "hand_r"};
const std::vector<std::string> kRigBones = {
    "mixamorig:Hips",    "mixamorig:Neck",     "mixamorig:Spine1",      "mixamorig:LeftUpLeg",    "mixamorig:RightUpLeg",
    "mixamorig:LeftLeg", "mixamorig:RightLeg", "mixamorig:LeftFoot",    "mixamorig:RightFoot",    "mixamorig:LeftArm",
    "mixamorig:RightArm", "mixamorig:LeftForeArm", "mixamorig:RightForeArm", "mixamorig:LeftHand", "mixamorig:RightHand"};

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AssetSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("assetgen_test_" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_ / "shader_src");
    std::ofstream(*dir_ / "shader_src" / "water.mat") << "material { name : water }\n";
    result_ = new assetgen::Result(assetgen::generate(*dir_ / "out", *dir_ / "shader_src"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete result_;
    for (auto& [k, v] : cache_) delete v;
    cache_.clear();
  }

  static fs::path out() { return *dir_ / "out"; }

  // Loads a generated GLB once; fails the test when it does not parse.
  static const tinygltf::Model& model(const std::string& rel) {
    auto it = cache_.find(rel);
    if (it != cache_.end()) return *it->second;
    auto* m = new tinygltf::Model();
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    bool ok = loader.LoadBinaryFromFile(m, &err, &warn, (out() / rel).string());
    EXPECT_TRUE(ok) << rel << ": " << err;
    EXPECT_TRUE(warn.empty()) << rel << ": " << warn;
    cache_[rel] = m;
    return *m;
  }

  static std::set<std::string> node_names(const tinygltf::Model& m) {
    std::set<std::string> s;
    for (const auto& n : m.nodes) s.insert(n.name);
    return s;
  }

  // Names of the joints of every skin of the document.
  static std::set<std::string> joint_names(const tinygltf::Model& m) {
    std::set<std::string> s;
    for (const auto& sk : m.skins)
      for (int j : sk.joints) s.insert(m.nodes[static_cast<size_t>(j)].name);
    return s;
  }

  static std::vector<std::string> material_names(const tinygltf::Model& m) {
    std::vector<std::string> v;
    for (const auto& mat : m.materials) v.push_back(mat.name);
    return v;
  }

  static fs::path* dir_;
  static assetgen::Result* result_;
  static std::map<std::string, tinygltf::Model*> cache_;
};

fs::path* AssetSet::dir_ = nullptr;
assetgen::Result* AssetSet::result_ = nullptr;
std::map<std::string, tinygltf::Model*> AssetSet::cache_;

bool any_starts_with(const std::vector<std::string>& v, const std::string& prefix) {
  return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

TEST_F(AssetSet, GenerationSucceedsAndEveryGlbIsValid) {
  ASSERT_TRUE(result_->ok) << result_->error;
  int glbs = 0;
  for (const auto& rel : result_->files) {
    ASSERT_TRUE(fs::is_regular_file(out() / rel)) << rel;
    if (rel.size() > 4 && rel.substr(rel.size() - 4) == ".glb") {
      const tinygltf::Model& m = model(rel);
      ++glbs;
      ASSERT_EQ(m.scenes.size(), 1u) << rel;
      EXPECT_FALSE(m.scenes[0].nodes.empty()) << rel;
      for (const auto& mesh : m.meshes) {
        for (const auto& p : mesh.primitives) {
          // Every primitive carries what prop baking and the renderer read.
          for (const char* attr : {"POSITION", "NORMAL", "TEXCOORD_0"})
            EXPECT_TRUE(p.attributes.count(attr)) << rel << " " << mesh.name << " lacks " << attr;
          EXPECT_GE(p.indices, 0) << rel;
          EXPECT_GE(p.material, 0) << rel;
          size_t verts = m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))].count;
          for (const auto& [name, acc] : p.attributes)
            EXPECT_EQ(m.accessors[static_cast<size_t>(acc)].count, verts) << rel << " " << name;
        }
      }
      // A node with a skinned mesh has its skin, and every skinned primitive its joints and weights.
      for (const auto& n : m.nodes) {
        if (n.mesh < 0) continue;
        for (const auto& p : m.meshes[static_cast<size_t>(n.mesh)].primitives)
          EXPECT_EQ(p.attributes.count("JOINTS_0") == 1, n.skin >= 0) << rel << " node " << n.name;
      }
      for (const auto& mat : m.materials) EXPECT_FALSE(mat.name.empty()) << rel;
    }
  }
  EXPECT_GT(glbs, 150);
}

TEST_F(AssetSet, OutputIsByteIdenticalFromRunToRun) {
  fs::path again = *dir_ / "again";
  assetgen::Result r = assetgen::generate(again, *dir_ / "shader_src");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.files, result_->files);
  for (const auto& rel : r.files) EXPECT_EQ(read_file(again / rel), read_file(out() / rel)) << rel;
}

TEST_F(AssetSet, HeroBodiesCarryTheBonesSkinMaterialsAndAnimationPlayer) {
  for (const char* body : {"body_warrior", "body_rogue", "body_priest", "body_f_warrior", "body_f_rogue", "body_f_priest"}) {
    SCOPED_TRACE(body);
    const auto& m = model(std::string("models/") + body + ".glb");
    std::set<std::string> names = node_names(m);
    for (const auto& b : kOwnBones) EXPECT_TRUE(names.count(b)) << b;
    std::set<std::string> joints = joint_names(m);
    for (const auto& b : kOwnBones) EXPECT_TRUE(joints.count(b)) << b;
    auto mats = material_names(m);
    EXPECT_TRUE(any_starts_with(mats, "MI_Valdrinok"));
    EXPECT_TRUE(any_starts_with(mats, "MI_Hair"));
    EXPECT_FALSE(m.animations.empty());
  }
  // The warrior bodies carry the shield nodes that the client hides.
  for (const char* body : {"body_warrior", "body_f_warrior"}) {
    std::set<std::string> names = node_names(model(std::string("models/") + body + ".glb"));
    for (const char* n : {"shield", "shield_rim", "shield_boss"}) EXPECT_TRUE(names.count(n)) << body << " " << n;
  }
}

TEST_F(AssetSet, SharedClipsSitAtTheirIndicesAndDriveBothBoneNamings) {
  const auto& m = model("models/anims.glb");
  ASSERT_GE(m.animations.size(), 10u);
  const std::map<size_t, std::string> kAt = {{2, "idle"}, {3, "run"}, {4, "sit"}, {5, "attack_2h"}, {6, "idle_2h"},
                                             {7, "attack"}, {8, "gather"}, {9, "walk"}};
  for (const auto& [index, name] : kAt) EXPECT_EQ(m.animations[index].name, name) << index;
  for (size_t i = 2; i < m.animations.size(); ++i) {
    std::set<std::string> targets;
    for (const auto& c : m.animations[i].channels) targets.insert(m.nodes[static_cast<size_t>(c.target_node)].name);
    for (const auto& b : kOwnBones) EXPECT_TRUE(targets.count(b)) << m.animations[i].name << " " << b;
    for (const auto& b : kRigBones) EXPECT_TRUE(targets.count(b)) << m.animations[i].name << " " << b;
  }
}

enum class Measure { Range, FromRest };

// How far a channel of `bone` moves: the largest difference between two of its keys (Range) or
// between a key and the bone's rest value in the file (FromRest). Radians for rotations, units for
// translations.
float movement(const tinygltf::Model& m, const tinygltf::Animation& a, const std::string& bone, const std::string& path,
               Measure measure) {
  for (const auto& c : a.channels) {
    const tinygltf::Node& node = m.nodes[static_cast<size_t>(c.target_node)];
    if (node.name != bone || c.target_path != path) continue;
    const auto& acc = m.accessors[static_cast<size_t>(a.samplers[static_cast<size_t>(c.sampler)].output)];
    const auto& view = m.bufferViews[static_cast<size_t>(acc.bufferView)];
    const float* f = reinterpret_cast<const float*>(m.buffers[0].data.data() + view.byteOffset + acc.byteOffset);
    const size_t comps = path == "rotation" ? 4 : 3;
    std::vector<std::vector<float>> keys;
    for (size_t k = 0; k < acc.count; ++k) keys.emplace_back(f + k * comps, f + (k + 1) * comps);
    auto diff = [&](const std::vector<float>& x, const std::vector<float>& y) {
      if (comps == 4) {
        float dot = 0;
        for (size_t i = 0; i < 4; ++i) dot += x[i] * y[i];
        return 2 * std::acos(std::min(1.0f, std::abs(dot)));
      }
      float d = 0;
      for (size_t i = 0; i < 3; ++i) d = std::max(d, std::abs(x[i] - y[i]));
      return d;
    };
    std::vector<float> rest = comps == 4 ? std::vector<float>{0, 0, 0, 1} : std::vector<float>{0, 0, 0};
    const std::vector<double>& own = comps == 4 ? node.rotation : node.translation;
    if (!own.empty()) rest.assign(own.begin(), own.end());
    float best = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (measure == Measure::FromRest) best = std::max(best, diff(keys[i], rest));
      for (size_t j = i + 1; measure == Measure::Range && j < keys.size(); ++j) best = std::max(best, diff(keys[i], keys[j]));
    }
    return best;
  }
  return 0;
}

TEST_F(AssetSet, ClipsVisiblyMoveTheBonesTheirNamesPromise) {
  const auto& m = model("models/anims.glb");
  struct Case {
    size_t clip;
    const char* bone;
    const char* path;
    Measure measure;
    float at_least;
  };
  const Case kCases[] = {
      {9, "leg_l_pivot", "rotation", Measure::Range, 0.8f},      // walk swings the legs
      {9, "mixamorig:LeftUpLeg", "rotation", Measure::Range, 0.8f},
      {3, "leg_r_pivot", "rotation", Measure::Range, 1.5f},      // run swings them further
      {7, "arm_r", "rotation", Measure::Range, 2.0f},            // attack swings the right arm
      {5, "arm_l", "rotation", Measure::Range, 2.0f},            // two-handed attack uses both arms
      {5, "arm_r", "rotation", Measure::Range, 2.0f},
      {8, "arm_r", "rotation", Measure::Range, 0.8f},            // gather chops
      {8, "spine_pivot", "rotation", Measure::FromRest, 0.2f},   // bent over
      {4, "hips", "translation", Measure::FromRest, 0.3f},       // sit lowers the hips
      {4, "leg_l_pivot", "rotation", Measure::FromRest, 1.0f},   // with the thighs forward
      {2, "arm_r", "rotation", Measure::FromRest, 1.0f},         // idle lowers the arms from the rest pose
      {6, "fore_l", "rotation", Measure::FromRest, 0.5f},        // two-handed idle holds the forearms up
  };
  for (const auto& c : kCases)
    EXPECT_GT(movement(m, m.animations[c.clip], c.bone, c.path, c.measure), c.at_least) << c.clip << " " << c.bone;
}

TEST_F(AssetSet, MonstersHaveSceneAndAttackIdleWalkClips) {
  for (const char* mob : {"skeleton", "goblin", "orc", "ghoul", "troll", "golem", "banshee", "shadowstalker", "minotaur",
                          "deathknight", "frostgiant", "lich"}) {
    const auto& m = model(std::string("models/") + mob + ".glb");
    ASSERT_EQ(m.animations.size(), 3u) << mob;
    EXPECT_EQ(m.animations[0].name, "attack") << mob;
    EXPECT_EQ(m.animations[1].name, "idle") << mob;
    EXPECT_EQ(m.animations[2].name, "walk") << mob;
    for (const auto& a : m.animations) EXPECT_FALSE(a.channels.empty()) << mob;
  }
}

TEST_F(AssetSet, PropsAreTwoLevelWithTurnedRootsAndNamedMaterials) {
  for (const char* prop : {"models/tree.glb", "models/rock.glb"}) {
    const auto& m = model(prop);
    ASSERT_EQ(m.scenes[0].nodes.size(), 1u) << prop;
    const auto& root = m.nodes[static_cast<size_t>(m.scenes[0].nodes[0])];
    EXPECT_FALSE(root.rotation.empty() && root.scale.empty() && root.translation.empty()) << prop;
    ASSERT_FALSE(root.children.empty()) << prop;
    for (int c : root.children) EXPECT_GE(m.nodes[static_cast<size_t>(c)].mesh, 0) << prop;
  }
}

TEST_F(AssetSet, ScenesTheWorldCatalogueLoadsExist) {
  for (const char* f : {"player", "rogue", "priest", "campfire", "house_small", "chapel", "tavern"})
    EXPECT_FALSE(model(std::string("models/") + f + ".glb").nodes.empty()) << f;
  // The class models use the outside rig's names, which the client maps onto its own.
  std::set<std::string> names = node_names(model("models/player.glb"));
  for (const auto& b : kRigBones) EXPECT_TRUE(names.count(b)) << b;
}

TEST_F(AssetSet, TestCharacterHasOneWalkClipFirst) {
  const auto& m = model("models/ybot.glb");
  ASSERT_FALSE(m.animations.empty());
  EXPECT_EQ(m.animations[0].name, "walk");
  EXPECT_FALSE(m.skins.empty());
}

TEST_F(AssetSet, SkinnedPartsBindByTheBodysBoneNames) {
  std::vector<std::string> stems;
  for (const char* slot : {"head", "chest", "legs", "feet", "wrists", "hands"})
    for (const char* g : {"m", "f"}) stems.push_back(std::string("armor/leather_") + slot + "_" + g);
  for (const char* h : {"hair_long", "hair_buns", "hair_buzzed", "hair_buzzed_f", "hair_simple_parted", "brows_regular",
                        "brows_female", "beard"})
    stems.push_back(std::string("hair/") + h);
  for (const char* g : {"male", "female"}) {
    for (const char* o : {"peasant", "ranger"})
      for (const char* p : {"body", "arms", "legs", "feet"}) stems.push_back(std::string("outfits/") + g + "_" + o + "_" + p);
    for (const char* p : {"acc", "head"}) stems.push_back(std::string("outfits/") + g + "_ranger_" + p);
  }
  std::set<std::string> own(kOwnBones.begin(), kOwnBones.end());
  for (const auto& stem : stems) {
    const auto& m = model("models/" + stem + ".glb");
    ASSERT_FALSE(m.skins.empty()) << stem;
    for (const auto& j : joint_names(m)) EXPECT_TRUE(own.count(j)) << stem << " joint " << j;
    // Parts have no clips: they are driven by the body's bones once bound.
    EXPECT_TRUE(m.animations.empty()) << stem;
    if (stem.rfind("hair/", 0) == 0) {
      EXPECT_TRUE(any_starts_with(material_names(m), "MI_Hair")) << stem;
    }
  }
}

// Boots are two halves mirrored about the mesh's x centre, as the armour tweak splits them.
TEST_F(AssetSet, LeatherBootsAreMirroredAboutTheMeshCentre) {
  for (const char* stem : {"models/armor/leather_feet_m.glb", "models/armor/leather_feet_f.glb"}) {
    const auto& m = model(stem);
    for (const auto& mesh : m.meshes)
      for (const auto& p : mesh.primitives) {
        const auto& acc = m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))];
        EXPECT_NEAR(acc.minValues[0], -acc.maxValues[0], 1e-5) << stem;
      }
  }
}

TEST_F(AssetSet, EveryHeldOrRigidlyWornItemHasItsModelWithPruningNames) {
  std::map<std::string, std::vector<std::string>> kRoots = {
      {"Chest", {"Cuirass", "_l", "_r"}}, {"Feet", {"Boot_l", "Boot_r"}}, {"Hands", {"Glove_l", "Glove_r"}},
      {"Wrists", {"Bracer_l", "Bracer_r"}}, {"Legs", {"Belt", "greave_l", "greave_r"}}};
  int models = 0;
  for (const quorvel::ItemDef& d : quorvel::all_items()) {
    std::string name(d.name);
    std::string file = "models/items/" + assetgen::lower(name) + ".glb";
    bool rigid_armor = d.slot && d.armor_kind && *d.armor_kind != quorvel::ArmorKind::Leather;
    bool held = d.slot && (*d.slot == "MainHand" || *d.slot == "OffHand");
    bool back = d.slot && *d.slot == "Back";
    bool leather = d.armor_kind && *d.armor_kind == quorvel::ArmorKind::Leather;
    EXPECT_EQ(fs::exists(out() / file), rigid_armor || held || back) << name;
    if (leather) {
      EXPECT_FALSE(fs::exists(out() / file)) << name;
    }
    if (!fs::exists(out() / file)) continue;
    ++models;
    const auto& m = model(file);
    std::vector<std::string> roots;
    for (int r : m.scenes[0].nodes) roots.push_back(m.nodes[static_cast<size_t>(r)].name);
    auto it = kRoots.find(d.slot ? std::string(*d.slot) : "");
    if (it == kRoots.end()) {
      EXPECT_EQ(roots.size(), 1u) << name;
      continue;
    }
    for (const auto& want : it->second)
      EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [&](const std::string& r) { return r.find(want) != std::string::npos; }))
          << name << " lacks " << want;
  }
  EXPECT_GT(models, 150);
  // Chest side pieces start with a keyword that pruning reads.
  const auto& plate = model("models/items/plate_chest_04.glb");
  EXPECT_EQ(plate.nodes[static_cast<size_t>(plate.scenes[0].nodes[1])].name, "pauldron_l");
  const auto& cloth = model("models/items/cloth_legs_04.glb");
  std::set<std::string> legs = node_names(cloth);
  EXPECT_TRUE(legs.count("trouser_l") && legs.count("trouser_r"));
}

TEST_F(AssetSet, TexturesIconsAndSkyFacesDecode) {
  struct Png {
    std::string path;
    int min_size, max_size;
  };
  std::vector<Png> pngs;
  for (const char* t : {"water", "grass", "path", "desert", "beach", "wood", "deadgrass", "darkmoss", "crag", "ash", "snow", "crypt"})
    pngs.push_back({std::string("textures/") + t + ".png", 64, 512});
  for (const quorvel::ItemDef& d : quorvel::all_items()) pngs.push_back({"textures/items/" + std::string(d.image) + ".png", 32, 64});
  for (const char* i : {"Fist01", "GoldCoin", "SilverCoin", "CopperCoin", "Bread", "Campfire"})
    pngs.push_back({std::string("textures/items/") + i + ".png", 32, 64});
  for (const char* g : {"textures/gui/BackPack.png", "textures/gui/Chest.png"}) pngs.push_back({g, 32, 128});
  for (const auto& p : pngs) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((out() / p.path).string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << p.path;
    stbi_image_free(px);
    EXPECT_EQ(w, h) << p.path;
    EXPECT_GE(w, p.min_size) << p.path;
    EXPECT_LE(w, p.max_size) << p.path;
  }
  // Six faces of one size and format, no two alike.
  std::vector<std::vector<uint8_t>> faces;
  int size = -1;
  for (const char* f : {"px", "nx", "py", "ny", "pz", "nz"}) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((out() / (std::string("skybox/") + f + ".png")).string().c_str(), &w, &h, &n, 0);
    ASSERT_NE(px, nullptr) << f;
    EXPECT_EQ(w, h) << f;
    EXPECT_EQ(n, 4) << f;
    if (size < 0) size = w;
    EXPECT_EQ(w, size) << f;
    faces.emplace_back(px, px + w * h * n);
    stbi_image_free(px);
  }
  for (size_t a = 0; a < faces.size(); ++a)
    for (size_t b = a + 1; b < faces.size(); ++b) EXPECT_NE(faces[a], faces[b]) << a << " " << b;
}

// Terrain textures repeat: the left column continues the right one and the top row the bottom one.
TEST_F(AssetSet, TerrainTexturesTileWithoutSeams) {
  for (const char* t : {"grass", "desert", "snow", "darkmoss", "water"}) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((out() / (std::string("textures/") + t + ".png")).string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    auto at = [&](int x, int y, int c) { return static_cast<int>(px[(y * w + x) * 4 + c]); };
    int worst = 0;
    for (int i = 0; i < w; ++i)
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::abs(at(0, i, c) - at(w - 1, i, c)));
        worst = std::max(worst, std::abs(at(i, 0, c) - at(i, h - 1, c)));
      }
    stbi_image_free(px);
    EXPECT_LT(worst, 40) << t;
  }
}

TEST_F(AssetSet, ShaderSourcesAreCopied) {
  EXPECT_EQ(read_file(out() / "shaders" / "water.mat"), read_file(*dir_ / "shader_src" / "water.mat"));
}

TEST(AssetGen, UnwritableOutputIsReportedNotThrown) {
  fs::path file = fs::temp_directory_path() / ("assetgen_blocker_" + std::to_string(::getpid()));
  std::ofstream(file) << "x";
  assetgen::Result r = assetgen::generate(file / "sub", "");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  fs::remove(file);
}

}  // namespace
