// The trade chest: built on entering the world, one per stay, outlined boxes standing on the
// ground.

#include <gtest/gtest.h>

#include <algorithm>

#include "client/core/net.hpp"
#include "client/core/state.hpp"
#include "client/world/actors.hpp"
#include "client/world/entity_id.hpp"
#include "client/world/world_labels.hpp"
#include "client/world/world_plugin.hpp"
#include "engine/app/app.hpp"
#include "engine/app/transform.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/asset/plugin.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/input/input.hpp"
#include "quorvel/island.hpp"
#include "support/temp_dir.hpp"
#include "support/world_app.hpp"

namespace client {
namespace {

// Runs the world without a window and follows the trade chest through entering and leaving it.
// chests() finds the chest by the kind held in its EntityId, so the test can count how many exist
// in each state. From that entity the test goes down to the children and looks up their meshes and
// materials in the asset stores.
struct ChestApp : HeadlessWorld {
  std::vector<engine::Entity> chests() {
    std::vector<engine::Entity> out;
    for (auto [e, id] : app.world().query<engine::Entity, const EntityId&>())
      if (std::holds_alternative<EntityId::Chest>(id.value)) out.push_back(e);
    return out;
  }
};

TEST(TradeChest, StandsOnTheGroundOncePerStayWithOutlinedParts) {
  ChestApp c;
  EXPECT_TRUE(c.chests().empty());
  // The second stay shows that leaving removed the first chest and that entering again builds one;
  // a leftover would make the count two.
  for (int stay = 0; stay < 2; ++stay) {
    c.go_to(AppState::Game);
    const auto chests = c.chests();
    ASSERT_EQ(chests.size(), 1u) << "stay " << stay;
    auto& w = c.app.world();
    const auto* t = w.get<engine::Transform>(chests[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->translation.x, 162.5f);
    EXPECT_FLOAT_EQ(t->translation.z, 502.5f);
    EXPECT_FLOAT_EQ(t->translation.y, quorvel::ground_height(162.5f, 502.5f));
    ASSERT_NE(w.get<RenderTarget>(chests[0]), nullptr);
    const auto* kids = w.get<engine::Children>(chests[0]);
    ASSERT_NE(kids, nullptr);
    // Eleven boxes, each a solid followed directly by its shell; the loop below steps by two and
    // relies on that order.
    ASSERT_EQ(kids->size(), 22u);

    // Solid boxes span 0..0.77 in height and -0.42..0.42 along x; every shell is 7 % larger,
    // drawn black from the inside.
    float lo_y = 1e9f, hi_y = -1e9f, lo_x = 1e9f, hi_x = -1e9f;
    const auto& meshes = *w.resource<engine::Assets<engine::Mesh>>();
    const auto& mats = *w.resource<engine::Assets<engine::StandardMaterial>>();
    for (std::size_t i = 0; i < kids->size(); i += 2) {
      const auto solid = (*kids)[i], shell = (*kids)[i + 1];
      const auto box = meshes.get(w.get<engine::Mesh3d>(solid)->mesh)->compute_aabb();
      const auto outer = meshes.get(w.get<engine::Mesh3d>(shell)->mesh)->compute_aabb();
      const glm::vec3 at = w.get<engine::Transform>(solid)->translation;
      EXPECT_EQ(w.get<engine::Transform>(shell)->translation, at);
      // The mesh's box is relative to its own centre, so the part's translation is added to get
      // heights and widths within the chest.
      lo_y = std::min(lo_y, at.y + box->min.y);
      hi_y = std::max(hi_y, at.y + box->max.y);
      lo_x = std::min(lo_x, at.x + box->min.x);
      hi_x = std::max(hi_x, at.x + box->max.x);
      // With the same centre, the larger shell stands out on both sides: a half-width of 0.42
      // would become 0.4494.
      EXPECT_NEAR(outer->max.x, box->max.x * 1.07f, 1e-5f);
      const auto* outline = mats.get(w.get<engine::MeshMaterial3d>(shell)->material);
      // Dropping the front faces leaves the shell's far side, which shows as a rim around the
      // solid instead of covering it.
      EXPECT_EQ(outline->cull_mode, engine::CullMode::Front);
      EXPECT_TRUE(outline->unlit);
      EXPECT_FLOAT_EQ(
          mats.get(w.get<engine::MeshMaterial3d>(solid)->material)->perceptual_roughness, 0.9f);
    }
    EXPECT_NEAR(lo_y, 0.0f, 1e-5f);
    EXPECT_NEAR(hi_y, 0.77f, 1e-5f);
    EXPECT_NEAR(lo_x, -0.42f, 1e-5f);
    EXPECT_NEAR(hi_x, 0.42f, 1e-5f);
    c.go_to(AppState::Characters);
    EXPECT_TRUE(c.chests().empty());
  }
}

}  // namespace
}  // namespace client
