#pragma once
// The character list screen: the account's characters as rows, the slot line, the preview frame
// and the buttons to play, create, delete, change the password, manage accounts or go back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/frontend/widgets/menu_actions.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/ui/components.hpp"
#include "engine/ui/stacking.hpp"

namespace client {

// The column under which the rows are built.
struct CharacterListRoot {};
// One row button: its index into `Session.characters`.
struct CharacterRow {
  std::size_t index = 0;
};
// The slot line's text, on this screen and on the creation screen.
struct CharacterSlotText {};
// The image node that shows the list's preview stage.
struct CharPreviewImage {};

inline constexpr std::string_view NO_FREE_SLOT_NOTICE =
    "No free character slots \u2014 a Small House adds 2.";
inline constexpr std::string_view EMPTY_LIST_TEXT = "No characters yet \u2014 create one!";

// "Characters: n/max", or "Characters: n (∞)" when the limit is the largest 32-bit value.
std::string slot_line(const Session& session);
// The text of one row: name, class and level.
std::string character_row_text(const quorvel::CharacterSummary& c);
// The entry at `Session.selected`, or null when the selection is not a valid row.
const quorvel::CharacterSummary* selected_character(const Session& session);

// Writes the slot line into every slot text that differs from it (an equal text stays unmarked).
template <class TextQuery>
void refresh_slot_texts(const Session& session, TextQuery& texts) {
  const std::string line = slot_line(session);
  for (auto t : texts)
    if (t.read().text != line) t->text = line;
}

// The heading of both character screens: the title and, under it, the slot line.
void spawn_screen_heading(engine::ChildBuilder& parent, std::string_view title);
// A row of top-aligned columns `gap` pixels apart.
engine::Node screen_columns(float gap);
// A framed square of `size` pixels holding the image node a preview stage is shown in; returns
// that image node, for the caller's marker.
engine::Entity spawn_preview_frame(engine::ChildBuilder& parent, float size);

void setup_characters(engine::Commands commands, engine::ResMut<NetClient> net,
                      engine::ResMut<Session> session);

using CharacterRowQuery = engine::Query<const engine::Interaction&, const CharacterRow&,
                                        engine::Changed<engine::Interaction>>;
using CharacterListRootQuery = engine::Query<engine::Entity, engine::With<CharacterListRoot>>;

void update_characters(MenuActionQuery buttons, CharacterRowQuery rows,
                       CharacterListRootQuery roots,
                       engine::Query<engine::Text&, engine::With<CharacterSlotText>> slot_texts,
                       engine::ResMut<NetClient> net, engine::ResMut<Session> session,
                       engine::ResMut<engine::NextState<AppState>> next, engine::Commands commands,
                       engine::ResMut<HudFlags> flags, engine::Local<std::uint64_t> drawn_rev);

// Replaces the list root's children with one row per character (or the empty-list text).
void rebuild_character_list(const CharacterListRootQuery& roots, const Session& session,
                            engine::Commands& commands);

}  // namespace client
