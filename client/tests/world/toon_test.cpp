// Toon shading: which materials are swapped, sharing one toon material per source, waiting for a
// material that is still loading, and the states in which the swap runs.

#include <gtest/gtest.h>

#include "client/core/state.hpp"
#include "client/world/toon.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/plugin.hpp"
#include "support/fake_assets.hpp"

namespace client {
namespace {

using engine::AlphaMode;
using engine::StandardMaterial;

// Holds an app with only the two material stores, the state and the toon plugin, so a test adds
// materials and meshes, calls app.update() and then reads the outcome. A swap shows as
// MeshMaterial3d gone and CustomMaterial3d present. ShadingClassified shows that a mesh was
// examined, whether or not it was swapped. Nothing is examined between updates, so an expectation
// about a new mesh has to come after one.
struct ToonApp {
  explicit ToonApp(AppState state = AppState::Game) {
    engine::init_asset<StandardMaterial>(app);
    engine::init_asset<engine::CustomMaterial>(app);
    app.init_state<AppState>(state);
    app.add_plugin(ToonPlugin{});
  }
  // Returns the handle that keeps the material in the store. When the result goes straight into
  // mesh(), the entity's component is its last holder, which the lifetime test relies on.
  engine::Handle<StandardMaterial> add(StandardMaterial m) {
    return app.world().resource_mut<engine::Assets<StandardMaterial>>()->add(std::move(m));
  }
  engine::Entity mesh(engine::Handle<StandardMaterial> m) {
    return app.world().spawn(engine::MeshMaterial3d{m});
  }
  bool marked(engine::Entity e) { return app.world().has<ShadingClassified>(e); }
  bool standard(engine::Entity e) { return app.world().has<engine::MeshMaterial3d>(e); }
  // Gives null both when the entity has no CustomMaterial3d and when its handle has no asset in
  // the store, so a non-null result proves both parts of the swap.
  const engine::CustomMaterial* toon(engine::Entity e) {
    const auto* c = app.world().get<engine::CustomMaterial3d>(e);
    return c ? app.world().resource<engine::Assets<engine::CustomMaterial>>()->get(c->material)
             : nullptr;
  }
  const ToonCache& cache() { return *app.world().resource<ToonCache>(); }
  engine::App app;
};

StandardMaterial with(bool unlit, AlphaMode alpha) {
  StandardMaterial m;
  m.unlit = unlit;
  m.alpha_mode = alpha;
  return m;
}

TEST(Toonify, OnlyLitOpaqueMaterialsAreSwappedAndEveryExaminedMeshIsMarked) {
  struct Case {
    const char* what;
    StandardMaterial material;
    bool swapped;
  };
  // Each refused row differs from the lit opaque one in a single trait, so a failing row points at
  // the condition that broke.
  const Case cases[] = {
      {"lit opaque", with(false, AlphaMode::opaque()), true},
      {"unlit", with(true, AlphaMode::opaque()), false},
      {"blended", with(false, AlphaMode::blend()), false},
      {"masked", with(false, AlphaMode::mask(0.5f)), false},
  };
  for (const auto& c : cases) {
    // A fresh app per row keeps the cache count below free of entries from earlier rows.
    ToonApp t;
    const engine::Entity e = t.mesh(t.add(c.material));
    t.app.update();
    // A refused mesh is marked too; the mark means that the decision was taken, not that a swap
    // happened.
    EXPECT_TRUE(t.marked(e)) << c.what;
    EXPECT_EQ(t.standard(e), !c.swapped) << c.what;
    EXPECT_EQ(t.toon(e) != nullptr, c.swapped) << c.what;
    EXPECT_EQ(t.cache().by_source.size(), c.swapped ? 1u : 0u) << c.what;
  }
}

TEST(Toonify, TheToonMaterialCarriesTheSourcesInputsAndIsSharedPerSource) {
  ToonApp t;
  StandardMaterial red;
  red.base_color = engine::Color::srgb(0.5f, 0.0f, 0.0f, 1.0f);
  red.emissive = {0.1f, 0.2f, 0.3f, 1.0f};
  red.cull_mode = engine::CullMode::None;
  // The image behind this handle need not exist, because the test only checks that the same handle
  // is passed on.
  const auto texture = testing::fake_handle<engine::Image>();
  red.base_color_texture = texture;
  // The test holds both handles to its end, so the sources outlive the swap and their cache
  // entries can still serve a later mesh.
  const auto shared = t.add(red);
  const auto other = t.add(StandardMaterial{});
  // Three meshes use two sources, so two toon materials are expected: one for a and b together,
  // one for c.
  const engine::Entity a = t.mesh(shared), b = t.mesh(shared), c = t.mesh(other);
  t.app.update();

  const auto* ca = t.app.world().get<engine::CustomMaterial3d>(a);
  const auto* cb = t.app.world().get<engine::CustomMaterial3d>(b);
  const auto* cc = t.app.world().get<engine::CustomMaterial3d>(c);
  ASSERT_TRUE(ca && cb && cc);
  EXPECT_EQ(ca->material, cb->material);
  EXPECT_NE(ca->material, cc->material);
  EXPECT_EQ(t.cache().by_source.size(), 2u);
  EXPECT_EQ(t.cache().by_source.at(shared.id()), ca->material);

  const engine::CustomMaterial* m = t.toon(a);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->source, "shaders/toon.mat");
  ASSERT_EQ(m->uniforms.size(), 2u);
  EXPECT_NEAR(m->uniforms[0].r, engine::srgb_to_linear(0.5f),
              1e-6f);  // linear, as the shader works
  // The emissive colour is compared exactly because it passes through unchanged, while the base
  // colour goes from sRGB 0.5 to about 0.214 linear.
  EXPECT_EQ(m->uniforms[1], red.emissive);
  ASSERT_EQ(m->textures.size(), 1u);
  EXPECT_EQ(m->textures[0], texture);
  EXPECT_EQ(m->cull_mode, engine::CullMode::None);
  EXPECT_EQ(m->alpha_mode, AlphaMode::opaque());

  // A mesh spawned later with a material met before takes the cached toon material.
  const engine::Entity late = t.mesh(shared);
  t.app.update();
  EXPECT_EQ(t.app.world().get<engine::CustomMaterial3d>(late)->material, ca->material);
  // The count is still 2, so the late mesh made no third material.
  EXPECT_EQ(t.app.world().resource<engine::Assets<engine::CustomMaterial>>()->size(), 2u);
}

TEST(Toonify, AToonMaterialGoesWithItsSourceAndTheMeshesThatDrewIt) {
  ToonApp t;
  const engine::Entity e = t.mesh(t.add(StandardMaterial{}));
  t.app.update();
  ASSERT_NE(t.toon(e), nullptr);
  // The swap took the source's last holder; the toon material stays drawn.
  for (int i = 0; i < 2; ++i) t.app.update();
  EXPECT_TRUE(t.app.world().resource<engine::Assets<StandardMaterial>>()->empty());
  // The cache entry goes with its source, so the cache must not keep the source alive itself.
  EXPECT_TRUE(t.cache().by_source.empty());
  EXPECT_NE(t.toon(e), nullptr);
  // The mesh's component is the toon material's last holder, so removing the mesh lets the store
  // empty.
  t.app.world().despawn(e);
  for (int i = 0; i < 2; ++i) t.app.update();
  EXPECT_TRUE(t.app.world().resource<engine::Assets<engine::CustomMaterial>>()->empty());
}

TEST(Toonify, AMaterialStillLoadingIsExaminedAgainLater) {
  ToonApp t;
  // The handle is valid but has no asset in the store, which is how a material looks while it is
  // loading.
  const auto pending = testing::fake_handle<StandardMaterial>();
  const engine::Entity e = t.mesh(pending);
  t.app.update();
  // The second update shows that waiting is stable: the mesh is neither marked nor stripped of its
  // material, so it can still be examined later.
  t.app.update();
  EXPECT_FALSE(t.marked(e));
  EXPECT_TRUE(t.standard(e));

  // The asset arrives under the handle the mesh already holds, so nothing on the entity changes
  // before the next update.
  t.app.world().resource_mut<engine::Assets<StandardMaterial>>()->insert(pending,
                                                                         StandardMaterial{});
  t.app.update();
  EXPECT_TRUE(t.marked(e));
  EXPECT_NE(t.toon(e), nullptr);
}

TEST(Toonify, RunsOnlyInTheInfoScreenAndTheWorld) {
  struct Case {
    AppState state;
    bool swaps;
  };
  const Case cases[] = {{AppState::Game, true},
                        {AppState::Info, true},
                        {AppState::Intro, false},
                        {AppState::Characters, false},
                        {AppState::CreateCharacter, false}};
  for (const auto& c : cases) {
    // The state is given as the initial one, so the case needs no transition before its single
    // update.
    ToonApp t(c.state);
    const engine::Entity e = t.mesh(t.add(StandardMaterial{}));
    t.app.update();
    EXPECT_EQ(t.marked(e), c.swaps) << app_state_name(c.state);
    EXPECT_EQ(t.toon(e) != nullptr, c.swaps) << app_state_name(c.state);
  }
}

}  // namespace
}  // namespace client
