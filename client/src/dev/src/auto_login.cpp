/*
 * Carries the client from start-up to a chosen character without input, using settings read from
 * the environment. auto_connect starts the connection; after that auto_login_system runs
 * login_sequence on each call, which looks at the current screen, the connection and the flags in
 * AutoLogin and takes whatever steps are due. Nothing waits for a reply: progress shows up as a
 * changed state or character list on a later call. The same system also applies the world-entry
 * switches, which work without credentials.
 */
#include "client/dev/auto_login.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "client/core/text.hpp"
#include "client/dev/dev.hpp"
#include "engine/log/log.hpp"
#include "quorvel/equipment.hpp"

namespace client {

namespace {

// Calls `fn` with every piece of `text` between `sep`s (empty pieces included).
template <class Fn>
void for_each_piece(std::string_view text, char sep, Fn&& fn) {
  while (true) {
    const auto at = text.find(sep);
    // Without a separator `at` is npos, and substr then takes all that is left. So "a,,b" gives
    // "a", "" and "b", and an empty text gives one empty piece.
    fn(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

// Exactly three numbers make a colour; anything else leaves the default.
std::array<float, 3> parse_colour(std::string_view value) {
  std::vector<float> nums;
  for_each_piece(value, ',', [&](std::string_view part) {
    // Pieces that do not parse are skipped before the count, so "1,x,0.5,0" still gives the colour
    // 1, 0.5, 0.
    if (const auto n = parse_float(trim_blank(part))) nums.push_back(*n);
  });
  if (nums.size() != 3) return {1.0f, 1.0f, 1.0f};
  return {nums[0], nums[1], nums[2]};
}

}  // namespace

std::optional<Credentials> parse_autologin(std::string_view value) {
  const auto first = value.find(':');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  Credentials c;
  c.account = std::string(value.substr(0, first));
  const std::string_view rest = value.substr(first + 1);
  const auto second = rest.find(':');
  // With no second colon this takes the whole rest. "ann:pw:Bo:b" gives account "ann", password
  // "pw" and character "Bo:b", while "ann:pw" leaves the character empty.
  c.password = std::string(rest.substr(0, second));
  if (second != std::string_view::npos) c.character = std::string(rest.substr(second + 1));
  return c;
}

void apply_autolook(std::string_view value, AutoLogin& login) {
  for_each_piece(value, ';', [&](std::string_view piece) {
    piece = trim_blank(piece);
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = trim_blank(piece.substr(0, eq));
    const std::string_view val = piece.substr(eq + 1);
    if (key == "body") {
      login.body = std::string(trim_blank(val));
    } else if (key == "hair") {
      login.hair = std::string(trim_blank(val));
    } else if (key == "brows") {
      login.brows = std::string(trim_blank(val));
    } else if (key == "beard") {
      login.beard = std::string(trim_blank(val));
    } else if (key == "skin") {
      login.skin = parse_colour(val);
    } else if (key == "hair_color") {
      login.hair_color = parse_colour(val);
    }
  });
}

AutoLogin autologin_from_env() {
  AutoLogin login;
  if (const auto value = dev_env("QUORVEL_AUTOLOGIN")) {
    login.credentials = parse_autologin(*value);
    // Credentials stay empty here, so automatic log-in is off, as if the switch were unset.
    if (!login.credentials) report_unparsed("QUORVEL_AUTOLOGIN");
  }
  login.addr = dev_env("QUORVEL_ADDR").value_or(local_server_address());
  if (const auto value = dev_env("QUORVEL_AUTOLOOK")) apply_autolook(*value, login);
  return login;
}

quorvel::CharLook autologin_look(const AutoLogin& login) {
  return quorvel::CharLook{login.body,  login.hair, login.brows,
                           login.beard, login.skin, login.hair_color};
}

void auto_connect(engine::Res<AutoLogin> login, engine::ResMut<NetClient> net) {
  {
    // Shows, under the profiler's system timing, that system spans reach it.
    const engine::log::Span probe("system", {{"name", std::string_view("probe_span")}});
    probe.enter();
    probe.exit();
  }
  if (!login->credentials || net.read().connected || net.read().connecting) return;
  engine::log::info("[dev] auto-connecting to {}", login->addr);
  net->connect(login->addr);
}

LoginFrame login_sequence(AppState s, bool connected, AutoLogin& login, Session& session,
                          const SendFn& send) {
  LoginFrame out;
  if (!login.credentials) return out;
  const Credentials& c = *login.credentials;
  using quorvel::ClientMessage;

  if (s == AppState::Intro) {
    out.next = AppState::JoinServer;
  } else if (s == AppState::JoinServer && connected) {
    out.next = AppState::Login;
  } else if (s == AppState::Login && !login.create_account_sent && connected) {
    // The flag takes the send's result, so a refused request is tried again on the next call that
    // meets the conditions.
    login.create_account_sent = send(ClientMessage::CreateAccount{c.account, c.password});
  }
  // Not part of the chain above: the log-in can leave in the same call as the account request,
  // right after it, and a refused one is retried whatever the screen.
  if (!login.login_sent && login.create_account_sent && connected) {
    session.account = c.account;
    out.session_written = true;
    login.login_sent = send(ClientMessage::Login{c.account, c.password});
  }
  if (s != AppState::Characters || !login.login_sent) return out;

  std::string target = c.character;
  // Worked out afresh on each call: with no configured name, an empty list gives AUTO_CHARACTER,
  // and otherwise the first entry is used.
  if (target.empty())
    target = session.characters.empty() ? std::string(AUTO_CHARACTER) : session.characters[0].name;
  const auto it =
      std::find_if(session.characters.begin(), session.characters.end(),
                   [&](const quorvel::CharacterSummary& e) { return e.name == target; });
  if (it != session.characters.end()) {
    // Returning before the session is touched keeps later frames from reporting it as written and
    // from overwriting the selection.
    if (login.select_sent) return out;
    session.character = target;
    session.selected = it - session.characters.begin();
    out.session_written = true;
    // The session is filled in before the send, so it names the target even when the request is
    // refused.
    login.select_sent = send(ClientMessage::SelectCharacter{target});
  } else if (!login.create_character_sent && session.characters.size() < session.max_characters) {
    login.create_character_sent = send(ClientMessage::CreateCharacter{
        std::move(target), std::string(AUTO_CLASS), autologin_look(login)});
  }
  return out;
}

WorldEntry world_entry_from_env() {
  WorldEntry e;
  e.tune = dev_env("QUORVEL_TUNE");
  e.open = dev_env("QUORVEL_OPEN");
  e.charview = dev_env("QUORVEL_CHARVIEW").has_value();
  e.tpose = dev_env("QUORVEL_TPOSE").has_value();
  return e;
}

std::optional<quorvel::EquipSlot> tune_slot(std::string_view value) {
  std::string key(value);
  // Only ASCII a to z is changed, so "head" becomes "Head" before the lookup; an empty key is
  // passed on as it is.
  if (!key.empty() && key[0] >= 'a' && key[0] <= 'z')
    key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return quorvel::slot_from_key(key);
}

WorldEntryResult apply_world_entry(const WorldEntry& entry, HudFlags& flags, CharView& view) {
  WorldEntryResult r;
  // Only a window that was closed counts as a change, so asking for an open one leaves
  // flags_changed alone.
  const auto open = [&](bool& flag) {
    if (!flag) r.flags_changed = true;
    flag = true;
  };
  if (entry.tune) {
    open(flags.tune_open);
    // An unknown key still opens the tuning window and counts as done; there is just no tab to
    // select.
    r.armor_tab = tune_slot(*entry.tune);
  }
  if (entry.open) {
    for_each_piece(*entry.open, ',', [&](std::string_view word) {
      word = trim_blank(word);
      if (word == "admin") open(flags.admin_open);
      if (word == "inventory") open(flags.inventory_open);
      if (word == "player") open(flags.player_open);
    });
  }
  // Checking `active` first matters when these switches are applied every frame: enter() runs only
  // when the view is not already active.
  if (entry.charview && !view.active) {
    view.enter();
    r.view_changed = true;
  }
  if (entry.tpose && !view.tpose) {
    view.tpose = true;
    r.view_changed = true;
  }
  r.done = entry.tune.has_value() || entry.open.has_value();
  return r;
}

void auto_login_system(engine::ResMut<AutoLogin> login, engine::ResMut<NetClient> net,
                       engine::ResMut<Session> session, engine::Res<engine::State<AppState>> state,
                       engine::ResMut<engine::NextState<AppState>> next,
                       engine::ResMut<HudFlags> flags, engine::ResMut<TuneState> tune,
                       engine::ResMut<CharView> view, engine::Local<bool> entry_done) {
  const AppState s = state->get();
  if (!*entry_done && s == AppState::Game) {
    const WorldEntryResult r = apply_world_entry(
        world_entry_from_env(), flags.bypass_change_detection(), view.bypass_change_detection());
    // The references above bypass change detection, so a change has to be announced by hand, and
    // only when a value really differed.
    if (r.flags_changed) flags.set_changed();
    if (r.view_changed) view.set_changed();
    if (r.armor_tab) tune->tab = TuneTab{TuneTab::Armor{*r.armor_tab}};
    *entry_done = r.done;
  }

  if (!login.read().credentials) return;
  NetClient& client = net.bypass_change_detection();
  const LoginFrame frame =
      login_sequence(s, client.connected, login.bypass_change_detection(),
                     session.bypass_change_detection(), [&](const quorvel::ClientMessage& m) {
                       // Marking happens inside the callback, so frames that send nothing leave
                       // both resources unmarked. It comes before the send and therefore covers
                       // refused requests too.
                       net.set_changed();
                       login.set_changed();
                       return client.send(m);
                     });
  if (frame.session_written) session.set_changed();
  if (frame.next) next->set(*frame.next);
}

}  // namespace client
