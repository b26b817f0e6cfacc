/*
 * Drains the server's messages once per frame and turns them into changes of the client's state.
 * dispatch_net wraps the engine's handles in a DispatchContext, dispatch_frame works on that
 * context alone, and dispatch_net then hands the requested state change and the collected effects
 * back to the engine. A pending connection error comes first and leaves the inbox untouched for
 * that frame. Otherwise the messages are bounded, checked against the player's place and applied
 * in order of arrival. Chat lines may overshoot their cap within a batch, so settle_chat has to
 * run before anything that relies on trimmed lists and once more at the end.
 */
#include "client/core/dispatch.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

#include "client/core/bounds.hpp"
#include "client/core/outside_data.hpp"
#include "client/core/text.hpp"
#include "engine/log/log.hpp"

namespace client {

namespace {

using SM = quorvel::ServerMessage;

// Drops the oldest entries, which sit at the front, and keeps the newest CHAT_CAP. Were the cap
// 100, a list of 103 would lose its first 3; a list at or below the cap is left as it is.
template <class T>
void cap_front(std::vector<T>& list) {
  if (list.size() > CHAT_CAP)
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(CHAT_CAP));
}

void set_notice(DispatchContext& ctx, std::string text) {
  ctx.session->notice = std::move(text);
}

// In the world, or entering it with this batch (a state change waits for the next frame).
bool in_world(const DispatchContext& ctx) {
  return ctx.current == AppState::Game || ctx.next == AppState::Game;
}

// Trims the chat lists that chat lines took past their cap; the result is that of trimming after
// every line.
void settle_chat(DispatchContext& ctx) {
  // The exchange lowers the flag while reading it, so a second call with no new lines in between
  // does nothing. A list whose flag is down isn't touched.
  if (std::exchange(ctx.chat_log_over, false)) cap_front(ctx.chat_log->entries);
  if (std::exchange(ctx.chat_extras_over, false)) cap_front(ctx.chat_extras->entries);
}

// The chat exists only in the world; a line added elsewhere would greet the next stay.
void system_line(DispatchContext& ctx, const std::string& text) {
  if (!in_world(ctx)) return;
  settle_chat(ctx);  // system lines come uncapped after the lines before them were trimmed
  push_private(ctx.chat_log.write(), ctx.chat_extras.write(), text);
}

// Messages about the world the player stands in: chat, effects, gathering and the world's
// containers. Outside it they would show up in the next stay.
template <class M>
inline constexpr bool world_only =
    std::is_same_v<M, SM::Chat> || std::is_same_v<M, SM::Attack> || std::is_same_v<M, SM::Heal> ||
    std::is_same_v<M, SM::Xp> || std::is_same_v<M, SM::GatherStart> ||
    std::is_same_v<M, SM::VendorStock> || std::is_same_v<M, SM::CorpseLoot> ||
    std::is_same_v<M, SM::HouseChest> || std::is_same_v<M, SM::BuyItemFail> ||
    std::is_same_v<M, SM::PlaceHouseFail> || std::is_same_v<M, SM::DemolishHouseFail> ||
    std::is_same_v<M, SM::CorpseLootFail> || std::is_same_v<M, SM::HouseChestFail>;

// clang-format off
constexpr std::array<std::string_view, 34> MESSAGE_NAMES = {
    "ConnectOk", "ConnectFail", "LoginOk", "LoginFail", "CreateAccountOk", "CreateAccountFail",
    "AdminStatus", "PasswordChangeOk", "PasswordChangeFail", "AdminAccounts", "AdminActionFail",
    "CharacterList", "CreateCharacterOk", "CreateCharacterFail", "SelectCharacterOk",
    "SelectCharacterFail", "DeleteCharacterOk", "DeleteCharacterFail", "WorldState", "Chat",
    "Attack", "Heal", "Xp", "PlayerData", "BuyItemFail", "GatherStart", "PlaceHouseFail",
    "DemolishHouseFail", "GatherEnd", "VendorStock", "CorpseLoot", "CorpseLootFail", "HouseChest",
    "HouseChestFail"};
// clang-format on
static_assert(MESSAGE_NAMES.size() == std::variant_size_v<SM::Variant>);

// False for a message that only makes sense in the world when the player is not in it.
bool in_place(const DispatchContext& ctx, const SM& message) {
  // Only the type of the held alternative matters here; the message's contents are not looked at.
  const bool world = std::visit([](const auto& m) { return world_only<std::decay_t<decltype(m)>>; },
                                message.value);
  if (!world || in_world(ctx)) return true;
  report_outside_data("server message outside the world ignored",
                      MESSAGE_NAMES[message.value.index()]);
  return false;
}

// Every refusal reaches the run log with its reason, whether it becomes a notice or a chat line.
void log_refusal(const SM& message, std::string_view reason) {
  engine::log::info("[net] refused: {} {}", MESSAGE_NAMES[message.value.index()],
                    quoted_for_log(reason));
}

// Moves on only if the frame began in the expected state, so a late reply can't pull the player
// off another screen. ctx.current stays fixed during a batch, which limits it to one step: LoginOk
// followed by SelectCharacterOk in one batch, starting at Login, ends at Characters, because the
// second request expects Characters as the current state.
void request_state(DispatchContext& ctx, AppState from, AppState to) {
  if (ctx.current == from) ctx.next = to;
}

// Shared by login and account creation, whose replies carry the same three values. The session is
// updated whatever the current state, but the screen changes only from Login.
void fill_characters(DispatchContext& ctx, std::vector<quorvel::CharacterSummary> characters,
                     bool is_admin, std::uint32_t max_characters) {
  Session& s = ctx.session.write();
  s.characters = std::move(characters);
  s.is_admin = is_admin;
  s.max_characters = max_characters;
  // The revision goes up even when the new list equals the old one.
  s.characters_rev += 1;
  s.notice.clear();
  request_state(ctx, AppState::Login, AppState::Characters);
}

// Takes in a full or a partial snapshot. A full one replaces the chat log as well; a partial one
// leaves the chat alone and may lean on the held snapshot for houses and chest. Both kinds rebuild
// the depleted tiles and raise the world's revision.
void merge_snapshot(DispatchContext& ctx, quorvel::WorldSnapshot snap) {
  if (snap.full) {
    std::vector<quorvel::ChatEntry> merged = std::move(snap.chat_log);
    // The log now lives in merged; clearing it here keeps chat out of the snapshot that is stored
    // below.
    snap.chat_log.clear();
    // The extras hold the private lines and the client's own system lines. The chat log is about
    // to be replaced by the server's, so they are added again here or they would vanish from it.
    const auto& extras = ctx.chat_extras.read().entries;
    merged.insert(merged.end(), extras.begin(), extras.end());
    // Being stable, the sort leaves snapshot lines ahead of extras with the same second. Snapshot
    // times 10 and 30 with extras at 20 and 30 give 10, 20, 30 (snapshot), 30 (extra). Sorting has
    // to come before the cap, which takes the front to be the oldest.
    std::stable_sort(
        merged.begin(), merged.end(),
        [](const quorvel::ChatEntry& a, const quorvel::ChatEntry& b) { return a.time < b.time; });
    cap_front(merged);
    ctx.chat_log->entries = std::move(merged);
  } else {
    // An equal revision means the held list still applies, so it is copied over whatever the
    // message brought; with a different revision the incoming list stands. This must happen before
    // the held snapshot is overwritten below, since held refers into it.
    const auto& held = ctx.world.read().snapshot;
    if (snap.houses_rev == held.houses_rev) snap.houses = held.houses;
    if (snap.chest_rev == held.chest_rev) snap.chest = held.chest;
  }
  DepletedNodes& depleted = ctx.depleted.write();
  depleted.tiles.clear();
  // Reads the nodes while snap still owns them; the move into the world comes after.
  for (const auto& node : snap.depleted_nodes) depleted.tiles.emplace(node.tx, node.ty);
  WorldState& world = ctx.world.write();
  world.snapshot = std::move(snap);
  world.received = true;
  world.rev += 1;
}

// Applies one message; false when the rest of the batch must be dropped.
bool apply(DispatchContext& ctx, SM& message) {
  // A separate pass over any message that has a reason field. It must run before the second visit,
  // where some cases move the reason out and would leave nothing to log.
  std::visit(
      [&](const auto& m) {
        if constexpr (requires { m.reason; }) log_refusal(message, m.reason);
      },
      message.value);
  return std::visit(
      [&](auto& m) -> bool {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, SM::ConnectOk>) {
          if (m.protocol_version == CLIENT_PROTOCOL_VERSION) {
            ctx.session->account_creation_open = m.account_creation_open;
            set_notice(ctx, "Connected.");
            return true;
          }
          // The error set here isn't shown at once: a later dispatch_frame finds it and turns it
          // into the "Disconnected: ..." notice and the return to the join screen. Returning false
          // discards the remaining messages, which have already left the inbox.
          NetClient& net = ctx.net.write();
          net.disconnect();
          net.error = "Version mismatch (server " + m.protocol_version + ", client " +
                      std::string(CLIENT_PROTOCOL_VERSION) + ") \u2014 update the client";
          engine::log::warn("[net] version mismatch: server {}, client {}",
                            quoted_for_log(m.protocol_version), CLIENT_PROTOCOL_VERSION);
          return false;
        } else if constexpr (std::is_same_v<M, SM::LoginOk> ||
                             std::is_same_v<M, SM::CreateAccountOk>) {
          fill_characters(ctx, std::move(m.characters), m.is_admin, m.max_characters);
        } else if constexpr (std::is_same_v<M, SM::ConnectFail> ||
                             std::is_same_v<M, SM::LoginFail> ||
                             std::is_same_v<M, SM::CreateAccountFail> ||
                             std::is_same_v<M, SM::CreateCharacterFail> ||
                             std::is_same_v<M, SM::SelectCharacterFail> ||
                             std::is_same_v<M, SM::DeleteCharacterFail>) {
          set_notice(ctx, std::move(m.reason));
        } else if constexpr (std::is_same_v<M, SM::AdminStatus>) {
          ctx.session->is_admin = m.is_admin;
          // Losing admin rights closes the admin panel; gaining them doesn't open it.
          if (!m.is_admin) ctx.hud->admin_open = false;
        } else if constexpr (std::is_same_v<M, SM::PasswordChangeOk>) {
          ctx.hud->pw_change_open = false;
          set_notice(ctx, "Password changed.");
          // Outside the world this line is dropped by system_line, and the notice alone carries
          // the news.
          system_line(ctx, "Password changed.");
        } else if constexpr (std::is_same_v<M, SM::PasswordChangeFail> ||
                             std::is_same_v<M, SM::AdminActionFail>) {
          // Copied rather than moved, because the next line needs the reason again.
          set_notice(ctx, m.reason);
          system_line(ctx, m.reason);
        } else if constexpr (std::is_same_v<M, SM::AdminAccounts>) {
          AdminAccounts& a = ctx.admin_accounts.write();
          a.accounts = std::move(m.accounts);
          a.rev += 1;
        } else if constexpr (std::is_same_v<M, SM::CharacterList>) {
          // Refreshes the list in place: unlike fill_characters it keeps the notice, the admin
          // flag and the current screen.
          Session& s = ctx.session.write();
          s.characters = std::move(m.characters);
          s.max_characters = m.max_characters;
          s.unlocked_classes = std::move(m.unlocked_classes);
          s.characters_rev += 1;
        } else if constexpr (std::is_same_v<M, SM::CreateCharacterOk>) {
          set_notice(ctx, "");
          // The held list isn't changed here; the server is asked for it, and the CharacterList
          // case stores the answer.
          ctx.net->send(quorvel::ClientMessage::ListCharacters{});
          request_state(ctx, AppState::CreateCharacter, AppState::Characters);
        } else if constexpr (std::is_same_v<M, SM::SelectCharacterOk>) {
          // Once this sets ctx.next to Game, in_world holds for the rest of the batch, so a chat
          // line right behind this message is kept.
          request_state(ctx, AppState::Characters, AppState::Game);
        } else if constexpr (std::is_same_v<M, SM::DeleteCharacterOk>) {
          set_notice(ctx, "Character deleted");
        } else if constexpr (std::is_same_v<M, SM::WorldState>) {
          // Trims first, so that the merge draws on the extras as they would stand had each line
          // been trimmed on arrival.
          settle_chat(ctx);
          merge_snapshot(ctx, std::move(m.data));
        } else if constexpr (std::is_same_v<M, SM::Chat>) {
          quorvel::ChatEntry entry{std::move(m.sender), std::move(m.text), m.time};
          if (m.is_private) {
            auto& extras = ctx.chat_extras->entries;
            // Copied here and moved into the log further down; the order can't be swapped, as the
            // entry is empty-handed after the move.
            extras.push_back(entry);
            // The flag stays up once raised, until settle_chat lowers it. Trimming later means one
            // erase at the front for a burst of lines, not one per line.
            ctx.chat_extras_over = ctx.chat_extras_over || extras.size() > CHAT_CAP;
          }
          auto& log = ctx.chat_log->entries;
          log.push_back(std::move(entry));
          ctx.chat_log_over = ctx.chat_log_over || log.size() > CHAT_CAP;
        } else if constexpr (std::is_same_v<M, SM::Attack>) {
          // Effects only gather in ctx.fx here; dispatch_net writes them out after the whole
          // batch.
          ctx.fx.emplace_back(FxEvent::Attack{m.attacker_type, std::move(m.attacker_id),
                                              m.target_type, m.attacker_pos, m.target_pos,
                                              m.damage});
        } else if constexpr (std::is_same_v<M, SM::Heal>) {
          ctx.fx.emplace_back(FxEvent::Heal{m.amount, m.target_pos});
        } else if constexpr (std::is_same_v<M, SM::Xp>) {
          ctx.fx.emplace_back(FxEvent::Xp{m.amount, m.target_pos});
        } else if constexpr (std::is_same_v<M, SM::PlayerData>) {
          // Not a world-only message, so it is stored even when it comes before the player enters
          // the world.
          PlayerData& p = ctx.player.write();
          p.inventory = std::move(m.inventory);
          p.equipment = std::move(m.equipment);
          p.stats = std::move(m.stats);
          p.coins = m.coins;
          p.received = true;
        } else if constexpr (std::is_same_v<M, SM::BuyItemFail> ||
                             std::is_same_v<M, SM::PlaceHouseFail> ||
                             std::is_same_v<M, SM::DemolishHouseFail> ||
                             std::is_same_v<M, SM::CorpseLootFail> ||
                             std::is_same_v<M, SM::HouseChestFail>) {
          system_line(ctx, m.reason);
        } else if constexpr (std::is_same_v<M, SM::GatherStart>) {
          GatherProgress& g = ctx.gather.write();
          g.started = ctx.now;
          g.tx = m.tx;
          g.ty = m.ty;
          g.duration_secs = m.duration_secs;
        } else if constexpr (std::is_same_v<M, SM::GatherEnd>) {
          // Clears the start time alone; the tile and duration keep their last values, so a reader
          // has to check started first.
          ctx.gather->started.reset();
        } else if constexpr (std::is_same_v<M, SM::VendorStock>) {
          VendorShop& v = ctx.vendor.write();
          v.npc_id = std::move(m.npc_id);
          v.stock = std::move(m.stock);
          v.buyback = std::move(m.buyback);
          v.rev += 1;
        } else if constexpr (std::is_same_v<M, SM::CorpseLoot>) {
          CorpseLootState& c = ctx.corpse.write();
          c.corpse = m.corpse_id;
          c.items = std::move(m.items);
          c.coins = m.coins;
          c.rev += 1;
          // The HUD gets the same id as the stored loot, so the two agree on which corpse is
          // meant.
          ctx.hud->corpse = m.corpse_id;
        } else if constexpr (std::is_same_v<M, SM::HouseChest>) {
          HouseChestState& h = ctx.house_chest.write();
          h.tile = Tile{m.tx, m.ty};
          h.items = std::move(m.items);
          h.coins = m.coins;
          h.rev += 1;
          ctx.hud->house_chest = Tile{m.tx, m.ty};
        } else {
          // The condition depends on M, so it fails only when a message type reaches this branch.
          // A new alternative in the variant therefore stops the build until it has a case above.
          static_assert(sizeof(M) == 0, "every server message needs a rule");
        }
        return true;
      },
      message.value);
}

}  // namespace

// Whole seconds since 1970, with the fraction cut off: 1.9 gives 1. A clock set before 1970 gives
// 0 rather than a negative time.
std::int64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

void reset_gather_progress(engine::ResMut<GatherProgress> gather) {
  *gather = GatherProgress{};
}

// Adds the line to both lists, so that it outlives the next full snapshot. Nothing is trimmed
// here. The time comes from the local clock, and merge_snapshot later sorts it among the server's
// times.
void push_private(ChatLog& log, ChatExtras& extras, std::string text) {
  quorvel::ChatEntry entry{"[SERVER]", std::move(text), unix_seconds_now()};
  extras.entries.push_back(entry);
  log.entries.push_back(std::move(entry));
}

namespace {

// Reads through the handle without marking a change; writing marks it.
template <class T>
Target<T> target_of(engine::ResMut<T>& r) {
  // Both lambdas hold the handle by reference, so it must outlive the Target. In dispatch_net the
  // handles are parameters and last for the whole call.
  return Target<T>([&r]() -> const T& { return r.read(); }, [&r]() -> T& { return r.get_mut(); });
}

}  // namespace

void dispatch_net(engine::ResMut<NetClient> net, engine::ResMut<Session> session,
                  engine::ResMut<WorldState> world, engine::ResMut<PlayerData> player,
                  engine::ResMut<ChatLog> chat_log, engine::ResMut<ChatExtras> chat_extras,
                  engine::ResMut<GatherProgress> gather, engine::ResMut<DepletedNodes> depleted,
                  engine::Res<engine::State<AppState>> state,
                  engine::ResMut<engine::NextState<AppState>> next_state,
                  engine::ResMut<TextFocus> text_focus, engine::ResMut<HudFlags> hud,
                  engine::ResMut<AdminAccounts> admin_accounts, ContainerPushes pushes,
                  engine::MessageWriter<FxEvent> fx) {
  // The targets are matched by position, so their order has to follow that of the context's
  // fields.
  DispatchContext ctx{
      target_of(net),           target_of(session),           target_of(world),
      target_of(player),        target_of(chat_log),          target_of(chat_extras),
      target_of(gather),        target_of(depleted),          target_of(text_focus),
      target_of(hud),           target_of(admin_accounts),    target_of(pushes.vendor),
      target_of(pushes.corpse), target_of(pushes.house_chest)};
  ctx.current = state->get();
  dispatch_frame(ctx);
  if (ctx.next) next_state->set(*ctx.next);
  // The join screen may have asked for the login screen earlier in this frame, having seen the
  // connection up before the poll found it broken: that request is void now.
  if (ctx.connection_error && ctx.current == AppState::JoinServer &&
      next_state->pending == AppState::Login) {
    next_state->reset();
  }
  for (auto& e : ctx.fx) fx.write(std::move(e));
}

void dispatch_frame(DispatchContext& ctx) {
  // Looks through read() so that a quiet frame doesn't mark the connection as changed; the HUD and
  // text focus below are checked the same way before they are written.
  if (ctx.net.read().error) {
    const std::string error = *ctx.net->take_error();
    ctx.connection_error = true;
    if (is_connected_state(ctx.current)) ctx.next = AppState::JoinServer;
    Session& s = ctx.session.write();
    s.notice = "Disconnected: " + error;
    s.is_admin = false;
    s.account_creation_open = false;
    if (ctx.hud.read().admin_open) ctx.hud->admin_open = false;
    if (ctx.text_focus.read().entity) ctx.text_focus->entity.reset();
    return;  // the inbox waits for the next frame
  }
  if (ctx.net.read().inbox.empty()) return;
  // The batch is moved to a local vector because apply may write to the connection, sending or
  // disconnecting, while the loop runs.
  std::vector<quorvel::ServerMessage> batch = std::move(ctx.net->inbox);
  ctx.net->inbox.clear();
  for (auto& message : batch) {
    bound_incoming(message);
    // Checked message by message, since an earlier one in the batch may have just brought the
    // player into the world. A misplaced message is skipped, while a false from apply ends the
    // batch.
    if (!in_place(ctx, message)) continue;
    if (!apply(ctx, message)) break;
  }
  // Also reached after a break, so chat lines applied before it are still trimmed.
  settle_chat(ctx);
}

}  // namespace client
