/*
 * Checks that changes made to a mesh store between frames come out as messages, in order, after
 * the next `app.update()`. The steps share one mesh and one cursor, so each depends on those
 * before it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/asset/plugin.hpp"

using namespace engine;

namespace {

// Ids rise from the older list to the newer, so reading newer first would push `cursor` past
// unread older messages.
std::vector<AssetEventKind> kinds_since(const World& w, std::uint64_t& cursor) {
  std::vector<AssetEventKind> out;
  const auto* msgs = w.resource<Messages<AssetEvent<Mesh>>>();
  for (const auto* list : {&msgs->older(), &msgs->newer()}) {
    for (const auto& inst : *list) {
      if (inst.id >= cursor) {
        out.push_back(inst.message.kind);
        // One past the last id read: after id 4 the cursor is 5, so a message still buffered next
        // frame isn't counted twice.
        cursor = inst.id + 1;
      }
    }
  }
  return out;
}

}  // namespace

TEST(AssetPlugin, RunTimeAssetChangesArriveAsMessagesEachFrame) {
  App app;
  app.add_plugin(AssetPlugin{std::filesystem::temp_directory_path()});
  World& w = app.world();
  ASSERT_NE(w.resource<AssetServer>(), nullptr);
  std::uint64_t cursor = 0;
  auto& meshes = *w.resource_mut<Assets<Mesh>>();
  // Holding `h` keeps the mesh from being dropped as unused before the last step removes it.
  auto h = meshes.add(Mesh::box(1, 1, 1));
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<AssetEventKind> want;
  } steps[] = {
      {"added", [] {}, {AssetEventKind::Added}},
      {"quiet frame", [] {}, {}},
      {"mutable access",
       [&] { w.resource_mut<Assets<Mesh>>()->get_mut(h)->positions_mut(); },
       {AssetEventKind::Modified}},
      {"two changes, then removal",
       [&] {
         auto* s = w.resource_mut<Assets<Mesh>>();
         // Each mutable access counts, even with nothing written, and the two aren't merged.
         s->get_mut(h);
         s->get_mut(h);
         s->remove(h);
       },
       {AssetEventKind::Modified, AssetEventKind::Modified, AssetEventKind::Removed}},
  };
  for (const auto& s : steps) {
    s.act();
    app.update();
    EXPECT_EQ(kinds_since(w, cursor), s.want) << s.what;
  }
}
