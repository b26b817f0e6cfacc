// The embedded font (glyph coverage, measuring) and the painter's draw lists, all headless.

#include <engine/ui/font.hpp>
#include <engine/ui/paint.hpp>

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {
namespace {

// Built on first use and shared by all tests in this program, so the font atlas is made once.
// Callers get a const reference and must not rely on changing it.
const UiFonts& fonts() {
  static UiFonts f;
  return f;
}

TEST(UiFont, DrawsEveryScriptItCoversAndBoxesTheRest) {
  struct Row {
    char32_t cp;
    bool expected;
  };
  const Row rows[] = {
      {U'A', true},       {U'é', true},       {U'\u0151', true},  // ő
      {U'\u01CE', true},  {U'\u1EBF', true},                      // ǎ ế
      {U'\u20AC', true},  {U'\u00A3', true},                      // € £
      {U'\u03A9', true},  {U'\u03C9', true},  {U'\u03AC', true},  // Ω ω ά
      {U'\u0416', true},  {U'\u044F', true},  {U'\u0457', true},  // Ж я ї
      {U'\u2014', true},  {U'\u2026', true},  {U'\u00B7', true},  // — … ·
      {U'\u2605', true},  {U'\u221E', true},  {U'\u2713', true},  // ★ ∞ ✓
      {U'\u2122', true},  {U'\u2192', true},  {U'\u25A1', true},  // ™ → □
      {U'\u4E2D', false}, {U'\u0627', false}, {U'\U0001F600', false},
  };
  // The code point is printed in hex on failure, since the character itself may not show in a
  // terminal.
  for (const Row& r : rows)
    EXPECT_EQ(fonts().has_glyph(r.cp), r.expected) << std::hex << static_cast<unsigned>(r.cp);

  // Whatever the faces lack draws one box, as wide as any other glyph and standing on the
  // baseline like a capital.
  for (float px : {16.0f, 40.0f}) {
    SCOPED_TRACE(px);
    ImFont* font = fonts().font_for(px);
    const ImFontGlyph* cap = font->FindGlyph('M');
    // U+FFFD is looked up directly as well, to show that it is the very glyph the two uncovered
    // characters fall back to.
    for (const ImWchar missing : {ImWchar{0x4E2D}, ImWchar{0x0627}, ImWchar{0xFFFD}}) {
      const ImFontGlyph* g = font->FindGlyph(missing);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->Codepoint, 0xFFFDu);
      EXPECT_TRUE(g->Visible);
      // An equal advance keeps columns aligned even when a text holds uncovered characters.
      EXPECT_FLOAT_EQ(g->AdvanceX, cap->AdvanceX);
      EXPECT_GT(g->X0, 0.0f);
      EXPECT_LT(g->X1, cap->AdvanceX);
      // Y grows downwards in ImGui, so Y1 is the bottom edge: it must match the capital exactly,
      // while the top may differ by up to a pixel.
      EXPECT_FLOAT_EQ(g->Y1, cap->Y1);
      EXPECT_NEAR(g->Y0, cap->Y0, 1.0f);
    }
    // Measuring has to use the same fallback as drawing, or layout would reserve the wrong width.
    EXPECT_FLOAT_EQ(fonts().measure("\u4E2D\u0627", px).x, fonts().measure("MM", px).x);
  }
}

// The box is an outline: its edge is inked in the atlas, its middle is not.
TEST(UiFont, TheFallbackBoxIsHollow) {
  ImFontAtlas* atlas = fonts().atlas();
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  // One byte of coverage per texel, in rows of w bytes. The atlas owns the buffer, so it is not
  // freed here.
  atlas->GetTexDataAsAlpha8(&px, &w, &h);
  ASSERT_NE(px, nullptr);
  const ImFontGlyph* g = fonts().font_for(16.0f)->FindGlyph(0xFFFD);
  // Texture coordinates run from 0 to 1, so scaling by the atlas size gives texels. Rounding is
  // needed because the product can land just below a whole number. U1 and V1 mark the edge after
  // the last texel, hence the minus one: a glyph spanning 10 to 18 has its outer columns at 10 and
  // 17 and its middle at 13.
  const int x0 = static_cast<int>(std::lround(g->U0 * static_cast<float>(w)));
  const int y0 = static_cast<int>(std::lround(g->V0 * static_cast<float>(h)));
  const int x1 = static_cast<int>(std::lround(g->U1 * static_cast<float>(w))) - 1;
  const int y1 = static_cast<int>(std::lround(g->V1 * static_cast<float>(h))) - 1;
  const auto at = [&](int x, int y) { return px[y * w + x]; };
  EXPECT_EQ(at(x0, y0), 0xFF);
  EXPECT_EQ(at(x1, y1), 0xFF);
  EXPECT_EQ(at(x0, y1), 0xFF);
  EXPECT_EQ(at((x0 + x1) / 2, (y0 + y1) / 2), 0x00);
}

TEST(UiFont, IsMonospacedAndScalesLinearly) {
  // The sizes include a fractional one, so scaling is checked away from whole pixels too.
  for (float px : {13.0f, 18.0f, 48.0f, 83.2f}) {
    SCOPED_TRACE(px);
    const glm::vec2 narrow = fonts().measure("iiii", px);
    const glm::vec2 wide = fonts().measure("WWWW", px);
    EXPECT_FLOAT_EQ(narrow.x, wide.x);
    EXPECT_FLOAT_EQ(narrow.y, px);
    EXPECT_NEAR(fonts().measure("W", px).x * 4.0f, wide.x, 0.01f);
  }
  // Both baked sizes give the same advance per pixel of font size.
  EXPECT_NEAR(fonts().measure("abc", 20.0f).x / 20.0f, fonts().measure("abc", 40.0f).x / 40.0f,
              1e-4f);
}

TEST(UiFont, WrapsBetweenWordsAndHonoursLineBreaks) {
  const float px = 20.0f;
  // Wrap widths are built from the measured word rather than fixed numbers, so the rows hold
  // whatever the advance of the font is.
  const float word = fonts().measure("aaaa", px).x;
  struct Row {
    std::string text;
    float wrap;
    int lines;
  };
  // A wrap of 0 turns wrapping off, leaving only the line breaks in the text. The extra 0.5 keeps
  // rounding from breaking a line that just fits. In the third row "aaaa bbbb" fills the first
  // line and "cccc" moves to the second, giving 2 lines and a height of 40.
  const Row rows[] = {
      {"aaaa bbbb", 0.0f, 1},
      {"aaaa bbbb", word + 0.5f, 2},
      {"aaaa bbbb cccc", word * 2.0f + fonts().measure(" ", px).x + 0.5f, 2},
      {"aaaa\nbbbb", 0.0f, 2},
      {"aaaa\nbbbb\ncccc\ndddd", 0.0f, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const glm::vec2 s = fonts().measure(r.text, px, r.wrap);
    EXPECT_FLOAT_EQ(s.y, px * static_cast<float>(r.lines));
    // Without wrapping there is no limit to compare with; a wrap of 0 would fail for any text.
    if (r.wrap > 0.0f) {
      EXPECT_LE(s.x, r.wrap);
    }
  }
  // Both the space and the line break split the text, so the widest piece left is "aaaa".
  EXPECT_FLOAT_EQ(fonts().min_content_width("aa aaaa\naaa", px), word);
  // A no-break space joins words: the narrowest a text wraps to keeps them whole.
  EXPECT_FLOAT_EQ(fonts().min_content_width("aa\u00A0bb cc", px),
                  fonts().measure("aa\u00A0bb", px).x);
}

// Vertices of everything painted stay inside the box, and the glyphs of wrapped text stay inside
// the size the layout measured for it.
glm::vec4 bounds(const UiPainter& p) {
  // Starts inside out, so the first vertex replaces all four values. x and y hold the minimum, z
  // and w the maximum. If nothing was painted the inverted box comes back, so callers also need a
  // check that something was drawn.
  glm::vec4 b(1e9f, 1e9f, -1e9f, -1e9f);
  for (const ImDrawList* dl : p.lists())
    for (const ImDrawVert& v : dl->VtxBuffer)
      b = {std::min(b.x, v.pos.x), std::min(b.y, v.pos.y), std::max(b.z, v.pos.x),
           std::max(b.w, v.pos.y)};
  return b;
}

TEST(UiPainter, WrappedTextStaysInsideItsMeasuredBox) {
  UiPainter p(fonts());
  const std::string text = "Plays like the Warrior for now.";
  const float px = 15.6f;
  const float wrap = 120.0f;
  // Measure and paint must be given the same size and wrap width, otherwise lines could break at
  // different places and the bounds would not be comparable.
  const glm::vec2 size = fonts().measure(text, px, wrap);
  p.begin({800, 600});
  p.text({100, 50}, text, px, {1, 1, 1, 1}, wrap);
  p.end();
  const glm::vec4 b = bounds(p);
  EXPECT_GE(b.x, 100.0f - 1.0f);
  EXPECT_LE(b.z, 100.0f + size.x + 1.0f);
  EXPECT_LE(b.w, 50.0f + size.y + 1.0f);
  // Also fails when nothing was painted, since the maximum then stays at -1e9.
  EXPECT_GT(b.w, 50.0f + size.y - px);  // the last line is drawn
}

TEST(UiPainter, BoxesBordersAndImagesStayInsideTheirRectangles) {
  // The lambdas capture nothing, which lets them convert to plain function pointers.
  struct Row {
    const char* name;
    void (*paint)(UiPainter&);
  };
  const Row rows[] = {
      {"rounded box",
       [](UiPainter& p) {
         p.box({10, 20}, {250, 84}, {0.25f, 0.28f, 0.30f, 1}, UiCorners::all(6));
       }},
      {"round button",
       [](UiPainter& p) {
         p.box({10, 20}, {40, 50}, {1, 1, 1, 1}, UiCorners::all(15));
       }},
      {"uniform border",
       [](UiPainter& p) {
         p.border({10, 20}, {310, 60}, {2, 2, 2, 2}, {0.3f, 0.5f, 0.7f, 1}, UiCorners::all(4));
       }},
      {"uneven border",
       [](UiPainter& p) {
         p.border({10, 20}, {310, 60}, {1, 2, 3, 4}, {1, 1, 1, 1}, {});
       }},
      {"image",
       [](UiPainter& p) {
         p.image({10, 20}, {250, 260}, 42, {1, 1, 1, 1}, UiCorners::all(5), false);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    UiPainter p(fonts());
    p.begin({800, 600});
    r.paint(p);
    ImDrawData* d = p.end();
    // Stops before bounds, whose inverted result for an empty list would pass the four checks
    // below.
    ASSERT_GT(d->TotalVtxCount, 0);
    const glm::vec4 b = bounds(p);
    // Anti-aliasing fringes reach half a pixel beyond the shape.
    EXPECT_GE(b.x, 10.0f - 1.0f);
    // One set of limits serves all rows: they share the corner 10, 20, while 310 is the right edge
    // of the borders and 260 the bottom of the image.
    EXPECT_GE(b.y, 20.0f - 1.0f);
    EXPECT_LE(b.z, 310.0f + 1.0f);
    EXPECT_LE(b.w, 260.0f + 1.0f);
  }
}

TEST(UiPainter, InvisibleThingsAddNothing) {
  // Four separate reasons to draw nothing: zero alpha, zero width, zero border widths and an empty
  // string. Testing the total at the end catches a stray vertex from any of them.
  UiPainter p(fonts());
  p.begin({800, 600});
  p.box({0, 0}, {10, 10}, {1, 1, 1, 0}, {});  // transparent
  p.box({0, 0}, {0, 10}, {1, 1, 1, 1}, {});   // no width
  p.border({0, 0}, {10, 10}, {0, 0, 0, 0}, {1, 1, 1, 1}, {});
  p.text({0, 0}, "", 16, {1, 1, 1, 1}, 0);
  EXPECT_EQ(p.end()->TotalVtxCount, 0);
}

TEST(UiPainter, ImagesCarryTheirKeyAndTextTheAtlas) {
  UiPainter p(fonts());
  p.begin({800, 600});
  p.text({0, 0}, "Hi", 16, {1, 1, 1, 1}, 0);
  p.image({0, 20}, {64, 84}, 77, {1, 1, 1, 1}, {}, false);
  p.image({0, 100}, {64, 164}, 78, {1, 1, 1, 1}, {}, true);
  p.image({0, 200}, {64, 264}, kUiNoTexture, {1, 0, 0, 1}, {}, false);  // default image: plain tint
  p.text({0, 300}, "Ho", 16, {1, 1, 1, 1}, 0);
  ImDrawData* d = p.end();
  ASSERT_EQ(d->CmdListsCount, 1);
  std::vector<UiTextureKey> keys;
  for (const ImDrawCmd& c : d->CmdLists[0]->CmdBuffer)
    keys.push_back(texture_key_from_id(c.TextureId));
  // Five calls give four commands. The image without a texture is drawn with the font atlas, so it
  // shares its command with the text that follows.
  const std::vector<UiTextureKey> expected{kUiFontTextureKey, 77, 78, kUiFontTextureKey};
  EXPECT_EQ(keys, expected);
  // The flipped image samples v from 1 at the top to 0 at the bottom.
  const ImDrawList* dl = d->CmdLists[0];
  // Command 2 is the image with key 78. Its IdxOffset is where its indices begin, and the index
  // found there selects one of its vertices.
  const ImDrawCmd& flipped = dl->CmdBuffer[2];
  const ImDrawVert& top_left = dl->VtxBuffer[dl->IdxBuffer[flipped.IdxOffset]];
  // The image spans y 100 to 164, so 130 tells its top from its bottom. The check holds whichever
  // corner comes first: v is 1 at y 100 and 0 at y 164.
  EXPECT_FLOAT_EQ(top_left.uv.y, top_left.pos.y < 130 ? 1.0f : 0.0f);
}

TEST(UiPainter, ClipRectanglesNestByIntersection) {
  UiPainter p(fonts());
  p.begin({800, 600});
  // The same full-screen box is painted after every clip change, so each clip has something to
  // draw and only the clip separates the commands.
  p.box({0, 0}, {800, 600}, {1, 1, 1, 1}, {});
  p.push_clip({100, 100}, {400, 300});
  p.box({0, 0}, {800, 600}, {1, 1, 1, 1}, {});
  // Reaches outside the first clip above and to the right. The intersection takes the larger
  // minimum and the smaller maximum: 300, 100 to 400, 250.
  p.push_clip({300, 50}, {700, 250});
  p.box({0, 0}, {800, 600}, {1, 1, 1, 1}, {});
  p.pop_clip();
  p.box({0, 0}, {800, 600}, {1, 1, 1, 1}, {});
  p.pop_clip();
  p.box({0, 0}, {800, 600}, {1, 1, 1, 1}, {});
  ImDrawData* d = p.end();
  std::vector<ImVec4> clips;
  for (const ImDrawCmd& c : d->CmdLists[0]->CmdBuffer) clips.push_back(c.ClipRect);
  ASSERT_EQ(clips.size(), 5u);
  // Exact comparison is fine here, as these are small whole numbers that floats hold precisely.
  auto eq = [](ImVec4 a, glm::vec4 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  };
  EXPECT_TRUE(eq(clips[0], {0, 0, 800, 600}));
  EXPECT_TRUE(eq(clips[1], {100, 100, 400, 300}));
  EXPECT_TRUE(eq(clips[2], {300, 100, 400, 250}));
  EXPECT_TRUE(eq(clips[3], {100, 100, 400, 300}));
  EXPECT_TRUE(eq(clips[4], {0, 0, 800, 600}));
}

// ImGui indices are 16-bit: a big screen must spill into further lists, never wrap around.
TEST(UiPainter, LargeScreensSplitIntoListsOf16BitIndices) {
  UiPainter p(fonts());
  p.begin({1920, 1080});
  // Narrower than the 1920 screen, so a new list that fell back to the full screen would show 1920
  // instead of 1000 below.
  p.push_clip({0, 0}, {1000, 1000});
  for (int i = 0; i < 5000; ++i) {
    // Fills a grid of 100 columns and 50 rows at a spacing of 10; the last box runs from 990, 490
    // to 999, 499 and so lies within the clip.
    const float x = static_cast<float>(i % 100) * 10.0f, y = static_cast<float>(i / 100) * 10.0f;
    p.box({x, y}, {x + 9, y + 9}, {1, 1, 1, 1}, UiCorners::all(3));
  }
  ImDrawData* d = p.end();
  ASSERT_GT(d->CmdListsCount, 1);
  int total = 0;
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList* dl = d->CmdLists[i];
    // A 16-bit index reaches 65535 at most, so a list must stay below 65536 vertices.
    EXPECT_LT(dl->VtxBuffer.Size, 65536);
    total += dl->VtxBuffer.Size;
    // The clip in force carries over into every new list.
    for (const ImDrawCmd& c : dl->CmdBuffer) EXPECT_FLOAT_EQ(c.ClipRect.z, 1000.0f);
  }
  // The total reported to the renderer must equal the sum over the lists after splitting.
  EXPECT_EQ(total, d->TotalVtxCount);
}

}  // namespace
}  // namespace engine
