// The UI's ECS side: mirrors node entities into a LayoutTree, lays it out when something changed,
// computes screen positions, clips and stacking, derives pointer interaction, and paints.

#include <engine/ui/plugin.hpp>

#include <glm/common.hpp>

#include <engine/asset/assets.hpp>
#include <engine/ecs/ecs.hpp>
#include <engine/input/input.hpp>
#include <engine/ui/font.hpp>
#include <engine/ui/layout.hpp>
#include <engine/ui/paint.hpp>
#include <engine/window/window.hpp>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace engine {
namespace {

// Large but finite, so an unclipped side passes through min and max like any other edge.
// ui_paint_system compares against kUnclipped exactly to tell that a node needs no clip.
constexpr float kFar = 1.0e9f;
constexpr UiBox kUnclipped{-kFar, -kFar, kFar, kFar};

glm::vec4 to_vec(const Color& c) {
  return {c.r, c.g, c.b, c.a};
}

bool clips_x(const Node& n) {
  return n.overflow.x != OverflowAxis::Visible;
}
bool clips_y(const Node& n) {
  return n.overflow.y != OverflowAxis::Visible;
}

template <class T>
bool changed_since(World& w, Entity e, Tick last) {
  const Storage<T>* s = w.find_storage<T>();
  if (!s) return false;
  // An entity without the component counts as unchanged, so a removal goes unseen here; the
  // callers catch removals by comparing storage sizes.
  const auto i = s->index_of(e);
  return i != StorageBase::npos && s->ticks()[i].changed > last;
}

template <class T>
std::size_t stored(World& w) {
  const Storage<T>* s = w.find_storage<T>();
  return s ? s->size() : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
struct UiDrawOutput::Impl {
  // The atlas inside is shared with both the context and the painter, so the destructor body drops
  // those two before the members are released.
  std::unique_ptr<UiFonts> fonts = std::make_unique<UiFonts>();
  ImGuiContext* context = nullptr;
  std::unique_ptr<UiPainter> painter;
  // Null until the first paint, then points into the painter and stays valid across frames that
  // are not repainted.
  ImDrawData* data = nullptr;
  glm::vec2 display{0.0f};
  // Counts actual repaints; a frame that reuses the old draw data does not add to it.
  std::uint64_t frames = 0;

  Impl() {
    // Another ImGui context may be current in the program, so it is put back after setup. The new
    // one stays current only if there was none.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext(fonts->atlas());
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to the program
    io.LogFilename = nullptr;
    ImGui::SetCurrentContext(previous ? previous : context);
    painter = std::make_unique<UiPainter>(*fonts);
  }
  // The context was given the atlas and does not own it, but still refers to it while shutting
  // down, so it has to go before fonts.
  ~Impl() {
    painter.reset();
    if (context) ImGui::DestroyContext(context);
  }
};

// The state sits behind a pointer, so moving this object leaves the painter's and the context's
// links to the fonts intact. A moved-from object has no impl_, and its accessors must not be
// called.
UiDrawOutput::UiDrawOutput() : impl_(std::make_unique<Impl>()) {}
UiDrawOutput::~UiDrawOutput() = default;
UiDrawOutput::UiDrawOutput(UiDrawOutput&&) noexcept = default;
UiDrawOutput& UiDrawOutput::operator=(UiDrawOutput&&) noexcept = default;
ImGuiContext* UiDrawOutput::imgui_context() const {
  return impl_->context;
}
ImDrawData* UiDrawOutput::draw_data() const {
  return impl_->data;
}
glm::vec2 UiDrawOutput::display_size() const {
  return impl_->display;
}
std::uint64_t UiDrawOutput::frames_painted() const {
  return impl_->frames;
}
const UiFonts& UiDrawOutput::fonts() const {
  return *impl_->fonts;
}

// ---------------------------------------------------------------------------------------------
struct UiLayoutState::Impl {
  LayoutTree tree;
  // Per layout node, in depth-first order (parents before children).
  std::vector<Entity> entities;
  // Index of the parent in entities, or -1 for a root. It is always smaller than the node's own
  // index.
  std::vector<std::int32_t> parents;
  std::vector<LayoutTree::NodeId> roots;
  // The layout tree holds raw pointers to these elements, so the vector must not be resized
  // between build_tree and the end of compute.
  std::vector<TextMeasure> measures;
  std::vector<std::uint32_t> paint_order;  // node ids, bottom first
  std::vector<UiBox> child_clip;           // clip region a node's children are seen through
  // Top left corner in screen space, with the scrolling of all ancestors applied but not the
  // node's own.
  std::vector<glm::vec2> screen_pos;
  // False when the node or any ancestor has Display::None.
  std::vector<bool> displayed;
  // Per node: the stacking layer it belongs to (the node id of its root or of its nearest
  // globally z-indexed ancestor, itself included).
  std::vector<std::uint32_t> layer;
  // Gives each root a number on first sight, so that roots keep their order however the Node
  // storage is arranged.
  std::unordered_map<Entity, std::uint64_t> root_seq;
  std::uint64_t next_seq = 0;
  Tick last_tick = 0;
  bool built = false;
  // Storage sizes at the last layout check, in the order ui_layout_system lists them. They reveal
  // removed components, which leave no change tick behind.
  std::size_t counts[8] = {};
  glm::vec2 viewport{-1.0f};
  float scale = -1.0f;
  // Counts full layouts only; a pass that merely places nodes again is not included.
  std::uint64_t layouts = 0;
  // Nodes under the pointer from the last interaction pass, topmost first, all from one layer.
  std::vector<Entity> hits;
  bool placed = false;  // positions or stacking changed since the last paint
  // Painting repeats only when something visible changed.
  Tick paint_tick = 0;
  std::size_t paint_counts[6] = {};
  glm::vec2 painted_display{-1.0f};
};

UiLayoutState::UiLayoutState() : impl_(std::make_unique<Impl>()) {}
UiLayoutState::~UiLayoutState() = default;
UiLayoutState::UiLayoutState(UiLayoutState&&) noexcept = default;
UiLayoutState& UiLayoutState::operator=(UiLayoutState&&) noexcept = default;
std::uint64_t UiLayoutState::layouts() const {
  return impl_->layouts;
}

namespace {

// Depth-first flattening of the UI forest: roots (nodes without a UI parent) in the order they
// first appeared, children in child order.
void flatten(World& w, UiLayoutState::Impl& st) {
  st.entities.clear();
  st.parents.clear();
  Storage<Node>& nodes = w.storage<Node>();
  const Storage<Parent>* parents = w.find_storage<Parent>();
  const Storage<Children>* children = w.find_storage<Children>();

  std::vector<std::pair<std::uint64_t, Entity>> roots;
  for (Entity e : nodes.entities()) {
    const Parent* p = parents ? parents->get(e) : nullptr;
    // A node whose parent has no Node component is treated as a root, so UI can hang under
    // entities that are not UI.
    if (p && nodes.contains(p->value)) continue;
    // try_emplace leaves a known root's number alone, and next_seq moves on only for a new one, so
    // numbers are never reused.
    auto [it, fresh] = st.root_seq.try_emplace(e, st.next_seq);
    if (fresh) ++st.next_seq;
    roots.emplace_back(it->second, e);
  }
  std::sort(roots.begin(), roots.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Forget roots that are gone or became children.
  if (st.root_seq.size() > roots.size()) {
    std::unordered_map<Entity, std::uint64_t> kept;
    for (const auto& [seq, e] : roots) kept.emplace(e, seq);
    st.root_seq.swap(kept);
  }

  std::vector<std::pair<Entity, std::int32_t>> stack;
  for (const auto& root : roots) {
    stack.emplace_back(root.second, -1);
    while (!stack.empty()) {
      // The index is assigned when a node is popped, after its parent was stored. A root with
      // children A and B, where A has a child C, gives root, A, C, B with parents -1, 0, 1, 0.
      auto [e, parent] = stack.back();
      stack.pop_back();
      const auto index = static_cast<std::int32_t>(st.entities.size());
      st.entities.push_back(e);
      st.parents.push_back(parent);
      if (const Children* c = children ? children->get(e) : nullptr) {
        // Pushed in reverse so that the first child is popped first. Children without a Node are
        // left out, together with what hangs below them.
        for (auto it = c->list.rbegin(); it != c->list.rend(); ++it)
          if (nodes.contains(*it)) stack.emplace_back(*it, index);
      }
    }
  }
}

// Rebuilds the layout tree from the flattened lists. It relies on the cleared tree handing out ids
// in step with the loop, because st.parents is cast to node ids here and place looks up results by
// the same index.
void build_tree(World& w, UiLayoutState::Impl& st, const UiFonts* fonts, float scale) {
  LayoutTree& tree = st.tree;
  tree.clear();
  st.roots.clear();
  const std::size_t n = st.entities.size();
  st.measures.assign(n, TextMeasure{});  // sized once: the tree keeps pointers into it
  Storage<Node>& nodes = w.storage<Node>();
  const Storage<Text>* texts = w.find_storage<Text>();
  for (std::size_t i = 0; i < n; ++i) {
    const Entity e = st.entities[i];
    const auto id = tree.add(*nodes.get(e));
    if (st.parents[i] < 0)
      st.roots.push_back(id);
    else
      tree.add_child(static_cast<LayoutTree::NodeId>(st.parents[i]), id);
    // Without a UiDrawOutput there are no fonts, and text nodes are laid out without a measure
    // function.
    if (const Text* t = texts ? texts->get(e) : nullptr; t && fonts) {
      st.measures[i].prepare(*fonts, t->text, t->font_size * scale);
      tree.set_measure(id, TextMeasure::measure, &st.measures[i]);
    }
  }
}

// Screen positions, clip regions, scroll clamping, stacking and the ComputedNode of every node.
void place(World& w, UiLayoutState::Impl& st, float scale) {
  const std::size_t n = st.entities.size();
  st.child_clip.assign(n, kUnclipped);
  st.screen_pos.assign(n, glm::vec2(0.0f));
  st.displayed.assign(n, true);
  st.layer.assign(n, 0);
  Storage<Node>& nodes = w.storage<Node>();
  std::vector<glm::vec2> scroll(n, glm::vec2(0.0f));
  std::vector<StackInput> stack(n);
  const Storage<ZIndex>* zs = w.find_storage<ZIndex>();
  const Storage<GlobalZIndex>* gzs = w.find_storage<GlobalZIndex>();

  for (std::size_t i = 0; i < n; ++i) {
    const Entity e = st.entities[i];
    const Node& style = *nodes.get(e);
    const LayoutResult& r = st.tree.result(static_cast<LayoutTree::NodeId>(i));
    const std::int32_t p = st.parents[i];
    UiBox clip = kUnclipped;
    glm::vec2 origin(0.0f);
    bool shown = style.display != Display::None;
    if (p >= 0) {
      // A parent at y 100 scrolled by 30 puts a child with layout position 50 at 120. A globally
      // z-indexed node still takes position, clip and visibility from its parent; only its
      // stacking is separate.
      origin = st.screen_pos[p] - scroll[p];
      clip = st.child_clip[p];
      shown = shown && st.displayed[p];
    }
    st.displayed[i] = shown;
    const glm::vec2 pos = origin + r.position;
    st.screen_pos[i] = pos;

    // Scrolling applies on scrolling axes and stays within the range the layout found.
    if (const ScrollPosition* sp = w.get<ScrollPosition>(e)) {
      // Content of 300 in a node of 200 gives a range of 100. Content smaller than the node gives
      // 0, which also keeps the bounds of std::clamp in order.
      const glm::vec2 range = glm::max(r.content_size - r.size, glm::vec2(0.0f));
      ScrollPosition clamped{
          style.overflow.x == OverflowAxis::Scroll ? std::clamp(sp->x, 0.0f, range.x) : sp->x,
          style.overflow.y == OverflowAxis::Scroll ? std::clamp(sp->y, 0.0f, range.y) : sp->y};
      // std::clamp returns a NaN unchanged, so it is reset separately before it can spread to the
      // positions of all descendants.
      if (std::isnan(clamped.x)) clamped.x = 0.0f;
      if (std::isnan(clamped.y)) clamped.y = 0.0f;
      if (!(clamped == *sp)) *w.get_mut<ScrollPosition>(e) = clamped;
      // On an axis that does not scroll the component keeps its stored value, but the children are
      // not moved by it.
      scroll[i] = {style.overflow.x == OverflowAxis::Scroll ? clamped.x : 0.0f,
                   style.overflow.y == OverflowAxis::Scroll ? clamped.y : 0.0f};
    }

    // A node's own overflow affects only its children; the node itself is clipped by what its
    // ancestors allow.
    UiBox inner = clip;
    if (clips_x(style) || clips_y(style)) {
      // Children are seen through the padding box (inside the border).
      const UiBox padding_box{pos.x + r.border.x, pos.y + r.border.z, pos.x + r.size.x - r.border.y,
                              pos.y + r.size.y - r.border.w};
      if (clips_x(style)) {
        inner.x = std::max(inner.x, padding_box.x);
        // The outer max keeps the region from inverting. With a padding box from 102 to 148 and an
        // inherited right edge of 120 the result is 102 to 120; with a right edge of 90 it is
        // empty at 102.
        inner.z = std::max(inner.x, std::min(inner.z, padding_box.z));
      }
      if (clips_y(style)) {
        inner.y = std::max(inner.y, padding_box.y);
        inner.w = std::max(inner.y, std::min(inner.w, padding_box.w));
      }
    }
    st.child_clip[i] = inner;

    StackInput& s = stack[i];
    s.parent = p;
    s.z_index = zs && zs->get(e) ? zs->get(e)->value : 0;
    if (const GlobalZIndex* g = gzs ? gzs->get(e) : nullptr) s.global_z = g->value;
    // Follows the same split into contexts as stacking_order, so the nodes of one layer are
    // adjacent in paint_order.
    st.layer[i] = p < 0 || s.global_z ? static_cast<std::uint32_t>(i) : st.layer[p];

    ComputedNode cn;
    cn.size = r.size;
    cn.content_size = r.content_size;
    cn.position = pos;
    cn.clip = clip;
    cn.border = {r.border.x, r.border.y, r.border.z, r.border.w};
    cn.padding = {r.padding.x, r.padding.y, r.padding.z, r.padding.w};
    cn.scale = scale;
    cn.displayed = shown;
    // Stack index is filled below; keep the old one for the comparison until then.
    if (const ComputedNode* old = w.get<ComputedNode>(e)) cn.stack_index = old->stack_index;
    // Written only when a value differs, so a node that stays put is not touched by every placing
    // pass.
    if (const ComputedNode* old = w.get<ComputedNode>(e); !old)
      w.insert(e, cn);
    else if (!(*old == cn))
      *w.get_mut<ComputedNode>(e) = cn;
  }

  // Hidden subtrees are neither painted nor hit.
  std::vector<std::uint32_t> order = stacking_order(stack);
  st.paint_order.clear();
  // Counts displayed nodes only, which makes stack_index equal to the position in paint_order.
  // ui_interaction_system compares the two directly. Hidden nodes keep their old index.
  std::uint32_t index = 0;
  for (std::uint32_t id : order) {
    if (!st.displayed[id]) continue;
    st.paint_order.push_back(id);
    const Entity e = st.entities[id];
    const ComputedNode* cn = w.get<ComputedNode>(e);
    if (cn && cn->stack_index != index) w.get_mut<ComputedNode>(e)->stack_index = index;
    ++index;
  }
}

}  // namespace

// Does the least work that the changes call for: nothing, placing alone for scroll and z changes,
// or a full flatten, build and compute followed by placing. Change detection compares ticks with
// the previous run and storage sizes with the stored counts.
void ui_layout_system(World& w) {
  UiLayoutState* state = w.resource_mut<UiLayoutState>();
  if (!state) return;
  UiLayoutState::Impl& st = state->impl();
  const Tick now = w.change_tick();
  const Tick last = st.last_tick;

  const UiScale* scale_res = w.resource<UiScale>();
  float scale = scale_res ? scale_res->value : 1.0f;
  // A zero, negative, NaN or infinite scale falls back to 1, as it would otherwise reach every
  // length in the tree.
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  const UiViewport* vp = w.resource<UiViewport>();
  // ui_paint_system uses the same fallback size; the two must agree or the layout will not match
  // the painted area.
  const glm::vec2 viewport = vp ? vp->size : glm::vec2(1280.0f, 720.0f);
  const UiDrawOutput* out = w.resource<UiDrawOutput>();
  const UiFonts* fonts = out ? &out->fonts() : nullptr;

  const std::size_t counts[8] = {
      stored<Node>(w),         stored<Text>(w),           stored<ImageNode>(w), stored<ZIndex>(w),
      stored<GlobalZIndex>(w), stored<ScrollPosition>(w), stored<Children>(w),  stored<Parent>(w)};
  // The first three counts force a layout, the next three only a new placing, and the last two are
  // checked after the loop.
  bool relayout = !st.built || viewport != st.viewport || scale != st.scale ||
                  !std::equal(counts, counts + 3, st.counts);
  bool replace = relayout || !std::equal(counts + 3, counts + 6, st.counts + 3);
  if (!relayout || !replace) {
    for (Entity e : w.storage<Node>().entities()) {
      if (!relayout && (changed_since<Node>(w, e, last) || changed_since<Text>(w, e, last) ||
                        changed_since<Children>(w, e, last) || changed_since<Parent>(w, e, last))) {
        relayout = true;
      }
      if (!replace &&
          (changed_since<ScrollPosition>(w, e, last) || changed_since<ZIndex>(w, e, last) ||
           changed_since<GlobalZIndex>(w, e, last))) {
        replace = true;
      }
      // A full layout always ends in placing, so once relayout is set there is no need to find out
      // about replace.
      if (relayout) break;
    }
  }
  // A node whose parent list changed to or from empty changes the Children storage only.
  if (!relayout && (counts[6] != st.counts[6] || counts[7] != st.counts[7])) relayout = true;
  // Stored even when nothing is done, so that the next run compares against this one.
  std::copy(counts, counts + 8, st.counts);
  st.last_tick = now;
  if (!relayout && !replace) return;

  if (relayout) {
    flatten(w, st);
    build_tree(w, st, fonts, scale);
    st.tree.compute(st.roots, viewport, scale);
    st.viewport = viewport;
    st.scale = scale;
    st.built = true;
    ++st.layouts;
  }
  place(w, st, scale);
  st.placed = true;
}

// ---------------------------------------------------------------------------------------------
void ui_interaction_system(World& w) {
  UiLayoutState* state = w.resource_mut<UiLayoutState>();
  if (!state) return;
  UiLayoutState::Impl& st = state->impl();
  const CursorPosition* cursor_res = w.resource<CursorPosition>();
  const bool has_cursor = cursor_res && cursor_res->position.has_value();
  const glm::vec2 cursor = has_cursor ? *cursor_res->position : glm::vec2(0.0f);
  PointerButton left;
  if (const auto* buttons = w.resource<ButtonInput<MouseButton>>()) {
    left.pressed = buttons->pressed(MouseButton::Left);
    left.just_pressed = buttons->just_pressed(MouseButton::Left);
    left.just_released = buttons->just_released(MouseButton::Left);
  }

  // PointerIgnore lets the point through a node and everything below it in the tree; asked only
  // of the few nodes under the pointer.
  const Storage<PointerIgnore>* ignore = w.find_storage<PointerIgnore>();
  const auto ignored = [&](std::uint32_t id) {
    if (!ignore) return false;
    // Climbs through the parents to the root, so a PointerIgnore on any ancestor is enough.
    for (std::int32_t i = static_cast<std::int32_t>(id); i >= 0; i = st.parents[i])
      if (ignore->contains(st.entities[i])) return true;
    return false;
  };

  // The topmost layer with a node under the pointer owns it: only its nodes under the pointer
  // are hit (a slot and the window around it alike), so a press never reaches a layer below.
  st.hits.clear();
  std::uint32_t covered_below = 0;  // paint positions below this lie under the owning layer
  if (has_cursor) {
    std::optional<std::uint32_t> owner;
    // Walks from the topmost node down. The first hit fixes the owning layer, and the walk ends on
    // reaching another layer.
    for (std::size_t k = st.paint_order.size(); k-- > 0;) {
      const std::uint32_t id = st.paint_order[k];
      if (owner && st.layer[id] != *owner) break;  // a layer's nodes are painted together
      const Entity e = st.entities[id];
      if (!w.alive(e)) continue;
      const ComputedNode* cn = w.get<ComputedNode>(e);
      if (!cn || !cn->displayed) continue;
      // The visible part of a node is its rectangle cut by its clip, so a scrolled-out row cannot
      // be hit. An ignored node does not claim the layer either.
      if (!contains(intersect(cn->clip, cn->rect()), cursor) || ignored(id)) continue;
      owner = st.layer[id];
      covered_below = static_cast<std::uint32_t>(k);
      st.hits.push_back(e);
    }
    // If the layers along paint_order are 0, 0, 7, 7, 7 and the hits are at positions 4 and 3, the
    // owner is 7 and covered_below drops from 3 to 2, so positions 0 and 1 are covered. With no
    // owner it stays 0 and nothing is covered.
    if (owner) {
      // The owning layer's lowest paint position: everything painted before it is covered.
      while (covered_below > 0 && st.layer[st.paint_order[covered_below - 1]] == *owner)
        --covered_below;
    }
  }
  if (UiPointerHits* hits = w.resource_mut<UiPointerHits>()) {
    if (hits->top_first != st.hits) hits->top_first = st.hits;
  }

  if (Storage<Interaction>* is = w.find_storage<Interaction>()) {
    const EntityList entities = is->entities();
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const Entity e = entities[i];
      const Interaction current = is->data()[is->index_of(e)];
      const bool under = std::find(st.hits.begin(), st.hits.end(), e) != st.hits.end();
      const ComputedNode* cn = w.get<ComputedNode>(e);
      Interaction next = next_interaction(current, under, left);
      // Hiding a node ends its interaction at once, even in the middle of a press.
      if (!cn || !cn->displayed) next = Interaction::None;
      if (next != current) *w.get_mut<Interaction>(e) = next;
    }
  }

  if (Storage<RelativeCursorPosition>* rs = w.find_storage<RelativeCursorPosition>()) {
    const EntityList entities = rs->entities();
    for (Entity e : entities) {
      // Starts from the defaults, so a node that is hidden or has no cursor to follow loses its
      // old values.
      RelativeCursorPosition next;
      const ComputedNode* cn = w.get<ComputedNode>(e);
      if (has_cursor && cn && cn->displayed) {
        // The lower bound avoids a division by zero for nodes without area.
        const glm::vec2 size = glm::max(cn->size, glm::vec2(1e-6f));
        // Runs from 0 at the top left to 1 at the bottom right and goes beyond that outside the
        // node. A cursor at 150 over a node at 100 with width 200 gives 0.25.
        next.normalized = (cursor - cn->position) / size;
        // Not over a part that a layer above covers.
        next.over =
            contains(intersect(cn->clip, cn->rect()), cursor) && cn->stack_index >= covered_below;
      }
      const RelativeCursorPosition* old = w.get<RelativeCursorPosition>(e);
      if (old && !(*old == next)) *w.get_mut<RelativeCursorPosition>(e) = next;
    }
  }
}

// ---------------------------------------------------------------------------------------------
void ui_paint_system(World& w) {
  UiDrawOutput* out = w.resource_mut<UiDrawOutput>();
  UiLayoutState* state = w.resource_mut<UiLayoutState>();
  if (!out || !state) return;
  UiLayoutState::Impl& st = state->impl();
  UiDrawOutput::Impl& o = *out->impl_;
  const UiViewport* vp = w.resource<UiViewport>();
  const glm::vec2 display = vp ? vp->size : glm::vec2(1280.0f, 720.0f);
  const auto* images = w.resource<Assets<Image>>();

  const Tick now = w.change_tick();
  // A removed component leaves no tick to find, but it changes the size of its storage.
  const std::size_t counts[6] = {stored<BackgroundColor>(w), stored<NodeBorderColor>(w),
                                 stored<BorderRadius>(w),    stored<Text>(w),
                                 stored<TextShadow>(w),      stored<ImageNode>(w)};
  bool repaint = o.data == nullptr || st.placed || display != st.painted_display ||
                 !std::equal(counts, counts + 6, st.paint_counts);
  if (!repaint) {
    const Tick last = st.paint_tick;
    // Changes on hidden nodes are passed over without harm: showing such a node needs a new
    // placing, which sets placed and repaints everything.
    for (std::uint32_t id : st.paint_order) {
      const Entity e = st.entities[id];
      if (changed_since<BackgroundColor>(w, e, last) ||
          changed_since<NodeBorderColor>(w, e, last) || changed_since<BorderRadius>(w, e, last) ||
          changed_since<Text>(w, e, last) || changed_since<TextShadow>(w, e, last) ||
          changed_since<ImageNode>(w, e, last)) {
        repaint = true;
        break;
      }
    }
  }
  // Render-target images flip when an image is replaced; cheap to notice through the store.
  if (!repaint && images && w.resource_slot<Assets<Image>>()->ticks.changed > st.paint_tick)
    repaint = true;
  st.paint_tick = now;
  std::copy(counts, counts + 6, st.paint_counts);
  if (!repaint) return;
  // Cleared only here, after the decision to repaint, so that a placing is never lost.
  st.placed = false;
  st.painted_display = display;

  UiPainter& painter = *o.painter;
  painter.begin(display);

  for (std::uint32_t id : st.paint_order) {
    const Entity e = st.entities[id];
    const ComputedNode* cn = w.get<ComputedNode>(e);
    if (!cn || !cn->displayed) continue;
    // Edges on whole pixels keep boxes and 1 px borders sharp: anti-aliasing feathers half a pixel
    // either side of an edge, so an edge at x.5 smears over two pixels. Each edge rounds on its
    // own, so boxes that touch still touch.
    const UiBox clip = glm::round(intersect(cn->clip, {0.0f, 0.0f, display.x, display.y}));
    // Skips nodes with nothing on screen. This has to come before push_clip, or the push would be
    // left without its pop.
    if (clip.z <= clip.x || clip.w <= clip.y) continue;
    // An unclipped node is already bounded by the display rectangle every list starts with, so it
    // needs no clip of its own.
    const bool clipped = !(cn->clip == kUnclipped);
    if (clipped) painter.push_clip({clip.x, clip.y}, {clip.z, clip.w});

    // Rounding the far edge and not the size makes neighbours meet: a box at 10.4 with width 10.2
    // ends at 20.6, so at 21, and a box starting at 20.6 starts at 21 too.
    const glm::vec2 min = glm::round(cn->position), max = glm::round(cn->position + cn->size);
    UiCorners radius;
    if (const BorderRadius* br = w.get<BorderRadius>(e)) {
      radius = {br->top_left * cn->scale, br->top_right * cn->scale, br->bottom_right * cn->scale,
                br->bottom_left * cn->scale};
    }
    // Painted in the order background, image, border, text. Children come later in paint_order and
    // so cover all of these.
    if (const BackgroundColor* bg = w.get<BackgroundColor>(e))
      painter.box(min, max, to_vec(bg->color), radius);
    const glm::vec2 inset_min(cn->border.left + cn->padding.left, cn->border.top + cn->padding.top);
    const glm::vec2 inset_max(cn->border.right + cn->padding.right,
                              cn->border.bottom + cn->padding.bottom);
    // The image fills the content box, inside border and padding, while background and border use
    // the full node rectangle.
    const glm::vec2 content_min = min + inset_min, content_max = max - inset_max;
    if (const ImageNode* img = w.get<ImageNode>(e)) {
      UiTextureKey key = kUiNoTexture;
      bool flip = false;
      if (img->image.valid()) {
        key = img->image.id().value;
        if (images) {
          // An image that is not found in the store is still drawn by its key, just without the
          // flip.
          const Image* image = images->get(img->image);
          flip = image && image->render_target;
        }
      }
      painter.image(content_min, content_max, key, to_vec(img->color), radius, flip);
    }
    if (const NodeBorderColor* bc = w.get<NodeBorderColor>(e))
      painter.border(min, max, cn->border, to_vec(bc->color), radius);
    if (const Text* t = w.get<Text>(e); t && !t->text.empty()) {
      // Text wraps at the width it was measured for and snaps its own origin.
      const float px = t->font_size * cn->scale;
      const glm::vec2 text_min = cn->position + inset_min;
      // Uses the unrounded size, because rounding can take a pixel away and break lines
      // differently: 10.6 to 30.4 is 19.8 wide but rounds to 11 to 30, only 19.
      const float wrap = std::max(0.0f, cn->size.x - inset_min.x - inset_max.x) + kTextWrapSlack;
      // The shadow goes first so that the text lies on top of it. Its offset is scaled like the
      // font size.
      if (const TextShadow* sh = w.get<TextShadow>(e))
        painter.text(text_min + sh->offset * cn->scale, t->text, px, to_vec(sh->color), wrap);
      painter.text(text_min, t->text, px, to_vec(t->color), wrap);
    }
    if (clipped) painter.pop_clip();
  }
  o.data = painter.end();
  o.display = display;
  ++o.frames;
}

// ---------------------------------------------------------------------------------------------
void ui_viewport_system(World& w) {
  const PrimaryWindow* pw = w.resource<PrimaryWindow>();
  UiViewport* vp = w.resource<UiViewport>() ? w.resource_mut<UiViewport>() : nullptr;
  if (!pw || !pw->window || !vp) return;
  const glm::uvec2 size = pw->window->logical_size();
  // A minimised window reports 0 x 0; keep the last layout rather than collapse it.
  if (size.x == 0 || size.y == 0) return;
  const glm::vec2 logical(static_cast<float>(size.x), static_cast<float>(size.y));
  // Writes only on a real change. A different size here makes the next ui_layout_system run lay
  // out everything again.
  if (vp->size != logical) vp->size = logical;
}

void UiPlugin::build(App& app) {
  World& w = app.world();
  w.init_resource<UiScale>();
  w.init_resource<UiViewport>();
  w.init_resource<UiPointerHits>();
  // A UiDrawOutput or UiLayoutState inserted before the plugin is built is kept, along with
  // whatever it already holds.
  if (!w.contains_resource<UiDrawOutput>()) w.insert_resource(UiDrawOutput{});
  if (!w.contains_resource<UiLayoutState>()) w.insert_resource(UiLayoutState{});
  // Ties ComputedNode to Node, so a new node has one before its first layout; place also inserts
  // it where it is absent.
  w.register_required<Node, ComputedNode>();
  // Runs ahead of the interaction set in the same schedule. The new size reaches node positions
  // only at the next layout in PostUpdate.
  app.add_systems(
      PreUpdate,
      system(&ui_viewport_system).named("ui_viewport_system").before(UiSystems::Interaction));
  app.add_systems(PreUpdate, system(&ui_interaction_system)
                                 .named("ui_interaction_system")
                                 .after(InputSystems::Update)
                                 .in_set(UiSystems::Interaction));
  // Chained so that painting sees the positions, stacking and placed flag from the layout that has
  // just run.
  app.add_systems(
      PostUpdate,
      chain(system(&ui_layout_system).named("ui_layout_system").in_set(UiSystems::Layout),
            system(&ui_paint_system).named("ui_paint_system").in_set(UiSystems::Paint)));
}

}  // namespace engine
