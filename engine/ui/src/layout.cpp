// Flexbox layout following the CSS Flexible Box algorithm as browsers run it, restricted to the
// properties of engine::Node. Sizes are border-box; every node is a flex container.

#include <engine/ui/layout.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

inline bool has(float v) { return !std::isnan(v); }
inline float or0(float v) { return has(v) ? v : 0.0f; }
inline bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

inline float resolve(Val v, float basis, float scale) {
  if (!std::isfinite(v.value)) return kNaN;  // a broken length counts as automatic
  switch (v.kind) {
    case ValKind::Px: return v.value * scale;
    case ValKind::Percent: return has(basis) ? basis * v.value / 100.0f : kNaN;
    case ValKind::Auto: break;
  }
  return kNaN;
}

// CSS clamping: the minimum wins over the maximum.
inline float clampf(float v, float mn, float mx) {
  if (has(mx) && v > mx) v = mx;
  if (has(mn) && v < mn) v = mn;
  return v;
}

struct Edges {
  float l = 0, r = 0, t = 0, b = 0;
  float h() const { return l + r; }
  float v() const { return t + b; }
};

// Padding, border and margin percentages resolve against the containing block's width.
inline Edges edges(const UiRect& r, float basis, float scale) {
  return {or0(resolve(r.left, basis, scale)), or0(resolve(r.right, basis, scale)), or0(resolve(r.top, basis, scale)),
          or0(resolve(r.bottom, basis, scale))};
}

// Padding and border widths cannot be negative (margins can).
inline Edges spacing(const UiRect& r, float basis, float scale) {
  Edges e = edges(r, basis, scale);
  return {std::max(0.0f, e.l), std::max(0.0f, e.r), std::max(0.0f, e.t), std::max(0.0f, e.b)};
}

inline AlignItems resolve_align(const Node& container, const Node& item) {
  switch (item.align_self) {
    case AlignSelf::Auto: return container.align_items;
    case AlignSelf::Start: return AlignItems::Start;
    case AlignSelf::Center: return AlignItems::Center;
    case AlignSelf::End: return AlignItems::End;
    case AlignSelf::Stretch: return AlignItems::Stretch;
  }
  return container.align_items;
}

inline AvailableSpace shrink_avail(AvailableSpace a, float by) {
  if (a.is_definite()) return AvailableSpace::definite(std::max(0.0f, a.value - by));
  return a;
}

}  // namespace

bool LayoutTree::has_percent(const Node& s) {
  auto p = [](Val v) { return v.kind == ValKind::Percent; };
  auto pr = [&p](const UiRect& r) { return p(r.left) || p(r.right) || p(r.top) || p(r.bottom); };
  return p(s.width) || p(s.height) || p(s.min_width) || p(s.min_height) || p(s.max_width) || p(s.max_height) ||
         p(s.left) || p(s.right) || p(s.top) || p(s.bottom) || pr(s.margin) || pr(s.padding) || pr(s.border) ||
         p(s.row_gap) || p(s.column_gap);
}

LayoutTree::NodeId LayoutTree::add(const Node& style) {
  if (used_ == nodes_.size()) nodes_.emplace_back();
  LayoutNode& n = nodes_[used_];
  n.style = style;
  n.uses_percent = has_percent(style);
  n.children.clear();
  n.measure = nullptr;
  n.measure_ctx = nullptr;
  n.result = LayoutResult{};
  n.cache_gen = 0;
  n.cache_count = 0;
  n.cache_next = 0;
  return static_cast<NodeId>(used_++);
}

void LayoutTree::clear() {
  used_ = 0;
  items_.clear();
}

void LayoutTree::set_children(NodeId id, std::span<const NodeId> children) {
  nodes_[id].children.assign(children.begin(), children.end());
}

void LayoutTree::compute(std::span<const NodeId> roots, glm::vec2 viewport, float scale) {
  scale_ = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
  ++generation_;
  static const Node kViewport{};
  for (NodeId root : roots) {
    if (nodes_[root].style.display == Display::None) {
      hide_subtree(root);
      continue;
    }
    layout_absolute(root, glm::vec2(0.0f), viewport, kViewport, glm::vec2(0.0f), viewport);
  }
}

void LayoutTree::hide_subtree(NodeId id) {
  nodes_[id].result = LayoutResult{};
  for (NodeId c : nodes_[id].children) hide_subtree(c);
}

glm::vec2 LayoutTree::compute_node(NodeId id, glm::vec2 known, glm::vec2 parent, AvailableSpace avail_w,
                                   AvailableSpace avail_h, bool perform, bool content_only) {
  LayoutNode& n = nodes_[id];
  if (!perform) {
    if (has(known.x) && has(known.y)) return known;
    if (n.cache_gen != generation_) {
      n.cache_gen = generation_;
      n.cache_count = 0;
      n.cache_next = 0;
    }
    if (!n.uses_percent) parent = glm::vec2(kNaN);  // the parent's size cannot matter
    for (std::uint8_t i = 0; i < n.cache_count; ++i) {
      const CacheEntry& e = n.cache[i];
      if (same(e.known_w, known.x) && same(e.known_h, known.y) && same(e.parent_w, parent.x) &&
          same(e.parent_h, parent.y) && e.avail_w == avail_w && e.avail_h == avail_h && e.content_only == content_only)
        return e.size;
    }
  }
  glm::vec2 size = layout_flex(id, known, parent, avail_w, avail_h, perform, content_only);
  if (!perform) {
    LayoutNode& m = nodes_[id];
    if (m.cache_gen != generation_) {
      m.cache_gen = generation_;
      m.cache_count = 0;
      m.cache_next = 0;
    }
    m.cache[m.cache_next] = CacheEntry{known.x, known.y, parent.x, parent.y, avail_w, avail_h, content_only, size};
    m.cache_next = static_cast<std::uint8_t>((m.cache_next + 1) % 4);
    m.cache_count = std::min<std::uint8_t>(4, m.cache_count + 1);
  }
  return size;
}

glm::vec2 LayoutTree::layout_flex(NodeId id, glm::vec2 known, glm::vec2 parent, AvailableSpace avail_w,
                                  AvailableSpace avail_h, bool perform, bool content_only) {
  const float sc = scale_;
  // Nodes never move in memory during a compute() call, so a reference to the style is stable.
  const Node& s = nodes_[id].style;
  const Edges pad = spacing(s.padding, parent.x, sc);
  const Edges bor = spacing(s.border, parent.x, sc);
  const float pbh = pad.h() + bor.h();
  const float pbv = pad.v() + bor.v();
  const float minw = content_only ? kNaN : resolve(s.min_width, parent.x, sc);
  const float maxw = content_only ? kNaN : resolve(s.max_width, parent.x, sc);
  const float minh = content_only ? kNaN : resolve(s.min_height, parent.y, sc);
  const float maxh = content_only ? kNaN : resolve(s.max_height, parent.y, sc);

  glm::vec2 size = known;
  if (!has(size.x) && !content_only) {
    float w = resolve(s.width, parent.x, sc);
    if (has(w)) size.x = std::max(clampf(w, minw, maxw), pbh);
  }
  if (!has(size.y) && !content_only) {
    float h = resolve(s.height, parent.y, sc);
    if (has(h)) size.y = std::max(clampf(h, minh, maxh), pbv);
  }

  // Leaves with content (text, images) are measured; they have no flex items.
  if (nodes_[id].measure != nullptr) {
    if (!has(size.x) || !has(size.y)) {
      const float kw = has(size.x) ? std::max(0.0f, size.x - pbh) : kNaN;
      const float kh = has(size.y) ? std::max(0.0f, size.y - pbv) : kNaN;
      const AvailableSpace aw = has(kw) ? AvailableSpace::definite(kw) : shrink_avail(avail_w, pbh);
      const AvailableSpace ah = has(kh) ? AvailableSpace::definite(kh) : shrink_avail(avail_h, pbv);
      glm::vec2 c = nodes_[id].measure(nodes_[id].measure_ctx, kw, kh, aw, ah);
      if (!has(size.x)) size.x = std::max(clampf(c.x + pbh, minw, maxw), pbh);
      if (!has(size.y)) size.y = std::max(clampf(c.y + pbv, minh, maxh), pbv);
    }
    if (perform) {
      LayoutResult& r = nodes_[id].result;
      r.size = size;
      r.content_size = size;
      r.border = {bor.l, bor.r, bor.t, bor.b};
      r.padding = {pad.l, pad.r, pad.t, pad.b};
      for (NodeId c : nodes_[id].children) hide_subtree(c);
    }
    return size;
  }

  const bool row = s.flex_direction == FlexDirection::Row;
  auto M = [row](glm::vec2 v) { return row ? v.x : v.y; };
  auto C = [row](glm::vec2 v) { return row ? v.y : v.x; };
  auto make = [row](float main, float cross) { return row ? glm::vec2(main, cross) : glm::vec2(cross, main); };
  const float pb_main = row ? pbh : pbv;
  const float pb_cross = row ? pbv : pbh;
  const float pb_main_start = row ? pad.l + bor.l : pad.t + bor.t;
  const float pb_cross_start = row ? pad.t + bor.t : pad.l + bor.l;
  const float min_main_c = row ? minw : minh, max_main_c = row ? maxw : maxh;
  const float min_cross_c = row ? minh : minw, max_cross_c = row ? maxh : maxw;

  float inner_main = has(M(size)) ? std::max(0.0f, M(size) - pb_main) : kNaN;
  float inner_cross = has(C(size)) ? std::max(0.0f, C(size) - pb_cross) : kNaN;
  auto inner_avail = [](float inner, AvailableSpace a, float pb) {
    if (has(inner)) return AvailableSpace::definite(inner);
    return shrink_avail(a, pb);
  };
  const AvailableSpace cam = inner_avail(inner_main, row ? avail_w : avail_h, pb_main);
  const AvailableSpace cac = inner_avail(inner_cross, row ? avail_h : avail_w, pb_cross);
  // Percentages of children resolve against this node's content box when it is definite.
  const glm::vec2 child_parent = make(inner_main, inner_cross);
  const float main_gap =
      std::max(0.0f, or0(resolve(row ? s.column_gap : s.row_gap, M(child_parent), sc)));
  const float cross_gap =
      std::max(0.0f, or0(resolve(row ? s.row_gap : s.column_gap, C(child_parent), sc)));
  const bool wrap = s.flex_wrap == FlexWrap::Wrap;

  // Collect the in-flow items.
  const std::size_t base = items_.size();
  for (NodeId c : nodes_[id].children) {
    const Node& cs = nodes_[c].style;
    if (cs.display == Display::None) {
      if (perform) hide_subtree(c);
      continue;
    }
    if (cs.position_type == PositionType::Absolute) continue;
    Item it{};
    it.id = c;
    const Edges m = edges(cs.margin, child_parent.x, sc);
    it.margin[0] = m.l;
    it.margin[1] = m.r;
    it.margin[2] = m.t;
    it.margin[3] = m.b;
    items_.push_back(it);
  }
  const std::size_t count = items_.size() - base;
  auto item = [&](std::size_t i) -> Item& { return items_[base + i]; };
  auto m_main = [row](const Item& it) { return row ? it.margin[0] + it.margin[1] : it.margin[2] + it.margin[3]; };
  auto m_cross = [row](const Item& it) { return row ? it.margin[2] + it.margin[3] : it.margin[0] + it.margin[1]; };
  auto m_main_start = [row](const Item& it) { return row ? it.margin[0] : it.margin[2]; };
  auto m_cross_start = [row](const Item& it) { return row ? it.margin[2] : it.margin[0]; };

  // Flex base sizes and hypothetical main sizes.
  for (std::size_t i = 0; i < count; ++i) {
    const NodeId cid = item(i).id;
    const Node& cs = nodes_[cid].style;
    const Edges cpad = spacing(cs.padding, child_parent.x, sc);
    const Edges cbor = spacing(cs.border, child_parent.x, sc);
    const float cpb_main = row ? cpad.h() + cbor.h() : cpad.v() + cbor.v();
    const float cpb_cross = row ? cpad.v() + cbor.v() : cpad.h() + cbor.h();
    const float smain = resolve(row ? cs.width : cs.height, M(child_parent), sc);
    const float scross = resolve(row ? cs.height : cs.width, C(child_parent), sc);
    Item& it = item(i);
    it.grow = std::max(0.0f, cs.flex_grow);
    it.shrink = std::max(0.0f, cs.flex_shrink);
    it.min_main = resolve(row ? cs.min_width : cs.min_height, M(child_parent), sc);
    it.max_main = resolve(row ? cs.max_width : cs.max_height, M(child_parent), sc);
    it.min_cross = resolve(row ? cs.min_height : cs.min_width, C(child_parent), sc);
    it.max_cross = resolve(row ? cs.max_height : cs.max_width, C(child_parent), sc);
    it.min_known = has(it.min_main);
    if (!it.min_known) it.min_main = cpb_main;
    it.min_cross = has(it.min_cross) ? std::max(it.min_cross, cpb_cross) : cpb_cross;
    const AlignItems align = resolve_align(s, cs);
    it.align = static_cast<std::uint8_t>(align);
    it.stretch = align == AlignItems::Stretch && !has(scross);
    float known_cross = has(scross) ? clampf(scross, it.min_cross, it.max_cross) : kNaN;
    if (!has(known_cross) && it.stretch && has(inner_cross) && !wrap)
      known_cross = clampf(std::max(0.0f, inner_cross - m_cross(it)), it.min_cross, it.max_cross);
    it.hyp_cross = known_cross;  // the cross size known before measuring, if any
    float base_size = smain;
    if (!has(base_size)) {
      const AvailableSpace child_am =
          cam.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content() : AvailableSpace::max_content();
      const AvailableSpace child_ac =
          has(known_cross) ? AvailableSpace::definite(known_cross) : shrink_avail(cac, m_cross(it));
      const glm::vec2 sz = compute_node(cid, make(kNaN, known_cross), child_parent, row ? child_am : child_ac,
                                        row ? child_ac : child_am, false);
      base_size = M(sz);
      item(i).base_cross = C(sz);
    } else {
      item(i).base_cross = kNaN;
    }
    Item& it2 = item(i);
    it2.base = base_size;
    it2.hyp_main = std::max(clampf(base_size, it2.min_known ? it2.min_main : kNaN, it2.max_main), cpb_main);
  }

  // The automatic minimum main size: the min-content size, capped by a definite main size;
  // 0 for items that clip or scroll their content along the main axis.
  auto auto_min = [&](std::size_t i) -> float {
    Item& it0 = item(i);
    if (it0.min_known) return it0.min_main;
    const NodeId cid = it0.id;
    const Node& cs = nodes_[cid].style;
    const OverflowAxis ov = row ? cs.overflow.x : cs.overflow.y;
    float mn = it0.min_main;  // padding + border floor
    const float smain0 = resolve(row ? cs.width : cs.height, M(child_parent), sc);
    if (ov == OverflowAxis::Visible && !row && !has(smain0) && has(it0.hyp_cross)) {
      // Heights do not depend on min- or max-content sizing once the width is known: reuse the base.
      mn = std::max(mn, clampf(it0.base, kNaN, it0.max_main));
    } else if (ov == OverflowAxis::Visible) {
      const float known_cross = it0.hyp_cross;
      const AvailableSpace child_ac =
          has(known_cross) ? AvailableSpace::definite(known_cross) : shrink_avail(cac, m_cross(it0));
      const glm::vec2 sz = compute_node(cid, make(kNaN, known_cross), child_parent,
                                        row ? AvailableSpace::min_content() : child_ac,
                                        row ? child_ac : AvailableSpace::min_content(), false, true);
      float content_min = M(sz);
      const float smain = resolve(row ? cs.width : cs.height, M(child_parent), sc);
      if (has(smain)) content_min = std::min(content_min, smain);
      Item& it1 = item(i);
      content_min = clampf(content_min, kNaN, it1.max_main);
      mn = std::max(mn, content_min);
    }
    Item& it2 = item(i);
    it2.min_main = mn;
    it2.min_known = true;
    return mn;
  };

  // Lines.
  struct Line {
    std::size_t begin, end;
    float cross, pos;
  };
  Line single{0, count, 0.0f, 0.0f};
  std::vector<Line> many;
  std::span<Line> lines(&single, 1);
  if (wrap && count > 0) {
    float space = kInf;
    if (has(inner_main)) space = inner_main;
    else if (cam.is_definite()) space = cam.value;
    else if (cam.kind == AvailableSpace::Kind::MinContent) space = 0.0f;
    std::size_t begin = 0;
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
      const float outer = item(i).hyp_main + m_main(item(i));
      if (i > begin && sum + main_gap + outer > space) {
        many.push_back(Line{begin, i, 0.0f, 0.0f});
        begin = i;
        sum = outer;
      } else {
        sum += (i > begin ? main_gap : 0.0f) + outer;
      }
    }
    many.push_back(Line{begin, count, 0.0f, 0.0f});
    lines = std::span<Line>(many);
  }

  // The container's main size from its content when it is not known.
  if (!has(inner_main)) {
    float longest = 0.0f;
    for (const Line& ln : lines) {
      float sum = 0.0f;
      for (std::size_t i = ln.begin; i < ln.end; ++i) sum += item(i).hyp_main + m_main(item(i));
      if (ln.end > ln.begin) sum += main_gap * static_cast<float>(ln.end - ln.begin - 1);
      longest = std::max(longest, sum);
    }
    inner_main = std::max(0.0f, clampf(longest + pb_main, min_main_c, max_main_c) - pb_main);
  }

  // Resolve the flexible lengths of each line.
  for (const Line& ln : lines) {
    const std::size_t n = ln.end - ln.begin;
    if (n == 0) continue;
    const float gaps = main_gap * static_cast<float>(n - 1);
    float sum_hyp = gaps;
    for (std::size_t i = ln.begin; i < ln.end; ++i) sum_hyp += item(i).hyp_main + m_main(item(i));
    const bool growing = sum_hyp < inner_main;
    for (std::size_t i = ln.begin; i < ln.end; ++i) {
      Item& it = item(i);
      const float factor = growing ? it.grow : it.shrink;
      it.target_main = it.hyp_main;
      it.frozen = factor == 0.0f || (growing && it.base > it.hyp_main) || (!growing && it.base < it.hyp_main);
    }
    if (!growing) {
      // Minimum sizes only matter when shrinking.
      for (std::size_t i = ln.begin; i < ln.end; ++i)
        if (!item(i).frozen) auto_min(i);
    }
    auto remaining_space = [&]() {
      float used = gaps;
      for (std::size_t i = ln.begin; i < ln.end; ++i) {
        const Item& it = item(i);
        used += (it.frozen ? it.target_main : it.base) + m_main(it);
      }
      return inner_main - used;
    };
    const float initial_free = remaining_space();
    for (std::size_t guard = 0; guard <= n; ++guard) {
      bool any_unfrozen = false;
      float sum_factors = 0.0f, sum_scaled = 0.0f;
      for (std::size_t i = ln.begin; i < ln.end; ++i) {
        const Item& it = item(i);
        if (it.frozen) continue;
        any_unfrozen = true;
        sum_factors += growing ? it.grow : it.shrink;
        sum_scaled += it.shrink * it.base;
      }
      if (!any_unfrozen) break;
      float free = remaining_space();
      if (sum_factors < 1.0f && std::fabs(initial_free * sum_factors) < std::fabs(free)) free = initial_free * sum_factors;
      float total_violation = 0.0f;
      for (std::size_t i = ln.begin; i < ln.end; ++i) {
        Item& it = item(i);
        if (it.frozen) continue;
        float target = it.base;
        if (growing) {
          if (sum_factors > 0.0f) target = it.base + free * it.grow / sum_factors;
        } else if (sum_scaled > 0.0f) {
          target = it.base + free * (it.shrink * it.base) / sum_scaled;
        }
        const float clamped = std::max(clampf(target, kNaN, it.max_main), it.min_main);
        total_violation += clamped - target;
        it.cross = target;            // unclamped target, reused below
        it.target_main = clamped;
      }
      for (std::size_t i = ln.begin; i < ln.end; ++i) {
        Item& it = item(i);
        if (it.frozen) continue;
        const float target = it.cross;
        if (total_violation == 0.0f) it.frozen = true;
        else if (total_violation > 0.0f && it.target_main > target) it.frozen = true;
        else if (total_violation < 0.0f && it.target_main < target) it.frozen = true;
      }
      if (total_violation == 0.0f) break;
    }
  }

  // Hypothetical cross sizes.
  for (std::size_t i = 0; i < count; ++i) {
    Item& it0 = item(i);
    if (has(it0.hyp_cross)) continue;
    if (has(it0.base_cross) && it0.target_main == it0.base) {
      it0.hyp_cross = clampf(it0.base_cross, it0.min_cross, it0.max_cross);
      continue;
    }
    const NodeId cid = it0.id;
    const float main = it0.target_main;
    const AvailableSpace child_ac = shrink_avail(cac, m_cross(it0));
    const glm::vec2 sz = compute_node(cid, make(main, kNaN), child_parent,
                                      row ? AvailableSpace::definite(main) : child_ac,
                                      row ? child_ac : AvailableSpace::definite(main), false);
    Item& it = item(i);
    it.hyp_cross = clampf(C(sz), it.min_cross, it.max_cross);
  }

  // Line cross sizes and the container's cross size.
  for (Line& ln : lines) {
    float mx = 0.0f;
    for (std::size_t i = ln.begin; i < ln.end; ++i) mx = std::max(mx, item(i).hyp_cross + m_cross(item(i)));
    ln.cross = mx;
  }
  if (!wrap && has(inner_cross)) lines[0].cross = inner_cross;
  float total_cross = cross_gap * static_cast<float>(lines.size() > 0 ? lines.size() - 1 : 0);
  for (const Line& ln : lines) total_cross += ln.cross;
  if (!has(inner_cross)) {
    inner_cross = std::max(0.0f, clampf(total_cross + pb_cross, min_cross_c, max_cross_c) - pb_cross);
    if (!wrap) {
      lines[0].cross = inner_cross;
      total_cross = inner_cross;
    }
  }
  // align-content: normal (stretch) shares spare cross space among the lines.
  if (wrap && inner_cross > total_cross && !lines.empty()) {
    const float extra = (inner_cross - total_cross) / static_cast<float>(lines.size());
    for (Line& ln : lines) ln.cross += extra;
  }

  const glm::vec2 final_size = make(inner_main + pb_main, inner_cross + pb_cross);
  if (!perform) {
    items_.resize(base);
    return final_size;
  }

  // Positions: main axis by justify-content, cross axis by align-items / align-self.
  const bool main_scrolls = (row ? s.overflow.x : s.overflow.y) == OverflowAxis::Scroll;
  float line_pos = pb_cross_start;
  for (Line& ln : lines) {
    ln.pos = line_pos;
    line_pos += ln.cross + cross_gap;
    const std::size_t n = ln.end - ln.begin;
    if (n == 0) continue;
    float used = main_gap * static_cast<float>(n - 1);
    for (std::size_t i = ln.begin; i < ln.end; ++i) used += item(i).target_main + m_main(item(i));
    float free = inner_main - used;
    float offset = 0.0f, extra_gap = 0.0f;
    // Overflowing content of a scroll container stays reachable: alignment falls back to start.
    if (!(free < 0.0f && main_scrolls)) {
      switch (s.justify_content) {
        case JustifyContent::Start: break;
        case JustifyContent::Center: offset = free / 2.0f; break;
        case JustifyContent::End: offset = free; break;
        case JustifyContent::SpaceBetween:
          if (n > 1 && free > 0.0f) extra_gap = free / static_cast<float>(n - 1);
          break;
      }
    }
    float pos = pb_main_start + offset;
    for (std::size_t i = ln.begin; i < ln.end; ++i) {
      Item& it = item(i);
      it.main_pos = pos + m_main_start(it);
      pos += it.target_main + m_main(it) + main_gap + extra_gap;
      it.cross = it.stretch ? clampf(std::max(0.0f, ln.cross - m_cross(it)), it.min_cross, it.max_cross) : it.hyp_cross;
      const float cfree = ln.cross - it.cross - m_cross(it);
      float coff = 0.0f;
      switch (static_cast<AlignItems>(it.align)) {
        case AlignItems::Start:
        case AlignItems::Stretch: break;
        case AlignItems::Center: coff = cfree / 2.0f; break;
        case AlignItems::End: coff = cfree; break;
      }
      it.cross_pos = ln.pos + coff + m_cross_start(it);
    }
  }

  const glm::vec2 inner_final = make(inner_main, inner_cross);
  for (std::size_t i = 0; i < count; ++i) {
    const Item it = item(i);
    const glm::vec2 sz = make(it.target_main, it.cross);
    glm::vec2 pos = make(it.main_pos, it.cross_pos);
    const Node& cs = nodes_[it.id].style;
    const float l = resolve(cs.left, inner_final.x, sc), r = resolve(cs.right, inner_final.x, sc);
    const float t = resolve(cs.top, inner_final.y, sc), b = resolve(cs.bottom, inner_final.y, sc);
    pos.x += has(l) ? l : (has(r) ? -r : 0.0f);
    pos.y += has(t) ? t : (has(b) ? -b : 0.0f);
    compute_node(it.id, sz, inner_final, AvailableSpace::definite(sz.x), AvailableSpace::definite(sz.y), true);
    nodes_[it.id].result.position = pos;
  }
  items_.resize(base);

  // Absolutely positioned children: the containing block is this node's padding box.
  const glm::vec2 cb_origin(bor.l, bor.t);
  const glm::vec2 cb_size(std::max(0.0f, final_size.x - bor.h()), std::max(0.0f, final_size.y - bor.v()));
  const glm::vec2 content_origin(pad.l + bor.l, pad.t + bor.t);
  for (NodeId c : nodes_[id].children) {
    const Node& cs = nodes_[c].style;
    if (cs.display == Display::None || cs.position_type != PositionType::Absolute) continue;
    layout_absolute(c, cb_origin, cb_size, s, content_origin, inner_final);
  }

  // Scrollable extent: children's margin boxes plus this node's end padding and border.
  glm::vec2 extent(pbh, pbv);
  for (NodeId c : nodes_[id].children) {
    const Node& cs = nodes_[c].style;
    if (cs.display == Display::None) continue;
    const LayoutResult& cr = nodes_[c].result;
    const Edges m = edges(cs.margin, inner_final.x, sc);
    extent.x = std::max(extent.x, cr.position.x + cr.size.x + std::max(0.0f, m.r) + pad.r + bor.r);
    extent.y = std::max(extent.y, cr.position.y + cr.size.y + std::max(0.0f, m.b) + pad.b + bor.b);
  }
  LayoutResult& res = nodes_[id].result;
  res.size = final_size;
  res.content_size = extent;
  res.border = {bor.l, bor.r, bor.t, bor.b};
  res.padding = {pad.l, pad.r, pad.t, pad.b};
  return final_size;
}

void LayoutTree::layout_absolute(NodeId child, glm::vec2 cb_origin, glm::vec2 cb_size, const Node& container,
                                 glm::vec2 content_origin, glm::vec2 content_size) {
  const float sc = scale_;
  const Node& cs = nodes_[child].style;
  const Edges m = edges(cs.margin, cb_size.x, sc);
  const float l = resolve(cs.left, cb_size.x, sc), r = resolve(cs.right, cb_size.x, sc);
  const float t = resolve(cs.top, cb_size.y, sc), b = resolve(cs.bottom, cb_size.y, sc);
  const Edges pad = spacing(cs.padding, cb_size.x, sc), bor = spacing(cs.border, cb_size.x, sc);
  const float minw = resolve(cs.min_width, cb_size.x, sc), maxw = resolve(cs.max_width, cb_size.x, sc);
  const float minh = resolve(cs.min_height, cb_size.y, sc), maxh = resolve(cs.max_height, cb_size.y, sc);

  float w = resolve(cs.width, cb_size.x, sc);
  if (!has(w) && has(l) && has(r)) w = std::max(0.0f, cb_size.x - l - r - m.h());
  if (has(w)) w = std::max(clampf(w, minw, maxw), pad.h() + bor.h());
  float h = resolve(cs.height, cb_size.y, sc);
  if (!has(h) && has(t) && has(b)) h = std::max(0.0f, cb_size.y - t - b - m.v());
  if (has(h)) h = std::max(clampf(h, minh, maxh), pad.v() + bor.v());

  glm::vec2 sz(w, h);
  if (!has(w) || !has(h)) {
    const AvailableSpace aw =
        has(w) ? AvailableSpace::definite(w) : AvailableSpace::definite(std::max(0.0f, cb_size.x - or0(l) - or0(r) - m.h()));
    const AvailableSpace ah =
        has(h) ? AvailableSpace::definite(h) : AvailableSpace::definite(std::max(0.0f, cb_size.y - or0(t) - or0(b) - m.v()));
    sz = compute_node(child, sz, cb_size, aw, ah, false);
  }
  compute_node(child, sz, cb_size, AvailableSpace::definite(sz.x), AvailableSpace::definite(sz.y), true);

  // Without insets the box sits where the container's alignment would put a sole item.
  const bool row = container.flex_direction == FlexDirection::Row;
  auto align_pos = [](int mode, float origin, float space, float size, float m_start, float m_end) {
    switch (mode) {
      case 1: return origin + (space - size - m_start - m_end) / 2.0f + m_start;
      case 2: return origin + space - size - m_end;
      default: return origin + m_start;
    }
  };
  auto justify_mode = [](JustifyContent j) {
    return j == JustifyContent::Center ? 1 : (j == JustifyContent::End ? 2 : 0);
  };
  auto align_mode = [](AlignItems a) { return a == AlignItems::Center ? 1 : (a == AlignItems::End ? 2 : 0); };
  const int main_mode = justify_mode(container.justify_content);
  const int cross_mode = align_mode(resolve_align(container, cs));
  const int mode_x = row ? main_mode : cross_mode;
  const int mode_y = row ? cross_mode : main_mode;

  glm::vec2 pos;
  if (has(l)) pos.x = cb_origin.x + l + m.l;
  else if (has(r)) pos.x = cb_origin.x + cb_size.x - r - m.r - sz.x;
  else pos.x = align_pos(mode_x, content_origin.x, content_size.x, sz.x, m.l, m.r);
  if (has(t)) pos.y = cb_origin.y + t + m.t;
  else if (has(b)) pos.y = cb_origin.y + cb_size.y - b - m.b - sz.y;
  else pos.y = align_pos(mode_y, content_origin.y, content_size.y, sz.y, m.t, m.b);
  nodes_[child].result.position = pos;
}

}  // namespace engine
