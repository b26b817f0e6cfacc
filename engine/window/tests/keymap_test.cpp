/*
 * Checks how GLFW key codes and typed characters turn into the engine's key events. Tables drive
 * the key mappings and the UTF-8 encoder. The assembler tests make key and character calls in the
 * order a poll would deliver them, collect the results in one vector and inspect it by position;
 * new_poll marks the border between two polls.
 */
#include "engine/window/window.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

using namespace engine;

TEST(KeyNames, PhysicalAndLogicalKeys) {
  struct Case {
    int code;
    KeyCode physical;
    NamedKey named;  // Unidentified: a key that types text
  };
  // One code gives two answers: the keypad's Enter is NumpadEnter by place but Enter by meaning,
  // and the left control key loses its side in the named key.
  const Case cases[] = {
      {GLFW_KEY_W, KeyCode::KeyW, NamedKey::Unidentified},
      {GLFW_KEY_UP, KeyCode::ArrowUp, NamedKey::ArrowUp},
      {GLFW_KEY_LEFT_CONTROL, KeyCode::ControlLeft, NamedKey::Control},
      {GLFW_KEY_ESCAPE, KeyCode::Escape, NamedKey::Escape},
      {GLFW_KEY_F10, KeyCode::F10, NamedKey::F10},
      {GLFW_KEY_COMMA, KeyCode::Comma, NamedKey::Unidentified},
      {GLFW_KEY_EQUAL, KeyCode::Equal, NamedKey::Unidentified},
      {GLFW_KEY_KP_ADD, KeyCode::NumpadAdd, NamedKey::Unidentified},
      {GLFW_KEY_KP_ENTER, KeyCode::NumpadEnter, NamedKey::Enter},
      {GLFW_KEY_SPACE, KeyCode::Space, NamedKey::Space},
      {GLFW_KEY_1, KeyCode::Digit1, NamedKey::Unidentified},
      {GLFW_KEY_UNKNOWN, KeyCode::Unidentified, NamedKey::Unidentified},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(physical_key(c.code), c.physical) << c.code;
    EXPECT_EQ(named_key(c.code), c.named) << c.code;
  }
}

TEST(KeyNames, Utf8Encoding) {
  struct Case {
    char32_t cp;
    std::string utf8;
  };
  // 0xE9 is 00011 101001 in bits, which gives the bytes C3 and A9. A surrogate (0xD800) and a
  // value past the last code point, 0x10FFFF, give an empty text.
  const Case cases[] = {
      {U'a', "a"},  {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, ""}, {0x110000, ""}};
  // The cast prints the code point as a number; C++20 deletes stream output of char32_t.
  for (const auto& c : cases) EXPECT_EQ(utf8_encode(c.cp), c.utf8) << std::uint32_t(c.cp);
}

// A wrong index or another kind of event throws, which fails the test. The reference is valid only
// until the vector grows.
const KeyboardInput& key_at(const std::vector<WindowEvent>& ev, std::size_t i) {
  return std::get<KeyboardInput>(ev.at(i));
}

TEST(KeyAssembly, TextAttachesToThePressThatTypedIt) {
  KeyEventAssembler a;
  std::vector<WindowEvent> ev;
  a.new_poll();
  a.key(GLFW_KEY_A, GLFW_PRESS, ev);
  a.character(U'a', ev);
  a.key(GLFW_KEY_A, GLFW_REPEAT, ev);
  a.character(U'a', ev);
  a.key(GLFW_KEY_A, GLFW_RELEASE, ev);
  a.key(GLFW_KEY_SPACE, GLFW_PRESS, ev);
  a.character(U' ', ev);  // the space bar's text belongs to its named key
  a.key(GLFW_KEY_ENTER, GLFW_PRESS, ev);
  a.character(U'\u00e9', ev);  // from an input method: Enter types nothing, so this stands alone
  // Nine calls make six events: five from the keys and one from the last character. The other
  // three characters add no event.
  ASSERT_EQ(ev.size(), 6u);
  EXPECT_EQ(key_at(ev, 0).key_code, KeyCode::KeyA);
  EXPECT_EQ(key_at(ev, 0).logical_key, Key::character("a"));
  EXPECT_FALSE(key_at(ev, 0).repeat);
  EXPECT_EQ(key_at(ev, 1).logical_key, Key::character("a"));
  EXPECT_TRUE(key_at(ev, 1).repeat);
  EXPECT_EQ(key_at(ev, 2).state, ButtonState::Released);
  EXPECT_EQ(key_at(ev, 3).logical_key, Key::named_key(NamedKey::Space));
  EXPECT_EQ(key_at(ev, 4).logical_key, Key::named_key(NamedKey::Enter));
  EXPECT_EQ(key_at(ev, 5).key_code, KeyCode::Unidentified);
  EXPECT_EQ(key_at(ev, 5).logical_key, Key::character("\xC3\xA9"));
}

TEST(KeyAssembly, TextNeverAttachesAcrossPolls) {
  KeyEventAssembler a;
  std::vector<WindowEvent> ev;
  a.new_poll();
  a.key(GLFW_KEY_B, GLFW_PRESS, ev);
  a.new_poll();
  a.character(U'x', ev);
  ASSERT_EQ(ev.size(), 2u);
  // The press got no text, so its logical key stays unidentified, and the later text becomes a
  // press of its own.
  EXPECT_EQ(key_at(ev, 0).logical_key, Key::named_key(NamedKey::Unidentified));
  EXPECT_EQ(key_at(ev, 1).key_code, KeyCode::Unidentified);
  EXPECT_EQ(key_at(ev, 1).logical_key, Key::character("x"));
  EXPECT_EQ(key_at(ev, 1).state, ButtonState::Pressed);
}

}  // namespace
