/*
 * Tells a RenderSink what changed in the world since the last frame, by comparing it with records
 * of what was sent before. Each extraction has a new frame number, stamped on whatever it meets;
 * old stamps show what may be removed. Images go first, because cameras check their sky box
 * against the image records, and meshes and materials go before the instances that name them. An
 * upload refused for lack of room is tried again later, while other failures are logged and wait
 * for a changed asset. Debug shapes and screenshot requests are passed on once.
 */
#include "engine/render/extract.hpp"

#include "engine/app/transform.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/mesh_instance.hpp"
#include "engine/render/components.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>

namespace engine {
namespace {

// When a 33rd message arrives, the oldest one is dropped.
constexpr std::size_t kMaxErrors = 32;

// Compares bytes, so a matrix holding NaN still equals its own copy and is not sent every frame.
// The price is that 0.0 and -0.0 count as a change.
bool same(const glm::mat4& a, const glm::mat4& b) {
  return std::memcmp(&a, &b, sizeof(glm::mat4)) == 0;
}

// Decides whether a light is sent again. A field added to the description has to be added here
// too, or a change to it alone would not reach the sink.
bool operator_eq(const DirectionalLightDesc& a, const DirectionalLightDesc& b) {
  return a.color_srgb == b.color_srgb && a.illuminance == b.illuminance &&
         a.direction == b.direction && a.shadows == b.shadows &&
         a.shadow_depth_bias == b.shadow_depth_bias &&
         a.shadow_normal_bias == b.shadow_normal_bias && a.cascades.count == b.cascades.count &&
         a.cascades.min_distance == b.cascades.min_distance &&
         a.cascades.max_distance == b.cascades.max_distance &&
         a.cascades.first_cascade_far_bound == b.cascades.first_cascade_far_bound &&
         a.cascades.overlap_proportion == b.cascades.overlap_proportion;
}

bool operator_eq(const PointLightDesc& a, const PointLightDesc& b) {
  return a.color_srgb == b.color_srgb && a.intensity == b.intensity && a.range == b.range &&
         a.radius == b.radius && a.position == b.position && a.shadows == b.shadows;
}

bool operator_eq(const CameraDesc& a, const CameraDesc& b) {
  auto sky_eq = [](const std::optional<SkyboxDesc>& x, const std::optional<SkyboxDesc>& y) {
    // Two absent values are equal and one absent value is a change; past this line both are
    // present or both absent.
    if (x.has_value() != y.has_value()) return false;
    return !x || (x->cube_image == y->cube_image && x->brightness == y->brightness);
  };
  auto fog_eq = [](const std::optional<FogDesc>& x, const std::optional<FogDesc>& y) {
    if (x.has_value() != y.has_value()) return false;
    return !x || (x->color_srgb == y->color_srgb && x->start == y->start && x->end == y->end);
  };
  return same(a.world, b.world) && a.projection.fov_y == b.projection.fov_y &&
         a.projection.near == b.projection.near && a.projection.far == b.projection.far &&
         a.target_image == b.target_image && a.order == b.order && a.active == b.active &&
         a.clear == b.clear && a.clear_color_srgb == b.clear_color_srgb &&
         sky_eq(a.skybox, b.skybox) && fog_eq(a.fog, b.fog);
}

SamplerDesc sampler_of(const Image& img) {
  const ImageSamplerDescriptor d = img.sampler.resolved();
  SamplerDesc s;
  s.address_u = d.address_mode_u;
  s.address_v = d.address_mode_v;
  s.mag = d.mag_filter;
  s.min = d.min_filter;
  s.mipmaps = true;
  return s;
}

// An entity without the visibility component counts as visible.
bool visible(const InheritedVisibility* v) {
  return v == nullptr || v->visible;
}

// Erases the entries that `gone` picks, telling the sink through `remove`.
template <class Map, class Gone, class Remove>
void sweep(Map& map, Gone gone, Remove remove) {
  for (auto it = map.begin(); it != map.end();) {
    if (gone(it->first, it->second)) {
      // The sink is told first, because erasing the entry would leave the key reference dangling.
      remove(it->first);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

// Erases the slots that `gone` picks, telling the sink through `remove`.
template <class Table, class Gone, class Remove>
void sweep_table(Table& table, Gone gone, Remove remove) {
  // Removing a slot empties it without moving the others, so counting on by index stays valid. A
  // key of 0 marks an empty slot.
  for (std::uint32_t i = 0; i < table.slots.size(); ++i) {
    const auto& u = table.slots[i];
    if (u.key == 0 || !gone(u.key, u)) continue;
    remove(u.key);
    table.remove(i);
  }
}

// Picks the entries that were not seen this frame.
auto unseen(std::uint32_t frame) {
  return [frame](RenderKey, const auto& entry) { return entry.frame != frame; };
}

}  // namespace

// The hint is the slot where the caller last found the key. The slot may have been given to
// another asset since, so its key is checked before it is used; otherwise the map decides.
std::uint32_t RenderExtractor::UploadTable::find(RenderKey key, std::uint32_t hint) const {
  if (hint < slots.size() && slots[hint].key == key) return hint;
  auto it = index.find(key);
  return it == index.end() ? npos : it->second;
}

// Takes a freed slot before growing the vector. Slot numbers stay fixed for as long as the asset
// is in the table, which is what makes them usable as hints; references into slots do not survive
// a growth.
std::uint32_t RenderExtractor::UploadTable::add(RenderKey key) {
  std::uint32_t slot;
  if (!free.empty()) {
    slot = free.back();
    free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots.size());
    slots.emplace_back();
  }
  slots[slot] = Uploaded{};
  slots[slot].key = key;
  index.emplace(key, slot);
  return slot;
}

void RenderExtractor::UploadTable::remove(std::uint32_t slot) {
  // The map entry goes first, since the next line wipes the key needed to find it.
  index.erase(slots[slot].key);
  slots[slot] = Uploaded{};
  free.push_back(slot);
}

void RenderExtractor::error(std::string text) {
  errors_.push_back(std::move(text));
  if (errors_.size() > kMaxErrors) errors_.erase(errors_.begin());
}

// Returns the whole file as text, or nothing when the path is refused or the file cannot be
// opened.
std::optional<std::string> RenderExtractor::read_source(const std::string& path) {
  // Paths come from asset data: stay inside the asset folder.
  const std::filesystem::path rel(path);
  if (rel.is_absolute()) return std::nullopt;
  // Compares whole path components: "a/../b" is refused, while a file named "a..b" is accepted.
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;
  std::ifstream in(source_root_ / rel, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Swapping empties the stored list, so each message is handed out once.
std::vector<std::string> RenderExtractor::take_errors() {
  std::vector<std::string> out;
  out.swap(errors_);
  return out;
}

void RenderExtractor::extract(World& world, RenderSink& sink) {
  // Moving the number on makes every earlier stamp old at once, so no record has to be reset.
  ++frame_;
  extract_images(world, sink);
  extract_instances(world, sink);
  // Changes made from here on carry a later tick than this extraction saw, also where no
  // schedule moves the tick on between frames.
  last_tick_ = world.change_tick();
  world.increment_change_tick();
  extract_lights(world, sink);
  extract_cameras(world, sink);
  extract_requests(world, sink);
  note_watched(world);
}

// All of the image store, so UI and materials can show any of them.
void RenderExtractor::extract_images(World& world, RenderSink& sink) {
  const auto* image_store = world.resource<Assets<Image>>();
  // Images used as sky boxes are cube maps; every other image is a plain 2D texture.
  scratch_cubes_.clear();
  for (const Skybox& sky : world.query<const Skybox&>())
    scratch_cubes_.push_back(sky.image.id().value);

  if (image_store != nullptr) {
    image_store->for_each([&](AssetId id, const Image& img) {
      const RenderKey key = id.value;
      const std::uint64_t rev = image_store->revision(id);
      // An image can become a sky box, or stop being one, without a new revision. The role is
      // therefore compared as well, and a switch sends the image again in its other form.
      const bool cube =
          std::find(scratch_cubes_.begin(), scratch_cubes_.end(), key) != scratch_cubes_.end();
      auto it = images_.find(key);
      if (it != images_.end()) {
        it->second.frame = frame_;
        if (it->second.store_rev == rev && it->second.cube == cube) return;
      }
      Uploaded up;
      up.key = key;
      up.store_rev = rev;
      up.cube = cube;
      up.sent = true;
      up.frame = frame_;
      // Recorded before sending; the outcomes below then erase the entry or mark it as failed.
      images_[key] = up;
      std::optional<std::string> err;
      if (img.render_target) {
        err = sink.set_render_target(key, img.width, img.height);
      } else if (cube) {
        // Faces 512 pixels wide need an image of 512 by 3072, which is passed on as six layers of
        // 512 by 512.
        if (img.height != img.width * 6) {
          err = "sky box image is not six square faces stacked";
        } else {
          ImageData d{img.width, img.width, 6, img.pixels, img.srgb, sampler_of(img)};
          d.sampler.mipmaps = false;
          err = sink.set_image(key, d);
        }
      } else {
        err = sink.set_image(
            key, ImageData{img.width, img.height, 1, img.pixels, img.srgb, sampler_of(img)});
      }
      if (err && sink.at_limit()) {
        images_.erase(key);  // no room this frame: sent again in a later one
      } else if (err) {
        // The entry stays with its revision, so the same error is not reported on every frame, and
        // cameras do not use the image as a sky box.
        images_[key].ok = false;
        error("image " + std::to_string(key) + ": " + *err);
      }
    });
  }
  // Images that have left the store were not visited above and keep an old stamp. Without a store,
  // that applies to all of them.
  sweep(images_, unseen(frame_), [&](RenderKey k) { sink.remove_image(k); });
}

// Decides whether an asset has to be sent now, and hands back its slot and pointer. The answer is
// false when it was already checked this frame, is not in the store, or has the revisions last
// sent. The asset is marked as sent before the upload happens, so a caller that finds no room must
// clear that mark.
template <class T>
bool RenderExtractor::due(UploadTable& table, const Assets<T>* store, AssetId id,
                          std::uint32_t& slot, const T*& asset) {
  slot = table.find(id.value, slot);
  if (slot != UploadTable::npos && table.slots[slot].frame == frame_) return false;
  asset = store ? store->get(id) : nullptr;
  if (asset == nullptr) return false;
  const std::uint64_t rev = store->revision(id);
  std::uint64_t own = 0;
  // A mesh also counts its own changes, and a step in either number causes an upload.
  if constexpr (std::is_same_v<T, Mesh>) own = asset->revision();
  // A slot is added after the asset was found, so ids that are not loaded yet take no space and
  // are looked up again later.
  if (slot == UploadTable::npos) slot = table.add(id.value);
  Uploaded& up = table.slots[slot];
  // Stamped even when nothing changed, which lets the other instances using this asset skip the
  // check.
  up.frame = frame_;
  if (up.sent && up.store_rev == rev && up.own_rev == own) return false;
  up.store_rev = rev;
  up.own_rev = own;
  up.sent = true;
  return true;
}

void RenderExtractor::upload_mesh(const Assets<Mesh>* store, AssetId id, RenderSink& sink,
                                  std::uint32_t& slot) {
  const RenderKey key = id.value;
  const Mesh* mesh = nullptr;
  if (!due(meshes_, store, id, slot, mesh)) return;
  std::span<const std::uint32_t> indices = mesh->indices();
  // Six vertices without an index list get the indices 0 to 5, two triangles. The span points into
  // scratch_indices_, so it holds until the next mesh of this kind is uploaded.
  if (indices.empty()) {
    // No index list means consecutive triangles.
    scratch_indices_.resize(mesh->vertex_count());
    for (std::size_t i = 0; i < scratch_indices_.size(); ++i)
      scratch_indices_[i] = static_cast<std::uint32_t>(i);
    indices = scratch_indices_;
  }
  MeshData d{mesh->positions(),     mesh->normals(),       mesh->uv0(), mesh->colors(),
             mesh->joint_indices(), mesh->joint_weights(), indices};
  if (auto err = sink.set_mesh(key, d)) {
    if (sink.at_limit())
      meshes_.slots[slot].sent = false;  // no room this frame: sent again in a later one
    else
      error("mesh " + std::to_string(key) + ": " + *err);
  }
}

void RenderExtractor::upload_standard(const Assets<StandardMaterial>* store, AssetId id,
                                      RenderSink& sink, std::uint32_t& slot) {
  const RenderKey key = id.value;
  const StandardMaterial* m = nullptr;
  if (!due(materials_, store, id, slot, m)) return;
  StandardMaterialDesc d;
  d.base_color_srgb = m->base_color.to_srgb();
  // Passes the texture by key; the image itself was sent by extract_images earlier in the frame.
  if (m->base_color_texture.valid()) d.base_color_texture = m->base_color_texture.id().value;
  d.perceptual_roughness = m->perceptual_roughness;
  d.metallic = m->metallic;
  d.reflectance = m->reflectance;
  d.emissive_linear = glm::vec3(m->emissive);
  d.unlit = m->unlit;
  d.alpha_mode = m->alpha_mode;
  d.cull = m->cull_mode;
  if (auto err = sink.set_standard_material(key, d)) {
    if (sink.at_limit())
      materials_.slots[slot].sent = false;  // no room this frame: sent again in a later one
    else
      error("material " + std::to_string(key) + ": " + *err);
  }
}

void RenderExtractor::upload_custom(const Assets<CustomMaterial>* store, AssetId id,
                                    RenderSink& sink, std::uint32_t& slot) {
  const RenderKey key = id.value;
  const CustomMaterial* m = nullptr;
  // Standard and custom materials share one table, which relies on ids from the two stores being
  // distinct.
  if (!due(materials_, store, id, slot, m)) return;
  CustomMaterialParams p;
  p.uniforms = m->uniforms;
  for (const auto& t : m->textures) p.textures.push_back(t.id().value);
  p.alpha_mode = m->alpha_mode;
  p.cull = m->cull_mode;
  p.unlit = m->unlit;
  // Read after the revision check, so an unchanged material costs no file access.
  auto text = read_source(m->source);
  if (!text) {
    // The material stays marked as sent, so the file is tried again when its revision changes and
    // not on every frame.
    error("material " + m->source + ": source file could not be read");
    return;
  }
  if (auto err = sink.set_custom_material(key, *text, p)) {
    if (sink.at_limit())
      materials_.slots[slot].sent = false;  // no room this frame: sent again in a later one
    else
      error("material " + m->source + ": " + *err);
  }
}

// Finds the record of an entity, or makes one and sets fresh. instance_at_ maps the entity's index
// to a position in the dense instances_ list. The returned reference holds until the next call,
// which may grow that list.
RenderExtractor::InstanceState& RenderExtractor::instance_state(Entity e, RenderSink& sink,
                                                                bool& fresh) {
  if (e.index >= instance_at_.size()) instance_at_.resize(e.index + 1, UploadTable::npos);
  std::uint32_t& at = instance_at_[e.index];
  fresh = at == UploadTable::npos;
  if (fresh) {
    // The size before the append is the position the new record is about to get.
    at = static_cast<std::uint32_t>(instances_.size());
    instances_.emplace_back();
  } else if (instances_[at].key != e.bits()) {
    // The entity that held this slot is gone; another one took the slot.
    sink.remove_instance(instances_[at].key);
    instances_[at] = InstanceState{};
    fresh = true;
  }
  InstanceState& st = instances_[at];
  st.key = e.bits();
  return st;
}

// Removes the instances not met this frame and fills each gap with the last record, so the list
// stays dense.
void RenderExtractor::sweep_instances(RenderSink& sink) {
  for (std::size_t i = 0; i < instances_.size();) {
    if (instances_[i].frame == frame_) {
      ++i;
      continue;
    }
    sink.remove_instance(instances_[i].key);
    instance_at_[Entity::from_bits(instances_[i].key).index] = UploadTable::npos;
    // With five records and a gap at 1, record 4 moves to position 1 and its map entry is updated.
    // The loop does not step on, so the moved record is checked next.
    if (i + 1 != instances_.size()) {
      instances_[i] = instances_.back();
      instance_at_[Entity::from_bits(instances_[i].key).index] = static_cast<std::uint32_t>(i);
    }
    instances_.pop_back();
  }
}

// Mesh instances with their meshes and materials, uploaded when first used or changed.
void RenderExtractor::extract_instances(World& world, RenderSink& sink) {
  const auto* mesh_store = world.resource<Assets<Mesh>>();
  const auto* std_store = world.resource<Assets<StandardMaterial>>();
  const auto* custom_store = world.resource<Assets<CustomMaterial>>();
  const auto* skins = world.find_storage<SkinJointMatrices>();

  for (auto [e, mesh3d, global, std_mat, custom_mat, vis, skin, no_cast, no_receive] :
       world.query<Entity, const Mesh3d&, const GlobalTransform&, Opt<const MeshMaterial3d&>,
                   Opt<const CustomMaterial3d&>, Opt<const InheritedVisibility&>,
                   Opt<const SkinJointMatrices&>, Has<NotShadowCaster>, Has<NotShadowReceiver>>()) {
    // Hidden entities are left without a new stamp, so sweep_instances takes them from the sink.
    // Once visible again they are sent in full.
    if (!visible(vis)) continue;
    // When an entity carries both kinds of material, a valid standard one wins.
    const bool standard = std_mat != nullptr && std_mat->material.valid();
    if (!standard && (custom_mat == nullptr || !custom_mat->material.valid()))
      continue;  // nothing to draw it with
    if (!mesh3d.mesh.valid()) continue;
    bool fresh = false;
    InstanceState& st = instance_state(e, sink, fresh);
    st.frame = frame_;
    const AssetId material_id = standard ? std_mat->material.id() : custom_mat->material.id();
    const RenderKey key = e.bits();
    const RenderKey mesh_key = mesh3d.mesh.id().value;
    const RenderKey material = material_id.value;
    // Most instances share their assets with others that were checked earlier in this frame.
    if (!materials_.checked(material, st.material_slot, frame_)) {
      if (standard)
        upload_standard(std_store, material_id, sink, st.material_slot);
      else
        upload_custom(custom_store, material_id, sink, st.material_slot);
    }
    // mesh_slot stays in the instance's record, so on the next frame the table can usually be read
    // without a map lookup.
    if (!meshes_.checked(mesh_key, st.mesh_slot, frame_))
      upload_mesh(mesh_store, mesh3d.mesh.id(), sink, st.mesh_slot);
    const bool cast = !no_cast, receive = !no_receive;
    std::span<const glm::mat4> joints;
    bool joints_changed = false;
    if (skin != nullptr) {
      joints = skin->matrices;
      // Joints count as changed when their component was written after the previous extraction,
      // which avoids comparing the matrices.
      joints_changed = skins->ticks()[skins->index_of(e)].changed > last_tick_;
    }
    // With the same mesh, material, shadow flags and joint count, the instance in the sink can be
    // updated in place. Any difference leads to the full description below.
    if (!fresh && st.mesh == mesh_key && st.material == material && st.cast == cast &&
        st.receive == receive && st.joint_count == joints.size()) {
      if (!same(st.world, global.matrix)) {
        st.world = global.matrix;
        sink.set_instance_transform(key, global.matrix);
      }
      // A refused joint update stays pending, so it is offered again on the next frame even if the
      // pose has stopped changing.
      if (joints_changed || st.joints_pending)
        st.joints_pending = !sink.set_instance_joints(key, joints);
      continue;
    }
    st.mesh = mesh_key;
    st.material = material;
    st.cast = cast;
    st.receive = receive;
    st.world = global.matrix;
    st.joint_count = static_cast<std::uint32_t>(joints.size());
    // The full description carries the current joints, so no earlier update is owed any more.
    st.joints_pending = false;
    sink.set_instance(key, InstanceDesc{mesh_key, material, global.matrix, cast, receive, joints});
  }
  // Instances leave the sink before the meshes and materials they refer to.
  sweep_instances(sink);
  // Meshes and materials that left their stores go; unused ones that remain stay uploaded.
  sweep_table(
      meshes_,
      [&](RenderKey k, const Uploaded& u) {
        // An asset stamped this frame is kept without asking the store, so the lookup is left to
        // assets that no visible instance used.
        return u.frame != frame_ && (mesh_store == nullptr || !mesh_store->contains(AssetId{k}));
      },
      [&](RenderKey k) { sink.remove_mesh(k); });
  sweep_table(
      materials_,
      [&](RenderKey k, const Uploaded& u) {
        const AssetId id{k};
        // The table does not record which kind a material is, so both stores are asked.
        const bool present =
            (std_store && std_store->contains(id)) || (custom_store && custom_store->contains(id));
        return u.frame != frame_ && !present;
      },
      [&](RenderKey k) { sink.remove_material(k); });
}

void RenderExtractor::extract_lights(World& world, RenderSink& sink) {
  for (auto [e, light, global, cascades, vis] :
       world.query<Entity, const DirectionalLight&, const GlobalTransform&,
                   Opt<const CascadeShadowConfig&>, Opt<const InheritedVisibility&>>()) {
    // A hidden light keeps its old stamp and is removed by the sweep below, as if it had been
    // deleted.
    if (!visible(vis)) continue;
    DirectionalLightDesc d;
    d.color_srgb = glm::vec3(light.color.to_srgb());
    d.illuminance = light.illuminance;
    d.direction = global.forward();
    d.shadows = light.shadows_enabled;
    d.shadow_depth_bias = light.shadow_depth_bias;
    d.shadow_normal_bias = light.shadow_normal_bias;
    // Without the component, the description's default cascades are used.
    if (cascades) {
      d.cascades.count = cascades->num_cascades;
      d.cascades.min_distance = cascades->minimum_distance;
      d.cascades.max_distance = cascades->maximum_distance;
      d.cascades.first_cascade_far_bound = cascades->first_cascade_far_bound;
      d.cascades.overlap_proportion = cascades->overlap_proportion;
    }
    auto [it, fresh] = dir_lights_.try_emplace(e.bits());
    it->second.frame = frame_;
    // A new entry starts with a default description. Testing fresh makes sure that a light which
    // happens to equal those defaults is sent too.
    if (fresh || !operator_eq(it->second.desc, d)) {
      it->second.desc = d;
      sink.set_directional_light(e.bits(), d);
    }
  }
  for (auto [e, light, global, vis] : world.query<Entity, const PointLight&, const GlobalTransform&,
                                                  Opt<const InheritedVisibility&>>()) {
    if (!visible(vis)) continue;
    PointLightDesc d;
    d.color_srgb = glm::vec3(light.color.to_srgb());
    d.intensity = light.intensity;
    d.range = light.range;
    d.radius = light.radius;
    d.position = global.translation();
    d.shadows = light.shadows_enabled;
    auto [it, fresh] = point_lights_.try_emplace(e.bits());
    it->second.frame = frame_;
    if (fresh || !operator_eq(it->second.desc, d)) {
      it->second.desc = d;
      sink.set_point_light(e.bits(), d);
    }
  }
  sweep(dir_lights_, unseen(frame_), [&](RenderKey k) { sink.remove_light(k); });
  sweep(point_lights_, unseen(frame_), [&](RenderKey k) { sink.remove_light(k); });

  // Without the resource, the default description is used, so removing AmbientLight returns the
  // sink to those values. The first extraction sends it in any case.
  AmbientDesc a;
  if (const auto* amb = world.resource<AmbientLight>()) {
    a.color_srgb = glm::vec3(amb->color.to_srgb());
    a.brightness = amb->brightness;
  }
  if (!ambient_sent_ || a.color_srgb != ambient_.color_srgb ||
      a.brightness != ambient_.brightness) {
    ambient_sent_ = true;
    ambient_ = a;
    sink.set_ambient(a);
  }
}

void RenderExtractor::extract_cameras(World& world, RenderSink& sink) {
  const ClearColor default_clear =
      world.resource<ClearColor>() ? *world.resource<ClearColor>() : ClearColor{};
  for (auto [e, cam, global, sky, fog] :
       world.query<Entity, const Camera3d&, const GlobalTransform&, Opt<const Skybox&>,
                   Opt<const DistanceFog&>>()) {
    CameraDesc d;
    d.world = global.matrix;
    d.projection = cam.projection;
    if (cam.target && cam.target->valid()) d.target_image = cam.target->id().value;
    d.order = cam.order;
    // Inactive cameras are sent as well, with the flag off, and keep their place in the sink.
    d.active = cam.is_active;
    // The camera's own clear colour wins over the world's ClearColor, which in turn wins over the
    // built-in default.
    d.clear_color_srgb = cam.clear_color.value_or(default_clear.color).to_srgb();
    if (sky && sky->image.valid()) {
      auto img = images_.find(sky->image.id().value);
      // The sky box is attached once its image has been uploaded as a cube without an error. Until
      // then the camera goes out without one; when the image is ready the description differs and
      // the camera is sent again.
      if (img != images_.end() && img->second.ok && img->second.cube)
        d.skybox = SkyboxDesc{sky->image.id().value, sky->brightness};
    }
    if (fog) d.fog = FogDesc{glm::vec3(fog->color.to_srgb()), fog->start, fog->end};
    auto [it, fresh] = cameras_.try_emplace(e.bits());
    it->second.frame = frame_;
    if (fresh || !operator_eq(it->second.desc, d)) {
      it->second.desc = d;
      sink.set_camera(e.bits(), d);
    }
  }
  sweep(cameras_, unseen(frame_), [&](RenderKey k) { sink.remove_camera(k); });
}

// Immediate-mode requests: drawn or taken once, then cleared.
void RenderExtractor::extract_requests(World& world, RenderSink& sink) {
  if (auto* gizmos = world.resource_mut<Gizmos>()) {
    for (const auto& l : gizmos->lines()) sink.debug_line(l);
    for (const auto& s : gizmos->spheres())
      sink.debug_sphere(s.center, s.radius, s.color_srgb, s.segments);
    // Cleared after being passed on, so a shape that should stay visible has to be requested on
    // each frame.
    gizmos->clear();
  }
  if (auto* shots = world.resource_mut<Screenshots>()) {
    for (const auto& p : shots->pending) sink.request_screenshot(p);
    // Without this, each screenshot would be requested again on the next frame.
    shots->pending.clear();
  }
}

}  // namespace engine
