#include <engine/ui/font.hpp>

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine::ui_embedded {
extern const unsigned char dejavu_sans_mono[];
extern const std::size_t dejavu_sans_mono_size;
extern const unsigned char dejavu_sans[];
extern const std::size_t dejavu_sans_size;
}  // namespace engine::ui_embedded

namespace engine {
namespace {

// What players type and the screens print: Latin with its extensions (Vietnamese included),
// modern Greek, Cyrillic, punctuation, super- and subscripts, currency ("€"), letterlike symbols
// and number forms, arrows, geometric shapes and the few symbols the screens use ("∞", "★", "✓").
// Combining marks are left out (glyphs are placed one after the other, so a mark would not sit on
// its letter), and so are the faces' large symbol and drawing blocks, which would double the
// atlas. U+FFFD is not taken from the faces: it is the hollow box drawn below, the fallback for
// every glyph not baked.
constexpr ImWchar kRanges[] = {
    0x0020, 0x024F, 0x02B0, 0x02FF, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0x2000,
    0x206F, 0x2070, 0x209F, 0x20A0, 0x20CF, 0x2100, 0x218F, 0x2190, 0x21FF, 0x2212, 0x2212,
    0x221E, 0x221E, 0x25A0, 0x25FF, 0x2605, 0x2606, 0x2713, 0x2714, 0,
};

// The fallback glyph.
constexpr ImWchar kBoxCodepoint = 0xFFFD;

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

// The fallback glyph's cell, reserved in the atlas before it is built.
struct BoxGlyph {
  ImFont* font;
  int rect;
};

BoxGlyph reserve_box(ImFontAtlas& atlas, ImFont* font, float px) {
  const int side = static_cast<int>(px);
  return {font, atlas.AddCustomRectFontGlyph(font, kBoxCodepoint, side, side, px * 0.5f)};
}

// Outlines a box one advance wide less a margin, from the baseline to the height of a capital,
// and gives it the monospace advance.
void draw_box(ImFontAtlas& atlas, const BoxGlyph& box) {
  ImFont* font = box.font;
  const ImFontGlyph* cap = font->FindGlyphNoFallback('M');
  const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(box.rect);
  auto* glyph = const_cast<ImFontGlyph*>(font->FindGlyphNoFallback(kBoxCodepoint));
  if (cap == nullptr || r == nullptr || glyph == nullptr || atlas.TexPixelsAlpha8 == nullptr)
    return;
  const float advance = cap->AdvanceX;
  const int w = std::clamp(static_cast<int>(advance * 0.8f), 3, static_cast<int>(r->Width));
  const int h = std::clamp(static_cast<int>(cap->Y1 - cap->Y0), 3, static_cast<int>(r->Height));
  const int line = std::max(1, static_cast<int>(font->FontSize / 18.0f));
  for (int y = 0; y < r->Height; ++y) {
    for (int x = 0; x < r->Width; ++x) {
      const bool edge = x < w && y < h && (x < line || y < line || x >= w - line || y >= h - line);
      atlas.TexPixelsAlpha8[(r->Y + y) * atlas.TexWidth + r->X + x] = edge ? 0xFF : 0x00;
    }
  }
  const float left = std::round((advance - static_cast<float>(w)) * 0.5f);
  glyph->X0 = left;
  glyph->X1 = left + static_cast<float>(w);
  glyph->Y0 = cap->Y1 - static_cast<float>(h);
  glyph->Y1 = cap->Y1;
  glyph->U1 = glyph->U0 + static_cast<float>(w) * atlas.TexUvScale.x;
  glyph->V1 = glyph->V0 + static_cast<float>(h) * atlas.TexUvScale.y;
  glyph->AdvanceX = advance;
  glyph->Visible = 1;
  font->BuildLookupTable();  // the fallback's advance is copied into the lookup tables
}

}  // namespace

UiFonts::UiFonts() : atlas_(std::make_unique<ImFontAtlas>()) {
  small_ = add_face(*atlas_, kSmallPx);
  large_ = add_face(*atlas_, kLargePx);
  const BoxGlyph boxes[] = {reserve_box(*atlas_, small_, kSmallPx),
                            reserve_box(*atlas_, large_, kLargePx)};
  atlas_->Build();
  for (const BoxGlyph& b : boxes) draw_box(*atlas_, b);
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
