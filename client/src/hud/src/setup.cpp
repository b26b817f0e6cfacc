/*
 * Spawns the in-game interface and resets its shared state on leaving the world. setup_hud makes a
 * layer for world labels and a root, which one helper per widget fills with texts, bars and
 * buttons. Most changing parts start hidden, empty or at a set width, and carry marker components
 * by which other systems find and update them. Pictures named by an IconPath are loaded later by
 * apply_icon_paths. teardown_hud resets resources and leaves the entities, which are tagged
 * GameEntity, to others.
 */
#include "client/hud/setup.hpp"

#include <string>
#include <string_view>

#include "client/core/text_field.hpp"
#include "client/hud/display.hpp"

namespace client {
namespace {

using engine::Color;
using engine::Val;

// Plate lengths: a base length x 1.1 / 1.3.
constexpr float PLATE_W = 186.1538f;
// 70 * 1.1 / 1.3 = 59.2308; the target plate, without xp bar and buff row, starts from 54 and gets
// 45.6923.
constexpr float PLAYER_PLATE_H = 59.2308f;
constexpr float TARGET_PLATE_H = 45.6923f;
constexpr float PLATE_PAD = 6.7692f;
constexpr float PLATE_RADIUS = 5.0769f;
constexpr float PLATE_GAP = 3.3846f;
constexpr float HP_BAR_H = 8.4615f;
constexpr float XP_BAR_H = 5.0769f;
constexpr float BUFF_ROW_H = 13.5385f;
constexpr float PLATE_FONT = 12.6923f;
constexpr float BUFF_FONT = 10.1538f;
constexpr float PLATE_MARGIN = 12.0f;
constexpr float PLATE_SPACING = 8.0f;

constexpr Color HP_BG = Color::srgb(0.2f, 0.08f, 0.08f, 1.0f);
constexpr Color HP_FILL = Color::srgb(0.75f, 0.2f, 0.2f, 1.0f);
constexpr Color XP_BG = Color::srgb(0.2f, 0.1f, 0.3f, 1.0f);
constexpr Color XP_FILL = Color::srgb(0.6f, 0.2f, 0.9f, 1.0f);
constexpr Color BUFF_TEXT = Color::srgb(0.2f, 0.9f, 0.2f, 1.0f);
constexpr Color CHAT_LOG_BG = Color::srgb(0.05f, 0.05f, 0.08f, 0.55f);
constexpr Color SCROLL_TRACK = Color::srgb(1.0f, 1.0f, 1.0f, 0.08f);
constexpr Color SCROLL_THUMB = Color::srgb(1.0f, 1.0f, 1.0f, 0.35f);
constexpr Color CHAT_BAR_BG = Color::srgb(0.15f, 0.15f, 0.18f, 1.0f);
constexpr Color FPS_TEXT = Color::srgb(0.95f, 0.95f, 0.95f, 0.9f);
constexpr Color FPS_SHADOW = Color::srgb(0.15f, 0.15f, 0.18f, 0.9f);
constexpr Color NOTICE_TEXT = Color::srgb(0.9f, 0.3f, 0.3f);
constexpr Color GATHER_FILL = Color::srgb(0.55f, 0.42f, 0.2f, 1.0f);
constexpr Color TOOLTIP_BG = Color::srgb(0.04f, 0.04f, 0.08f, 0.95f);
constexpr Color TRANSPARENT = Color::srgb(0.0f, 0.0f, 0.0f, 0.0f);

// Labels lie below the interface root, which sets no index of its own; the held icon and the
// tooltip lie above it.
constexpr std::int32_t LABEL_LAYER_Z = -10;
constexpr std::int32_t POINTER_LAYER_Z = 50;
constexpr std::size_t CHAT_MAX_BYTES = 120;
constexpr const char* CHAT_PLACEHOLDER = "Say something...";

// "Bread" becomes "textures/items/Bread.png". The name goes in unchanged, so it must match the
// file name exactly.
std::string item_icon_path(std::string_view item) {
  return "textures/items/" + std::string(item) + ".png";
}

// Takes the node out of its parent's flow; the caller then pins it by setting edges such as left
// and bottom.
engine::Node absolute() {
  engine::Node n;
  n.position_type = engine::PositionType::Absolute;
  return n;
}

engine::Node sized(Val w, Val h) {
  engine::Node n;
  n.width = w;
  n.height = h;
  return n;
}

// Wraps absolute() or sized() at the point of spawning. Whatever shows the node later has to set
// its display back to Flex, as show() does for the plates.
engine::Node hidden(engine::Node n) {
  n.display = engine::Display::None;
  return n;
}

engine::Text text(std::string s, float size, Color c) {
  return engine::Text{std::move(s), size, c};
}

// The fixed height holds the name, both bars and the buff row in one column, so the plate keeps
// its size when buffs come and go.
void spawn_player_plate(engine::ChildBuilder& root) {
  engine::Node plate = absolute();
  plate.left = Val::px(PLATE_MARGIN);
  plate.top = Val::px(PLATE_MARGIN);
  plate.width = Val::px(PLATE_W);
  plate.height = Val::px(PLAYER_PLATE_H);
  plate.flex_direction = engine::FlexDirection::Column;
  plate.padding = engine::UiRect::all(Val::px(PLATE_PAD));
  plate.row_gap = Val::px(PLATE_GAP);
  root.spawn(std::move(plate), BlocksClicks{}, engine::Interaction::None,
             engine::BackgroundColor{hud_colour::PANEL}, engine::BorderRadius::all(PLATE_RADIUS))
      .with_children([](engine::ChildBuilder& p) {
        // Empty until update_player_plate finds the own character in a snapshot.
        p.spawn(engine::Node{}, PlayerPlateText{}, text("", PLATE_FONT, hud_colour::LIGHT_TEXT));
        // A bar is a dark track with a coloured child. The child's width is a percentage of the
        // track, so the result of health_percent can be used as it is.
        p.spawn(sized(Val::percent(100), Val::px(HP_BAR_H)), engine::BackgroundColor{HP_BG})
            .with_children([](engine::ChildBuilder& b) {
              b.spawn(sized(Val::percent(100), Val::percent(100)), PlayerHpBar{},
                      engine::BackgroundColor{HP_FILL});
            });
        p.spawn(sized(Val::percent(100), Val::px(XP_BAR_H)), engine::BackgroundColor{XP_BG})
            .with_children([](engine::ChildBuilder& b) {
              // Xp starts empty while health above starts full; both hold until the first snapshot
              // arrives.
              b.spawn(sized(Val::percent(0), Val::percent(100)), PlayerXpBar{},
                      engine::BackgroundColor{XP_FILL});
            });
        engine::Node buffs;
        buffs.height = Val::px(BUFF_ROW_H);
        buffs.column_gap = Val::px(PLATE_GAP);
        buffs.align_items = engine::AlignItems::Center;
        // The countdown belongs to the bread icon and so stands right after it. Hidden icons take
        // no room, so the campfire icon moves to the left edge when it is alone.
        p.spawn(std::move(buffs)).with_children([](engine::ChildBuilder& b) {
          b.spawn(hidden(sized(Val::px(BUFF_ROW_H), Val::px(BUFF_ROW_H))), BuffIconBread{},
                  engine::ImageNode{}, IconPath{item_icon_path("Bread")});
          b.spawn(engine::Node{}, PlayerBuffText{}, text("", BUFF_FONT, BUFF_TEXT));
          b.spawn(hidden(sized(Val::px(BUFF_ROW_H), Val::px(BUFF_ROW_H))), BuffIconCampfire{},
                  engine::ImageNode{}, IconPath{item_icon_path("Campfire")});
        });
      });
}

// Starts hidden, since there is no target yet; update_target_plate shows it.
void spawn_target_plate(engine::ChildBuilder& root) {
  engine::Node plate = hidden(absolute());
  // Right of the player plate: 12 + 186.1538 + 8 = 206.1538 pixels from the left edge.
  plate.left = Val::px(PLATE_MARGIN + PLATE_W + PLATE_SPACING);
  plate.top = Val::px(PLATE_MARGIN);
  plate.width = Val::px(PLATE_W);
  plate.height = Val::px(TARGET_PLATE_H);
  plate.flex_direction = engine::FlexDirection::Column;
  plate.padding = engine::UiRect::all(Val::px(PLATE_PAD));
  plate.row_gap = Val::px(PLATE_GAP);
  root.spawn(std::move(plate), TargetPlate{}, BlocksClicks{}, engine::Interaction::None,
             engine::BackgroundColor{hud_colour::PANEL}, engine::BorderRadius::all(PLATE_RADIUS))
      .with_children([](engine::ChildBuilder& p) {
        p.spawn(engine::Node{}, TargetPlateText{}, text("", PLATE_FONT, hud_colour::LIGHT_TEXT));
        // The track has a marker of its own because targets without health hide it, and the fill
        // inside goes with it.
        p.spawn(sized(Val::percent(100), Val::px(HP_BAR_H)), TargetHpBarBg{},
                engine::BackgroundColor{HP_BG})
            .with_children([](engine::ChildBuilder& b) {
              b.spawn(sized(Val::percent(100), Val::percent(100)), TargetHpBar{},
                      engine::BackgroundColor{HP_FILL});
            });
      });
}

// The panel is 8 pixels wider than the log, which leaves a strip for the scroll bar. Its bottom
// edge at 54 clears the chat bar, which reaches up to 12 + 36 = 48.
void spawn_chat(engine::ChildBuilder& root) {
  engine::Node panel = absolute();
  panel.left = Val::px(12);
  panel.bottom = Val::px(54);
  panel.width = Val::px(428);
  panel.height = Val::px(220);
  root.spawn(std::move(panel), ChatBox{}, BlocksClicks{}, engine::Interaction::None)
      .with_children([](engine::ChildBuilder& c) {
        engine::Node log = sized(Val::px(420), Val::percent(100));
        log.flex_direction = engine::FlexDirection::Column;
        log.justify_content = engine::JustifyContent::End;  // newest line at the bottom
        log.padding = engine::UiRect::all(Val::px(6));
        // Scrolling needs the fixed panel height: a log free to grow would have nothing to scroll.
        log.overflow = engine::Overflow::scroll_y();
        c.spawn(std::move(log), ChatLogText{}, engine::ScrollPosition{},
                engine::BackgroundColor{CHAT_LOG_BG}, engine::BorderRadius::all(4));
        // The track hangs from the panel and not from the log, so it stays put while the log
        // scrolls. It covers 422 to 427 across, beside the log that ends at 420.
        engine::Node track = hidden(absolute());
        track.right = Val::px(1);
        track.top = Val::px(4);
        track.bottom = Val::px(4);
        track.width = Val::px(5);
        c.spawn(std::move(track), ChatScrollTrack{}, engine::BackgroundColor{SCROLL_TRACK},
                engine::BorderRadius::all(2.5f))
            .with_children([](engine::ChildBuilder& t) {
              engine::Node thumb = absolute();
              // Starting values for the thumb; top and height are the two that have to follow the
              // log's position and length.
              thumb.top = Val::px(0);
              thumb.width = Val::percent(100);
              thumb.height = Val::px(20);
              t.spawn(std::move(thumb), ChatScrollThumb{}, engine::BackgroundColor{SCROLL_THUMB},
                      engine::BorderRadius::all(2.5f));
            });
      });
}

void spawn_held_icon(engine::ChildBuilder& root) {
  // No left or top is set, because the place depends on the pointer. It has no IconPath either, so
  // apply_icon_paths leaves its image alone.
  engine::Node icon = hidden(absolute());
  icon.width = Val::px(32);
  icon.height = Val::px(32);
  // It rides just beside the pointer; a quick drag can still leave it under the pointer for a
  // frame, and it must not take the drop from the slot beneath.
  root.spawn(std::move(icon), HeldItemVisual{}, engine::ImageNode{},
             engine::GlobalZIndex{POINTER_LAYER_Z}, engine::PointerIgnore{});
}

// Hidden at the start. The bar itself holds the text field, and a child shows the line, so the
// line can be longer than the bar that clips it.
void spawn_chat_bar(engine::ChildBuilder& root) {
  engine::Node bar = hidden(absolute());
  bar.left = Val::px(12);
  bar.bottom = Val::px(12);
  bar.width = Val::px(420);
  bar.height = Val::px(36);
  bar.padding = engine::UiRect::px(8, 8, 0, 0);
  bar.align_items = engine::AlignItems::Center;
  // A line longer than the bar stays on one line and scrolls, so its end is in view.
  bar.overflow = {engine::OverflowAxis::Scroll, engine::OverflowAxis::Clip};
  TextField field;
  field.placeholder = CHAT_PLACEHOLDER;
  field.max_len = CHAT_MAX_BYTES;
  field.kind = TextFieldKind::Plain;
  // The ScrollPosition holds how far the line has been shifted, which the scrolling overflow above
  // relies on.
  root.spawn(std::move(bar), ChatBar{}, BlocksClicks{}, engine::Interaction::None, std::move(field),
             engine::BackgroundColor{CHAT_BAR_BG}, engine::BorderRadius::all(4),
             engine::ScrollPosition{})
      .with_children([](engine::ChildBuilder& b) {
        engine::Node line;
        line.flex_shrink = 0.0f;  // never narrower than the text, so it never wraps
        // The placeholder is given here as well as to the field, so the line already matches an
        // empty field when the bar first appears.
        b.spawn(std::move(line), ChatInputText{},
                text(CHAT_PLACEHOLDER, 14, hud_colour::text_rank(0.4f)));
      });
}

void spawn_round_buttons(engine::ChildBuilder& root) {
  engine::Node row = absolute();
  row.right = Val::px(16);
  row.bottom = Val::px(16);
  row.column_gap = Val::px(10);
  root.spawn(std::move(row)).with_children([](engine::ChildBuilder& r) {
    constexpr std::pair<std::uint8_t, const char*> buttons[] = {
        {CircleButton::BACKPACK, "textures/gui/BackPack.png"},
        {CircleButton::CHEST, "textures/gui/Chest.png"},
    };
    // The icon is captured below as icon = icon, because a lambda could not capture a structured
    // binding by its plain name before C++20.
    for (const auto& [kind, icon] : buttons) {
      // A square of 48 with a corner radius of 24 comes out as a circle.
      engine::Node b = sized(Val::px(48), Val::px(48));
      b.border = engine::UiRect::all(Val::px(2));
      r.spawn(std::move(b), CircleButton{kind}, BlocksClicks{}, engine::Interaction::None,
              engine::BackgroundColor{hud_colour::BUTTON},
              engine::NodeBorderColor{hud_colour::FRAME}, engine::BorderRadius::all(24))
          .with_children([icon = icon](engine::ChildBuilder& c) {
            // 26 pixels plus 9 on both sides make 44, which is the button's inside: 48 less a
            // border of 2 on each side. The margin alone therefore centres the picture; a change
            // to one size needs the others changed too.
            engine::Node img = sized(Val::px(26), Val::px(26));
            img.margin = engine::UiRect::all(Val::px(9));
            c.spawn(std::move(img), engine::ImageNode{}, IconPath{icon});
          });
    }
  });
}

// A row across the top that centres the notice; hidden until there is one.
void spawn_server_notice(engine::ChildBuilder& root) {
  engine::Node row = absolute();
  row.width = Val::percent(100);
  // Below the FPS text, which starts at 8 with a font size of 14, so both can show at once.
  row.top = Val::px(30);
  row.justify_content = engine::JustifyContent::Center;
  row.display = engine::Display::None;
  // The row is as wide as the screen, so it and its text ignore the pointer; otherwise a notice
  // would cover whatever lies in that strip.
  root.spawn(std::move(row), ServerNotice{}, engine::PointerIgnore{})
      .with_children([](engine::ChildBuilder& r) {
        r.spawn(engine::Node{}, ServerNoticeText{}, text("", 16, NOTICE_TEXT),
                engine::TextShadow{{1.5f, 1.5f}, FPS_SHADOW}, engine::PointerIgnore{});
      });
}

void spawn_fps_text(engine::ChildBuilder& root) {
  engine::Node n = absolute();
  // Puts the left edge at the middle of the screen, so the text grows to the right and its start
  // stays still as the digits change.
  n.left = Val::percent(50);
  n.top = Val::px(8);
  // The text is empty until fps_overlay writes to it, and stays so in the mode without text. The
  // shadow keeps light letters readable on a bright scene.
  root.spawn(std::move(n), FpsText{}, text("", 14, FPS_TEXT),
             engine::TextShadow{{1.5f, 1.5f}, FPS_SHADOW});
}

// The marker type is what tells one button from another, so it must be default constructible. The
// width comes from the label plus the padding.
template <class Marker>
void spawn_top_button(engine::ChildBuilder& row, const char* label) {
  engine::Node b;
  b.padding = engine::UiRect::px(14, 14, 6, 6);
  b.border = engine::UiRect::all(Val::px(2));
  row.spawn(std::move(b), Marker{}, BlocksClicks{}, engine::Interaction::None,
            engine::BackgroundColor{hud_colour::BUTTON}, engine::NodeBorderColor{hud_colour::FRAME},
            engine::BorderRadius::all(6))
      .with_children([label](engine::ChildBuilder& c) {
        c.spawn(engine::Node{}, text(label, 13, hud_colour::LIGHT_TEXT));
      });
}

// Pinned by its right edge, so the row grows to the left when a button is added or a label gets
// longer.
void spawn_top_buttons(engine::ChildBuilder& root) {
  engine::Node row = absolute();
  row.right = Val::px(16);
  row.top = Val::px(12);
  row.column_gap = Val::px(8);
  root.spawn(std::move(row)).with_children([](engine::ChildBuilder& r) {
    spawn_top_button<TuningOpenButton>(r, "Tune");
    spawn_top_button<AdminOpenButton>(r, "Admin");
  });
}

// The outer row stays in place and centres the bar; the bar inside is what gets hidden. Its bottom
// edge at 46 meets the top of the action slots, 6 + 40.
void spawn_gather_bar(engine::ChildBuilder& root) {
  engine::Node row = absolute();
  row.left = Val::px(0);
  row.right = Val::px(0);
  row.bottom = Val::px(46);
  row.justify_content = engine::JustifyContent::Center;
  root.spawn(std::move(row)).with_children([](engine::ChildBuilder& r) {
    engine::Node bar = hidden(sized(Val::px(280), Val::px(22)));
    bar.border = engine::UiRect::all(Val::px(2));
    r.spawn(std::move(bar), GatherBar{}, engine::BackgroundColor{hud_colour::PANEL},
            engine::NodeBorderColor{hud_colour::FRAME}, engine::BorderRadius::all(4))
        .with_children([](engine::ChildBuilder& b) {
          // Pinned at the left, top and bottom, so a change of width alone makes it grow to the
          // right. Being absolute, it shares the bar with the label instead of pushing it aside.
          engine::Node fill = absolute();
          fill.left = Val::px(0);
          fill.top = Val::px(0);
          fill.bottom = Val::px(0);
          fill.width = Val::percent(0);
          b.spawn(std::move(fill), GatherBarFill{}, engine::BackgroundColor{GATHER_FILL},
                  engine::BorderRadius::all(2));
          // Spawned after the fill, so the words are drawn over it.
          engine::Node label = absolute();
          label.left = Val::px(0);
          label.right = Val::px(0);
          label.top = Val::px(2);
          label.justify_content = engine::JustifyContent::Center;
          b.spawn(std::move(label), GatherBarLabel{}, text("", 13, hud_colour::LIGHT_TEXT),
                  engine::TextShadow{{1.0f, 1.0f}, Color::srgb(0, 0, 0, 0.9f)});
        });
  });
}

// The wrapper spans the screen and is the part that is hidden, which takes the button with it.
// BlocksClicks sits on the button, so the rest of the row does not claim clicks.
void spawn_tpose_row(engine::ChildBuilder& root) {
  engine::Node row = hidden(absolute());
  row.left = Val::px(0);
  row.right = Val::px(0);
  row.top = Val::px(10);
  row.justify_content = engine::JustifyContent::Center;
  root.spawn(std::move(row), CharViewTposeWrap{}).with_children([](engine::ChildBuilder& r) {
    engine::Node b;
    b.padding = engine::UiRect::px(12, 12, 5, 5);
    b.border = engine::UiRect::all(Val::px(1));
    b.justify_content = engine::JustifyContent::Center;
    b.align_items = engine::AlignItems::Center;
    r.spawn(std::move(b), CharViewTpose{}, BlocksClicks{}, engine::Interaction::None,
            TooltipText{"T-Pose  (inspect armor fit)"}, engine::BackgroundColor{hud_colour::PANEL},
            engine::NodeBorderColor{hud_colour::FRAME}, engine::BorderRadius::all(4))
        .with_children([](engine::ChildBuilder& c) {
          c.spawn(engine::Node{}, CharViewTposeText{}, text("T-Pose", 13, hud_colour::LIGHT_TEXT));
        });
  });
}

// The frame and the text are two entities: the root is placed and shown, the child gets the words.
void spawn_tooltip(engine::ChildBuilder& root) {
  engine::Node panel = hidden(absolute());
  // A limit and not a fixed width: short texts get a small panel, long ones wrap at 260 less
  // padding and border.
  panel.max_width = Val::px(260);
  panel.padding = engine::UiRect::all(Val::px(8));
  panel.border = engine::UiRect::all(Val::px(1));
  // The panel must ignore the pointer. If it slid under it, the node being described would lose
  // its hover and the tooltip would flicker.
  root.spawn(std::move(panel), TooltipRoot{}, engine::GlobalZIndex{POINTER_LAYER_Z},
             engine::PointerIgnore{}, engine::BackgroundColor{TOOLTIP_BG},
             engine::NodeBorderColor{hud_colour::FRAME}, engine::BorderRadius::all(4))
      .with_children([](engine::ChildBuilder& t) {
        t.spawn(engine::Node{}, TooltipBox{}, text("", 13, hud_colour::LIGHT_TEXT));
      });
}

}  // namespace

// Builds five slots, 5 * 40 + 4 * 6 = 224 pixels across, centred at the bottom. The asset pointer
// may be null and is used during this call alone.
void spawn_actionbar(engine::ChildBuilder& root, engine::AssetServer* assets) {
  engine::Node row = absolute();
  row.left = Val::px(0);
  row.right = Val::px(0);
  row.bottom = Val::px(6);
  row.column_gap = Val::px(6);
  row.justify_content = engine::JustifyContent::Center;
  // Loaded directly and not through an IconPath. Without an asset server the handle stays at its
  // default, and apply_icon_paths will not fill it in later.
  const engine::Handle<engine::Image> fist =
      assets ? assets->load<engine::Image>(item_icon_path("Fist01"))
             : engine::Handle<engine::Image>{};
  root.spawn(std::move(row)).with_children([fist](engine::ChildBuilder& r) {
    for (int i = 0; i < 5; ++i) {
      engine::Node slot = sized(Val::px(40), Val::px(40));
      slot.border = engine::UiRect::all(Val::px(1));
      slot.justify_content = engine::JustifyContent::Center;
      slot.align_items = engine::AlignItems::Center;
      auto s = r.spawn(std::move(slot), engine::BackgroundColor{hud_colour::SLOT_BG},
                       engine::NodeBorderColor{hud_colour::FRAME});
      // The first slot alone reacts to the pointer and has a tooltip and an icon; the other four
      // are plain frames.
      if (i != 0) continue;
      s.insert(engine::Interaction::None, BlocksClicks{}, ActionbarAttack{},
               TooltipText{"Auto Attack  [1]"});
      s.with_children([fist](engine::ChildBuilder& c) {
        c.spawn(sized(Val::px(30), Val::px(30)), ActionbarIcon{},
                engine::ImageNode{fist, Color::white()});
      });
    }
  });
}

void setup_hud(engine::Commands commands, std::optional<engine::ResMut<engine::AssetServer>> assets,
               engine::ResMut<engine::UiScale> scale) {
  // Applies to all of the interface and not just to this tree, which is why teardown_hud sets it
  // back to 1.
  scale->value = HUD_UI_SCALE;

  // The labels get a full-screen layer of their own beside the root, because their index has to
  // put them below the whole interface.
  engine::Node layer = absolute();
  layer.left = Val::px(0);
  layer.top = Val::px(0);
  layer.width = Val::percent(100);
  layer.height = Val::percent(100);
  // The layer covers the screen, so without PointerIgnore it could stand between the pointer and
  // the world.
  commands.spawn(std::move(layer), WorldLabelLayer{}, GameEntity{},
                 engine::GlobalZIndex{LABEL_LAYER_Z}, engine::PointerIgnore{});

  engine::Node root = absolute();
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  // Loading needs mutable access, but going around change detection keeps the asset server from
  // being marked as changed. The pointer is null when there is no server.
  engine::AssetServer* server = assets ? &assets->bypass_change_detection() : nullptr;
  // The root covers the screen too, but has no BlocksClicks. Panels and buttons carry that
  // themselves, which leaves the space between them to the world.
  commands.spawn(std::move(root), HudRoot{}, GameEntity{}, engine::BackgroundColor{TRANSPARENT})
      .with_children([server](engine::ChildBuilder& r) {
        spawn_player_plate(r);
        spawn_target_plate(r);
        spawn_chat(r);
        spawn_held_icon(r);
        spawn_chat_bar(r);
        spawn_round_buttons(r);
        spawn_fps_text(r);
        spawn_server_notice(r);
        spawn_top_buttons(r);
        spawn_gather_bar(r);
        spawn_actionbar(r, server);
        spawn_tpose_row(r);
        spawn_tooltip(r);
      });
}

// Run this on leaving the world, so that the next visit, perhaps with another character, starts
// without old chat, target or flags.
void teardown_hud(engine::ResMut<engine::UiScale> scale, engine::ResMut<CharView> view,
                  HudResetTargets reset) {
  scale->value = 1.0f;
  // Ends the view but keeps the other fields of CharView, unlike the resources below that are
  // replaced whole.
  view->active = false;
  *reset.flags = HudFlags{};
  *reset.admin = AdminState{};
  *reset.held = HeldItem{};
  *reset.labels = WorldLabels{};
  // Both chat stores lose their entries and keep their remaining fields.
  reset.chat_log->entries.clear();
  reset.chat_extras->entries.clear();
  *reset.target = CurrentTarget{};
  reset.captured->captured = false;
  // The focus may name an entity of this interface, such as the chat bar, which does not outlive
  // it.
  reset.focus->entity.reset();
  // Its entities went with the scene; its picture goes with this handle.
  *reset.paperdoll = PaperdollStage{};
}

// Fills in the pictures of nodes that were spawned with just a path. Without an asset server
// nothing is marked as done, so a later run picks the same nodes up.
void apply_icon_paths(engine::Query<const IconPath&, engine::ImageNode&> icons,
                      std::optional<engine::ResMut<engine::AssetServer>> assets) {
  if (!assets) return;
  for (auto [path, image] : icons) {
    // Only icons still on the default image: each path is asked for once per node, and a
    // failed load keeps its handle.
    if (image.read().image.valid()) continue;
    // Once a handle is set the path is not looked at again, so changing an IconPath later has no
    // effect unless the image is put back to its default.
    image->image = assets->bypass_change_detection().load<engine::Image>(path.path);
  }
}

}  // namespace client
