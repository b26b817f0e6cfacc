#pragma once
// The toolkit's built-in font: DejaVu Sans Mono embedded in the binary, with DejaVu Sans merged in
// for glyphs the monospace face lacks. Measuring and painting use the same ImFont per size, so
// laid-out text and drawn text agree.

#include <memory>
#include <string_view>

#include <glm/vec2.hpp>

#include <engine/ui/layout.hpp>

struct ImFont;
struct ImFontAtlas;

namespace engine {

class UiFonts {
 public:
  UiFonts();  // builds the glyph atlas on the CPU; no GPU needed
  ~UiFonts();
  UiFonts(const UiFonts&) = delete;
  UiFonts& operator=(const UiFonts&) = delete;

  ImFontAtlas* atlas() const { return atlas_.get(); }
  // The baked face used for text drawn at `px` layout pixels.
  ImFont* font_for(float px) const;

  // Size of `text` at `px`; wrap_width > 0 breaks lines between words at that width.
  glm::vec2 measure(std::string_view text, float px, float wrap_width = 0.0f) const;
  // Width of the widest word (the narrowest the text can wrap to).
  float min_content_width(std::string_view text, float px) const;
  // Whether the font draws `codepoint` itself rather than the fallback glyph.
  bool has_glyph(char32_t codepoint) const;

 private:
  std::unique_ptr<ImFontAtlas> atlas_;
  ImFont* small_ = nullptr;
  ImFont* large_ = nullptr;
};

// A text leaf as the layout measures it. Painting must wrap at the laid-out content width plus
// kTextWrapSlack, exactly as measuring does, so both break the same lines.
inline constexpr float kTextWrapSlack = 0.5f;

struct TextMeasure {
  const UiFonts* fonts = nullptr;
  std::string_view text;  // must stay valid while the layout runs
  float px = 0.0f;
  glm::vec2 max_content{0.0f};  // unwrapped size
  float min_width = 0.0f;       // widest word

  void prepare(const UiFonts& f, std::string_view t, float size_px);
  // A MeasureFn for LayoutTree::set_measure with a TextMeasure as context.
  static glm::vec2 measure(const void* ctx, float known_w, float known_h, AvailableSpace avail_w,
                           AvailableSpace avail_h);
};

}  // namespace engine
