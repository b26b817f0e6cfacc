#include "engine/window/window.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

using engine::ElementState;
using engine::KeyEvent;
using engine::WindowEvent;

TEST(KeyNames, PhysicalAndLogicalNames) {
  struct Case {
    int code;
    const char* physical;
    const char* named;  // empty: a key that types text
  };
  const Case cases[] = {
      {GLFW_KEY_W, "KeyW", ""},
      {GLFW_KEY_UP, "ArrowUp", "ArrowUp"},
      {GLFW_KEY_LEFT_CONTROL, "ControlLeft", "Control"},
      {GLFW_KEY_ESCAPE, "Escape", "Escape"},
      {GLFW_KEY_F10, "F10", "F10"},
      {GLFW_KEY_COMMA, "Comma", ""},
      {GLFW_KEY_EQUAL, "Equal", ""},
      {GLFW_KEY_KP_ADD, "NumpadAdd", ""},
      {GLFW_KEY_KP_ENTER, "NumpadEnter", "Enter"},
      {GLFW_KEY_1, "Digit1", ""},
      {GLFW_KEY_UNKNOWN, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::physical_key_name(c.code), c.physical) << c.code;
    EXPECT_EQ(engine::named_key(c.code), c.named) << c.code;
  }
}

TEST(KeyNames, Utf8Encoding) {
  struct Case {
    char32_t cp;
    std::string utf8;
  };
  const Case cases[] = {{U'a', "a"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"},
                        {0xD800, ""}, {0x110000, ""}};
  for (const auto& c : cases) EXPECT_EQ(engine::utf8_encode(c.cp), c.utf8) << std::uint32_t(c.cp);
}

const KeyEvent& key_at(const std::vector<WindowEvent>& ev, std::size_t i) { return std::get<KeyEvent>(ev.at(i)); }

TEST(KeyAssembly, TextAttachesToItsPressOnly) {
  engine::KeyEventAssembler a;
  std::vector<WindowEvent> ev;
  a.new_poll();
  a.key(GLFW_KEY_A, GLFW_PRESS, ev);
  a.character(U'a', ev);
  a.key(GLFW_KEY_A, GLFW_REPEAT, ev);
  a.character(U'a', ev);
  a.key(GLFW_KEY_A, GLFW_RELEASE, ev);
  a.key(GLFW_KEY_ENTER, GLFW_PRESS, ev);
  a.character(U'\u00e9', ev);  // typed by an input method after a key that types nothing: no press to own it
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(key_at(ev, 0).key, "KeyA");
  EXPECT_EQ(key_at(ev, 0).text, "a");
  EXPECT_FALSE(key_at(ev, 0).repeat);
  EXPECT_EQ(key_at(ev, 1).text, "a");
  EXPECT_TRUE(key_at(ev, 1).repeat);
  EXPECT_EQ(key_at(ev, 2).state, ElementState::Released);
  EXPECT_TRUE(key_at(ev, 2).text.empty());
  EXPECT_EQ(key_at(ev, 3).key, "Enter");
  EXPECT_EQ(key_at(ev, 3).named, "Enter");
  EXPECT_TRUE(key_at(ev, 3).text.empty());
  EXPECT_EQ(key_at(ev, 4).key, "");
  EXPECT_EQ(key_at(ev, 4).text, "\xC3\xA9");
}

TEST(KeyAssembly, CharacterWithoutPressBecomesTextOnlyPress) {
  engine::KeyEventAssembler a;
  std::vector<WindowEvent> ev;
  a.new_poll();
  a.key(GLFW_KEY_B, GLFW_PRESS, ev);
  a.new_poll();  // text arriving in a later poll never attaches to an older press
  a.character(U'x', ev);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_TRUE(key_at(ev, 0).text.empty());
  EXPECT_EQ(key_at(ev, 1).key, "");
  EXPECT_EQ(key_at(ev, 1).text, "x");
  EXPECT_EQ(key_at(ev, 1).state, ElementState::Pressed);
}

}  // namespace
