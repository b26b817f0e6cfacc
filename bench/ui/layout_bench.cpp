// Layout of screen-like trees three levels deep: a root column of wrapping panels, each holding
// padded text buttons measured with the real font.

#include <engine/input/input.hpp>
#include <engine/ui/font.hpp>
#include <engine/ui/layout.hpp>
#include <engine/ui/plugin.hpp>

#include <benchmark/benchmark.h>

#include <ctime>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace engine;

struct ScreenTree {
  LayoutTree tree;
  std::vector<LayoutTree::NodeId> roots;
  std::deque<std::string> texts;
  std::deque<TextMeasure> measures;
  std::vector<std::pair<LayoutTree::NodeId, const TextMeasure*>> measured;

  void measure(LayoutTree::NodeId id, const UiFonts& fonts, std::string text, float px) {
    texts.push_back(std::move(text));
    measures.emplace_back().prepare(fonts, texts.back(), px);
    tree.set_measure(id, TextMeasure::measure, &measures.back());
    measured.emplace_back(id, &measures.back());
  }
};

void build(ScreenTree& s, const UiFonts& fonts, int nodes) {
  const int per_panel = 49;
  const int panels = std::max(1, (nodes - 1) / (per_panel + 1));
  Node root;
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  root.flex_direction = FlexDirection::Column;
  root.align_items = AlignItems::Center;
  root.row_gap = Val::px(8);
  root.overflow = Overflow::scroll_y();
  const auto r = s.tree.add(root);
  s.roots.push_back(r);
  for (int p = 0; p < panels; ++p) {
    Node panel;
    panel.width = Val::px(900);
    panel.flex_wrap = FlexWrap::Wrap;
    panel.column_gap = Val::px(6);
    panel.row_gap = Val::px(6);
    panel.padding = UiRect::all(Val::px(10));
    panel.border = UiRect::all(Val::px(2));
    const auto pid = s.tree.add(panel);
    s.tree.add_child(r, pid);
    for (int b = 0; b < per_panel; ++b) {
      Node button;
      button.padding = UiRect::px(10, 10, 4, 4);
      button.align_items = AlignItems::Center;
      const auto bid = s.tree.add(button);
      s.tree.add_child(pid, bid);
      s.measure(bid, fonts, "Item " + std::to_string(p) + "." + std::to_string(b), 14.0f);
    }
  }
}

void BM_Layout(benchmark::State& state) {
  static UiFonts fonts;
  ScreenTree s;
  build(s, fonts, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.tree.compute(s.roots, {1920, 1080}, 1.0f);
    benchmark::DoNotOptimize(s.tree.result(s.roots[0]));
  }
  state.counters["nodes"] = static_cast<double>(s.tree.size());
}
BENCHMARK(BM_Layout)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same tree built anew before every layout, as the UI systems do when something changed.
void BM_LayoutRebuilt(benchmark::State& state) {
  static UiFonts fonts;
  ScreenTree s;
  build(s, fonts, static_cast<int>(state.range(0)));
  std::vector<Node> styles;
  std::vector<std::vector<LayoutTree::NodeId>> children;
  for (LayoutTree::NodeId id = 0; id < s.tree.size(); ++id) {
    styles.push_back(s.tree.style(id));
    children.emplace_back(s.tree.children(id).begin(), s.tree.children(id).end());
  }
  for (auto _ : state) {
    s.tree.clear();
    for (const Node& n : styles) s.tree.add(n);
    for (LayoutTree::NodeId id = 0; id < styles.size(); ++id)
      for (LayoutTree::NodeId ch : children[id]) s.tree.add_child(id, ch);
    for (const auto& [id, m] : s.measured) s.tree.set_measure(id, TextMeasure::measure, m);
    s.tree.compute(s.roots, {1920, 1080}, 1.0f);
    benchmark::DoNotOptimize(s.tree.result(s.roots[0]));
  }
}
BENCHMARK(BM_LayoutRebuilt)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Nested trees with ten children per node, rows and columns alternating by depth: the shape
// where repeated measuring of subtrees shows up as cost growing faster than the node count.
void add_nested(ScreenTree& s, const UiFonts& fonts, LayoutTree::NodeId parent, int depth,
                int levels, std::string path) {
  for (int c = 0; c < 10; ++c) {
    const std::string name = path + "." + std::to_string(c);
    if (depth + 1 == levels) {
      Node leaf;
      leaf.padding = UiRect::px(6, 6, 2, 2);
      if (c % 3 == 0) leaf.flex_grow = 1.0f;
      const auto id = s.tree.add(leaf);
      s.tree.add_child(parent, id);
      s.measure(id, fonts, "Entry " + name, 13.0f);
      continue;
    }
    Node inner;
    if (depth % 2 == 0) {
      inner.flex_wrap = FlexWrap::Wrap;
      inner.column_gap = Val::px(6);
      inner.row_gap = Val::px(4);
      inner.padding = UiRect::all(Val::px(6));
      inner.border = UiRect::all(Val::px(1));
    } else {
      inner.flex_direction = FlexDirection::Column;
      inner.row_gap = Val::px(2);
      inner.padding = UiRect::all(Val::px(4));
      inner.align_items = c % 2 == 0 ? AlignItems::Start : AlignItems::Stretch;
      if (c % 4 == 0) inner.flex_grow = 1.0f;
    }
    const auto id = s.tree.add(inner);
    s.tree.add_child(parent, id);
    add_nested(s, fonts, id, depth + 1, levels, name);
  }
}

void build_nested(ScreenTree& s, const UiFonts& fonts, int levels) {
  Node root;
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  root.flex_direction = FlexDirection::Column;
  root.padding = UiRect::all(Val::px(8));
  root.overflow = Overflow::scroll_y();
  s.roots.push_back(s.tree.add(root));
  add_nested(s, fonts, s.roots[0], 0, levels, "n");
}

void BM_LayoutNested(benchmark::State& state) {
  static UiFonts fonts;
  ScreenTree s;
  build_nested(s, fonts, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.tree.compute(s.roots, {1920, 1080}, 1.0f);
    benchmark::DoNotOptimize(s.tree.result(s.roots[0]));
  }
  state.counters["nodes"] = static_cast<double>(s.tree.size());
}
// 3 levels below the root: 1,111 nodes; 4 levels: 11,111 nodes.
BENCHMARK(BM_LayoutNested)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

// How the cost grows with the node count: one layout of the 1,111-node tree and one of the
// 11,111-node tree in turn, each timed on the thread's own CPU clock. Each layout starts with the
// other tree's data in the caches, as a UI layout starts after a frame's other work; side by side,
// a machine whose speed drifts slows both alike and time spent preempted counts for neither, so
// the "growth" counter (time per large layout over time per small one) stays steady where two
// separate runs would not.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_LayoutNestedGrowth(benchmark::State& state) {
  static UiFonts fonts;
  ScreenTree small, large;
  build_nested(small, fonts, 3);
  build_nested(large, fonts, 4);
  double small_s = 0.0, large_s = 0.0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    small.tree.compute(small.roots, {1920, 1080}, 1.0f);
    benchmark::DoNotOptimize(small.tree.result(small.roots[0]));
    const double t1 = thread_seconds();
    large.tree.compute(large.roots, {1920, 1080}, 1.0f);
    benchmark::DoNotOptimize(large.tree.result(large.roots[0]));
    const double t2 = thread_seconds();
    small_s += t1 - t0;
    large_s += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["small_us"] = small_s * 1e6 / n;
  state.counters["large_us"] = large_s * 1e6 / n;
  state.counters["growth"] = large_s / small_s;
}
BENCHMARK(BM_LayoutNestedGrowth)->Unit(benchmark::kMicrosecond);

// The same trees as entities: a frame of the UI systems (layout, placing, painting) when the
// tree changed, and when nothing changed (no layout runs; painting still does).
Entity spawn_screen(World& w, int nodes) {
  const int per_panel = 49;
  const int panels = std::max(1, (nodes - 1) / (per_panel + 1));
  Node root;
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  root.flex_direction = FlexDirection::Column;
  root.align_items = AlignItems::Center;
  root.row_gap = Val::px(8);
  root.overflow = Overflow::scroll_y();
  Entity r = w.spawn(root, ScrollPosition{});
  for (int p = 0; p < panels; ++p) {
    Node panel;
    panel.width = Val::px(900);
    panel.flex_wrap = FlexWrap::Wrap;
    panel.column_gap = Val::px(6);
    panel.row_gap = Val::px(6);
    panel.padding = UiRect::all(Val::px(10));
    panel.border = UiRect::all(Val::px(2));
    Entity pe = w.spawn(panel, BackgroundColor{Color::srgb(0.12f, 0.12f, 0.16f, 0.92f)});
    w.set_parent(pe, r);
    for (int b = 0; b < per_panel; ++b) {
      Node button;
      button.padding = UiRect::px(10, 10, 4, 4);
      Entity be = w.spawn(button, Interaction::None,
                          BackgroundColor{Color::srgb(0.25f, 0.28f, 0.30f)}, BorderRadius::all(4),
                          Text{"Item " + std::to_string(p) + "." + std::to_string(b), 14.0f});
      w.set_parent(be, pe);
    }
  }
  return r;
}

void BM_UiFrame(benchmark::State& state) {
  const bool changing = state.range(1) != 0;
  App app;
  app.add_plugin(InputPlugin{});
  app.add_plugin(UiPlugin{});
  app.world().insert_resource(UiViewport{{1920.0f, 1080.0f}});
  Entity root = spawn_screen(app.world(), static_cast<int>(state.range(0)));
  app.update();
  float w = 100.0f;
  for (auto _ : state) {
    if (changing) {
      w = w == 100.0f ? 99.0f : 100.0f;
      app.world().get_mut<Node>(root)->width = Val::percent(w);
    }
    app.update();
  }
  state.counters["layouts"] = static_cast<double>(app.world().resource<UiLayoutState>()->layouts());
}
BENCHMARK(BM_UiFrame)->Args({2000, 1})->Args({2000, 0})->Unit(benchmark::kMicrosecond);

void BM_UiLayoutSystemUnchanged(benchmark::State& state) {
  App app;
  app.add_plugin(UiPlugin{});
  app.world().insert_resource(UiViewport{{1920.0f, 1080.0f}});
  spawn_screen(app.world(), static_cast<int>(state.range(0)));
  ui_layout_system(app.world());
  for (auto _ : state) {
    app.world().increment_change_tick();
    ui_layout_system(app.world());
  }
}
BENCHMARK(BM_UiLayoutSystemUnchanged)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
