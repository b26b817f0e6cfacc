/*
 * Tests the glTF loader from end to end, through a real AssetServer reading files in a temporary
 * directory. A typical test builds a small model in memory, writes it below the root, requests it
 * by path or by path and label, and then applies the loaded results to a set of local stores. Only
 * after that step do the checks on load states and store contents mean anything, since a request
 * merely returns a handle. Besides well-formed models, the tests cover refused documents, damaged
 * bytes, and the release and reloading of assets. The last test needs no files and checks the node
 * transform's conversion to a matrix and back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/asset/server.hpp"
#include "engine/gltf/gltf.hpp"
#include "engine/gltf/testsupport/glb_builder.hpp"

namespace fs = std::filesystem;
using namespace engine;
using namespace engine::testsupport;

namespace {

// Plays the part of the app's asset resources, so that loading can be tested without a World or a
// schedule. Its methods take the server as a parameter and keep no reference to it.
struct Stores {
  Assets<Gltf> gltf;
  Assets<Scene> scenes;
  Assets<GltfNode> nodes;
  Assets<GltfMesh> gmeshes;
  Assets<GltfSkin> skins;
  Assets<Mesh> meshes;
  Assets<StandardMaterial> materials;
  Assets<Image> images;
  Assets<AnimationClip> clips;

  // Waits until the server has no work left before taking results over, so one call is enough to
  // see the outcome of all loads requested before it. Without the wait the checks would race the
  // loading.
  void apply(AssetServer& s) {
    s.wait_idle();
    s.apply_loaded(gltf);
    s.apply_loaded(scenes);
    s.apply_loaded(nodes);
    s.apply_loaded(gmeshes);
    s.apply_loaded(skins);
    s.apply_loaded(meshes);
    s.apply_loaded(materials);
    s.apply_loaded(images);
    s.apply_loaded(clips);
  }

  // What a frame's hand-over does: assets without holders go, their paths are forgotten.
  void drop_unused(AssetServer& s) {
    // The stores report what they dropped and the server then forgets it. The reload test depends
    // on this pairing: a label whose asset went must count as not loaded when it is requested
    // again.
    auto drop = [&](auto& store) { s.forget(store.drop_unused()); };
    drop(gltf);
    drop(scenes);
    drop(nodes);
    drop(gmeshes);
    drop(skins);
    drop(meshes);
    drop(materials);
    drop(images);
    drop(clips);
  }
  // Dropping comes before applying, so assets that arrive in one round can first be dropped in the
  // next. An asset that holds handles to others frees them only when it goes itself, which is why
  // callers run several rounds rather than one.
  void frames(AssetServer& s, int n) {
    for (int i = 0; i < n; ++i) {
      drop_unused(s);
      apply(s);
    }
  }
  std::size_t total() const {
    return gltf.size() + scenes.size() + nodes.size() + gmeshes.size() + skins.size() +
           meshes.size() + materials.size() + images.size() + clips.size();
  }
};

class GltfTest : public ::testing::Test {
 protected:
  fs::path root;
  std::unique_ptr<AssetServer> server;
  Stores st;

  void SetUp() override {
    // Process id plus clock ticks give each test its own directory, so test processes running side
    // by side do not overwrite each other's files.
    root = fs::temp_directory_path() /
           ("gltf_test_" + std::to_string(::getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root);
    server = std::make_unique<AssetServer>(root);
    register_gltf_loader(*server);
  }
  void TearDown() override {
    // The server goes first so that it no longer exists when its root directory is deleted. The
    // error_code overload keeps a failed removal from throwing out of the teardown.
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The stream is a temporary, closed at the end of the statement, so the bytes are flushed before
  // a test asks the server for the file.
  void write_bytes(const std::string& rel, const std::vector<std::uint8_t>& b) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
};

}  // namespace

TEST_F(GltfTest, SkinnedModelLoadsWithDocumentScenesSkinsAndClips) {
  auto b = skinned_two_bone_model("upper", "lower", 2.0f);
  b.add_animation("Bend", bend_channels(1, 2, 1.0f, 2.0f, 0.5f));
  // The second clip has no name. It still counts as an animation and can be reached as Animation1,
  // but gets no entry in the name map, hence two animations and one named one below.
  b.add_animation("", bend_channels(1, 2, -1.0f, 1.0f, 0.0f));
  b.write(root / "models/arm.glb");

  // Three requests go to one file, the whole document and two labeled parts, and all are made
  // before anything is applied. The handles given out here must be the same ones the document
  // lists later.
  auto doc_h = server->load<Gltf>("models/arm.glb");
  auto scene_h = server->load<Scene>("models/arm.glb#Scene0");
  auto clip1_h = server->load<AnimationClip>("models/arm.glb#Animation1");
  st.apply(*server);
  // The load error is streamed into the failure message, so a broken load shows its reason and not
  // just a wrong state.
  ASSERT_EQ(server->load_state(doc_h), LoadState::Loaded)
      << server->load_error(doc_h.id()).value_or("");
  const Gltf* doc = st.gltf.get(doc_h);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->scenes.size(), 1u);
  EXPECT_EQ(doc->scenes[0], scene_h);  // the labeled request and the document agree
  ASSERT_EQ(doc->animations.size(), 2u);
  EXPECT_EQ(doc->animations[1], clip1_h);
  EXPECT_EQ(doc->named_animations.count("Bend"), 1u);
  EXPECT_EQ(doc->named_animations.size(), 1u);
  EXPECT_EQ(doc->named_materials.count("MI_Skin"), 1u);

  // Nodes: names, children and transforms for CPU readers.
  ASSERT_EQ(doc->nodes.size(), 4u);
  const GltfNode* upper = st.nodes.get(doc->named_nodes.at("upper"));
  ASSERT_NE(upper, nullptr);
  ASSERT_EQ(upper->children.size(), 1u);
  EXPECT_EQ(st.nodes.get(upper->children[0])->name, "lower");
  EXPECT_EQ(st.nodes.get(upper->children[0])->transform.translation, glm::vec3(0, 1, 0));

  // Skin and mesh data.
  const GltfNode* body = st.nodes.get(doc->named_nodes.at("Body"));
  ASSERT_TRUE(body->skin && body->mesh);
  const GltfSkin* skin = st.skins.get(*body->skin);
  ASSERT_EQ(skin->joints.size(), 2u);
  // The lower bone sits one unit above its parent, and its inverse bind matrix takes that unit
  // back, hence -1 on y.
  EXPECT_EQ(skin->inverse_bind_matrices[1], glm::translate(glm::mat4(1.0f), {0, -1, 0}));
  const GltfMesh* gm = st.gmeshes.get(*body->mesh);
  ASSERT_EQ(gm->primitives.size(), 1u);
  EXPECT_EQ(gm->primitives[0].material_name, std::optional<std::string>("MI_Skin"));
  const Mesh* mesh = st.meshes.get(gm->primitives[0].mesh);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertex_count(), 24u);
  EXPECT_TRUE(mesh->is_skinned());
  EXPECT_EQ(mesh->normals().size(), 24u);
  EXPECT_TRUE(mesh->valid_triangles());

  // Scene: flattened with parents first, player on the skeleton's root, targets from names.
  const Scene* scene = st.scenes.get(scene_h);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->nodes.size(), 4u);
  EXPECT_EQ(scene->nodes[0].name, "Armature");
  EXPECT_EQ(scene->player_node, std::optional<std::uint32_t>(0));
  // The order matters as well as the set of names: parent and joint numbers in a scene are
  // positions in this flattened list. Here "upper" is 1 and "lower" is 2, which gives the parent 1
  // of node 2 and the skin joints 1 and 2 below.
  std::vector<std::string> names;
  for (const auto& n : scene->nodes) names.push_back(n.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Armature", "upper", "lower", "Body"}));
  EXPECT_EQ(scene->nodes[2].parent, std::optional<std::uint32_t>(1));
  EXPECT_EQ(scene->nodes[1].target, AnimationTargetId::from_name("upper"));
  ASSERT_EQ(scene->skins.size(), 1u);
  EXPECT_EQ(scene->skins[0].joints, (std::vector<std::optional<std::uint32_t>>{1u, 2u}));
  ASSERT_EQ(scene->nodes[3].primitives.size(), 1u);
  EXPECT_EQ(scene->nodes[3].primitives[0].material_name, std::optional<std::string>("MI_Skin"));

  // The clip is keyed by bone names and spans its keys.
  const AnimationClip* clip = st.clips.get(doc->named_animations.at("Bend"));
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->duration(), 2.0f);
  EXPECT_NE(clip->curves_for_target(AnimationTargetId::from_name("lower")), nullptr);
  EXPECT_NE(clip->curves_for_target(AnimationTargetId::from_name("upper")), nullptr);
  // A node that no channel animates yields a null pointer, not an empty list, so readers must
  // check before use.
  EXPECT_EQ(clip->curves_for_target(AnimationTargetId::from_name("Body")), nullptr);
  BonePose pose;
  // Time 1 is the middle of the two-second clip, and z then reads 0.25, half of the 0.5 passed to
  // bend_channels.
  sample_clip(*clip, AnimationTargetId::from_name("upper"), 1.0f, pose);
  EXPECT_NEAR(pose.translation.z, 0.25f, 1e-5f);
}

TEST_F(GltfTest, NamedMaterialsConvertToTheStandardMaterial) {
  GlbBuilder b;
  int tex = b.add_texture(Image::solid(2, 2, 255, 0, 0));
  int red = b.add_material("MI_Valdrinok_skin", {1.0f, 0.214f, 0.0f, 1.0f}, tex);
  int hair = b.add_material("MI_Hair_01", {0.0f, 0.0f, 0.0f, 0.5f});
  // Three corners and nothing else: a single triangle without normals, uvs or indices, shared by
  // both meshes so that only their materials differ.
  MeshData quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  int m0 = b.add_mesh("a", quad, red);
  int m1 = b.add_mesh("b", quad, hair);
  int n0 = b.add_node("skin_node");
  int n1 = b.add_node("hair_node", {0, 1, 0});
  b.set_mesh(n0, m0);
  b.set_mesh(n1, m1);
  b.add_scene({n0, n1});
  b.write(root / "models/mat.glb");
  auto doc_h = server->load<Gltf>("models/mat.glb");
  st.apply(*server);
  const Gltf* doc = st.gltf.get(doc_h);
  ASSERT_NE(doc, nullptr);
  const StandardMaterial* skin = st.materials.get(doc->named_materials.at("MI_Valdrinok_skin"));
  ASSERT_NE(skin, nullptr);
  // Linear 0.214 is about sRGB 0.5.
  EXPECT_NEAR(skin->base_color.g, 0.5f, 0.01f);
  // Full intensity is 1 in linear and in sRGB alike, so red must come through unchanged while
  // green moves.
  EXPECT_NEAR(skin->base_color.r, 1.0f, 1e-6f);
  ASSERT_TRUE(skin->base_color_texture.valid());
  const Image* img = st.images.get(skin->base_color_texture);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->pixel(1, 1)[0], 255);
  const StandardMaterial* h = st.materials.get(doc->named_materials.at("MI_Hair_01"));
  // Alpha is not a color and must skip the sRGB conversion; a converted 0.5 would read about
  // 0.735.
  EXPECT_FLOAT_EQ(h->base_color.a, 0.5f);
  EXPECT_FALSE(h->base_color_texture.valid());
  // A mesh without normals, uvs or indices keeps them absent; the scene names the material per
  // mesh.
  const Scene* scene = st.scenes.get(doc->scenes[0]);
  ASSERT_EQ(scene->roots.size(), 2u);
  EXPECT_EQ(scene->nodes[1].primitives[0].material_name, std::optional<std::string>("MI_Hair_01"));
  const Mesh* mesh = st.meshes.get(scene->nodes[0].primitives[0].mesh);
  EXPECT_TRUE(mesh->normals().empty());
  EXPECT_TRUE(mesh->indices().empty());
}

// A scene holds its meshes and materials; the rest of the file goes when nothing holds it, and a
// label that went is read from the file again without touching what is still held.
TEST_F(GltfTest, WhatNothingHoldsGoesAndALabelThatWentIsReadAgain) {
  auto b = skinned_two_bone_model("upper", "lower", 2.0f);
  b.add_animation("Bend", bend_channels(1, 2, 1.0f, 2.0f, 0.5f));
  b.write(root / "models/arm.glb");

  Handle<Scene> scene = server->load<Scene>("models/arm.glb#Scene0");
  // Only the scene handle is held during these rounds. What survives is therefore what the scene
  // itself keeps alive: one mesh and one material, but no document, node, skin or clip.
  st.frames(*server, 4);
  ASSERT_NE(st.scenes.get(scene), nullptr);
  EXPECT_EQ(st.gltf.size() + st.nodes.size() + st.skins.size() + st.clips.size(), 0u);
  EXPECT_EQ(st.scenes.size(), 1u);
  EXPECT_EQ(st.meshes.size(), 1u);
  EXPECT_EQ(st.materials.size(), 1u);
  // Only the id is kept. A handle here would hold the mesh itself and spoil the test of what the
  // scene holds.
  const AssetId mesh = st.scenes.get(scene)->nodes[3].primitives[0].mesh.id();

  (void)st.meshes.drain_events();
  // The clip was dropped with the rest of the file, so this request starts a new load and the
  // state is Loading again. Events from the first load were drained just before, so any event seen
  // later comes from this one.
  Handle<AnimationClip> clip = server->load<AnimationClip>("models/arm.glb#Animation0");
  EXPECT_EQ(server->load_state(clip), LoadState::Loading);
  st.frames(*server, 4);
  ASSERT_EQ(server->load_state(clip), LoadState::Loaded);
  EXPECT_NE(st.clips.get(clip), nullptr);
  // Reading the file again must not add a second scene, and the mesh must still be there under its
  // old id.
  EXPECT_EQ(st.scenes.size(), 1u);
  EXPECT_TRUE(st.meshes.contains(mesh));
  EXPECT_TRUE(st.meshes.drain_events().empty()) << "the held mesh was replaced";

  // With both handles gone nothing is held from outside, so every store must empty and the path
  // must no longer lead to a valid handle.
  scene.reset();
  clip.reset();
  st.frames(*server, 4);
  EXPECT_EQ(st.total(), 0u);
  EXPECT_FALSE(server->get_handle<Scene>("models/arm.glb#Scene0").valid());
}

TEST_F(GltfTest, BrokenFilesAndBadLabelsFailWithoutCrashing) {
  auto good = skinned_two_bone_model("a", "b", 1.0f).glb();
  write_bytes("models/good.glb", good);
  // Half of a valid file: it starts correctly and then breaks off.
  write_bytes("models/truncated.glb",
              std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
  // Twelve bytes are just the size of a GLB header, so no chunk follows.
  write_bytes("models/garbage.glb", {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f});
  write_bytes("models/empty.glb", {});
  // A text document that points at a file outside the root.
  std::string external =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"../../../etc/passwd"}]})";
  write_bytes("models/external.gltf", std::vector<std::uint8_t>(external.begin(), external.end()));
  // The flag picks the type to request. Both labels name parts the good file does not have: it
  // contains one scene, and no animation was added to it.
  struct Case {
    const char* path;
    bool scene;
  } cases[] = {
      {"models/truncated.glb", false},       {"models/garbage.glb", false},
      {"models/empty.glb", false},           {"models/external.gltf", false},
      {"models/missing.glb", false},         {"models/good.glb#Scene5", true},
      {"models/good.glb#Animation0", false},
  };
  // Only ids are stored, so the handles returned by load die at once. The failure must still be
  // readable by id afterwards.
  std::vector<AssetId> ids;
  for (const auto& c : cases) {
    ids.push_back(c.scene ? server->load<Scene>(c.path).id() : server->load<Gltf>(c.path).id());
  }
  st.apply(*server);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(server->load_state(ids[i]), LoadState::Failed) << cases[i].path;
  }
  // The good file itself still loaded.
  EXPECT_EQ(server->load_state(server->load<Gltf>("models/good.glb")), LoadState::Loaded);
}

TEST_F(GltfTest, BadPrimitivesAreLeftOutAndTheRestLoads) {
  GlbBuilder b;
  MeshData bad;
  bad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  bad.indices = {0, 1};  // no whole triangle
  // Copies the positions and changes only the indices, so the index count is the one difference
  // between the two meshes.
  MeshData ok = bad;
  ok.indices = {0, 1, 2};
  int n0 = b.add_node("bad");
  int n1 = b.add_node("ok");
  b.set_mesh(n0, b.add_mesh("bad", bad));
  b.set_mesh(n1, b.add_mesh("ok", ok));
  b.add_scene({n0, n1});
  b.write(root / "models/mixed.glb");
  auto doc_h = server->load<Gltf>("models/mixed.glb");
  st.apply(*server);
  const Gltf* doc = st.gltf.get(doc_h);
  ASSERT_NE(doc, nullptr);
  // The mesh stays in the document with an empty primitive list. Removing it would shift the
  // numbers by which nodes refer to later meshes.
  EXPECT_TRUE(st.gmeshes.get(doc->meshes[0])->primitives.empty());
  EXPECT_EQ(st.gmeshes.get(doc->meshes[1])->primitives.size(), 1u);
  const Scene* scene = st.scenes.get(doc->scenes[0]);
  EXPECT_TRUE(scene->nodes[0].primitives.empty());
  EXPECT_EQ(scene->nodes[1].primitives.size(), 1u);
}

// A primitive that contradicts itself fails the whole document: drawing the rest would hide a
// broken export.
TEST_F(GltfTest, DocumentsWithIndicesPastTheirVerticesOrUnevenAttributesAreRefused) {
  // One complete triangle with all attributes in step. Each case below starts from a copy and
  // spoils one aspect, so a refusal can be traced to that aspect.
  MeshData good;
  good.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  good.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  good.uvs = {{0, 0}, {1, 0}, {1, 1}};
  good.indices = {0, 1, 2};
  struct Case {
    const char* name;
    void (*spoil)(MeshData&);
  };
  const Case cases[] = {
      {"index past the last vertex",
       [](MeshData& d) {
         // Three vertices allow indices 0 to 2, so 3 is the first value out of range.
         d.indices = {0, 1, 3};
       }},
      {"fewer normals", [](MeshData& d) { d.normals.pop_back(); }},
      {"more uvs",
       [](MeshData& d) {
         d.uvs.push_back({0, 1});
       }},
      {"fewer positions",
       [](MeshData& d) {
         d.positions.pop_back();
         // Two positions remain, so the indices are cut back to 0 and 1. Otherwise the index check
         // alone could refuse the file, and the mismatch with three normals and three uvs would go
         // untested.
         d.indices = {0, 1, 1};
       }},
  };
  std::vector<Handle<Gltf>> refused;
  for (const Case& c : cases) {
    GlbBuilder b;
    MeshData bad = good;
    c.spoil(bad);
    const int ok_node = b.add_node("ok");
    const int bad_node = b.add_node("bad");
    b.set_mesh(ok_node, b.add_mesh("ok", good));
    b.set_mesh(bad_node, b.add_mesh("bad", bad));
    b.add_scene({ok_node, bad_node});
    const std::string path = std::string("models/") + c.name + ".glb";
    b.write(root / path);
    refused.push_back(server->load<Gltf>(path));
  }
  GlbBuilder b;
  b.set_mesh(b.add_node("ok"), b.add_mesh("ok", good));
  // Node 0 is the only node of this file, added in the line above.
  b.add_scene({0});
  b.write(root / "models/fine.glb");
  const auto fine = server->load<Gltf>("models/fine.glb");
  st.apply(*server);
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(server->load_state(refused[i]), LoadState::Failed) << cases[i].name;
    EXPECT_EQ(st.gltf.get(refused[i]), nullptr) << cases[i].name;
  }
  // Each refused file also contains the valid "ok" mesh, so four more meshes would show up here if
  // a document were taken over in part. The one counted belongs to fine.glb.
  EXPECT_EQ(st.meshes.size(), 1u) << "nothing of a refused document reaches the stores";
  ASSERT_NE(st.gltf.get(fine), nullptr);
  EXPECT_EQ(st.meshes.get(st.gmeshes.get(st.gltf.get(fine)->meshes[0])->primitives[0].mesh)
                ->normals()
                .size(),
            3u);
}

// A node graph that is not a forest would send every walk of the node tree round for ever.
TEST_F(GltfTest, DocumentsWhoseNodesAreNotAForestAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> links;  // parent, child among nodes 0 (root), 1, 2
  };
  // The last case is the control: a plain chain 0, 1, 2 that must load. It has to stay last,
  // because the checks treat all cases before it as refused and the final one as good.
  const Case cases[] = {
      {"cycle below the root", {{0, 1}, {1, 2}, {2, 1}}},
      {"node its own child", {{0, 1}, {1, 1}}},
      {"two parents", {{0, 1}, {0, 2}, {1, 2}}},
      {"twice below one parent", {{0, 1}, {0, 1}}},
      {"child out of range", {{0, 1}, {1, 7}}},
      {"tree", {{0, 1}, {1, 2}}},
  };
  std::vector<Handle<Gltf>> docs;
  for (const Case& c : cases) {
    GlbBuilder b;
    for (const char* n : {"root", "a", "b"}) b.add_node(n);
    MeshData tri;
    tri.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    b.set_mesh(0, b.add_mesh("tri", tri));
    for (auto [parent, child] : c.links) b.add_child(parent, child);
    // Only node 0 is listed as a scene root; the others are reached through the links, so the
    // loader meets the faulty link inside the tree.
    b.add_scene({0});
    const std::string path = std::string("models/") + c.name + ".glb";
    b.write(root / path);
    docs.push_back(server->load<Gltf>(path));
  }
  st.apply(*server);
  // Stops one short of the end to leave out the valid tree, which is checked separately.
  for (std::size_t i = 0; i + 1 < docs.size(); ++i) {
    EXPECT_EQ(server->load_state(docs[i]), LoadState::Failed) << cases[i].name;
    EXPECT_EQ(st.gltf.get(docs[i]), nullptr) << cases[i].name;
  }
  const Gltf* tree = st.gltf.get(docs.back());
  ASSERT_NE(tree, nullptr);
  // All three nodes arrive although the scene names only the root, which shows that the loader
  // followed the links.
  EXPECT_EQ(st.scenes.get(tree->scenes[0])->nodes.size(), 3u);
}

// Damaged files must fail or load, never read out of bounds (the sanitizer build checks that).
TEST_F(GltfTest, DamagedBytesNeverCrashTheLoader) {
  auto b = skinned_two_bone_model("upper", "lower", 2.0f);
  b.add_animation("Bend", bend_channels(1, 2, 1.0f, 2.0f, 0.5f));
  const auto good = b.glb();
  // A fixed seed makes every run write the same 300 files, so a failure can be repeated. Unsigned
  // overflow wraps by definition, which the generator relies on.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, and the callers take small
    // remainders that depend on them, so the lowest eight are thrown away.
    return seed >> 8;
  };
  // The JSON chunk follows the 12-byte header and its own 8-byte chunk header.
  std::uint32_t json_len = 0;
  // The chunk length is the first field after the file header, at byte 12, and the text starts at
  // 12 + 8 = 20. memcpy avoids reading an integer through a pointer to bytes.
  std::memcpy(&json_len, good.data() + 12, 4);
  // Collects where the digits are in the JSON text. Replacing one digit by another keeps every
  // length in the file the same, so the damage gets past the container checks and reaches the code
  // that uses the numbers.
  std::vector<std::size_t> digits;
  for (std::size_t k = 20; k < 20 + json_len && k < good.size(); ++k)
    if (good[k] >= '0' && good[k] <= '9') digits.push_back(k);
  ASSERT_FALSE(digits.empty());
  std::vector<Handle<Gltf>> handles;
  for (int i = 0; i < 300; ++i) {
    auto bytes = good;
    if (i < 150) {
      // A few bytes overwritten anywhere: chunk headers, JSON text, accessor data.
      int flips = 1 + int(next() % 4);
      for (int f = 0; f < flips; ++f) bytes[next() % bytes.size()] = std::uint8_t(next());
      // Every tenth file of this half, 15 in all, is also cut short. The remainder is below the
      // current size, so the file always shrinks and may even end up empty.
      if (i % 10 == 0) bytes.resize(next() % bytes.size());
    } else {
      // Still valid JSON, wrong numbers: indices, counts, offsets and strides that point elsewhere.
      int changes = 1 + int(next() % 3);
      for (int f = 0; f < changes; ++f)
        bytes[digits[next() % digits.size()]] = std::uint8_t('0' + next() % 10);
    }
    write_bytes("damaged/" + std::to_string(i) + ".glb", bytes);
    handles.push_back(server->load<Gltf>("damaged/" + std::to_string(i) + ".glb"));
  }
  st.apply(*server);
  // Either outcome is accepted for each file, as some damage leaves a loadable document. A load
  // stuck in another state lowers the count, and a crash ends the test run by itself.
  int settled = 0;
  for (auto h : handles) {
    auto state = server->load_state(h);
    settled += state == LoadState::Loaded || state == LoadState::Failed;
  }
  EXPECT_EQ(settled, 300);
}

TEST_F(GltfTest, ChannelInterpolationsAndPropertiesArriveAsCurves) {
  GlbBuilder b;
  int bone = b.add_node("bone");
  b.add_scene({bone});
  // Values are vec4 for all properties, with w unused for translation and scale. Each case is
  // sampled where its mode shows: STEP at 0.9 still gives 1, where linear blending would give 4.6.
  // CUBICSPLINE stores in-tangent, value and out-tangent per key, so two keys take six entries,
  // and with zero tangents the middle between 0 and 4 is 2. The rotation goes from none to a half
  // turn about y, so its middle is a quarter turn, with both parts 0.7071.
  struct Case {
    const char* interpolation;
    const char* path;
    std::vector<glm::vec4> values;
    Interpolation want;
    AnimatedProperty property;
    float t;
    glm::vec4 sample;
  } cases[] = {
      {"STEP",
       "translation",
       {{1, 0, 0, 0}, {5, 0, 0, 0}},
       Interpolation::Step,
       AnimatedProperty::Translation,
       0.9f,
       {1, 0, 0, 0}},
      {"LINEAR",
       "scale",
       {{1, 1, 1, 0}, {3, 1, 1, 0}},
       Interpolation::Linear,
       AnimatedProperty::Scale,
       0.5f,
       {2, 1, 1, 0}},
      {"CUBICSPLINE",
       "translation",
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0, 0}},
       Interpolation::CubicSpline,
       AnimatedProperty::Translation,
       0.5f,
       {0, 2, 0, 0}},
      {"LINEAR",
       "rotation",
       {{0, 0, 0, 1}, {0, 1, 0, 0}},
       Interpolation::Linear,
       AnimatedProperty::Rotation,
       0.5f,
       {0, 0.70710677f, 0, 0.70710677f}},
  };
  for (const auto& c : cases) {
    ChannelData ch;
    ch.node = bone;
    ch.path = c.path;
    ch.interpolation = c.interpolation;
    ch.times = {0.0f, 1.0f};
    ch.values = c.values;
    // Each case becomes its own animation, named after its mode. LINEAR occurs twice, so the
    // checks below find clips by index, which follows the order of the cases, and not by name.
    b.add_animation(c.interpolation, {ch});
  }
  b.write(root / "models/interp.glb");
  auto doc_h = server->load<Gltf>("models/interp.glb");
  st.apply(*server);
  const Gltf* doc = st.gltf.get(doc_h);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->animations.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const AnimationClip* clip = st.clips.get(doc->animations[i]);
    ASSERT_NE(clip, nullptr);
    const auto* curves = clip->curves_for_target(AnimationTargetId::from_name("bone"));
    // Exactly one curve is expected per clip, which makes reading the first element in the
    // following lines valid.
    ASSERT_TRUE(curves && curves->size() == 1) << c.interpolation << " " << c.path;
    EXPECT_EQ((*curves)[0].interpolation, c.want) << c.interpolation;
    EXPECT_EQ((*curves)[0].property, c.property) << c.path;
    glm::vec4 v = sample_curve((*curves)[0], c.t);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(v[k], c.sample[k], 1e-5f) << c.interpolation << " " << c.path << " " << k;
  }
}

TEST(NodeTransform, MatrixRoundTripKeepsMirroring) {
  struct Case {
    glm::vec3 t;
    glm::quat r;
    glm::vec3 s;
  } cases[] = {
      {{1, 2, 3}, glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 1, 0))), {1, 2, 3}},
      {{0, 0, 0}, glm::quat(1, 0, 0, 0), {-1, 1, 1}},
      {{-4, 0, 1}, glm::angleAxis(3.0f, glm::vec3(0, 1, 0)), {0.5f, 0.5f, 0.5f}},
  };
  for (const auto& c : cases) {
    NodeTransform t{c.t, c.r, c.s};
    NodeTransform back = NodeTransform::from_matrix(t.matrix());
    // Different rotations and scales can describe the same matrix, for example a quaternion and
    // its negative, so the comparison is between matrices and not between fields.
    glm::mat4 a = t.matrix(), b = back.matrix();
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-5f);
    // A mirror can be moved to another axis by changing the rotation, and the matrix stays the
    // same. This check pins it to x: the second case must come back with -1 there, not with a
    // positive x and a flip elsewhere.
    EXPECT_NEAR(back.scale.x, c.s.x, 1e-5f);
  }
}
