#pragma once
// The flexbox layout engine over a plain node tree. The ECS side mirrors UI entities into a
// LayoutTree; the engine knows nothing of entities, fonts or images (content sizes come from a
// measure callback).

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <engine/ui/style.hpp>

namespace engine {

// How much room a measurement may use along one axis.
struct AvailableSpace {
  enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0.0f;

  static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0.0f}; }
  static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0.0f}; }
  constexpr bool is_definite() const { return kind == Kind::Definite; }
  friend constexpr bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

// Content size of a leaf (text, image) in layout pixels, excluding padding and border.
// known_w / known_h are NaN when not fixed by the layout.
using MeasureFn = glm::vec2 (*)(const void* context, float known_w, float known_h,
                                AvailableSpace avail_w, AvailableSpace avail_h);

struct LayoutResult {
  glm::vec2 position{0.0f};  // border-box top-left relative to the parent's border box, unscrolled
  glm::vec2 size{0.0f};      // border-box size
  glm::vec2 content_size{
      0.0f};  // extent of the children plus padding and border (scroll range = content - size)
  glm::vec4 border{0.0f};   // resolved widths: left, right, top, bottom
  glm::vec4 padding{0.0f};  // resolved: left, right, top, bottom
};

class LayoutTree {
 public:
  using NodeId = std::uint32_t;
  // Measurements kept per node and layout: a node is measured under a bounded number of
  // different constraints, so this bounds the work per node.
  static constexpr std::uint8_t kCacheSize = 4;

  NodeId add(const Node& style);
  // Forgets every node but keeps the memory for the next build.
  void clear();
  std::size_t size() const { return used_; }

  void set_style(NodeId id, const Node& style);
  const Node& style(NodeId id) const { return nodes_[id].style; }
  void set_children(NodeId id, std::span<const NodeId> children);
  void add_child(NodeId parent, NodeId child) {
    nodes_[parent].children.push_back(child);
    structure_changed_ = true;
  }
  std::span<const NodeId> children(NodeId id) const { return nodes_[id].children; }
  // A leaf whose content size comes from `fn` (null removes it). `context` must outlive compute().
  void set_measure(NodeId id, MeasureFn fn, const void* context) {
    measures_[id] = {fn, context};
    info_[id].leaf = fn != nullptr;
    structure_changed_ = true;
  }

  // Lays out every root against the viewport (layout pixels). Roots are placed like absolutely
  // positioned boxes whose containing block is the viewport. `scale` multiplies every px length.
  void compute(std::span<const NodeId> roots, glm::vec2 viewport, float scale);

  const LayoutResult& result(NodeId id) const { return results_[id]; }

 private:
  // Bits of `indefinite`: a known width / height that percentages of the children must not use
  // (CSS's indefinite sizes, e.g. a height that follows the content).
  static constexpr std::uint8_t kIndefiniteW = 1, kIndefiniteH = 2;

  // One measurement: per axis the known size or the room (kind kKnown marks a known size).
  struct CacheEntry {
    static constexpr std::uint8_t kKnown = 3;
    float w, h, parent_w, parent_h;
    std::uint8_t w_kind, h_kind;
    bool content_only;
    std::uint8_t indefinite;
    glm::vec2 size;
  };
  struct Item {
    NodeId id;
    float margin[4];  // left, right, top, bottom
    float base, hyp_main, min_main, max_main, min_cross, max_cross;
    float pb_main;  // padding + border along the main axis: the base minus this weights shrinking
    float target_main, unclamped, hyp_cross, cross, main_pos, cross_pos;
    float base_cross;  // cross size measured with the flex base size, reused when the item keeps it
    float need;        // largest cross size measured with room left open on the cross axis
    float grow, shrink;
    bool frozen, min_known, stretch;
    std::uint8_t align;  // resolved AlignItems
  };
  struct Line {
    std::size_t begin, end;
    float cross, pos;
  };
  struct LayoutNode {
    Node style;
    std::vector<NodeId> children;
  };
  struct Measure {
    MeasureFn fn = nullptr;
    const void* ctx = nullptr;
  };
  // The entries only: their count lives in NodeInfo.
  struct NodeCache {
    CacheEntry entries[kCacheSize];
  };
  // What the layout reads of a node before its lengths, kept small so that a large tree's walks
  // stay in the cache.
  struct NodeInfo {
    std::uint32_t first_child, child_count;  // in kids_
    std::uint32_t cache_pass;                // the compute() that cache_count belongs to
    std::uint8_t cache_count, cache_next;    // measurements kept in caches_
    std::uint8_t skip;                       // 1 display none, 2 absolutely positioned
    bool pct, sized, leaf;                   // uses percentages; has own sizes; is measured
    bool percent_children;                   // a child's lengths depend on this node's size
    bool percent_grandchildren;              // so do a grandchild's on a child's
    bool scrolls;                            // a scroll container (no automatic minimum)
    bool insets;                             // has a left, right, top or bottom
  };
  // What a container reads of its items, resolved when the style is set (at the scale of the
  // last compute(); a new scale resolves them all again), so a layout never reads the styles'
  // lengths. Lengths (layout px, NaN for auto; edges left, right, top, bottom) only for nodes
  // without percentages.
  struct Prepared {
    glm::vec4 margin, padding, border;
    glm::vec2 size, min_size, max_size;
    float grow, shrink;
    AlignSelf align_self;
  };
  struct Container;  // one flex container being laid out (layout.cpp)
  // Everything a wrapping container's item sizing reads besides the room on its cross axis.
  struct PhaseKey {
    glm::vec2 child_parent;
    float inner_main, avail_main, main_gap, cross_gap, min_main, max_main;
    std::uint8_t avail_main_kind;
    bool definite_main;
  };
  // The sized items of a wrapping container's latest measurement, for its final pass.
  struct SavedItems {
    PhaseKey key;
    std::uint32_t first_item, item_count;  // in saved_items_
    std::uint32_t first_line, line_count;  // in saved_lines_; begin/end relative to the items
  };

  // content_only ignores the node's own size properties (the content size of CSS's automatic
  // minimum); perform writes the results of the node and its subtree.
  glm::vec2 compute_node(NodeId id, glm::vec2 known, glm::vec2 parent, AvailableSpace avail_w,
                         AvailableSpace avail_h, bool perform, bool content_only = false,
                         std::uint8_t indefinite = 0);
  glm::vec2 layout_node(NodeId id, glm::vec2 known, glm::vec2 parent, AvailableSpace avail_w,
                        AvailableSpace avail_h, bool perform, bool content_only,
                        std::uint8_t indefinite);
  void collect_items(Container& c, bool perform);
  void flex_base_sizes(Container& c);
  float automatic_minimum(Container& c, std::size_t i);
  void break_lines(Container& c);
  void resolve_flexible_lengths(Container& c, Line line);  // by value: lines_ may grow meanwhile
  void cross_sizes(Container& c);
  void line_cross_sizes(Container& c);
  static PhaseKey phase_key(const Container& c);
  void save_items(const Container& c, const PhaseKey& key);
  bool reuse_items(Container& c);
  void place_items(Container& c);
  void finish_container(Container& c);
  void layout_absolute(NodeId child, glm::vec2 cb_origin, glm::vec2 cb_size, const Node& container,
                       glm::vec2 content_origin, glm::vec2 content_size);
  void hide_subtree(NodeId id);
  static bool has_percent(const Node& s);
  static bool has_own_size(const Node& s);
  void prepare(NodeId id);   // prep_[id] and info_[id] from the style, at prep_scale_
  void prepare_structure();  // kids_ and the flags that depend on the children

  // Styles are read into prep_ when they are set; the layout itself works on the dense tables
  // below, so a large tree's working set stays small.
  std::vector<LayoutNode> nodes_;
  std::vector<LayoutResult> results_;
  std::vector<Measure> measures_;
  std::size_t used_ = 0;
  float scale_ = 1.0f;
  float prep_scale_ = 1.0f;              // the scale prep_'s lengths were resolved at
  bool structure_changed_ = true;        // children, measures or percentages changed since kids_
  std::uint32_t pass_ = 0;               // the current compute(), for caches_
  std::vector<Item> items_;              // stack of flex items of the containers being laid out
  std::vector<Line> lines_;              // stack of flex lines of the same
  std::vector<Prepared> prep_;           // per node, kept from add()/set_style() on
  std::vector<NodeInfo> info_;           // the same
  std::vector<NodeCache> caches_;        // measurements of this compute(), per node
  std::vector<std::uint32_t> saved_of_;  // per node: index into saved_ + 1, 0 for none
  std::vector<SavedItems> saved_;        // pool, kept between compute() calls
  std::size_t saved_used_ = 0;
  std::vector<Item> saved_items_;  // of this compute(), one save after another
  std::vector<Line> saved_lines_;
  std::vector<NodeId>
      kids_;  // every node's children, one after another (unchanged during compute())
  std::span<const NodeId> kids(NodeId id) const {
    return {kids_.data() + info_[id].first_child, info_[id].child_count};
  }
};

}  // namespace engine
