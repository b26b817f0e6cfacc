/*
 * Spawns one fixed tree of UI entities into the caller's World and returns their ids, so that
 * different tests can work on the same scene. The root is spawned first; every other entity is
 * spawned and then attached to a parent that already exists. Title, button, field, image and list
 * hang directly under the root, while the two labels and the text lines sit one level deeper.
 * Nothing is kept here between calls, so a second call adds a second tree.
 */
#pragma once
// A screen-like tree used by the headless and the drawing tests: a title, a rounded menu button,
// a text field, an image and a scrolled list of text lines on the front-end background.

#include <engine/ui/plugin.hpp>

#include <string>

namespace engine::sample {

inline constexpr Color kScreen = Color::srgb(0.10f, 0.10f, 0.15f);
inline constexpr Color kButton = Color::srgb(0.25f, 0.28f, 0.30f);
inline constexpr Color kField = Color::srgb(0.15f, 0.15f, 0.18f);
inline constexpr Color kFocus = Color::srgb(0.3f, 0.5f, 0.7f);
inline constexpr Color kText = Color::srgb(0.95f, 0.95f, 0.95f);

// The ids a test needs to look up or change nodes afterwards. The text lines of the list are not
// stored; they are reachable only as children of list.
struct Screen {
  Entity root, title, button, button_label, field, field_label, image, list;
};

inline Screen spawn_screen(World& w, Handle<Image> picture) {
  Screen s;
  Node root;
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  root.flex_direction = FlexDirection::Column;
  root.justify_content = JustifyContent::Center;
  root.align_items = AlignItems::Center;
  root.row_gap = Val::px(14);
  s.root = w.spawn(root, BackgroundColor{kScreen});

  Node title;
  title.margin.bottom = Val::px(20);
  s.title = w.spawn(title, Text{"Login", 48.0f, kText});
  w.set_parent(s.title, s.root);

  Node button;
  button.width = Val::px(240);
  button.height = Val::px(64);
  button.justify_content = JustifyContent::Center;
  button.align_items = AlignItems::Center;
  // Only the button and the field carry an Interaction; their labels have none.
  s.button = w.spawn(button, Interaction::None, BackgroundColor{kButton}, BorderRadius::all(6));
  w.set_parent(s.button, s.root);
  s.button_label = w.spawn(Node{}, Text{"Join Server", 22.0f, kText});
  w.set_parent(s.button_label, s.button);

  Node field;
  field.width = Val::px(300);
  field.height = Val::px(40);
  field.padding = UiRect::px(10, 10, 0, 0);
  field.border = UiRect::all(Val::px(2));
  field.align_items = AlignItems::Center;
  s.field = w.spawn(field, Interaction::None, BackgroundColor{kField}, NodeBorderColor{kFocus},
                    BorderRadius::all(4));
  w.set_parent(s.field, s.root);
  s.field_label = w.spawn(Node{}, Text{"127.0.0.1:25000_", 18.0f, kText});
  w.set_parent(s.field_label, s.field);

  Node image;
  image.width = Val::px(64);
  image.height = Val::px(64);
  s.image = w.spawn(image, ImageNode{picture, Color::white()});
  w.set_parent(s.image, s.root);

  Node list;
  list.width = Val::px(300);
  list.height = Val::px(100);
  list.flex_direction = FlexDirection::Column;
  list.justify_content = JustifyContent::End;
  list.padding = UiRect::all(Val::px(6));
  list.overflow = Overflow::scroll_y();
  // Twelve lines of 13 px come to at least 156 px, more than the 100 px box, so there is something
  // to scroll. The offset of a million lies far beyond that content, which makes the visible part
  // depend on how the offset is limited.
  s.list = w.spawn(list, BackgroundColor{Color::srgb(0.05f, 0.05f, 0.08f, 0.55f)},
                   ScrollPosition{0.0f, 1.0e6f}, BorderRadius::all(4));
  w.set_parent(s.list, s.root);
  for (int i = 0; i < 12; ++i) {
    Entity line = w.spawn(Node{}, Text{"[SERVER]: line " + std::to_string(i), 13.0f,
                                       Color::srgb(0.95f, 0.95f, 0.95f, 0.9f)});
    w.set_parent(line, s.list);
  }
  return s;
}

}  // namespace engine::sample
