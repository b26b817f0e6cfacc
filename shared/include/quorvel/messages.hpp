/*
 * Defines the requests a client can send and the replies and pushes a server can send as plain
 * value structs, and wraps each direction in a message type that holds one `std::variant`. Each
 * struct hands its members to the codec through `fields`, so no message has encoding code of its
 * own here. On the way out, a variant converts to `ClientMessage` and `serialize` appends its
 * bytes; on the way in, `ServerMessage::deserialize` turns a payload into a `WireResult`. A new
 * message needs its struct, an alias in the wrapper and a place in `Variant`, and that place
 * shifts the tags of the variants after it.
 */
#pragma once

// The two message enumerations of the protocol. The index of a variant in `Variant` is its tag on
// the wire, so the order of the variants, and of the fields inside each, is part of the protocol.
// The client writes only `ClientMessage` and reads only `ServerMessage`; the opposite directions
// live in the test-support library.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quorvel/records.hpp"
#include "quorvel/snapshot.hpp"
#include "quorvel/types.hpp"
#include "quorvel/wire.hpp"

namespace quorvel {

// Fallback for a `V` that is not a `std::variant`. The trait guards the converting constructors of
// both messages: a copy from a non-const `ClientMessage` deduces `T` as `ClientMessage&`, which is
// no alternative after decay, so the template drops out and the copy constructor is chosen.
template <class T, class V>
inline constexpr bool is_alternative_of = false;
// Matches by exact type, with no conversions: `Login` is an alternative of
// `ClientMessage::Variant`, a `std::string` is not. The caller must decay `T` first, since `const
// Login&` would compare unequal to `Login`. An empty variant list folds to false.
template <class T, class... A>
inline constexpr bool is_alternative_of<T, std::variant<A...>> = (std::is_same_v<T, A> || ...);

// The protocol version that this library speaks; the server's must be equal.
inline constexpr std::string_view PROTOCOL_VERSION = "0.19.0";

// The variants of `ClientMessage`, in tag order (also reachable as `ClientMessage::Login` etc.).
namespace client_messages {

// Tag 0, and also what a default `ClientMessage` holds. The struct is an aggregate, so
// `Login{"ann", "pw"}` fills the members in declaration order; with two strings, swapping the
// members would still compile and silently exchange their meaning.
struct Login {
  std::string account_name;
  std::string password;

  // `Self` deduces to `Login` or `const Login`, so one function serves both directions: a mutable
  // object yields references that can be assigned through, a const one yields const references for
  // writing. The tuple refers into `s` and must not outlive it. The other `fields` functions work
  // the same way.
  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.account_name, s.password);
  }
  // Compares member by member and is independent of `fields`, so a member left out of `fields`
  // would still count here although the codec never sees it.
  bool operator==(const Login&) const = default;
};

// Same members as `Login` but a separate type, because the variant picks its alternative by type.
// The tag, 1 instead of 0, is all that tells the two requests apart on the wire.
struct CreateAccount {
  std::string account_name;
  std::string password;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.account_name, s.password);
  }
  bool operator==(const CreateAccount&) const = default;
};

// Both members are strings, so their order alone says which password is the old one. No account
// name travels with the request.
struct ChangePassword {
  std::string old_password;
  std::string new_password;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.old_password, s.new_password);
  }
  bool operator==(const ChangePassword&) const = default;
};

// A request without content: its tag, 3, carries the whole meaning.
struct AdminListAccounts {
  template <class Self>
  static auto fields(Self&) {
    // An empty tuple gives the codec nothing to write after the tag. The parameter is unnamed
    // because no member is read; it stays so that generic code can call `fields` alike on every
    // message.
    return std::tuple<>();
  }
  bool operator==(const AdminListAccounts&) const = default;
};

// Same members as `CreateAccount`, kept apart by its own tag, 4. It has no administrator flag;
// `AdminSetAdmin` carries that separately.
struct AdminCreateAccount {
  std::string account_name;
  std::string password;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.account_name, s.password);
  }
  bool operator==(const AdminCreateAccount&) const = default;
};

// Carries the wanted state rather than a toggle, so the same message sent twice asks for the same
// result. A default-constructed one asks for false.
struct AdminSetAdmin {
  std::string account_name;
  bool is_admin = false;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.account_name, s.is_admin);
  }
  bool operator==(const AdminSetAdmin&) const = default;
};

struct ListCharacters {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const ListCharacters&) const = default;
};

// The only request with a nested record. That is why `CharLook` declares `serialize` as well as
// `deserialize`: it goes out here and comes back inside `CharacterSummary`.
struct CreateCharacter {
  std::string character_name;
  std::string class_name;
  CharLook look;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.character_name, s.class_name, s.look);
  }
  bool operator==(const CreateCharacter&) const = default;
};

// The name is the `name` of a `CharacterSummary`; no list position is sent, so the request does
// not depend on the order of the list.
struct SelectCharacter {
  std::string character_name;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.character_name);
  }
  bool operator==(const SelectCharacter&) const = default;
};

// Empty like `Logout`, but a different request: tag 9 here, tag 40 there.
struct LeaveWorld {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const LeaveWorld&) const = default;
};

// Identical in shape to `SelectCharacter`, with tag 10 against 8. If the two changed places in
// `Variant`, a peer with the old order would decode a selection as a deletion without any error.
struct DeleteCharacter {
  std::string character_name;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.character_name);
  }
  bool operator==(const DeleteCharacter&) const = default;
};

// Holds a vector only, with no position or speed. Whether the character runs travels separately in
// `SetRunning`.
struct Move {
  Vec2 direction;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.direction);
  }
  bool operator==(const Move&) const = default;
};

// Sends the text alone; sender, time and the private flag exist only in the server's `Chat`. The
// two share a name, which is possible because each direction has its own namespace.
struct Chat {
  std::string text;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.text);
  }
  bool operator==(const Chat&) const = default;
};

// The id is paired with a type that says what kind of thing it names. A default-constructed
// message has type `None`, an empty id and `attack` false.
struct SetTarget {
  TargetType target_type = TargetType::None;
  std::string target_id;
  bool attack = false;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.target_type, s.target_id, s.attack);
  }
  bool operator==(const SetTarget&) const = default;
};

// Names no target itself; type and id of a target travel in `SetTarget`.
struct AttackTarget {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const AttackTarget&) const = default;
};

// The item is named by catalogue text, as in `StockEntry::item_name`, not by its row in the stock.
struct BuyItem {
  std::string vendor_id;
  std::string item_name;
  // Signed and 0 by default, so the type itself rules out neither zero nor negative amounts; a
  // caller has to set it.
  std::int32_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.vendor_id, s.item_name, s.amount);
  }
  bool operator==(const BuyItem&) const = default;
};

// Carries an index but no amount, unlike `BuyItem` and `InventoryMove`, so a partial sale cannot
// be expressed.
struct SellItem {
  std::string vendor_id;
  std::uint64_t index = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.vendor_id, s.index);
  }
  bool operator==(const SellItem&) const = default;
};

// Same shape as `SellItem`, told apart by tag 17 against 16.
struct VendorBuyback {
  std::string vendor_id;
  // Position of the row in `VendorStock::buyback`. It has meaning only against the list it was
  // read from: once a row leaves the front, the former row 2 is row 1.
  std::uint64_t index = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.vendor_id, s.index);
  }
  bool operator==(const VendorBuyback&) const = default;
};

// `amount` lets a move name part of a stack, for example 5 out of 20.
struct InventoryMove {
  std::uint64_t from_slot = 0;
  std::uint64_t to_slot = 0;
  std::int32_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.from_slot, s.to_slot, s.amount);
  }
  bool operator==(const InventoryMove&) const = default;
};

struct UseItem {
  std::uint64_t index = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.index);
  }
  bool operator==(const UseItem&) const = default;
};

// 64-bit to match `PlayerData::coins`; item counts elsewhere are 32-bit.
struct CheatAddCoins {
  std::int64_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.amount);
  }
  bool operator==(const CheatAddCoins&) const = default;
};

// Mixes two kinds of address: a number for the item and a text key for the equipment slot.
struct EquipItem {
  std::uint64_t index = 0;
  std::string equipment_slot;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.index, s.equipment_slot);
  }
  bool operator==(const EquipItem&) const = default;
};

// The slot key is enough, because `EquipmentMap` maps a slot to one item name.
struct UnequipItem {
  std::string equipment_slot;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.equipment_slot);
  }
  bool operator==(const UnequipItem&) const = default;
};

// Both ends are equipment slot keys in text form, unlike the numeric slots of `InventoryMove`.
struct MoveEquipment {
  std::string from_slot;
  std::string to_slot;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.from_slot, s.to_slot);
  }
  bool operator==(const MoveEquipment&) const = default;
};

// Integer tile coordinates plus two enumerations. The defaults are a `House` facing `South` at (0,
// 0), which is an ordinary value and not a marker for "unset".
struct PlaceHouse {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  HouseKind kind = HouseKind::House;
  HouseFacing facing = HouseFacing::South;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.kind, s.facing);
  }
  bool operator==(const PlaceHouse&) const = default;
};

// The coordinates alone identify the house; kind and facing are not repeated.
struct DemolishHouse {
  std::int32_t tx = 0;
  std::int32_t ty = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty);
  }
  bool operator==(const DemolishHouse&) const = default;
};

// Has no coordinates, in contrast to `HouseChestDeposit`, which says which chest it means.
struct ChestDeposit {
  std::uint64_t index = 0;
  std::int32_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.index, s.amount);
  }
  bool operator==(const ChestDeposit&) const = default;
};

// Mirror of `ChestDeposit` with the same members; the direction of the transfer lies only in the
// tag, 26 for deposit and 27 for withdrawal.
struct ChestWithdraw {
  std::uint64_t index = 0;
  std::int32_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.index, s.amount);
  }
  bool operator==(const ChestWithdraw&) const = default;
};

// Coins go by 64-bit amount and without an index, since they are kept as a number beside the slots
// and not as a stack in one of them.
struct ChestDepositCoins {
  std::int64_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.amount);
  }
  bool operator==(const ChestDepositCoins&) const = default;
};

struct ChestWithdrawCoins {
  std::int64_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.amount);
  }
  bool operator==(const ChestWithdrawCoins&) const = default;
};

struct OpenVendor {
  std::string npc_id;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.npc_id);
  }
  bool operator==(const OpenVendor&) const = default;
};

// Takes only the corpse id; `LootCorpseItem` adds an index to single out one entry.
struct LootCorpse {
  std::uint32_t corpse_id = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.corpse_id);
  }
  bool operator==(const LootCorpse&) const = default;
};

struct LootCorpseItem {
  std::uint32_t corpse_id = 0;
  std::uint64_t index = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.corpse_id, s.index);
  }
  bool operator==(const LootCorpseItem&) const = default;
};

// Shares its two members with `DemolishHouse`, so here too nothing but the tag, 33 against 25,
// separates a harmless request from a destructive one.
struct OpenHouseChest {
  std::int32_t tx = 0;
  std::int32_t ty = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty);
  }
  bool operator==(const OpenHouseChest&) const = default;
};

// Repeats the coordinates of the house, so the message says which chest it means without relying
// on an earlier `OpenHouseChest`.
struct HouseChestDeposit {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  std::uint64_t index = 0;
  std::int32_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.index, s.amount);
  }
  bool operator==(const HouseChestDeposit&) const = default;
};

struct HouseChestWithdraw {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  std::uint64_t index = 0;
  std::int32_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.index, s.amount);
  }
  bool operator==(const HouseChestWithdraw&) const = default;
};

// The coin counterpart of `HouseChestDeposit`: no index, and a 64-bit amount.
struct HouseChestDepositCoins {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  std::int64_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.amount);
  }
  bool operator==(const HouseChestDepositCoins&) const = default;
};

struct HouseChestWithdrawCoins {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  std::int64_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.amount);
  }
  bool operator==(const HouseChestWithdrawCoins&) const = default;
};

struct SetRunning {
  bool running = false;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.running);
  }
  bool operator==(const SetRunning&) const = default;
};

// Two floats side by side, run before walk; an aggregate initializer such as `{6.0f, 3.0f}` gives
// run 6 and walk 3.
struct CheatSetMoveSpeed {
  float run = 0.0f;
  float walk = 0.0f;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.run, s.walk);
  }
  // Float comparison rules apply: a message holding NaN is unequal even to its own copy, and 0.0
  // equals -0.0.
  bool operator==(const CheatSetMoveSpeed&) const = default;
};

// Last alternative, tag 40. A variant appended after it would get 41 and leave the existing tags
// alone.
struct Logout {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const Logout&) const = default;
};

}  // namespace client_messages

// A request to the game server.
struct ClientMessage {
  using Login = client_messages::Login;
  using CreateAccount = client_messages::CreateAccount;
  using ChangePassword = client_messages::ChangePassword;
  using AdminListAccounts = client_messages::AdminListAccounts;
  using AdminCreateAccount = client_messages::AdminCreateAccount;
  using AdminSetAdmin = client_messages::AdminSetAdmin;
  using ListCharacters = client_messages::ListCharacters;
  using CreateCharacter = client_messages::CreateCharacter;
  using SelectCharacter = client_messages::SelectCharacter;
  using LeaveWorld = client_messages::LeaveWorld;
  using DeleteCharacter = client_messages::DeleteCharacter;
  using Move = client_messages::Move;
  using Chat = client_messages::Chat;
  using SetTarget = client_messages::SetTarget;
  using AttackTarget = client_messages::AttackTarget;
  using BuyItem = client_messages::BuyItem;
  using SellItem = client_messages::SellItem;
  using VendorBuyback = client_messages::VendorBuyback;
  using InventoryMove = client_messages::InventoryMove;
  using UseItem = client_messages::UseItem;
  using CheatAddCoins = client_messages::CheatAddCoins;
  using EquipItem = client_messages::EquipItem;
  using UnequipItem = client_messages::UnequipItem;
  using MoveEquipment = client_messages::MoveEquipment;
  using PlaceHouse = client_messages::PlaceHouse;
  using DemolishHouse = client_messages::DemolishHouse;
  using ChestDeposit = client_messages::ChestDeposit;
  using ChestWithdraw = client_messages::ChestWithdraw;
  using ChestDepositCoins = client_messages::ChestDepositCoins;
  using ChestWithdrawCoins = client_messages::ChestWithdrawCoins;
  using OpenVendor = client_messages::OpenVendor;
  using LootCorpse = client_messages::LootCorpse;
  using LootCorpseItem = client_messages::LootCorpseItem;
  using OpenHouseChest = client_messages::OpenHouseChest;
  using HouseChestDeposit = client_messages::HouseChestDeposit;
  using HouseChestWithdraw = client_messages::HouseChestWithdraw;
  using HouseChestDepositCoins = client_messages::HouseChestDepositCoins;
  using HouseChestWithdrawCoins = client_messages::HouseChestWithdrawCoins;
  using SetRunning = client_messages::SetRunning;
  using CheatSetMoveSpeed = client_messages::CheatSetMoveSpeed;
  using Logout = client_messages::Logout;

  using Variant =
      std::variant<Login, CreateAccount, ChangePassword, AdminListAccounts, AdminCreateAccount,
                   AdminSetAdmin, ListCharacters, CreateCharacter, SelectCharacter, LeaveWorld,
                   DeleteCharacter, Move, Chat, SetTarget, AttackTarget, BuyItem, SellItem,
                   VendorBuyback, InventoryMove, UseItem, CheatAddCoins, EquipItem, UnequipItem,
                   MoveEquipment, PlaceHouse, DemolishHouse, ChestDeposit, ChestWithdraw,
                   ChestDepositCoins, ChestWithdrawCoins, OpenVendor, LootCorpse, LootCorpseItem,
                   OpenHouseChest, HouseChestDeposit, HouseChestWithdraw, HouseChestDepositCoins,
                   HouseChestWithdrawCoins, SetRunning, CheatSetMoveSpeed, Logout>;
  // The active alternative is the message; `value.index()` is the number that becomes the tag.
  Variant value;

  // Value-initializes the first alternative, so an untouched message is a `Login` with empty
  // strings, not an empty state.
  ClientMessage() = default;
  // Lets a variant stand where a message is expected: `send(ClientMessage::Logout{})`.
  template <class T, std::enable_if_t<is_alternative_of<std::decay_t<T>, Variant>, int> = 0>
  ClientMessage(T&& v) : value(std::forward<T>(v)) {}

  // Exposes the variant as the single field, so the wrapper adds no data of its own to what the
  // codec walks.
  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.value);
  }
  // Variants compare the active alternative first and its members second: `Login{"a", "b"}` and
  // `CreateAccount{"a", "b"}` are unequal despite equal text.
  bool operator==(const ClientMessage&) const = default;

  // Appends the payload of this request (no frame length) to `out`. Cannot fail.
  void serialize(std::vector<std::uint8_t>& out) const;
};

// The variants of `ServerMessage`, in tag order.
namespace server_messages {

// Tag 0 on this side. The version is text like `PROTOCOL_VERSION`, to be compared for equality and
// not ordered: as text, "0.9.0" sorts after "0.19.0".
struct ConnectOk {
  std::string protocol_version;
  bool account_creation_open = false;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.protocol_version, s.account_creation_open);
  }
  bool operator==(const ConnectOk&) const = default;
};

struct ConnectFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const ConnectFail&) const = default;
};

// Answers with the character list included. `max_characters` defaults to 0, which is also what it
// reads before a decoded value replaces it.
struct LoginOk {
  std::vector<CharacterSummary> characters;
  bool is_admin = false;
  std::uint32_t max_characters = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.characters, s.is_admin, s.max_characters);
  }
  bool operator==(const LoginOk&) const = default;
};

struct LoginFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const LoginFail&) const = default;
};

// Same members as `LoginOk` in the same order, but its own type and tag (4 against 2), so a
// receiver can tell which request succeeded.
struct CreateAccountOk {
  std::vector<CharacterSummary> characters;
  bool is_admin = false;
  std::uint32_t max_characters = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.characters, s.is_admin, s.max_characters);
  }
  bool operator==(const CreateAccountOk&) const = default;
};

struct CreateAccountFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const CreateAccountFail&) const = default;
};

// Carries the flag alone, apart from the login replies that also contain it.
struct AdminStatus {
  bool is_admin = false;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.is_admin);
  }
  bool operator==(const AdminStatus&) const = default;
};

struct PasswordChangeOk {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const PasswordChangeOk&) const = default;
};

struct PasswordChangeFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const PasswordChangeFail&) const = default;
};

struct AdminAccounts {
  std::vector<AdminAccountInfo> accounts;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.accounts);
  }
  bool operator==(const AdminAccounts&) const = default;
};

// One failure type with a reason text and no field that says which administrative request it
// refers to.
struct AdminActionFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const AdminActionFail&) const = default;
};

// Not interchangeable with `LoginOk`: there is no `is_admin`, so `max_characters` comes directly
// after the characters, and the unlocked classes follow.
struct CharacterList {
  std::vector<CharacterSummary> characters;
  std::uint32_t max_characters = 0;
  std::vector<std::string> unlocked_classes;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.characters, s.max_characters, s.unlocked_classes);
  }
  bool operator==(const CharacterList&) const = default;
};

struct CreateCharacterOk {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const CreateCharacterOk&) const = default;
};

struct CreateCharacterFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const CreateCharacterFail&) const = default;
};

struct SelectCharacterOk {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const SelectCharacterOk&) const = default;
};

struct SelectCharacterFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const SelectCharacterFail&) const = default;
};

struct DeleteCharacterOk {
  template <class Self>
  static auto fields(Self&) {
    return std::tuple<>();
  }
  bool operator==(const DeleteCharacterOk&) const = default;
};

struct DeleteCharacterFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const DeleteCharacterFail&) const = default;
};

// Wraps the snapshot in a type of its own so that it can take part in the variant; its contents
// are defined by `WorldSnapshot`.
struct WorldState {
  WorldSnapshot data;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.data);
  }
  bool operator==(const WorldState&) const = default;
};

// Resembles `ChatEntry` but adds `is_private` and uses plain strings, so the two cannot be
// assigned to each other.
struct Chat {
  std::string sender;
  std::string text;
  std::int64_t time = 0;
  bool is_private = false;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.sender, s.text, s.time, s.is_private);
  }
  bool operator==(const Chat&) const = default;
};

// Describes both ends with type, id and position, so the event carries its own coordinates and
// needs no lookup by id for them.
struct Attack {
  TargetType attacker_type = TargetType::None;
  std::string attacker_id;
  TargetType target_type = TargetType::None;
  std::string target_id;
  std::int32_t damage = 0;
  std::string weapon_image;
  Vec2 attacker_pos;
  Vec2 target_pos;

  template <class Self>
  static auto fields(Self& s) {
    // Attacker type and id, then target type and id, then damage and image, and both positions
    // last. Members of equal type sit in both halves, so an exchange here would compile and decode
    // with the roles reversed.
    return std::tie(s.attacker_type, s.attacker_id, s.target_type, s.target_id, s.damage,
                    s.weapon_image, s.attacker_pos, s.target_pos);
  }
  bool operator==(const Attack&) const = default;
};

struct Heal {
  TargetType target_type = TargetType::None;
  std::string target_id;
  std::int32_t amount = 0;
  Vec2 target_pos;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.target_type, s.target_id, s.amount, s.target_pos);
  }
  bool operator==(const Heal&) const = default;
};

// Has a position but no id, so the receiver learns where the amount belongs and not to whom.
struct Xp {
  std::int32_t amount = 0;
  Vec2 target_pos;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.amount, s.target_pos);
  }
  bool operator==(const Xp&) const = default;
};

// Bag, worn equipment, derived stats and coins in one message, whole rather than as differences.
// `coins` stands beside the inventory and takes no slot in it.
struct PlayerData {
  Inventory inventory;
  EquipmentMap equipment;
  Stats stats;
  std::int64_t coins = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.inventory, s.equipment, s.stats, s.coins);
  }
  bool operator==(const PlayerData&) const = default;
};

struct BuyItemFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const BuyItemFail&) const = default;
};

// `duration_secs` is a float, so fractions of a second such as 1.5 can be expressed.
struct GatherStart {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  float duration_secs = 0.0f;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.duration_secs);
  }
  bool operator==(const GatherStart&) const = default;
};

struct PlaceHouseFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const PlaceHouseFail&) const = default;
};

struct DemolishHouseFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const DemolishHouseFail&) const = default;
};

// An absent `item` differs from an empty name: `std::nullopt` means no item was given at all.
// `amount` is a separate field and present in both cases, so test `item` before using it.
struct GatherEnd {
  std::optional<std::string> item;
  std::int32_t amount = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.item, s.amount);
  }
  bool operator==(const GatherEnd&) const = default;
};

// Sends both lists together; the position of a row in `buyback` is what `VendorBuyback::index`
// refers to, so their order must be kept.
struct VendorStock {
  std::string npc_id;
  std::vector<StockEntry> stock;
  std::vector<BuybackEntry> buyback;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.npc_id, s.stock, s.buyback);
  }
  bool operator==(const VendorStock&) const = default;
};

// `items` is a dense list of stacks, without the empty slots an `Inventory` can have.
struct CorpseLoot {
  std::uint32_t corpse_id = 0;
  std::vector<ItemStack> items;
  std::int64_t coins = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.corpse_id, s.items, s.coins);
  }
  bool operator==(const CorpseLoot&) const = default;
};

struct CorpseLootFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const CorpseLootFail&) const = default;
};

// Uses `Inventory`, so empty slots are kept and a stack's index is its slot number. The
// coordinates tell the receiver which house the contents belong to.
struct HouseChest {
  std::int32_t tx = 0;
  std::int32_t ty = 0;
  Inventory items;
  std::int64_t coins = 0;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.tx, s.ty, s.items, s.coins);
  }
  bool operator==(const HouseChest&) const = default;
};

// Gives only a reason; unlike `HouseChest` it does not repeat the coordinates.
struct HouseChestFail {
  std::string reason;

  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.reason);
  }
  bool operator==(const HouseChestFail&) const = default;
};

}  // namespace server_messages

// A reply or push from the game server.
struct ServerMessage {
  using ConnectOk = server_messages::ConnectOk;
  using ConnectFail = server_messages::ConnectFail;
  using LoginOk = server_messages::LoginOk;
  using LoginFail = server_messages::LoginFail;
  using CreateAccountOk = server_messages::CreateAccountOk;
  using CreateAccountFail = server_messages::CreateAccountFail;
  using AdminStatus = server_messages::AdminStatus;
  using PasswordChangeOk = server_messages::PasswordChangeOk;
  using PasswordChangeFail = server_messages::PasswordChangeFail;
  using AdminAccounts = server_messages::AdminAccounts;
  using AdminActionFail = server_messages::AdminActionFail;
  using CharacterList = server_messages::CharacterList;
  using CreateCharacterOk = server_messages::CreateCharacterOk;
  using CreateCharacterFail = server_messages::CreateCharacterFail;
  using SelectCharacterOk = server_messages::SelectCharacterOk;
  using SelectCharacterFail = server_messages::SelectCharacterFail;
  using DeleteCharacterOk = server_messages::DeleteCharacterOk;
  using DeleteCharacterFail = server_messages::DeleteCharacterFail;
  using WorldState = server_messages::WorldState;
  using Chat = server_messages::Chat;
  using Attack = server_messages::Attack;
  using Heal = server_messages::Heal;
  using Xp = server_messages::Xp;
  using PlayerData = server_messages::PlayerData;
  using BuyItemFail = server_messages::BuyItemFail;
  using GatherStart = server_messages::GatherStart;
  using PlaceHouseFail = server_messages::PlaceHouseFail;
  using DemolishHouseFail = server_messages::DemolishHouseFail;
  using GatherEnd = server_messages::GatherEnd;
  using VendorStock = server_messages::VendorStock;
  using CorpseLoot = server_messages::CorpseLoot;
  using CorpseLootFail = server_messages::CorpseLootFail;
  using HouseChest = server_messages::HouseChest;
  using HouseChestFail = server_messages::HouseChestFail;

  using Variant =
      std::variant<ConnectOk, ConnectFail, LoginOk, LoginFail, CreateAccountOk, CreateAccountFail,
                   AdminStatus, PasswordChangeOk, PasswordChangeFail, AdminAccounts,
                   AdminActionFail, CharacterList, CreateCharacterOk, CreateCharacterFail,
                   SelectCharacterOk, SelectCharacterFail, DeleteCharacterOk, DeleteCharacterFail,
                   WorldState, Chat, Attack, Heal, Xp, PlayerData, BuyItemFail, GatherStart,
                   PlaceHouseFail, DemolishHouseFail, GatherEnd, VendorStock, CorpseLoot,
                   CorpseLootFail, HouseChest, HouseChestFail>;
  // Holds the decoded alternative; read it with `std::visit` or `std::get_if`, since `std::get`
  // throws when another alternative is active.
  Variant value;

  // Starts as a `ConnectOk` with an empty version and closed account creation. A default object
  // therefore looks like a real reply and must not be taken for "nothing received".
  ServerMessage() = default;
  // Lets a variant stand where a message is expected: `send(ClientMessage::Logout{})`.
  template <class T, std::enable_if_t<is_alternative_of<std::decay_t<T>, Variant>, int> = 0>
  ServerMessage(T&& v) : value(std::forward<T>(v)) {}

  // The mutable form lets a decoder assign the variant through the returned reference.
  template <class Self>
  static auto fields(Self& s) {
    return std::tie(s.value);
  }
  // Deep comparison: vectors, maps and nested records are compared by content, so its cost grows
  // with the message, most of all for a `WorldState`.
  bool operator==(const ServerMessage&) const = default;

  // Reads one message from the front of a payload; bytes after it are ignored.
  static WireResult<ServerMessage> deserialize(std::span<const std::uint8_t> payload);
};

}  // namespace quorvel
