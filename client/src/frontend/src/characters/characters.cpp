/*
 * Lets the player pick a character and then play, delete or create one, with the shared `Session`
 * holding the list, its revision and the selected index. Entry clears the selection, requests the
 * list and spawns the widgets with an empty list node. Each frame the update system first takes
 * row presses into the selection, then runs the button actions against it, and last redraws the
 * rows if the selection was pressed or the list changed. The heading, column and preview-frame
 * builders keep no state of their own.
 */
#include "client/frontend/characters/characters.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {
namespace {

using engine::Node;
using engine::Val;

constexpr float TITLE_SIZE = 48.0f;
constexpr float SLOT_FONT = 15.0f;
constexpr float SLOT_ALPHA = 0.75f;
constexpr float COLUMNS_GAP = 18.0f;
constexpr float ROWS_GAP = 6.0f;
constexpr float LIST_MIN_HEIGHT = 180.0f;
constexpr float PREVIEW_FRAME = 288.0f;
constexpr float PREVIEW_PADDING = 4.0f;
constexpr float PREVIEW_BORDER = 1.0f;
constexpr float BUTTONS_GAP = 10.0f;
constexpr float SMALL_BUTTON_WIDTH = 170.0f;
constexpr float SMALL_BUTTON_HEIGHT = 48.0f;
constexpr float SMALL_BUTTON_RADIUS = 6.0f;
constexpr float SMALL_BUTTON_FONT = 18.0f;
constexpr float ROW_WIDTH = 400.0f;
constexpr float ROW_HEIGHT = 44.0f;
constexpr float ROW_PADDING_X = 12.0f;
constexpr float ROW_RADIUS = 4.0f;
constexpr float ROW_FONT = 18.0f;
constexpr float EMPTY_ALPHA = 0.6f;

// One button of the bottom row. An entry with `admin_only` set is not spawned at all for other
// players.
struct ScreenButton {
  const char* label;
  MenuAction action;
  bool admin_only;
};

// Spawned in this order, so the table also sets the order in the row.
constexpr ScreenButton SCREEN_BUTTONS[] = {
    {"Join Server", MenuAction::Play, false},
    {"Create New", MenuAction::NewCharacter, false},
    {"Delete Selected", MenuAction::DeleteSelected, false},
    {"Password", MenuAction::OpenPasswordChange, false},
    {"Accounts", MenuAction::ManageAccounts, true},
    {"Back", MenuAction::Back, false},
};

// A smaller button with the same behaviour as the shared one: `MenuButton` gives it the hover
// colours and `action` makes its press show up in `actions`.
void spawn_small_button(engine::ChildBuilder& parent, std::string_view label, MenuAction action) {
  Node n;
  n.width = Val::px(SMALL_BUTTON_WIDTH);
  n.height = Val::px(SMALL_BUTTON_HEIGHT);
  n.justify_content = engine::JustifyContent::Center;
  n.align_items = engine::AlignItems::Center;
  parent
      .spawn(std::move(n), engine::Interaction::None, MenuButton{}, action,
             engine::BackgroundColor{ui_colour(theme::BUTTON)},
             engine::BorderRadius::all(SMALL_BUTTON_RADIUS))
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(Node{},
                engine::Text{std::string(label), SMALL_BUTTON_FONT, ui_colour(theme::TEXT)});
      });
}

// The row carries its index in the list, not a name, so rows are valid only for the list they were
// built from. It has no `MenuButton`, which keeps the hover system from painting over the
// highlight of the selected row.
void spawn_row(engine::ChildBuilder& parent, std::size_t index, const quorvel::CharacterSummary& c,
               bool selected) {
  Node n;
  n.width = Val::px(ROW_WIDTH);
  n.height = Val::px(ROW_HEIGHT);
  n.padding = engine::UiRect::px(ROW_PADDING_X, ROW_PADDING_X, 0, 0);
  n.align_items = engine::AlignItems::Center;
  const theme::Srgb bg = selected ? theme::BUTTON_PRESSED : theme::BUTTON;
  parent
      .spawn(std::move(n), engine::Interaction::None, CharacterRow{index},
             engine::BackgroundColor{ui_colour(bg)}, engine::BorderRadius::all(ROW_RADIUS))
      .with_children([&](engine::ChildBuilder& b) {
        b.spawn(Node{}, engine::Text{character_row_text(c), ROW_FONT, ui_colour(theme::TEXT)});
      });
}

}  // namespace

// Returns the inner image node, not the frame, so that the caller can put its own marker on the
// node that receives the preview image.
engine::Entity spawn_preview_frame(engine::ChildBuilder& parent, float size) {
  Node frame;
  frame.width = Val::px(size);
  frame.height = Val::px(size);
  frame.padding = engine::UiRect::all(Val::px(PREVIEW_PADDING));
  frame.border = engine::UiRect::all(Val::px(PREVIEW_BORDER));
  engine::Entity image_entity{};
  parent
      .spawn(std::move(frame), engine::NodeBorderColor{ui_colour(theme::FRAME_BORDER)},
             engine::BackgroundColor{ui_colour(theme::FIELD_BG)})
      .with_children([&image_entity](engine::ChildBuilder& b) {
        Node image;
        image.width = Val::percent(100);
        image.height = Val::percent(100);
        image_entity = b.spawn(std::move(image), engine::ImageNode{}).id();
      });
  return image_entity;
}

void spawn_screen_heading(engine::ChildBuilder& parent, std::string_view title) {
  spawn_title(parent, title, TITLE_SIZE);
  // Starts empty; `update_characters` has the text refreshed from the session each frame.
  parent.spawn(Node{}, engine::Text{"", SLOT_FONT, ui_colour(theme::TEXT.with_alpha(SLOT_ALPHA))},
               CharacterSlotText{});
}

// Start alignment keeps the columns level at the top when their heights differ.
Node screen_columns(float gap) {
  Node columns;
  columns.align_items = engine::AlignItems::Start;
  columns.column_gap = Val::px(gap);
  return columns;
}

// The largest 32-bit value stands for no limit and is shown as an infinity sign. Otherwise 3
// characters with a limit of 5 give "Characters: 3/5".
std::string slot_line(const Session& session) {
  const std::string count = std::to_string(session.characters.size());
  if (session.max_characters == std::numeric_limits<std::uint32_t>::max())
    return "Characters: " + count + " (\u221E)";
  return "Characters: " + count + "/" + std::to_string(session.max_characters);
}

std::string character_row_text(const quorvel::CharacterSummary& c) {
  return c.name + "  [" + c.class_name + "]  Lv " + std::to_string(c.level);
}

// Yields null for a negative index and for one past the end, as when index 3 is left over after
// the list shrinks to 3 entries. The pointer leads into `session.characters`, so it must not be
// kept across a change of that list.
const quorvel::CharacterSummary* selected_character(const Session& session) {
  if (session.selected < 0) return nullptr;
  const auto i = static_cast<std::size_t>(session.selected);
  return i < session.characters.size() ? &session.characters[i] : nullptr;
}

void setup_characters(engine::Commands commands, engine::ResMut<NetClient> net,
                      engine::ResMut<Session> session) {
  // An index from an earlier visit could point at a different character in the list now requested.
  session->selected = -1;
  net->send(quorvel::ClientMessage::ListCharacters{});
  // Read once: the set of buttons stays fixed for this visit, even if the right changes later.
  const bool admin = session.read().is_admin;

  const engine::Entity root = spawn_screen_root(commands);
  commands.entity(root).with_children([&](engine::ChildBuilder& b) {
    spawn_screen_heading(b, "Characters");
    b.spawn(screen_columns(COLUMNS_GAP)).with_children([](engine::ChildBuilder& row) {
      Node list;
      list.flex_direction = engine::FlexDirection::Column;
      list.row_gap = Val::px(ROWS_GAP);
      list.min_height = Val::px(LIST_MIN_HEIGHT);
      row.spawn(std::move(list), CharacterListRoot{});
      row.commands().entity(spawn_preview_frame(row, PREVIEW_FRAME)).insert(CharPreviewImage{});
    });

    Node buttons;
    buttons.column_gap = Val::px(BUTTONS_GAP);
    b.spawn(std::move(buttons)).with_children([admin](engine::ChildBuilder& row) {
      for (const ScreenButton& sb : SCREEN_BUTTONS)
        if (!sb.admin_only || admin) spawn_small_button(row, sb.label, sb.action);
    });

    spawn_notice(b);
  });
}

void rebuild_character_list(const CharacterListRootQuery& roots, const Session& session,
                            engine::Commands& commands) {
  // Rows are built only when exactly one list node exists; with none or several the call does
  // nothing.
  if (roots.count() != 1) return;
  const engine::Entity root = *roots.begin();
  auto list = commands.entity(root);
  list.despawn_descendants();
  const std::vector<quorvel::CharacterSummary> characters = session.characters;
  const std::ptrdiff_t selected = session.selected;
  list.with_children([&](engine::ChildBuilder& b) {
    if (characters.empty()) {
      b.spawn(Node{}, engine::Text{std::string(EMPTY_LIST_TEXT), ROW_FONT,
                                   ui_colour(theme::TEXT.with_alpha(EMPTY_ALPHA))});
      return;
    }
    // The sign test comes before the cast, so a selection of -1 highlights no row.
    for (std::size_t i = 0; i < characters.size(); ++i)
      spawn_row(b, i, characters[i], selected >= 0 && static_cast<std::size_t>(selected) == i);
  });
}

void update_characters(MenuActionQuery buttons, CharacterRowQuery rows,
                       CharacterListRootQuery roots,
                       engine::Query<engine::Text&, engine::With<CharacterSlotText>> slot_texts,
                       engine::ResMut<NetClient> net, engine::ResMut<Session> session,
                       engine::ResMut<engine::NextState<AppState>> next, engine::Commands commands,
                       engine::ResMut<HudFlags> flags, engine::Local<std::uint64_t> drawn_rev) {
  refresh_slot_texts(session.read(), slot_texts);

  // A press moves the selection without changing the list revision, so it has to be remembered
  // separately for the highlight to be redrawn.
  bool row_pressed = false;
  for (auto [interaction, row] : rows) {
    if (interaction != engine::Interaction::Pressed) continue;
    session->selected = static_cast<std::ptrdiff_t>(row.index);
    row_pressed = true;
  }

  for (const MenuAction a : actions(buttons)) {
    switch (a) {
      case MenuAction::Back:
        next->set(AppState::Login);
        break;
      case MenuAction::Play:
        // Without a valid selection the press does nothing. Otherwise the name is kept in the
        // session and sent to the server; this branch sets no next state itself.
        if (const auto* c = selected_character(session.read())) {
          const std::string name = c->name;
          session->character = name;
          net->send(quorvel::ClientMessage::SelectCharacter{name});
        }
        break;
      case MenuAction::NewCharacter:
        // With 5 of 5 slots used the notice appears instead. The unlimited value needs no special
        // case, being the largest number the limit can hold.
        if (session.read().characters.size() < session.read().max_characters)
          next->set(AppState::CreateCharacter);
        else
          session->notice = std::string(NO_FREE_SLOT_NOTICE);
        break;
      case MenuAction::DeleteSelected:
        // Only the request goes out here. The row stays until the list revision changes.
        if (const auto* c = selected_character(session.read()))
          net->send(quorvel::ClientMessage::DeleteCharacter{c->name});
        break;
      case MenuAction::ManageAccounts:
        // The button was spawned by the right held on entry, so the right is checked again at the
        // press.
        if (session.read().is_admin) next->set(AppState::Accounts);
        break;
      case MenuAction::OpenPasswordChange:
        // The overlay is opened through this flag, without leaving the characters state.
        flags->pw_change_open = true;
        break;
      default:
        break;
    }
  }

  // Both causes meet in one flag, so a row press and a new list in the same frame cost a single
  // rebuild.
  const std::uint64_t rev = session.read().characters_rev;
  bool rebuild = row_pressed;
  if (rev != *drawn_rev) {
    *drawn_rev = rev;
    rebuild = true;
  }
  if (rebuild) rebuild_character_list(roots, session.read(), commands);
}

}  // namespace client
