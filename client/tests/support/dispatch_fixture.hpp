#pragma once
// Every resource the dispatcher touches, as plain values, and one frame of it over them: for the
// dispatcher's tests and the benchmarks of what a server message costs.

#include <chrono>
#include <optional>
#include <vector>

#include "client/core/dispatch.hpp"

namespace client::testing {

struct DispatchFixture {
  NetClient net;
  Session session;
  WorldState world;
  PlayerData player;
  ChatLog chat_log;
  ChatExtras chat_extras;
  GatherProgress gather;
  DepletedNodes depleted;
  TextFocus text_focus;
  HudFlags hud;
  AdminAccounts admin_accounts;
  VendorShop vendor;
  CorpseLootState corpse;
  HouseChestState house_chest;
  std::optional<AppState> next;
  std::vector<FxEvent> fx;
  std::chrono::steady_clock::time_point now =
      std::chrono::steady_clock::time_point(std::chrono::seconds(123));

  // Runs one frame of the dispatcher in `state`; returns the context for its `written` marks.
  DispatchContext frame(AppState state) {
    DispatchContext ctx{Target(net),    Target(session),        Target(world),
                        Target(player), Target(chat_log),       Target(chat_extras),
                        Target(gather), Target(depleted),       Target(text_focus),
                        Target(hud),    Target(admin_accounts), Target(vendor),
                        Target(corpse), Target(house_chest)};
    ctx.current = state;
    ctx.now = now;
    dispatch_frame(ctx);
    next = ctx.next;
    fx = ctx.fx;
    return ctx;
  }
};

}  // namespace client::testing
