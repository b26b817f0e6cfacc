/*
 * Binds the message and record types to the generic templates in the wire namespace, so no field
 * layout is spelled out here. Record readers continue on the caller's WireReader, while
 * ServerMessage starts from a whole payload span and ClientMessage writes into a caller-owned byte
 * vector.
 */
#include "quorvel/messages.hpp"
#include "quorvel/records.hpp"
#include "quorvel/snapshot.hpp"
#include "quorvel/wire_codec.hpp"

namespace quorvel {

// T must declare a static deserialize with this exact signature; a new record type needs its own
// line in the list below.
#define QUORVEL_RECORD_READER(T)                \
  WireResult<T> T::deserialize(WireReader& r) { \
    return wire::read_value<T>(r);              \
  }

QUORVEL_RECORD_READER(ItemStack)
QUORVEL_RECORD_READER(Inventory)
QUORVEL_RECORD_READER(Stats)
QUORVEL_RECORD_READER(CharLook)
QUORVEL_RECORD_READER(CharacterSummary)
QUORVEL_RECORD_READER(ChatEntry)
QUORVEL_RECORD_READER(StockEntry)
QUORVEL_RECORD_READER(BuybackEntry)
QUORVEL_RECORD_READER(AdminAccountInfo)
QUORVEL_RECORD_READER(CharacterSnapshot)
QUORVEL_RECORD_READER(MobSnapshot)
QUORVEL_RECORD_READER(NpcSnapshot)
QUORVEL_RECORD_READER(HouseSnapshot)
QUORVEL_RECORD_READER(CorpseSnapshot)
QUORVEL_RECORD_READER(ChestSnapshot)
QUORVEL_RECORD_READER(DepletedNode)
QUORVEL_RECORD_READER(WorldSnapshot)

#undef QUORVEL_RECORD_READER

void CharLook::serialize(WireWriter& w) const {
  wire::encode(w, *this);
}

void ClientMessage::serialize(std::vector<std::uint8_t>& out) const {
  WireWriter w(out);
  wire::encode(w, *this);
}

WireResult<ServerMessage> ServerMessage::deserialize(std::span<const std::uint8_t> payload) {
  return wire::decode_bytes<ServerMessage>(payload);
}

}  // namespace quorvel
