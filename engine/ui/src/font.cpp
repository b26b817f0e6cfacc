#include <engine/ui/font.hpp>

#include <imgui.h>

#include <algorithm>
#include <cfloat>

namespace engine::ui_embedded {
extern const unsigned char dejavu_sans_mono[];
extern const std::size_t dejavu_sans_mono_size;
extern const unsigned char dejavu_sans[];
extern const std::size_t dejavu_sans_size;
}  // namespace engine::ui_embedded

namespace engine {
namespace {

// Latin with its first extension, general punctuation ("—", "…", "·" lives in Latin-1), arrows,
// a few symbols the screens print ("∞", "★", "✓") and the replacement character, which ImGui
// picks as the fallback for every glyph it lacks.
constexpr ImWchar kRanges[] = {
    0x0020, 0x017F, 0x2000, 0x206F, 0x2190, 0x2193, 0x2212, 0x2212, 0x221E,
    0x221E, 0x2605, 0x2606, 0x2713, 0x2714, 0xFFFD, 0xFFFD, 0,
};

// Two baked sizes keep small and large text sharp; glyph advances scale linearly, so a size
// never changes which words fit on a line, only how sharp they look.
constexpr float kSmallPx = 20.0f;
constexpr float kLargePx = 48.0f;
constexpr float kSwitchPx = 26.0f;

ImFont* add_face(ImFontAtlas& atlas, float px) {
  ImFontConfig mono;
  mono.FontDataOwnedByAtlas = false;  // the bytes are static data of the binary
  mono.OversampleH = 2;
  mono.OversampleV = 1;
  ImFont* font = atlas.AddFontFromMemoryTTF(
      const_cast<unsigned char*>(ui_embedded::dejavu_sans_mono),
      static_cast<int>(ui_embedded::dejavu_sans_mono_size), px, &mono, kRanges);
  ImFontConfig sans;
  sans.FontDataOwnedByAtlas = false;
  sans.MergeMode = true;  // only fills glyphs the monospace face lacks
  sans.OversampleH = 2;
  sans.OversampleV = 1;
  atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(ui_embedded::dejavu_sans),
                             static_cast<int>(ui_embedded::dejavu_sans_size), px, &sans, kRanges);
  return font;
}

}  // namespace

UiFonts::UiFonts() : atlas_(std::make_unique<ImFontAtlas>()) {
  small_ = add_face(*atlas_, kSmallPx);
  large_ = add_face(*atlas_, kLargePx);
  atlas_->Build();
}

UiFonts::~UiFonts() = default;

ImFont* UiFonts::font_for(float px) const {
  return px <= kSwitchPx ? small_ : large_;
}

glm::vec2 UiFonts::measure(std::string_view text, float px, float wrap_width) const {
  if (px <= 0.0f) return {0.0f, 0.0f};
  const ImVec2 s = font_for(px)->CalcTextSizeA(px, FLT_MAX, wrap_width > 0.0f ? wrap_width : 0.0f,
                                               text.data(), text.data() + text.size());
  return {s.x, s.y};
}

float UiFonts::min_content_width(std::string_view text, float px) const {
  if (px <= 0.0f) return 0.0f;
  const ImFont* font = font_for(px);
  float widest = 0.0f;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \n\t", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      const ImVec2 s =
          font->CalcTextSizeA(px, FLT_MAX, 0.0f, text.data() + start, text.data() + end);
      widest = std::max(widest, s.x);
    }
    start = end + 1;
  }
  return widest;
}

void TextMeasure::prepare(const UiFonts& f, std::string_view t, float size_px) {
  fonts = &f;
  text = t;
  px = size_px;
  max_content = f.measure(t, size_px);
  min_width = f.min_content_width(t, size_px);
}

glm::vec2 TextMeasure::measure(const void* ctx, float known_w, float, AvailableSpace avail_w,
                               AvailableSpace) {
  const auto& m = *static_cast<const TextMeasure*>(ctx);
  float limit = FLT_MAX;
  if (known_w == known_w)
    limit = known_w;  // not NaN
  else if (avail_w.kind == AvailableSpace::Kind::Definite)
    limit = avail_w.value;
  else if (avail_w.kind == AvailableSpace::Kind::MinContent)
    limit = m.min_width;
  if (limit >= m.max_content.x) return m.max_content;
  const glm::vec2 wrapped =
      m.fonts->measure(m.text, m.px, std::max(limit, m.min_width) + kTextWrapSlack);
  return {std::min(wrapped.x, std::max(limit, m.min_width)), wrapped.y};
}

bool UiFonts::has_glyph(char32_t codepoint) const {
  if (codepoint > 0xFFFF) return false;
  const ImFontGlyph* g = small_->FindGlyphNoFallback(static_cast<ImWchar>(codepoint));
  return g != nullptr;
}

}  // namespace engine
