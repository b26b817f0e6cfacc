#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/asset/png.hpp"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// An asset that holds others of its own kind, as glTF nodes hold their children.
struct Node {
  int value = 0;
  std::vector<Handle<Node>> children;
};

struct Case {
  const char* what;
  // Gets the only handle of a fresh asset; leaves what should still hold it in `kept`.
  std::function<void(Handle<int> h, std::optional<Handle<int>>& kept)> act;
  std::uint32_t holders;  // before the store's next drop
  bool stays;
};

}  // namespace

TEST(Handles, CountTheirHolders) {
  const Case cases[] = {
      {"dropped", [](Handle<int>, std::optional<Handle<int>>&) {}, 0, false},
      {"moved on", [](Handle<int> h, auto& kept) { kept = std::move(h); }, 1, true},
      {"cloned, clone kept", [](Handle<int> h, auto& kept) { kept = h; }, 1, true},
      {"cloned twice, both dropped",
       [](Handle<int> h, auto&) {
         Handle<int> a = h, b = a;
         EXPECT_EQ(a, h);
       },
       0, false},
      {"reset by hand",
       [](Handle<int> h, auto& kept) {
         kept = h;
         kept->reset();
         EXPECT_FALSE(kept->valid());
       },
       0, false},
      {"assigned over",
       [](Handle<int> h, auto& kept) {
         kept = h;
         Handle<int> other;
         *kept = other;
       },
       0, false},
  };
  for (const auto& c : cases) {
    Assets<int> store;
    Handle<int> h = store.add(42);
    const AssetId id = h.id();
    std::optional<Handle<int>> kept;
    c.act(std::move(h), kept);
    EXPECT_FALSE(h.valid()) << c.what;  // NOLINT: moved from on purpose
    EXPECT_EQ(store.holders(id), c.holders) << c.what;
    // Nothing goes before the store looks.
    EXPECT_TRUE(store.contains(id)) << c.what;
    (void)store.drain_events();
    const auto gone = store.drop_unused();
    EXPECT_EQ(store.contains(id), c.stays) << c.what;
    EXPECT_EQ(gone.size(), c.stays ? 0u : 1u) << c.what;
    const auto events = store.drain_events();
    if (c.stays) {
      EXPECT_TRUE(events.empty()) << c.what;
    } else {
      // Gone for good: its Removed event, no look-up finds it, no holder can be made again.
      EXPECT_EQ(events, (std::vector<AssetEvent<int>>{{AssetEventKind::Removed, id}})) << c.what;
      EXPECT_EQ(store.get(id), nullptr) << c.what;
      EXPECT_FALSE(store.get_strong_handle(id).valid()) << c.what;
    }
  }
}

TEST(Handles, AWeakIdTakenUpBeforeTheStoreLooksKeepsTheAsset) {
  Assets<int> store;
  AssetId id;
  {
    Handle<int> h = store.add(7);
    id = h.id();
  }
  EXPECT_EQ(store.holders(id), 0u);
  Handle<int> again = store.get_strong_handle(id);
  ASSERT_TRUE(again.valid());
  EXPECT_TRUE(store.drop_unused().empty());
  EXPECT_EQ(*store.get(id), 7);
  again.reset();
  EXPECT_EQ(store.drop_unused(), std::vector<AssetId>{id});
  EXPECT_FALSE(store.get_strong_handle(id).valid());
}

TEST(Handles, AnAssetThatGoesLetsGoOfWhatItHeldInTheSameLook) {
  Assets<Node> nodes;
  Handle<Node> leaf = nodes.add(Node{3, {}});
  Handle<Node> mid = nodes.add(Node{2, {leaf}});
  const AssetId leaf_id = leaf.id();
  Handle<Node> root = nodes.add(Node{1, {mid, nodes.add(Node{4, {}})}});
  leaf.reset();
  mid.reset();
  EXPECT_TRUE(nodes.drop_unused().empty());  // the root still holds them all
  EXPECT_EQ(nodes.size(), 4u);
  Handle<Node> shared_leaf = nodes.get_strong_handle(leaf_id);
  root.reset();
  EXPECT_EQ(nodes.drop_unused().size(), 3u);
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes.contains(shared_leaf));
}

TEST(Handles, HandlesThatOutliveTheirStoreLetGoCleanly) {
  std::vector<Handle<Node>> survivors;
  {
    Assets<Node> store;
    Handle<Node> child = store.add(Node{});
    survivors.push_back(store.add(Node{1, {child}}));
    survivors.push_back(child);
    Handle<Node> dropped = store.add(Node{});
  }
  // The sanitiser build would report a leak of the counts or the tracker here.
  Handle<Node> copy = survivors.front();
  EXPECT_EQ(copy, survivors.front());
  survivors.clear();
}

// Workers copy and drop the only holders of some assets while the main thread takes their ids up
// again and collects, as the asset server's workers and the frame do: nothing is freed while held,
// and everything is freed once the last holder went.
TEST(Handles, CountStaysRightAcrossThreads) {
  constexpr int kAssets = 64, kThreads = 4, kRounds = 3000;
  Assets<int> store;
  std::vector<Handle<int>> held;
  std::vector<AssetId> ids;
  for (int i = 0; i < kAssets; ++i) {
    held.push_back(store.add(i));
    ids.push_back(held.back().id());
  }
  // Odd assets: only the workers hold them from now on.
  std::vector<std::vector<Handle<int>>> theirs(kThreads);
  for (int i = 1; i < kAssets; i += 2) {
    for (auto& t : theirs) t.push_back(held[i]);
    held[i].reset();
  }
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto& mine = theirs[t];
      for (int r = 0; r < kRounds && !mine.empty(); ++r) {
        std::vector<Handle<int>> copies(mine.begin(), mine.end());
        // Each worker lets go of its holders one by one.
        if (r % (kRounds / 40) == 0) mine.pop_back();
      }
      mine.clear();
      --running;
    });
  }
  while (running.load() > 0) {
    for (int i = 1; i < kAssets; i += 2) {
      if (Handle<int> h = store.get_strong_handle(ids[i])) {
        const int* v = store.get(h);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, i);
      }
    }
    (void)store.drop_unused();
  }
  for (auto& t : threads) t.join();
  (void)store.drop_unused();
  for (int i = 0; i < kAssets; ++i) {
    EXPECT_EQ(store.contains(ids[i]), i % 2 == 0) << i;
    EXPECT_EQ(store.holders(ids[i]), i % 2 == 0 ? 1u : 0u) << i;
  }
}

namespace {

struct PluginApp {
  App app;
  PluginApp() { app.add_plugin(AssetPlugin{fs::temp_directory_path()}); }
  World& w() { return app.world(); }
  Assets<Mesh>& meshes() { return *w().resource_mut<Assets<Mesh>>(); }
  std::vector<AssetEvent<Mesh>> removed_since(std::uint64_t& cursor) {
    std::vector<AssetEvent<Mesh>> out;
    const auto* msgs = w().resource<Messages<AssetEvent<Mesh>>>();
    for (const auto* list : {&msgs->older(), &msgs->newer()}) {
      for (const auto& inst : *list) {
        if (inst.id < cursor) continue;
        cursor = inst.id + 1;
        if (inst.message.kind == AssetEventKind::Removed) out.push_back(inst.message);
      }
    }
    return out;
  }
};

}  // namespace

// What entities hold decides; the store looks in the frame after a holder changed.
TEST(Handles, EntitiesHoldTheirAssetsUntilTheFrameAfterTheLastOneWent) {
  struct Step {
    const char* what;
    // Runs inside one frame's Update; gets the first holder entity.
    std::function<void(World&, Entity)> act;
    bool stays;
  } steps[] = {
      {"despawned", [](World& w, Entity e) { w.despawn(e); }, false},
      {"component removed", [](World& w, Entity e) { w.remove<Mesh3d>(e); }, false},
      {"moved to another entity in the same frame",
       [](World& w, Entity e) {
         Mesh3d m = *w.take<Mesh3d>(e);
         w.despawn(e);
         w.spawn(std::move(m));
       },
       true},
      {"despawned, then taken up by its weak id in the same frame",
       [](World& w, Entity e) {
         const AssetId id = w.get<Mesh3d>(e)->mesh.id();
         w.despawn(e);
         w.spawn(Mesh3d{w.resource<Assets<Mesh>>()->get_strong_handle(id)});
       },
       true},
      {"second holder left behind",
       [](World& w, Entity e) {
         w.spawn(*w.get<Mesh3d>(e));
         w.despawn(e);
       },
       true},
  };
  for (const auto& s : steps) {
    PluginApp a;
    Entity holder = a.w().spawn(Mesh3d{a.meshes().add(Mesh::box(1, 1, 1))});
    const AssetId id = a.w().get<Mesh3d>(holder)->mesh.id();
    a.app.update();
    std::uint64_t cursor = 0;
    (void)a.removed_since(cursor);
    a.app.add_systems(Update, [&, done = false](World& w) mutable {
      if (!std::exchange(done, true)) s.act(w, holder);
    });
    a.app.update();
    EXPECT_TRUE(a.meshes().contains(id)) << s.what << ": not in the same frame";
    a.app.update();
    EXPECT_EQ(a.meshes().contains(id), s.stays) << s.what;
    const auto removed = a.removed_since(cursor);
    EXPECT_EQ(removed.size(), s.stays ? 0u : 1u) << s.what;
    a.app.update();
    EXPECT_EQ(a.meshes().contains(id), s.stays) << s.what << ": later";
  }
}

namespace {

struct TempRoot {
  fs::path dir;
  TempRoot() {
    dir = fs::temp_directory_path() /
          ("handle_test_" + std::to_string(::getpid()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
  }
  ~TempRoot() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write_png(const std::string& rel, std::uint8_t red) const {
    fs::create_directories((dir / rel).parent_path());
    auto bytes = encode_png(Image::solid(2, 2, red, 0, 0, 255));
    std::ofstream(dir / rel, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

struct LoadingApp {
  TempRoot root;
  App app;
  LoadingApp() { app.add_plugin(AssetPlugin{root.dir}); }
  AssetServer& server() { return *app.world().resource_mut<AssetServer>(); }
  Assets<Image>& images() { return *app.world().resource_mut<Assets<Image>>(); }
  // Frames until the server has nothing left to hand over.
  void settle() {
    server().wait_idle();
    for (int i = 0; i < 3; ++i) app.update();
  }
};

}  // namespace

TEST(Handles, ALoadedAssetKeepsItsPathWhileHeldAndLoadsAgainAfterItWent) {
  LoadingApp a;
  a.root.write_png("t/a.png", 10);
  Handle<Image> first = a.server().load<Image>("t/a.png");
  a.settle();
  ASSERT_EQ(a.server().load_state(first), LoadState::Loaded);
  const AssetId id = first.id();

  // A second request while held shares the asset and reads nothing.
  Handle<Image> second = a.server().load<Image>("t/a.png");
  EXPECT_EQ(second, first);
  EXPECT_EQ(a.server().load_state(second), LoadState::Loaded);
  EXPECT_EQ(a.server().get_handle<Image>("t/a.png"), first);

  a.root.write_png("t/a.png", 200);  // what a new read would see
  first.reset();
  a.settle();
  EXPECT_TRUE(a.images().contains(id)) << "one holder is left";
  second.reset();
  a.settle();
  EXPECT_FALSE(a.images().contains(id));
  EXPECT_EQ(a.server().load_state(id), LoadState::NotLoaded);
  EXPECT_FALSE(a.server().path_of(id).has_value());
  EXPECT_FALSE(a.server().get_handle<Image>("t/a.png").valid());

  Handle<Image> again = a.server().load<Image>("t/a.png");
  EXPECT_NE(again.id(), id);
  EXPECT_EQ(a.server().load_state(again), LoadState::Loading);
  a.settle();
  ASSERT_EQ(a.server().load_state(again), LoadState::Loaded);
  EXPECT_EQ(a.images().get(again)->pixel(0, 0)[0], 200);
  EXPECT_EQ(a.images().size(), 1u);
}

TEST(Handles, ALoadWhoseHoldersWentBeforeItArrivedLeavesNothing) {
  LoadingApp a;
  for (int i = 0; i < 8; ++i) a.root.write_png("t/" + std::to_string(i) + ".png", 1);
  for (int i = 0; i < 8; ++i) (void)a.server().load<Image>("t/" + std::to_string(i) + ".png");
  a.settle();
  a.settle();
  EXPECT_EQ(a.images().size(), 0u);
  // Failed loads let go of their paths the same way: the next request tries again.
  Handle<Image> missing = a.server().load<Image>("t/missing.png");
  a.settle();
  EXPECT_EQ(a.server().load_state(missing), LoadState::Failed);
  const AssetId failed = missing.id();
  missing.reset();
  a.settle();
  a.root.write_png("t/missing.png", 5);
  Handle<Image> found = a.server().load<Image>("t/missing.png");
  EXPECT_NE(found.id(), failed);
  a.settle();
  EXPECT_EQ(a.server().load_state(found), LoadState::Loaded);
}
