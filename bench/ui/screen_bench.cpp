// Layout of the largest front-end screen, built by the client's own set-up system in a headless
// app and copied into a bare layout tree, so only the layout is timed.

#include <engine/app/app.hpp>
#include <engine/ecs/hierarchy.hpp>
#include <engine/ui/components.hpp>
#include <engine/ui/font.hpp>
#include <engine/ui/layout.hpp>

#include <benchmark/benchmark.h>

#include <deque>
#include <functional>
#include <vector>

#include "client/frontend/create_character/create_character.hpp"

namespace {

using namespace engine;

// The measures sit in a deque because the tree is given pointers to them: appending to a deque
// leaves earlier elements where they are, while a growing vector would move them and leave those
// pointers dangling.
struct CopiedScreen {
  LayoutTree tree;
  std::vector<LayoutTree::NodeId> roots;
  std::deque<TextMeasure> measures;
};

void copy_screen(World& w, const UiFonts& fonts, CopiedScreen& out) {
  Storage<Node>& nodes = w.storage<Node>();
  const Storage<Parent>* parents = w.find_storage<Parent>();
  const Storage<Children>* children = w.find_storage<Children>();
  const Storage<Text>* texts = w.find_storage<Text>();
  // A std::function rather than auto, so the lambda can call itself for each child.
  std::function<LayoutTree::NodeId(Entity)> add = [&](Entity e) {
    const auto id = out.tree.add(*nodes.get(e));
    if (const Text* t = texts ? texts->get(e) : nullptr) {
      out.measures.emplace_back().prepare(fonts, t->text, t->font_size);
      out.tree.set_measure(id, TextMeasure::measure, &out.measures.back());
    }
    // A child without a Node is skipped along with everything below it; a Node entity under such a
    // child is picked up by the loop below as a root of its own, since its parent has no Node.
    if (const Children* c = children ? children->get(e) : nullptr)
      for (Entity ch : c->list)
        if (nodes.contains(ch)) out.tree.add_child(id, add(ch));
    return id;
  };
  for (Entity e : nodes.entities()) {
    const Parent* p = parents ? parents->get(e) : nullptr;
    if (p && nodes.contains(p->value)) continue;
    out.roots.push_back(add(e));
  }
}

void BM_LayoutCreateCharacterScreen(benchmark::State& state) {
  static UiFonts fonts;
  App app;
  app.add_systems(Startup, client::setup_create_character);
  // One update runs the Startup system, so the screen's entities exist before they are copied.
  app.update();
  CopiedScreen s;
  copy_screen(app.world(), fonts, s);
  for (auto _ : state) {
    s.tree.compute(s.roots, {1280, 720}, 1.0f);
    benchmark::DoNotOptimize(s.tree.result(s.roots[0]));
  }
  state.counters["nodes"] = static_cast<double>(s.tree.size());
}
BENCHMARK(BM_LayoutCreateCharacterScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
