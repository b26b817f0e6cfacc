#pragma once
// Automatic connect and log-in: with "QUORVEL_AUTOLOGIN" set the client connects at start-up,
// walks the front-end screens, creates the account (harmless when it exists), logs in and selects
// or creates its character, all through the same requests a player's clicks would send.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/display_state.hpp"
#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/core/tune_state.hpp"
#include "client/world/camera.hpp"
#include "engine/app/app.hpp"
#include "quorvel/equipment.hpp"
#include "quorvel/messages.hpp"

namespace client {

// The password is kept only to be sent: nothing prints or logs a Credentials.
struct Credentials {
  std::string account;
  std::string password;
  std::string character;  // empty: the first on the list, else a new "Prof"

  bool operator==(const Credentials&) const = default;
};

// The automatic log-in's settings and progress; inserted always, without credentials when the
// switch is off. Each progress flag is the result of its send and is never cleared, so every
// request leaves at most once per run.
struct AutoLogin {
  std::string addr;
  std::string body, hair, brows, beard;
  std::array<float, 3> skin{1.0f, 1.0f, 1.0f};
  std::array<float, 3> hair_color{1.0f, 1.0f, 1.0f};
  std::optional<Credentials> credentials;
  bool create_account_sent = false;
  bool login_sent = false;
  bool create_character_sent = false;
  bool select_sent = false;
};

inline constexpr std::string_view AUTO_CHARACTER = "Prof";
inline constexpr std::string_view AUTO_CLASS = "Warrior";

// "account:password[:character]": the account ends at the first ":", the password at the next
// one, and the character is all the rest (colons included). No ":" or an empty account: none.
std::optional<Credentials> parse_autologin(std::string_view value);

// Applies ";"-separated "key=value" pairs ("body", "hair", "brows", "beard", "skin",
// "hair_color") to the look fields; pieces without "=" and other keys are skipped.
void apply_autolook(std::string_view value, AutoLogin& login);

// "QUORVEL_AUTOLOGIN", "QUORVEL_ADDR" (default "127.0.0.1:25000") and "QUORVEL_AUTOLOOK".
AutoLogin autologin_from_env();

quorvel::CharLook autologin_look(const AutoLogin& login);

// Start-up: opens and closes a "probe_span" system span, then starts the connection when
// automatic log-in is on and no connection is up or pending.
void auto_connect(engine::Res<AutoLogin> login, engine::ResMut<NetClient> net);

using SendFn = std::function<bool(const quorvel::ClientMessage&)>;

struct LoginFrame {
  std::optional<AppState> next;  // the state to request, if any
  bool session_written = false;
};

// One frame of the log-in sequence in state `s`; `send` hands a request to the connection and
// says whether it was taken.
LoginFrame login_sequence(AppState s, bool connected, AutoLogin& login, Session& session,
                          const SendFn& send);

// What the world-entry switches ask for, read from the environment while they are pending.
struct WorldEntry {
  std::optional<std::string> tune;  // "QUORVEL_TUNE": a slot key, first letter made upper case
  std::optional<std::string> open;  // "QUORVEL_OPEN": ","-separated window words
  bool charview = false;            // "QUORVEL_CHARVIEW"
  bool tpose = false;               // "QUORVEL_TPOSE"
};
WorldEntry world_entry_from_env();

// The equipment slot whose armour tab "QUORVEL_TUNE" names; none when the key is unknown.
std::optional<quorvel::EquipSlot> tune_slot(std::string_view value);

struct WorldEntryResult {
  bool done = false;  // the switches have acted for the run
  bool flags_changed = false;
  bool view_changed = false;
  std::optional<quorvel::EquipSlot> armor_tab;  // the tuning window's tab to select
};
// Applies the switches once in the world: opens the windows, enters the character view and sets
// the T-pose. Done only when "QUORVEL_TUNE" or "QUORVEL_OPEN" is set; otherwise the view switches
// are applied again every frame.
WorldEntryResult apply_world_entry(const WorldEntry& entry, HudFlags& flags, CharView& view);

// Every frame: the world-entry switches (in `Game`, until done), then the log-in sequence.
void auto_login_system(engine::ResMut<AutoLogin> login, engine::ResMut<NetClient> net,
                       engine::ResMut<Session> session, engine::Res<engine::State<AppState>> state,
                       engine::ResMut<engine::NextState<AppState>> next,
                       engine::ResMut<HudFlags> flags, engine::ResMut<TuneState> tune,
                       engine::ResMut<CharView> view, engine::Local<bool> entry_done);

}  // namespace client
