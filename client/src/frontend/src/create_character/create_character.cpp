/*
 * Draws the character creation screen and applies the player's choices. The setup function spawns
 * the tree once, tagging each class, look and tint button with a component that says what it
 * selects; the update function then reads those tags, writes presses into Session and recolours
 * the buttons from it. Session is therefore the single record of the chosen class and look, while
 * the name stays in the text field until it is read. Submitting joins the two into one network
 * message. The rules on locked classes and allowed looks sit in plain functions that need no
 * engine queries.
 */
#include "client/frontend/create_character/create_character.hpp"

#include <utility>

#include "client/frontend/widgets/theme.hpp"
#include "client/frontend/widgets/widgets.hpp"

namespace client {
namespace {

using engine::Node;
using engine::Val;

constexpr float COLUMNS_GAP = 20.0f;
constexpr float FORM_GAP = 8.0f;
constexpr float PREVIEW_FRAME = 268.0f;
constexpr float BUTTONS_MARGIN = 10.0f;
constexpr float BUTTONS_GAP = 10.0f;
constexpr float LABEL_FONT = 18.0f;
constexpr float LABEL_ALPHA = 0.7f;
constexpr float CLASS_GAP = 8.0f;
constexpr float CLASS_WIDTH = 130.0f;
constexpr float CLASS_HEIGHT = 40.0f;
constexpr float CLASS_RADIUS = 6.0f;
constexpr float CLASS_FONT = 18.0f;
constexpr float HINT_FONT = 14.0f;
constexpr float HINT_ALPHA = 0.55f;
constexpr float ROW_GAP_X = 6.0f;
constexpr float ROW_LABEL_FONT = 15.0f;
constexpr float ROW_LABEL_WIDTH = 56.0f;
constexpr float OPTION_PADDING_X = 10.0f;
constexpr float OPTION_PADDING_Y = 5.0f;
constexpr float OPTION_RADIUS = 4.0f;
constexpr float OPTION_FONT = 14.0f;
constexpr float SWATCH = 26.0f;
constexpr float SWATCH_BORDER = 2.0f;
constexpr float SWATCH_RADIUS = 4.0f;
// Fades a class that is not unlocked; its button still answers a press, with a notice.
constexpr float LOCKED_ALPHA = 0.35f;
// Fades the beard row while the body is "f"; presses there are skipped without a notice.
constexpr float INERT_ALPHA = 0.3f;

struct LockedClass {
  std::string_view class_name;
  std::string_view building;
};
// Names are matched exactly, and a class absent from this table counts as open to everyone, so a
// spelling that differs from CLASS_NAMES would leave that class unlocked.
constexpr std::array<LockedClass, 2> LOCKED_CLASSES = {{{"Priest", "Chapel"}, {"Rogue", "Tavern"}}};

engine::Color button_bg(bool chosen, float alpha = 1.0f) {
  return ui_colour((chosen ? theme::BUTTON_PRESSED : theme::BUTTON).with_alpha(alpha));
}

void spawn_row_label(engine::ChildBuilder& row, std::string_view label) {
  Node n;
  n.width = Val::px(ROW_LABEL_WIDTH);
  row.spawn(std::move(n), engine::Text{std::string(label) + ":", ROW_LABEL_FONT,
                                       ui_colour(theme::TEXT.with_alpha(LABEL_ALPHA))});
}

Node option_row_node() {
  Node n;
  n.align_items = engine::AlignItems::Center;
  n.column_gap = Val::px(ROW_GAP_X);
  return n;
}

void spawn_class_buttons(engine::ChildBuilder& form) {
  Node row;
  row.column_gap = Val::px(CLASS_GAP);
  form.spawn(std::move(row)).with_children([](engine::ChildBuilder& b) {
    for (std::string_view name : CLASS_NAMES) {
      Node n;
      n.width = Val::px(CLASS_WIDTH);
      n.height = Val::px(CLASS_HEIGHT);
      n.justify_content = engine::JustifyContent::Center;
      n.align_items = engine::AlignItems::Center;
      b.spawn(std::move(n), engine::Interaction::None, ClassButton{std::string(name)},
              engine::BorderRadius::all(CLASS_RADIUS),
              engine::BackgroundColor{ui_colour(theme::BUTTON)})
          .with_children([name](engine::ChildBuilder& t) {
            t.spawn(Node{}, engine::Text{std::string(name), CLASS_FONT, ui_colour(theme::TEXT)});
          });
    }
  });
}

// Reads the first match of a query; no match gives an empty string, which the submit step treats
// like a blank name.
template <class Q>
std::string first_value(const Q& fields) {
  auto it = fields.begin();
  return it == fields.end() ? std::string() : (*it).value;
}

// Tint rows have their own numbering: 0 is skin and any other value is hair colour. It is
// unrelated to BODY_ROW and its neighbours.
const Rgb& tint_of(const quorvel::CharLook& look, std::uint8_t row) {
  return row == 0 ? look.skin : look.hair_color;
}
// Writable twin for storing a pressed swatch; the reference points into the given look.
Rgb& tint_of(quorvel::CharLook& look, std::uint8_t row) {
  return row == 0 ? look.skin : look.hair_color;
}

}  // namespace

// An unknown row gives an empty span, so a caller that compares its index with size() rejects it
// with no extra check.
std::span<const LookOption> look_options(std::uint8_t row) {
  switch (row) {
    case BODY_ROW:
      return BODY_OPTIONS;
    case HAIR_ROW:
      return HAIR_OPTIONS;
    case BROWS_ROW:
      return BROWS_OPTIONS;
    case BEARD_ROW:
      return BEARD_OPTIONS;
    default:
      return {};
  }
}

// An empty result means that no building is needed, which also covers names the game does not
// know.
std::optional<std::string_view> class_building(std::string_view class_name) {
  for (const LockedClass& l : LOCKED_CLASSES)
    if (l.class_name == class_name) return l.building;
  return std::nullopt;
}

// With an empty unlocked list "Priest" is refused, and with "Priest" in the list it is allowed. A
// class without a building is allowed before the list is looked at.
bool class_available(std::string_view class_name, const std::vector<std::string>& unlocked) {
  if (!class_building(class_name)) return true;
  for (const std::string& u : unlocked)
    if (u == class_name) return true;
  return false;
}

// Meant for a class that class_available refused: such a class has a table entry, so the empty
// fallback is not reached. "Rogue" gives "Rogue is locked — this server needs a Tavern."
std::string locked_class_notice(std::string_view class_name) {
  return std::string(class_name) + " is locked \u2014 this server needs a " +
         std::string(class_building(class_name).value_or("")) + ".";
}

// Returns an empty string when the stored class may be used, and writing that string to the hint
// node is what blanks an earlier hint.
std::string class_hint(const Session& session) {
  const auto building = class_building(session.create_class);
  if (!building || class_available(session.create_class, session.unlocked_classes)) return {};
  return "Locked \u2014 needs a " + std::string(*building) + " on this server";
}

// Rows past BROWS_ROW fall through to the beard, so the row has to be validated first, as
// choose_look does through look_button_active.
std::string& look_text(quorvel::CharLook& look, std::uint8_t row) {
  switch (row) {
    case BODY_ROW:
      return look.body;
    case HAIR_ROW:
      return look.hair;
    case BROWS_ROW:
      return look.brows;
    default:
      return look.beard;
  }
}

// Reuses the switch above; the cast only selects that overload, nothing is written, and the result
// is const again.
const std::string& look_text(const quorvel::CharLook& look, std::uint8_t row) {
  return look_text(const_cast<quorvel::CharLook&>(look), row);
}

// Fills empty fields only, so choices already in the session survive and a second call changes
// nothing.
void apply_create_defaults(Session& session) {
  if (session.create_class.empty()) session.create_class = std::string(DEFAULT_CLASS);
  if (session.create_look.body.empty()) session.create_look.body = std::string(DEFAULT_BODY);
}

// The size check also turns down unknown rows, whose option list is empty.
bool look_button_active(const LookButton& button, const quorvel::CharLook& look) {
  if (button.row == BEARD_ROW && look.body == "f") return false;
  return button.index < look_options(button.row).size();
}

// Returns false and leaves the look untouched when the button is inactive. The check has to come
// first because indexing a span is not bounds-checked.
bool choose_look(quorvel::CharLook& look, const LookButton& button) {
  if (!look_button_active(button, look)) return false;
  const std::string_view value = look_options(button.row)[button.index].value;
  look_text(look, button.row) = std::string(value);
  // The beard row is inert for body "f", so a beard picked earlier could no longer be removed by
  // hand; clearing it here keeps it out of the request.
  if (button.row == BODY_ROW && value == "f") look.beard.clear();
  return true;
}

// Gives no message for an empty name or a locked class. The two cases look the same to the caller,
// which tests the name beforehand to tell them apart.
std::optional<quorvel::ClientMessage> create_request(const std::string& name,
                                                     const Session& session) {
  if (name.empty() || !class_available(session.create_class, session.unlocked_classes))
    return std::nullopt;
  return quorvel::ClientMessage::CreateCharacter{name, session.create_class, session.create_look};
}

// Each button stores its position in options, and presses look that position up in
// look_options(row), so both must be the same list in the same order.
void look_row(engine::ChildBuilder& parent, std::string_view label, std::uint8_t row,
              std::span<const LookOption> options) {
  parent.spawn(option_row_node()).with_children([&](engine::ChildBuilder& b) {
    spawn_row_label(b, label);
    for (std::size_t i = 0; i < options.size(); ++i) {
      Node n;
      n.padding = engine::UiRect::px(OPTION_PADDING_X, OPTION_PADDING_X, OPTION_PADDING_Y,
                                     OPTION_PADDING_Y);
      n.justify_content = engine::JustifyContent::Center;
      n.align_items = engine::AlignItems::Center;
      const std::string text(options[i].label);
      b.spawn(std::move(n), engine::Interaction::None, LookButton{row, i},
              engine::BorderRadius::all(OPTION_RADIUS),
              engine::BackgroundColor{ui_colour(theme::BUTTON)})
          .with_children([&text](engine::ChildBuilder& t) {
            t.spawn(Node{}, engine::Text{text, OPTION_FONT, ui_colour(theme::TEXT)});
          });
    }
  });
}

// A swatch carries its colour rather than an index, so a press copies it straight into the look
// and the list can change freely.
void tint_row(engine::ChildBuilder& parent, std::string_view label, std::uint8_t row,
              std::span<const Rgb> colours) {
  parent.spawn(option_row_node()).with_children([&](engine::ChildBuilder& b) {
    spawn_row_label(b, label);
    for (const Rgb& c : colours) {
      Node n;
      n.width = Val::px(SWATCH);
      n.height = Val::px(SWATCH);
      // The border has its width from the start, so marking a swatch as chosen changes only the
      // colour and moves nothing.
      n.border = engine::UiRect::all(Val::px(SWATCH_BORDER));
      b.spawn(std::move(n), engine::Interaction::None, TintButton{c, row},
              engine::BorderRadius::all(SWATCH_RADIUS),
              engine::BackgroundColor{engine::Color::srgb(c[0], c[1], c[2])},
              engine::NodeBorderColor{ui_colour(theme::FRAME_BORDER)});
    }
  });
}

void setup_create_character(engine::Commands commands) {
  const engine::Entity root = spawn_screen_root(commands);
  commands.entity(root).with_children([](engine::ChildBuilder& b) {
    spawn_screen_heading(b, "Create Character");
    b.spawn(screen_columns(COLUMNS_GAP)).with_children([](engine::ChildBuilder& row) {
      Node form;
      form.flex_direction = engine::FlexDirection::Column;
      form.align_items = engine::AlignItems::Start;
      form.row_gap = Val::px(FORM_GAP);
      row.spawn(std::move(form)).with_children([](engine::ChildBuilder& f) {
        const engine::Entity name =
            spawn_text_field(f, "character name", CHARACTER_NAME_MAX_LEN, TextFieldKind::Plain);
        // The tag lets the update query pick out this field among other text fields.
        f.commands().entity(name).insert(CharNameField{});
        f.spawn(Node{},
                engine::Text{"Class:", LABEL_FONT, ui_colour(theme::TEXT.with_alpha(LABEL_ALPHA))});
        spawn_class_buttons(f);
        // Starts blank; the update function writes the class hint into it.
        f.spawn(Node{}, engine::Text{"", HINT_FONT, ui_colour(theme::TEXT.with_alpha(HINT_ALPHA))},
                ClassHintText{});
        // Relies on the row constants being consecutive from BODY_ROW to BEARD_ROW and on
        // LOOK_ROW_LABELS following the same order.
        for (std::uint8_t r = BODY_ROW; r <= BEARD_ROW; ++r)
          look_row(f, LOOK_ROW_LABELS[r], r, look_options(r));
        // The 0 and 1 here are the row numbers that tint_of expects.
        tint_row(f, "Skin", 0, SKIN_SWATCHES);
        tint_row(f, "Hair col", 1, HAIR_SWATCHES);
      });
      row.commands().entity(spawn_preview_frame(row, PREVIEW_FRAME)).insert(CreatePreviewImage{});
    });

    Node buttons;
    buttons.margin.top = Val::px(BUTTONS_MARGIN);
    buttons.column_gap = Val::px(BUTTONS_GAP);
    b.spawn(std::move(buttons)).with_children([](engine::ChildBuilder& row) {
      spawn_action_button(row, "Create", MenuAction::SubmitCharacter);
      spawn_action_button(row, "Back", MenuAction::Back);
    });

    spawn_notice(b);
  });
}

// Buttons are coloured from the session as it was before their own press is stored, so a new
// choice is highlighted on the next frame. Reads go through read() and writes happen only on a
// press or a real difference, which keeps an idle screen from marking data as changed. The Without
// filters keep the two text queries from handing out the same text.
void update_create_character(
    MenuActionQuery buttons,
    engine::Query<const engine::Interaction&, const ClassButton&, engine::BackgroundColor&>
        class_buttons,
    engine::Query<const engine::Interaction&, const LookButton&, engine::BackgroundColor&>
        look_buttons,
    engine::Query<const engine::Interaction&, const TintButton&, engine::NodeBorderColor&>
        tint_buttons,
    engine::Query<const TextField&, engine::With<CharNameField>> name_field,
    engine::Query<engine::Text&, engine::With<CharacterSlotText>, engine::Without<ClassHintText>>
        slot_texts,
    engine::Query<engine::Text&, engine::With<ClassHintText>, engine::Without<CharacterSlotText>>
        hint_texts,
    engine::ResMut<NetClient> net, engine::ResMut<Session> session,
    engine::ResMut<engine::NextState<AppState>> next) {
  refresh_slot_texts(session.read(), slot_texts);
  // Write access only when a default is missing: an idle screen leaves `Session` unchanged.
  if (session.read().create_class.empty() || session.read().create_look.body.empty())
    apply_create_defaults(*session);

  for (auto [interaction, button, bg] : class_buttons) {
    const bool pressed = interaction == engine::Interaction::Pressed;
    if (class_available(button.class_name, session.read().unlocked_classes)) {
      bg.set_if_neq(
          engine::BackgroundColor{button_bg(button.class_name == session.read().create_class)});
      if (pressed) session->create_class = button.class_name;
    } else {
      bg.set_if_neq(engine::BackgroundColor{button_bg(false, LOCKED_ALPHA)});
      if (pressed) session->notice = locked_class_notice(button.class_name);
    }
  }

  // One copy serves the whole loop, so all look buttons are judged against the same state.
  // choose_look checks the live look again: if "f" is applied and a beard button follows in the
  // same pass, the beard is still refused.
  const quorvel::CharLook before = session.read().create_look;
  for (auto [interaction, button, bg] : look_buttons) {
    if (button.row == BEARD_ROW && before.body == "f") {
      bg.set_if_neq(engine::BackgroundColor{button_bg(false, INERT_ALPHA)});
      continue;
    }
    const auto options = look_options(button.row);
    // Guards the indexing on the next line, since a tag could carry a position outside its row's
    // list.
    if (button.index >= options.size()) continue;
    const std::string_view value = options[button.index].value;
    bg.set_if_neq(engine::BackgroundColor{button_bg(look_text(before, button.row) == value)});
    if (interaction == engine::Interaction::Pressed) choose_look(session->create_look, button);
  }

  for (auto [interaction, swatch, border] : tint_buttons) {
    // Exact comparison works because a chosen tint is a copy of the swatch's value; a look whose
    // colour matches no swatch leaves that row unmarked.
    const bool chosen = tint_of(session.read().create_look, swatch.row) == swatch.rgb;
    border.set_if_neq(
        engine::NodeBorderColor{ui_colour(chosen ? theme::BUTTON_PRESSED : theme::FRAME_BORDER)});
    if (interaction == engine::Interaction::Pressed)
      tint_of(session->create_look, swatch.row) = swatch.rgb;
  }

  const std::string hint = class_hint(session.read());
  for (auto t : hint_texts)
    if (t.read().text != hint) t->text = hint;

  const std::string name = first_value(name_field);

  for (const MenuAction a : actions(buttons)) {
    switch (a) {
      case MenuAction::Back:
        next->set(AppState::Characters);
        break;
      case MenuAction::SubmitCharacter: {
        // A blank name is ignored silently. With that case gone, a missing request can only mean a
        // locked class, which is what the notice below speaks of.
        if (name.empty()) break;
        if (auto request = create_request(name, session.read()))
          net->send(*request);
        else
          session->notice = std::string(PICK_UNLOCKED_NOTICE);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace client
