#pragma once
// The toolkit's built-in font: DejaVu Sans Mono embedded in the binary, with DejaVu Sans merged in
// for glyphs the monospace face lacks. Measuring and painting use the same ImFont per size, so
// laid-out text and drawn text agree.

#include <memory>
#include <string_view>

#include <glm/vec2.hpp>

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

}  // namespace engine
