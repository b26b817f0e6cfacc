#pragma once
// The identity of a server-backed actor: which kind of thing it is and the server's key for it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace client {

struct EntityId {
  struct Player {
    std::string key;  // character key, as in the snapshot's `characters`
    bool operator==(const Player&) const = default;
  };
  struct Mob {
    std::uint32_t id = 0;
    bool operator==(const Mob&) const = default;
  };
  struct Npc {
    std::string id;
    bool operator==(const Npc&) const = default;
  };
  // A resource node on a map tile; only picking builds it.
  struct Node {
    std::int32_t tx = 0;
    std::int32_t ty = 0;
    bool operator==(const Node&) const = default;
  };
  // The footprint's corner tile with the lowest coordinates.
  struct House {
    std::int32_t tx = 0;
    std::int32_t ty = 0;
    bool operator==(const House&) const = default;
  };
  struct Chest {
    bool operator==(const Chest&) const = default;
  };
  struct Corpse {
    std::uint32_t id = 0;
    bool operator==(const Corpse&) const = default;
  };

  using Value = std::variant<Player, Mob, Npc, Node, House, Chest, Corpse>;
  Value value;

  EntityId() = default;
  template <class V>
  requires std::is_constructible_v<Value, V&&> EntityId(V&& v) : value(std::forward<V>(v)) {}

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }

  bool operator==(const EntityId&) const = default;
};

// A borrowed, allocation-free form of an id, for looking actors up by snapshot keys.
struct EntityIdKey {
  std::uint8_t kind = 0;  // the variant index
  std::string_view text;  // Player and Npc
  std::int64_t a = 0;     // Mob and Corpse id, Node and House tile x
  std::int64_t b = 0;     // Node and House tile y

  bool operator==(const EntityIdKey&) const = default;
  std::size_t hash() const;
};

// Valid while `id` lives and is not changed.
EntityIdKey key_of(const EntityId& id);

// The variant index of an id kind.
template <class T, class V = EntityId::Value>
struct IdKind;
template <class T, class... Ts>
struct IdKind<T, std::variant<Ts...>> {
  static constexpr std::uint8_t value = [] {
    std::uint8_t i = 0;
    bool found = false;
    ((found = found || std::is_same_v<T, Ts>, i += found ? 0 : 1), ...);
    return i;
  }();
};
template <class T>
inline constexpr std::uint8_t id_kind = IdKind<T>::value;

struct EntityIdHash {
  std::size_t operator()(const EntityId& id) const { return key_of(id).hash(); }
};

}  // namespace client
