#pragma once
// The character creation screen: name, class, body, hair, brows, beard, skin and hair colour,
// with a live preview, and the request that creates the character.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/core/text_field.hpp"
#include "client/frontend/characters/characters.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/stacking.hpp"

namespace client {

struct CharNameField {};
struct ClassButton {
  std::string class_name;
};
struct ClassHintText {};
// A look option: its row (0 body, 1 hair, 2 brows, 3 beard) and its place in the row.
struct LookButton {
  std::uint8_t row = 0;
  std::size_t index = 0;
};
// A colour swatch of row 0 (skin) or 1 (hair colour).
struct TintButton {
  std::array<float, 3> rgb{};
  std::uint8_t row = 0;
};
struct CreatePreviewImage {};

inline constexpr std::size_t CHARACTER_NAME_MAX_LEN = 24;
inline constexpr std::string_view PICK_UNLOCKED_NOTICE = "Pick an unlocked class.";
inline constexpr std::string_view DEFAULT_CLASS = "Warrior";
inline constexpr std::string_view DEFAULT_BODY = "m";

inline constexpr std::array<std::string_view, 3> CLASS_NAMES = {"Warrior", "Rogue", "Priest"};

struct LookOption {
  std::string_view label;
  std::string_view value;  // empty: no part
};

enum LookRow : std::uint8_t { BODY_ROW = 0, HAIR_ROW = 1, BROWS_ROW = 2, BEARD_ROW = 3 };

inline constexpr std::array<LookOption, 2> BODY_OPTIONS = {{{"Male", "m"}, {"Female", "f"}}};
inline constexpr std::array<LookOption, 6> HAIR_OPTIONS = {{{"Bald", ""},
                                                            {"Long", "hair_long"},
                                                            {"Buns", "hair_buns"},
                                                            {"Buzzed", "hair_buzzed"},
                                                            {"Buzzed F", "hair_buzzed_f"},
                                                            {"Parted", "hair_simple_parted"}}};
inline constexpr std::array<LookOption, 3> BROWS_OPTIONS = {
    {{"None", ""}, {"Regular", "brows_regular"}, {"Female", "brows_female"}}};
inline constexpr std::array<LookOption, 2> BEARD_OPTIONS = {{{"None", ""}, {"Beard", "beard"}}};

// The options of a look row; empty for a row number beyond the four.
std::span<const LookOption> look_options(std::uint8_t row);
inline constexpr std::array<std::string_view, 4> LOOK_ROW_LABELS = {"Body", "Hair", "Brows",
                                                                    "Beard"};

using Rgb = std::array<float, 3>;
inline constexpr std::array<Rgb, 5> SKIN_SWATCHES = {{{1.0f, 1.0f, 1.0f},
                                                      {1.12f, 1.06f, 0.98f},
                                                      {0.85f, 0.7f, 0.55f},
                                                      {0.6f, 0.47f, 0.35f},
                                                      {0.42f, 0.33f, 0.26f}}};
inline constexpr std::array<Rgb, 7> HAIR_SWATCHES = {{{1.0f, 1.0f, 1.0f},
                                                      {0.22f, 0.2f, 0.18f},
                                                      {0.5f, 0.34f, 0.2f},
                                                      {1.05f, 0.85f, 0.45f},
                                                      {0.8f, 0.32f, 0.18f},
                                                      {1.15f, 1.15f, 1.2f},
                                                      {0.35f, 0.5f, 0.95f}}};

// The building a locked class needs ("Chapel" for "Priest", "Tavern" for "Rogue"); none for others.
std::optional<std::string_view> class_building(std::string_view class_name);
// Free classes, and locked ones that the server lists as unlocked (exact comparison).
bool class_available(std::string_view class_name, const std::vector<std::string>& unlocked);
// "Priest is locked — this server needs a Chapel."
std::string locked_class_notice(std::string_view class_name);
// "Locked — needs a Chapel on this server" while the chosen class is locked, else empty.
std::string class_hint(const Session& session);
// The look text a row stores into (body, hair, brows or beard).
std::string& look_text(quorvel::CharLook& look, std::uint8_t row);
const std::string& look_text(const quorvel::CharLook& look, std::uint8_t row);
// Fills in "Warrior" and body "m" where the stored choices are empty.
void apply_create_defaults(Session& session);
// Whether a look button can be chosen with this look: beard buttons are inert while the body is
// "f".
bool look_button_active(const LookButton& button, const quorvel::CharLook& look);
// Chooses a look option; choosing the female body also empties the beard. False when ignored.
bool choose_look(quorvel::CharLook& look, const LookButton& button);
// The request "Create" sends for this name, or none (empty name: nothing; locked class: the
// notice).
std::optional<quorvel::ClientMessage> create_request(const std::string& name,
                                                     const Session& session);

void setup_create_character(engine::Commands commands);
void look_row(engine::ChildBuilder& parent, std::string_view label, std::uint8_t row,
              std::span<const LookOption> options);
void tint_row(engine::ChildBuilder& parent, std::string_view label, std::uint8_t row,
              std::span<const Rgb> colours);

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
    engine::ResMut<engine::NextState<AppState>> next);

}  // namespace client
