/*
 * Tests the asset store, mesh helpers, PNG coding, path checks and the loading server. The server
 * tests write real files into a temporary folder, let workers read them and move the results into
 * a local store with apply_loaded, which plays the part of a frame. Most of them call wait_idle
 * first, so that what they check does not depend on worker timing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <glm/geometric.hpp>

#include "engine/asset/assets.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/png.hpp"
#include "engine/asset/server.hpp"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// A folder for one test: process id and clock reading keep parallel runs apart, and the destructor
// removes it with its contents.
struct TempRoot {
  fs::path dir;
  TempRoot() {
    dir = fs::temp_directory_path() /
          ("asset_test_" + std::to_string(::getpid()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
  }
  ~TempRoot() {
    // The error_code form reports a failed removal without throwing, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& rel, const std::vector<std::uint8_t>& bytes) const {
    fs::create_directories((dir / rel).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // server reads it.
    std::ofstream(dir / rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

// Only red varies between files of one size, so a single byte tells which file an image came from.
std::vector<std::uint8_t> png_bytes(std::uint32_t w, std::uint32_t h, std::uint8_t r) {
  return encode_png(Image::solid(w, h, r, 20, 30, 255));
}

}  // namespace

TEST(Assets, AddGetMutateRemoveReportEvents) {
  Assets<int> store;
  auto a = store.add(7);
  auto b = store.add(8);
  EXPECT_NE(a, b);
  ASSERT_NE(store.get(a), nullptr);
  EXPECT_EQ(*store.get(a), 7);
  EXPECT_EQ(store.revision(a), 0u);
  // Mutable access is a change even without a write.
  (void)store.get_mut(a);
  EXPECT_EQ(store.revision(a), 1u);
  *store.get_mut(b) = 9;
  EXPECT_EQ(*store.get(b), 9);
  EXPECT_EQ(store.remove(a), std::optional<int>(7));
  EXPECT_EQ(store.get(a), nullptr);
  EXPECT_EQ(store.get_mut(a), nullptr);
  EXPECT_FALSE(store.remove(a).has_value());
  auto events = store.drain_events();
  // Events follow the order of the changes. The get_mut and second remove on the removed asset
  // leave none, so five changes give five entries.
  std::vector<AssetEvent<int>> want = {{AssetEventKind::Added, a.id()},
                                       {AssetEventKind::Added, b.id()},
                                       {AssetEventKind::Modified, a.id()},
                                       {AssetEventKind::Modified, b.id()},
                                       {AssetEventKind::Removed, a.id()}};
  EXPECT_EQ(events, want);
  EXPECT_TRUE(store.drain_events().empty());
  EXPECT_FALSE(Handle<int>{}.valid());
}

// Reading keeps the revision, while asking for mutable access raises it even if nothing is
// written.
TEST(Mesh, MutableAccessBumpsRevisionAndBoundsIgnoreNan) {
  Mesh m;
  auto r0 = m.revision();
  (void)m.positions();
  EXPECT_EQ(m.revision(), r0);
  m.positions_mut();
  EXPECT_EQ(m.revision(), r0 + 1);
  EXPECT_FALSE(m.compute_aabb().has_value());
  // NaN drops out per axis: x comes from 1, -1 and 4, y from 2 and -2, z from 3 and 5.
  m.set_positions({{1, NAN, 3}, {-1, 2, 5}, {4, -2, NAN}});
  auto box = m.compute_aabb();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->min, glm::vec3(-1, -2, 3));
  EXPECT_EQ(box->max, glm::vec3(4, 2, 5));

  Mesh cube = Mesh::box(2, 4, 6);
  EXPECT_TRUE(cube.valid_triangles());
  EXPECT_EQ(cube.vertex_count(), 24u);
  EXPECT_EQ(cube.compute_aabb()->max, glm::vec3(1, 2, 3));
  // Winding must face outwards: each triangle's cross product points along its normal.
  const auto& p = cube.positions();
  const auto& idx = cube.indices();
  for (std::size_t t = 0; t < idx.size(); t += 3) {
    glm::vec3 n = glm::cross(p[idx[t + 1]] - p[idx[t]], p[idx[t + 2]] - p[idx[t]]);
    EXPECT_GT(glm::dot(n, cube.normals()[idx[t]]), 0.0f) << "triangle " << t / 3;
  }
}

// The one changed pixel makes the image uneven, so swapped rows or columns would show.
TEST(Png, RoundTripAndRejectsGarbage) {
  Image img = Image::solid(3, 2, 10, 20, 30, 40);
  *img.pixel(2, 1) = 200;
  auto bytes = encode_png(img);
  auto back = decode_png(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3u);
  EXPECT_EQ(back->height, 2u);
  EXPECT_EQ(back->pixels, img.pixels);
  EXPECT_EQ(img.pixel(3, 0), nullptr);

  std::string err;
  // Twenty bytes keep the signature but cut the header after the width, so the data passes the
  // first check and fails while the size is read.
  std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + 20);
  // A header that claims 20000 x 10000 pixels is refused before any pixel memory is taken.
  std::vector<std::uint8_t> huge = bytes;
  const std::uint8_t wide[4] = {0x00, 0x00, 0x4e, 0x20}, tall[4] = {0x00, 0x00, 0x27, 0x10};
  // Width and height sit big-endian at offsets 16 and 20, after 8 signature bytes and the chunk's
  // length and type: 0x4e20 is 20000 and 0x2710 is 10000.
  std::memcpy(&huge[16], wide, 4);
  std::memcpy(&huge[20], tall, 4);
  for (const auto& bad :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 2, 3}, truncated, huge}) {
    EXPECT_FALSE(decode_png(bad, &err).has_value());
    EXPECT_FALSE(err.empty());
  }
  decode_png(huge, &err);
  EXPECT_NE(err.find("larger"), std::string::npos) << err;
}

// Covers both halves of the check: text that climbs out of the folder, and a link inside it that
// points outside. The outside folder is a sibling of the root, so TempRoot does not remove it and
// the test has to.
TEST(AssetPaths, StayInsideTheRoot) {
  TempRoot root;
  root.write("models/a.glb", {1});
  fs::create_directories(root.dir.parent_path() / "outside_asset_root_test");
  fs::create_directory_symlink(root.dir.parent_path() / "outside_asset_root_test",
                               root.dir / "link_out");
  struct Case {
    const char* in;
    std::optional<std::string> want;
  } cases[] = {
      {"models/a.glb", "models/a.glb"},
      {"models/../models/a.glb", "models/a.glb"},
      {"./textures/x.png", "textures/x.png"},
      {"../secret.txt", std::nullopt},
      {"models/../../etc/passwd", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"link_out/file.png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_asset_path(root.dir, c.in), c.want) << c.in;
  std::error_code ec;
  fs::remove_all(root.dir.parent_path() / "outside_asset_root_test", ec);
}

// Each server is local to its test body, so its workers are joined before the fixture removes the
// folder.
class AssetServerTest : public ::testing::Test {
 protected:
  TempRoot root;
  Assets<Image> images;
};

// The state stays Loading even when the worker is done, because only apply_loaded moves it on. The
// first check therefore holds however fast the read is.
TEST_F(AssetServerTest, LoadStatesStepFrameByFrame) {
  root.write("textures/a.png", png_bytes(4, 2, 99));
  AssetServer server(root.dir);
  auto h = server.load<Image>("textures/a.png");
  ASSERT_TRUE(h.valid());
  // Requested: loading until a frame moves it into the store.
  EXPECT_EQ(server.load_state(h), LoadState::Loading);
  server.wait_idle();
  EXPECT_EQ(server.load_state(h), LoadState::Loading);
  EXPECT_EQ(images.get(h), nullptr);
  EXPECT_EQ(server.apply_loaded(images), 1u);
  EXPECT_EQ(server.load_state(h), LoadState::Loaded);
  ASSERT_NE(images.get(h), nullptr);
  EXPECT_EQ(images.get(h)->width, 4u);
  EXPECT_EQ(images.get(h)->pixel(0, 0)[0], 99);
  auto ev = images.drain_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, AssetEventKind::Added);
  // The next frame brings nothing new.
  EXPECT_EQ(server.apply_loaded(images), 0u);
  EXPECT_EQ(server.load_state(AssetId{}), LoadState::NotLoaded);
}

// Both spellings normalise to textures/wood.png, so the second load joins the first record and its
// default settings are dropped. That leaves one asset, with the sampler of the first call.
TEST_F(AssetServerTest, OneLoadPerPathAndFirstSettingsWin) {
  root.write("textures/wood.png", png_bytes(2, 2, 1));
  AssetServer server(root.dir);
  ImageSamplerDescriptor repeat;
  repeat.address_mode_u = repeat.address_mode_v = AddressMode::Repeat;
  auto a = server.load<Image>("textures/wood.png", LoadSettings{ImageSampler::custom(repeat)});
  auto b = server.load<Image>("textures/../textures/wood.png");
  EXPECT_EQ(a, b);
  EXPECT_EQ(server.get_handle<Image>("textures/wood.png"), a);
  EXPECT_FALSE(server.get_handle<Image>("textures/other.png").valid());
  server.wait_idle();
  EXPECT_EQ(server.apply_loaded(images), 1u);
  ASSERT_NE(images.get(a), nullptr);
  EXPECT_EQ(images.get(a)->sampler, ImageSampler::custom(repeat));
}

// Each case fails at another stage: opening, decoding, choosing a loader, checking the path,
// finding the label. The refused path fails inside load itself, the others on a worker.
TEST_F(AssetServerTest, FailuresBecomeFailedStatesNotCrashes) {
  root.write("textures/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0});
  root.write("textures/notes.txt", {'h', 'i'});
  root.write("textures/ok.png", png_bytes(1, 1, 5));
  AssetServer server(root.dir);
  struct Case {
    const char* path;
    const char* error_part;
  } cases[] = {
      {"textures/missing.png", "cannot open"},
      {"textures/broken.png", "PNG"},
      {"textures/notes.txt", "no loader"},
      {"../outside.png", "asset root"},
      {"textures/ok.png#Scene3", "no asset labeled"},
  };
  std::vector<Handle<Image>> handles;
  for (const auto& c : cases) handles.push_back(server.load<Image>(c.path));
  server.wait_idle();
  server.apply_loaded(images);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    EXPECT_EQ(server.load_state(handles[i]), LoadState::Failed) << cases[i].path;
    auto err = server.load_error(handles[i].id());
    ASSERT_TRUE(err) << cases[i].path;
    EXPECT_NE(err->find(cases[i].error_part), std::string::npos) << *err;
  }
  // ok.png itself loads, so the list holds just the five cases, one entry each.
  EXPECT_EQ(server.drain_failures().size(), std::size(cases));
  // A failed path stays failed; asking again neither retries nor crashes.
  EXPECT_EQ(server.load<Image>("textures/missing.png"), handles[0]);
  // A label asked for after the file is read fails at once.
  auto late = server.load<Image>("textures/ok.png#Other");
  EXPECT_EQ(server.load_state(late), LoadState::Failed);
  // Asking for the same path as another type fails that request only.
  auto other = server.load<Mesh>("textures/ok.png");
  server.wait_idle();
  EXPECT_EQ(server.load_state(other), LoadState::Failed);
}

// With 40 files and 4 workers, reads may finish in any order; each file's red value equals its
// number, which ties handle and file together.
TEST_F(AssetServerTest, ManyPathsLoadOnWorkersIntoTheStore) {
  constexpr int kCount = 40;
  for (int i = 0; i < kCount; ++i)
    root.write("t/" + std::to_string(i) + ".png", png_bytes(1, 1, std::uint8_t(i)));
  AssetServer server(root.dir, 4);
  std::vector<Handle<Image>> hs;
  for (int i = 0; i < kCount; ++i)
    hs.push_back(server.load<Image>("t/" + std::to_string(i) + ".png"));
  std::size_t got = 0;
  // Polls as a game would once a frame; the bound of 2000 rounds ends the test if an asset never
  // arrives.
  for (int frame = 0; frame < 2000 && got < kCount; ++frame) {
    got += server.apply_loaded(images);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(got, std::size_t(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(images.get(hs[i])->pixel(0, 0)[0], i);
}
