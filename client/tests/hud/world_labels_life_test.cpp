// Every actor but the player has exactly one name label: labels come with actors and go with
// them, also when one leaves and another arrives in the same frame.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/core/state.hpp"
#include "client/hud/components.hpp"
#include "client/hud/labels.hpp"
#include "client/world/actors.hpp"
#include "client/world/camera.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/world_labels.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/render/components.hpp"
#include "engine/ui/components.hpp"

namespace client {
namespace {

// Runs the label system over one world that lives through all steps, and compares the labels with
// the actors present after each. The fixture supplies session, viewport, camera and label layer,
// and adds just that system; the test spawns and despawns actors by hand. Labels are read from the
// resource's map and counted as entities, so one left behind outside the map still shows.
struct LabelLife : ::testing::Test {
  void SetUp() override {
    app.init_resource<WorldState>().init_resource<WorldLabels>();
    Session session;
    session.account = "Ann";
    session.character = "Hero";
    me = session.char_key();
    app.insert_resource(std::move(session));
    app.insert_resource(engine::UiViewport{{800.0f, 600.0f}});
    w().spawn(engine::Camera3d{}, GameCamera{},
              engine::GlobalTransform(
                  engine::Transform::from_xyz(0, 5, 10).looking_at({0, 0, 0}).compute_matrix()));
    w().spawn(WorldLabelLayer{});
    app.add_systems(engine::Update, engine::system(update_world_labels));
  }
  engine::World& w() { return app.world(); }
  engine::Entity actor(std::string key, float x) {
    return w().spawn(EntityId{EntityId::Player{std::move(key)}}, RenderTarget{{x, 0.0f, 0.0f}});
  }
  // Entries whose node is dead are skipped. Ids must be Player ids, as actor() makes them, since
  // the key is read without a check.
  std::set<std::string> labelled() {
    std::set<std::string> keys;
    for (const auto& [id, node] : w().resource<WorldLabels>()->nodes)
      if (w().alive(node)) keys.insert(id.as<EntityId::Player>()->key);
    return keys;
  }
  std::size_t label_nodes() {
    return w().query<engine::Entity, engine::With<WorldLabel>>().count();
  }

  engine::App app;
  std::string me;
};

TEST_F(LabelLife, OneLabelPerActorComingAndGoing) {
  // Kept out of `actors` and of every `want`, so a label for the player fails the step.
  actor(me, 0.0f);
  std::map<std::string, engine::Entity> actors;
  // The right side is evaluated first, so size() gives 0, 1, 2 and a, b, c stand at those x.
  for (const char* k : {"a", "b", "c"}) actors[k] = actor(k, float(actors.size()));
  struct Step {
    const char* what;
    std::vector<std::string> leave, arrive;
    std::set<std::string> want;
  } steps[] = {
      {"all arrive", {}, {}, {"a", "b", "c"}},
      {"nothing changes", {}, {}, {"a", "b", "c"}},
      {"one leaves", {"b"}, {}, {"a", "c"}},
      {"one leaves as another arrives", {"a"}, {"d"}, {"c", "d"}},
      {"the last two leave", {"c", "d"}, {}, {}},
  };
  for (const Step& s : steps) {
    // Both loops finish before the update, so in the fourth step the system meets a gone and d
    // present together.
    for (const auto& k : s.leave) w().despawn(actors.at(k));
    for (const auto& k : s.arrive) actors[k] = actor(k, 1.0f);
    app.update();
    app.update();  // commands of the first frame applied
    EXPECT_EQ(labelled(), s.want) << s.what;
    EXPECT_EQ(label_nodes(), s.want.size()) << s.what;
  }
}

}  // namespace
}  // namespace client
