#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/display_state.hpp"
#include "client/core/fx_event.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "engine/ecs/ecs.hpp"
#include "quorvel/messages.hpp"

namespace client {

inline constexpr std::string_view CLIENT_PROTOCOL_VERSION = quorvel::PROTOCOL_VERSION;

// A resource the dispatcher may write. It is fetched for writing only when a message really
// changes it, so readers that watch for changes are not woken every frame.
template <class T>
class Target {
 public:
  explicit Target(T& direct)
      : read_([&direct]() -> const T& { return direct; }),
        write_([&direct]() -> T& { return direct; }) {}
  Target(std::function<const T&()> read, std::function<T&()> write)
      : read_(std::move(read)), write_(std::move(write)) {}

  const T& read() const { return read_(); }
  T& write() {
    written_ = true;
    return write_();
  }
  T* operator->() { return &write(); }
  bool written() const { return written_; }

 private:
  std::function<const T&()> read_;
  std::function<T&()> write_;
  bool written_ = false;
};

// Everything one frame of the dispatcher reads and writes.
struct DispatchContext {
  Target<NetClient> net;
  Target<Session> session;
  Target<WorldState> world;
  Target<PlayerData> player;
  Target<ChatLog> chat_log;
  Target<ChatExtras> chat_extras;
  Target<GatherProgress> gather;
  Target<DepletedNodes> depleted;
  Target<TextFocus> text_focus;
  Target<HudFlags> hud;
  Target<AdminAccounts> admin_accounts;
  Target<VendorShop> vendor;
  Target<CorpseLootState> corpse;
  Target<HouseChestState> house_chest;
  AppState current = AppState::Intro;
  // Outputs: the requested next state and the effect messages, in order.
  std::optional<AppState> next{};
  // Set when this frame took a connection error.
  bool connection_error = false;
  // Chat lists appended to past their cap and not trimmed yet: a burst of lines is trimmed once,
  // before anything else reads or adds to the lists, not once per line.
  bool chat_log_over = false;
  bool chat_extras_over = false;
  std::vector<FxEvent> fx{};
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

// One frame: the waiting connection error alone, or else every message of the inbox in order.
void dispatch_frame(DispatchContext& ctx);

// The vendor, corpse and house chest contents that the server pushes.
struct ContainerPushes {
  using SystemParams =
      engine::ParamList<engine::ResMut<VendorShop>, engine::ResMut<CorpseLootState>,
                        engine::ResMut<HouseChestState>>;
  engine::ResMut<VendorShop> vendor;
  engine::ResMut<CorpseLootState> corpse;
  engine::ResMut<HouseChestState> house_chest;
};

// The per-frame system: applies what the network client received, once per frame, chained after
// the network poll.
void dispatch_net(engine::ResMut<NetClient> net, engine::ResMut<Session> session,
                  engine::ResMut<WorldState> world, engine::ResMut<PlayerData> player,
                  engine::ResMut<ChatLog> chat_log, engine::ResMut<ChatExtras> chat_extras,
                  engine::ResMut<GatherProgress> gather, engine::ResMut<DepletedNodes> depleted,
                  engine::Res<engine::State<AppState>> state,
                  engine::ResMut<engine::NextState<AppState>> next_state,
                  engine::ResMut<TextFocus> text_focus, engine::ResMut<HudFlags> hud,
                  engine::ResMut<AdminAccounts> admin_accounts, ContainerPushes pushes,
                  engine::MessageWriter<FxEvent> fx);

// On entering and on leaving the world: a gathering belongs to one stay.
void reset_gather_progress(engine::ResMut<GatherProgress> gather);

// Appends a "[SERVER]" line to both chat lists, uncapped.
void push_private(ChatLog& log, ChatExtras& extras, std::string text);

// Whole seconds since the Unix epoch; 0 before it.
std::int64_t unix_seconds_now();

}  // namespace client
