#pragma once
// Bounds on what the server sends, in one place. The protocol bounds nothing but the 1 MiB frame,
// so each bound here comes from what the client does with the data:
//
// | data                                   | bound        | why                                   |
// |----------------------------------------|--------------|---------------------------------------|
// | names (characters, accounts, monsters, | 64 bytes     | the longest name a player can type is |
// |   NPCs, corpses, senders, owners)      |              | 35 bytes (a 32-byte field and one     |
// |                                        |              | character over); room for the         |
// |                                        |              | server's own names                    |
// | character keys                         | 129 bytes    | two names and ":"; longer keys cannot |
// |                                        |              | be ours: their records are refused    |
// | words (item names and types, ids,      | 64 bytes     | far above every catalogue name and    |
// |   classes, slot keys, look parts,      |              | slot key, so a cut word never turns   |
// |   versions)                            |              | into a known one                      |
// | lines (chat texts, reasons)            | 256 bytes    | the chat bar takes 120 bytes; room    |
// |                                        |              | for the server's own sentences        |
// | chat (`CHAT_CAP`, display_state.hpp)   | 100 lines    | the chat panel's cap (so at most      |
// |                                        |              | about 32 KB of chat)                  |
// | lists that become rows or cells        | 90 entries   | no window or screen shows more: 18    |
// |   (vendor stock, corpse items, slots,  |              | rows of five 43-px cells fill the     |
// |   characters, accounts, classes)       |              | 830 display pixels of a 1080-pixel    |
// |                                        |              | screen at the display's scale 1.3     |
// | vendor buy-back rows                   | 10           | the Sell view's ten places            |
// | damage dice                            | 3            | main hand, off hand, strength die     |
// | equipment entries                      | slot keys    | an entry under any other key is       |
// |                                        |              | dropped: nothing could show it        |
// | world positions                        | the map and  | where the scene has ground: the       |
// |                                        | 12 tiles     | water and sea floor reach 12 tiles    |
// |                                        | around it    | beyond the 320 x 576 tiles            |
// | houses                                 | 6,454, each  | a house stands on grass, on tiles no  |
// |                                        | with its     | other house covers: the island's      |
// |                                        | corner at a  | 38,724 grass tiles hold at most that  |
// |                                        | world        | many of the smallest (2 x 3)          |
// |                                        | position     |                                       |
// | depleted nodes                         | 1,082, each  | only a tile with a tree or a rock has |
// |                                        | on a prop    | a node; the island has 1,082 of them  |
//
// Texts are cut on a UTF-8 boundary; whatever is cut or refused is reported through the outside
// data log (one line per kind and minute).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorvel/messages.hpp"
#include "quorvel/types.hpp"

namespace client {

inline constexpr std::size_t NAME_BYTES = 64;
inline constexpr std::size_t KEY_BYTES = 2 * NAME_BYTES + 1;
inline constexpr std::size_t WORD_BYTES = 64;
inline constexpr std::size_t LINE_BYTES = 256;
inline constexpr std::size_t UI_LIST_ENTRIES = 90;
inline constexpr std::size_t BUYBACK_ROWS = 10;
inline constexpr std::size_t DICE_ENTRIES = 3;

// The water and sea floor reach this many tiles beyond the map on every side.
inline constexpr int WORLD_MARGIN = 12;
inline constexpr float WORLD_MIN_X = -static_cast<float>(WORLD_MARGIN);
inline constexpr float WORLD_MIN_Z = -static_cast<float>(WORLD_MARGIN);
inline constexpr float WORLD_MAX_X = 320.0f + WORLD_MARGIN;
inline constexpr float WORLD_MAX_Z = 576.0f + WORLD_MARGIN;

// Counted from the shared island map (see the table).
std::size_t max_houses();
std::size_t max_depleted_nodes();

// A ground-plane point the scene can stand something on: finite and within the bound above.
// Anything else is treated as no position at all.
constexpr bool plausible_ground(float x, float z) {
  return x >= WORLD_MIN_X && x <= WORLD_MAX_X && z >= WORLD_MIN_Z && z <= WORLD_MAX_Z;
}
constexpr bool plausible_ground(quorvel::Vec2 p) {
  return plausible_ground(p.x, p.y);
}

// Cuts `s` to at most `max` bytes without splitting a UTF-8 sequence; true when it cut.
bool cut_utf8(std::string& s, std::size_t max);

// Applies every bound above to one message as it arrives, sanitising looks with the shared rules,
// and reports what it cut or refused.
void bound_incoming(quorvel::ServerMessage& message);

}  // namespace client
