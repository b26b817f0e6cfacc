/*
 * Links the chat's UI nodes to the chat state: it rebuilds the log lines, turns keys into opening,
 * sending and closing, and keeps the scroll offset and scrollbar in step. The decisions are made
 * by the plain functions of chat_rules; the systems here gather input, call them and write the
 * results back. HudFlags::chat_open is the shared state, changed by chat_input_system and read by
 * chat_scroll_system and chat_scrollbar_system. The former writes the log's offset, from which the
 * latter derives the thumb.
 */
#include "client/hud/chat.hpp"

#include <algorithm>
#include <vector>

#include "client/hud/chat_rules.hpp"

namespace client {

namespace {

constexpr float LINE_FONT = 13.0f;
constexpr engine::Color LINE_COLOUR = engine::Color::srgb(0.95f, 0.95f, 0.95f, 0.9f);

// Reads before it writes, so a node that already has the wanted display is not touched and does
// not count as changed.
void show(engine::Mut<engine::Node>& node, bool shown) {
  const engine::Display want = shown ? engine::Display::Flex : engine::Display::None;
  if (node.read().display != want) node->display = want;
}

// A pressed box counts as hovered too, and a missing box counts as not hovered.
bool hovered(const engine::Query<const engine::Interaction&, engine::With<ChatBox>>& boxes) {
  const engine::Interaction* i = boxes.single();
  return i && *i != engine::Interaction::None;
}

}  // namespace

void update_chat_log(engine::Commands commands, engine::Res<ChatLog> log,
                     engine::Query<engine::Entity, engine::With<ChatLogText>> log_nodes,
                     engine::Query<engine::Entity, engine::With<ChatLine>> lines) {
  // The whole list is rebuilt rather than matched to the entries, hence the early return while the
  // log is unchanged.
  if (!log.is_changed()) return;
  const auto parent = log_nodes.single();
  if (!parent) return;
  // Comes after the parent check: with no parent to hold new lines, the old ones stay.
  for (engine::Entity line : lines) commands.entity(line).despawn();
  commands.entity(*parent).with_children([&](engine::ChildBuilder& b) {
    for (const auto& entry : shown_chat_entries(log->entries)) {
      b.spawn(engine::Node{}, ChatLine{},
              engine::Text{chat_line_text(entry), LINE_FONT, LINE_COLOUR});
    }
  });
}

void chat_input_system(engine::MessageReader<engine::KeyboardInput> keys, ChatInputTargets out,
                       engine::Query<TextField&> fields,
                       engine::Query<engine::Entity, engine::Node&, engine::With<ChatBar>> bars,
                       engine::Query<engine::Text&, engine::With<ChatInputText>> input_texts) {
  std::vector<ChatKey> presses;
  for (const engine::KeyboardInput& k : keys.read()) {
    // Releases are dropped, so letting go of Enter does not count as a second Enter.
    if (k.state != engine::ButtonState::Pressed) continue;
    presses.push_back(k.logical_key.is(engine::NamedKey::Enter)    ? ChatKey::Enter
                      : k.logical_key.is(engine::NamedKey::Escape) ? ChatKey::Escape
                                                                   : ChatKey::Other);
  }
  // Enter in a password field is that field's, never the start of a chat line.
  std::optional<TextFieldKind> focused_kind;
  // No focus, or focus on an entity without a TextField, leaves the kind empty, and Enter may then
  // open the chat.
  if (const auto& e = out.focus.read().entity) {
    if (auto f = fields.get(*e)) focused_kind = f->read().kind;
  }
  // A working copy that note_chat_keys and chat_bar_step change by reference; the flag itself is
  // written only where the two differ.
  bool open = out.flags.read().chat_open;
  // The Enter that opens a closed chat is not among the returned keys. If it were, chat_bar_step
  // would meet Enter with an empty field and close the bar in the same frame.
  const ChatKeys noted = note_chat_keys(open, presses, enter_may_open_chat(focused_kind));
  if (open != out.flags.read().chat_open) out.flags->chat_open = open;

  auto bar = bars.single();
  if (!bar) return;
  auto [bar_entity, node] = *bar;
  auto field = fields.get(bar_entity);
  if (!field) return;

  // Tests the value from before chat_bar_step, so the frame that closes the chat still gets in
  // here to hide the bar and give up focus and capture. While the chat stays closed, focus is left
  // alone and other fields can hold it.
  if (open) {
    std::string value = field->read().value;
    const ChatBarStep step = chat_bar_step(open, noted, value);
    if (value != field->read().value) (*field)->value = std::move(value);
    if (step.send)
      out.net->send(quorvel::ClientMessage{quorvel::client_messages::Chat{*step.send}});
    if (open != out.flags.read().chat_open) out.flags->chat_open = open;
    const bool shown = step.view == BarView::Shown;
    show(node, shown);
    const std::optional<engine::Entity> want_focus =
        shown ? std::optional<engine::Entity>(bar_entity) : std::nullopt;
    if (out.focus.read().entity != want_focus) out.focus->entity = want_focus;
    if (out.captured.read().captured != shown) out.captured->captured = shown;
  }

  auto text = input_texts.single();
  if (!text) return;
  std::string label = chat_input_label(field->read());
  if ((*text).read().text != label) (*text)->text = std::move(label);
}

void chat_input_scroll_system(
    engine::Query<engine::ScrollPosition&, const engine::ComputedNode&, engine::With<ChatBar>>
        bars) {
  auto bar = bars.single();
  if (!bar) return;
  auto [scroll, layout] = *bar;
  // Keeps the end of the typed line in view: content 500 wide in a bar 300 wide scrolls to 200,
  // and content that fits stays at 0.
  const float end = std::max(0.0f, layout.content_size.x - layout.size.x);
  if (scroll.read().x != end) scroll->x = end;
}

void chat_scroll_system(
    engine::MessageReader<engine::MouseWheel> wheel, engine::Res<HudFlags> flags,
    engine::ResMut<ChatPinned> pinned,
    engine::Query<const engine::Interaction&, engine::With<ChatBox>> boxes,
    engine::Query<engine::ScrollPosition&, const engine::ComputedNode&, engine::With<ChatLogText>>
        logs) {
  std::vector<float> steps;
  for (const engine::MouseWheel& w : wheel.read()) steps.push_back(w.y);
  auto log = logs.single();
  if (!log) return;
  auto [scroll, layout] = *log;
  const float max = chat_max_scroll(layout.content_size.y, layout.size.y);
  const bool active = hovered(boxes) && flags->chat_open;
  // Called on frames without wheel steps too, because a pinned log has to follow its end as lines
  // are added.
  const ChatScroll next =
      chat_scroll_step({scroll.read().y, pinned.read().pinned}, max, active, flags->chat_open,
                       active ? std::span<const float>(steps) : std::span<const float>());
  if (scroll.read().y != next.offset) scroll->y = next.offset;
  if (pinned.read().pinned != next.pinned) pinned->pinned = next.pinned;
}

// The With and Without filters keep the two writable Node queries apart, so no node can be reached
// through both.
void chat_scrollbar_system(
    engine::Res<HudFlags> flags,
    engine::Query<const engine::Interaction&, engine::With<ChatBox>> boxes,
    engine::Query<const engine::ScrollPosition&, const engine::ComputedNode&,
                  engine::With<ChatLogText>>
        logs,
    engine::Query<engine::Node&, const engine::ComputedNode&, engine::With<ChatScrollTrack>,
                  engine::Without<ChatScrollThumb>>
        tracks,
    engine::Query<engine::Node&, engine::With<ChatScrollThumb>, engine::Without<ChatScrollTrack>>
        thumbs) {
  auto track = tracks.single();
  auto thumb = thumbs.single();
  if (!track || !thumb) return;
  auto [track_node, track_layout] = *track;
  // With no log node, visible and content height stay equal, which leaves nothing to scroll, so
  // chat_thumb reports a hidden bar.
  float offset = 0.0f;
  float visible = track_layout.size.y;
  float content = track_layout.size.y;
  if (auto log = logs.single()) {
    const auto [scroll, layout] = *log;
    offset = scroll.y;
    visible = layout.size.y;
    content = layout.content_size.y;
  }
  const ChatThumb t =
      chat_thumb(offset, visible, content, track_layout.size.y, hovered(boxes), flags->chat_open);
  show(track_node, t.shown);
  if (!t.shown) return;
  engine::Mut<engine::Node>& thumb_node = *thumb;
  const engine::Val height = engine::Val::px(t.height);
  const engine::Val top = engine::Val::px(t.top);
  if (!(thumb_node.read().height == height)) thumb_node->height = height;
  if (!(thumb_node.read().top == top)) thumb_node->top = top;
}

}  // namespace client
