#include "client/dev/frame_stamp.hpp"

#include "engine/app/app.hpp"
#include "engine/ui/plugin.hpp"
#include "engine/ui/style.hpp"

namespace client {

namespace {

// Above every screen and window, and never in the pointer's way.
constexpr std::int32_t STAMP_Z = 1 << 30;

}  // namespace

void spawn_frame_stamp(engine::Commands commands) {
  engine::Node root;
  root.position_type = engine::PositionType::Absolute;
  root.left = engine::Val::px(0);
  root.top = engine::Val::px(0);
  root.flex_direction = engine::FlexDirection::Column;
  commands
      .spawn(std::move(root), engine::GlobalZIndex{STAMP_Z}, engine::PointerIgnore{},
             engine::BackgroundColor{engine::Color::black()})
      .with_children([](engine::ChildBuilder& rows) {
        for (std::uint8_t r = 0; r < 2; ++r) {
          rows.spawn(engine::Node{}).with_children([&](engine::ChildBuilder& row) {
            for (std::uint8_t b = 0; b < STAMP_BITS; ++b) {
              engine::Node cell;
              cell.width = engine::Val::px(STAMP_CELL);
              cell.height = engine::Val::px(STAMP_CELL);
              row.spawn(std::move(cell), StampCell{r, b},
                        engine::BackgroundColor{engine::Color::black()});
            }
          });
        }
      });
}

void frame_stamp_system(engine::ResMut<FrameStamp> stamp,
                        engine::MessageReader<engine::KeyboardInput> keys,
                        engine::MessageReader<engine::MouseButtonInput> buttons,
                        engine::MessageReader<engine::MouseMotion> motion,
                        engine::MessageReader<engine::MouseWheel> wheel,
                        engine::Query<const StampCell&, engine::BackgroundColor&> cells) {
  FrameStamp& s = *stamp;
  ++s.loop;
  // Every reader reads, so none is left holding this iteration's input for the next one.
  const bool typed = !keys.read().empty(), pressed = !buttons.read().empty();
  const bool moved = !motion.read().empty(), wheeled = !wheel.read().empty();
  if (typed || pressed || moved || wheeled) {
    s.input = s.loop;
    s.burst = STAMP_BURST;
  }
  if (s.burst == 0) return;
  --s.burst;
  for (auto [cell, colour] : cells) {
    const std::uint64_t value = cell.row == 0 ? s.loop : s.input;
    const bool on = ((value >> cell.bit) & 1u) != 0;
    colour.set_if_neq(
        engine::BackgroundColor{on ? engine::Color::white() : engine::Color::black()});
  }
}

void add_frame_stamp(engine::App& app) {
  app.init_resource<FrameStamp>();
  app.add_systems(engine::Startup, engine::system(spawn_frame_stamp));
  // After the input is read and before the UI is laid out and painted: the picture of this
  // iteration carries this iteration's numbers.
  app.add_systems(engine::PreUpdate,
                  engine::system(frame_stamp_system).after(engine::InputSystems::Update));
}

}  // namespace client
