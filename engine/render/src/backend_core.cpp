// The render engine, its frames and the objects every frame needs.
#include "backend_impl.hpp"

#include "engine/log/log.hpp"

namespace engine {

using namespace backend_detail;

namespace {
// How far beside a camera's view an object may stand and still cast a shadow into it.
constexpr float kShadowMargin = 12.0f;
}  // namespace

std::optional<std::string> render_environment_problem(GraphicsBackend backend) {
  // Both backends start through X on Linux; without a display the engine exits the process.
  (void)backend;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    return std::string("no X display (DISPLAY is not set)");
  return std::nullopt;
}

RenderBackend::Impl::~Impl() {
  if (engine == nullptr) return;
  engine->flushAndWait();
  for (Fence* f : fences) engine->destroy(f);
  fences.clear();
  if (window_drawable() != 0) detail::want_swap_interval(0, true);
  if (ui_entity) {
    engine->destroy(ui_entity);
    utils::EntityManager::get().destroy(ui_entity);
  }
  for (MaterialInstance* mi : ui_mis) engine->destroy(mi);
  if (ui_material) engine->destroy(ui_material);
  for (UiBuffers& b : ui_buffers) {
    if (b.vb) engine->destroy(b.vb);
    if (b.ib) engine->destroy(b.ib);
  }
  if (ui_view) engine->destroy(ui_view);
  if (ui_scene) engine->destroy(ui_scene);
  if (ui_camera_entity) {
    engine->destroyCameraComponent(ui_camera_entity);
    utils::EntityManager::get().destroy(ui_camera_entity);
  }
  if (ui_atlas) engine->destroy(ui_atlas);
  if (transparent) engine->destroy(transparent);
  for (auto& [k, inst] : instances) {
    engine->destroy(inst.entity);
    utils::EntityManager::get().destroy(inst.entity);
  }
  for (auto& [k, l] : lights) {
    engine->destroy(l.entity);
    utils::EntityManager::get().destroy(l.entity);
  }
  for (auto& [k, m] : materials) engine->destroy(m.mi);
  for (auto& [k, c] : compiled)
    if (c.material) engine->destroy(c.material);
  for (auto& [k, m] : meshes) destroy_mesh(m);
  for (auto& [k, c] : cameras) {
    engine->destroy(c.view);
    engine->destroy(c.scene);
    if (c.skybox) engine->destroy(c.skybox);
    if (c.ambient) engine->destroy(c.ambient);
    engine->destroyCameraComponent(c.entity);
    utils::EntityManager::get().destroy(c.entity);
  }
  for (auto& [k, img] : images) destroy_image(img);
  if (line_entity) {
    engine->destroy(line_entity);
    utils::EntityManager::get().destroy(line_entity);
  }
  if (line_vb) engine->destroy(line_vb);
  if (line_ib) engine->destroy(line_ib);
  if (line_mi) engine->destroy(line_mi);
  if (line_material) engine->destroy(line_material);
  for (Material* m : variants)
    if (m) engine->destroy(m);
  if (white) engine->destroy(white);
  if (grading) engine->destroy(grading);
  if (renderer) engine->destroy(renderer);
  if (swap_chain) engine->destroy(swap_chain);
  Engine::destroy(&engine);
}

std::optional<std::string> RenderBackend::Impl::init() {
  if (auto problem = render_environment_problem(settings.backend)) return problem;
  // Mesa's software GL advertises framebuffer fetch, which breaks post-processing; hide it unless
  // the user chose otherwise.
  setenv("MESA_EXTENSION_OVERRIDE",
         "-GL_EXT_shader_framebuffer_fetch -GL_EXT_shader_framebuffer_fetch_non_coherent", 0);
  if (settings.backend == GraphicsBackend::OpenGL) detail::install_swap_interval_hook();
  engine = Engine::create(settings.backend == GraphicsBackend::Vulkan ? Engine::Backend::VULKAN
                                                                      : Engine::Backend::OPENGL);
  if (engine == nullptr) return std::string("the render engine could not start");
  budget = detail::FrameBudget(detail::driver_limits());
  const detail::DriverLimits& limits = budget.limits();
  stats.command_ring = limits.command_ring;
  log::info(
      "renderer: command ring {} KiB ({} KiB kept free at each hand-over{}), handle slots "
      "{} / {} / {}{}",
      limits.command_ring / 1024, limits.command_reserve / 1024,
      limits.enlarged_ring ? ", enlarged" : "", limits.handles[0], limits.handles[1],
      limits.handles[2], limits.enlarged_handles ? " (enlarged)" : "");
  if (settings.native_window != nullptr) {
    swap_chain = engine->createSwapChain(settings.native_window, SwapChain::CONFIG_READABLE);
  } else {
    swap_chain =
        engine->createSwapChain(settings.width, settings.height, SwapChain::CONFIG_READABLE);
  }
  if (swap_chain == nullptr) return std::string("no swap chain for the window");
  if (window_drawable() != 0) detail::want_swap_interval(window_drawable(), settings.vsync);
  renderer = engine->createRenderer();
  renderer->setClearOptions(
      {.clearColor = {0.0f, 0.0f, 0.0f, 1.0f}, .clear = true, .discard = true});

  take(detail::cost::kTexture);
  white = Texture::Builder()
              .width(1)
              .height(1)
              .levels(1)
              .format(Texture::InternalFormat::RGBA8)
              .build(*engine);
  static const std::uint8_t kWhite[4] = {255, 255, 255, 255};
  white->setImage(*engine, 0, copy_pixels(kWhite, 4));
  // Luminance-based tone mapping keeps hues (a pure green stays green) while rolling off
  // highlights.
  grading = ColorGrading::Builder().toneMapping(ColorGrading::ToneMapping::REINHARD).build(*engine);
  rebuild_ambient();
  return std::nullopt;
}

void RenderBackend::Impl::issue(std::size_t commands) {
  if (budget.issue(commands)) flush();
}

void RenderBackend::Impl::flush() {
  // This engine version hands commands over to its driver on a frame, a wait, or a fence that is
  // asked without waiting.
  if (Fence* f = engine->createFence()) {
    f->wait(Fence::Mode::FLUSH, 0);
    engine->destroy(f);
  }
  budget.flushed();
  ++stats.flushes;
}

bool RenderBackend::Impl::make(const detail::HandleCost& c, const char* what) {
  if (!budget.can_make(c)) {
    at_limit(std::string("no driver handles left for ") + what);
    return false;
  }
  budget.made(c);
  return true;
}

void RenderBackend::Impl::drop(const detail::HandleCost& c) {
  budget.dropped(c);
  issue(c.n[0] + c.n[1] + c.n[2]);
}

void RenderBackend::Impl::at_limit(const std::string& what) {
  if (!limit_this_frame) ++stats.frames_at_limit;
  limit_this_frame = true;
  if (limit_reported) return;
  limit_reported = true;
  log::warn("renderer: at its limit ({}); frames go on without what does not fit", what);
}

void RenderBackend::Impl::retire_frames(bool wait) {
  while (!fences.empty()) {
    Fence* f = fences.front();
    const auto status = wait ? f->wait(Fence::Mode::FLUSH, Fence::FENCE_WAIT_FOR_EVER)
                             : f->wait(Fence::Mode::DONT_FLUSH, 0);
    if (status == Fence::FenceStatus::TIMEOUT_EXPIRED) break;
    engine->destroy(f);
    fences.pop_front();
    budget.fence_passed();
  }
}

void RenderBackend::Impl::settle_instances() {
  // Instances that found no room before, oldest first.
  std::vector<RenderKey>& still = settle_still;
  still.clear();
  for (RenderKey key : waiting) {
    auto it = instances.find(key);
    if (it == instances.end() || !it->second.waiting) continue;
    if (!rebuild_instance(it->second)) still.push_back(key);
  }
  waiting.swap(still);

  // What each camera may see this frame, a margin wider for shadows cast from beside the view:
  // the engine writes uniforms for each such object and uploads the bones of those that moved.
  std::vector<Eye>& eyes = settle_eyes;
  eyes.clear();
  for (auto& [k, c] : cameras) {
    if (!c.desc.active) continue;
    float aspect = settings.height > 0 ? float(settings.width) / float(settings.height) : 1.0f;
    if (c.desc.target_image) {
      auto img = images.find(*c.desc.target_image);
      if (img == images.end() || img->second.target == nullptr) continue;
      aspect = float(img->second.width) / float(std::max<std::uint32_t>(1, img->second.height));
    }
    eyes.push_back({Frustum::of(c.desc.world, c.desc.projection, aspect, kShadowMargin),
                    glm::vec3(c.desc.world[3])});
  }
  std::vector<Seen>& seen = settle_seen;
  std::vector<Seen>& moved = settle_moved;
  seen.clear();
  moved.clear();
  objects_in_view = 0;
  for (auto& [k, inst] : instances) {
    if (!inst.built) continue;
    // The box carried into the world: its centre moves, its extents grow by the rotation.
    const glm::mat4& w = inst.desc.world;
    const glm::vec3 center = glm::vec3(w * glm::vec4(inst.box_center, 1.0f));
    const glm::vec3 half = glm::abs(glm::mat3(w)[0]) * inst.box_half.x +
                           glm::abs(glm::mat3(w)[1]) * inst.box_half.y +
                           glm::abs(glm::mat3(w)[2]) * inst.box_half.z;
    float nearest = std::numeric_limits<float>::max();
    std::size_t views = 0;
    for (const Eye& e : eyes) {
      if (!e.volume.overlaps(center, half)) continue;
      ++views;
      nearest = std::min(nearest, detail::distance_to_box(e.position, center, half));
    }
    inst.in_view = views > 0;
    if (views == 0) {
      if (inst.left_out) set_left_out(inst, false);
      continue;
    }
    objects_in_view += views;
    seen.push_back({nearest, &inst});
    // Nearer parts first, but one passed over for long enough comes before nearer ones.
    if (inst.bones_due) moved.push_back({nearest / float(1 + inst.passed_over), &inst});
  }

  // The UI is drawn whatever the scene holds: its share is set aside first.
  ui_pieces = ui_piece_count();
  const std::size_t allowance = budget.draw_allowance();
  const std::size_t ui_share = std::min(ui_pieces * detail::cost::kMaterialCommit, allowance / 4);
  // A view with more than a frame can carry keeps its nearest objects; the others are left out.
  const std::size_t fits = budget.drawn_objects(ui_share);
  auto by_distance = [](const Seen& a, const Seen& b) { return a.distance < b.distance; };
  if (seen.size() > fits) {
    at_limit(std::to_string(seen.size()) + " objects in view are more than a frame carries");
    const auto kept = detail::keep_nearest(seen.begin(), seen.end(), fits);
    for (auto it = kept; it != seen.end(); ++it) set_left_out(*it->inst, true);
    seen.erase(kept, seen.end());
    objects_in_view = fits;
  }
  for (const Seen& s : seen)
    if (s.inst->left_out) set_left_out(*s.inst, false);

  // New bones of moved skinned parts in view, nearest first, as many as the frame can carry; the
  // rest keep their pose a frame longer. Parts out of view keep theirs until they come into it.
  const std::size_t fixed = draw_estimate();
  std::size_t room = allowance > fixed ? allowance - fixed : 0;
  std::sort(moved.begin(), moved.end(), by_distance);
  auto& rm = engine->getRenderableManager();
  std::size_t deferred = 0;
  for (const Seen& s : moved) {
    Instance& inst = *s.inst;
    if (inst.left_out) continue;
    const std::size_t bytes = inst.bones.size() * detail::cost::kBone + detail::cost::kBoneUpload;
    if (bytes > room) {
      ++deferred;
      ++inst.passed_over;
      continue;
    }
    inst.passed_over = 0;
    room -= bytes;
    bones_this_frame += bytes;
    const auto ri = rm.getInstance(inst.entity);
    rm.setBones(ri, inst.bones.data(), inst.bones.size());
    pose_bounds(inst, meshes.at(inst.desc.mesh));
    rm.setAxisAlignedBoundingBox(ri, Box({inst.box_center.x, inst.box_center.y, inst.box_center.z},
                                         {inst.box_half.x, inst.box_half.y, inst.box_half.z}));
    inst.bones_due = false;
    inst.posed = true;
    update_shown(inst);
  }
  if (deferred > 0) at_limit(std::to_string(deferred) + " skinned parts keep their pose a frame");
}

void RenderBackend::Impl::set_left_out(Instance& inst, bool out) {
  inst.left_out = out;
  update_shown(inst);
}

void RenderBackend::Impl::update_shown(Instance& inst) {
  const bool show = inst.posed && !inst.left_out;
  if (show == inst.shown) return;
  auto& rm = engine->getRenderableManager();
  rm.setLayerMask(rm.getInstance(inst.entity), 0xff, show ? 0x01 : 0x00);
  inst.shown = show;
}

std::size_t RenderBackend::Impl::draw_estimate() const {
  return objects_in_view * detail::cost::kDrawnObject +
         (materials_changed + ui_pieces) * detail::cost::kMaterialCommit + bones_this_frame;
}

std::size_t RenderBackend::Impl::ui_piece_count() const {
  if (ui_data == nullptr || ui_fonts == nullptr || ui_failed) return 0;
  std::size_t n = 0;
  for (int i = 0; i < ui_data->CmdListsCount; ++i)
    for (const ImDrawCmd& cmd : ui_data->CmdLists[i]->CmdBuffer)
      if (cmd.UserCallback == nullptr && cmd.ElemCount > 0) ++n;
  return n;
}

RenderBackend::RenderBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RenderBackend::~RenderBackend() = default;

std::unique_ptr<RenderBackend> RenderBackend::create(const RenderSettings& settings,
                                                     std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  if (auto problem = impl->init()) {
    error = *problem;
    return nullptr;
  }
  return std::unique_ptr<RenderBackend>(new RenderBackend(std::move(impl)));
}

void RenderBackend::resize(std::uint32_t width, std::uint32_t height) {
  if (width == impl_->settings.width && height == impl_->settings.height) return;
  impl_->settings.width = width;
  impl_->settings.height = height;
  for (auto& [k, c] : impl_->cameras)
    if (!c.desc.target_image) impl_->apply_camera(c);
}

std::uint32_t RenderBackend::width() const {
  return impl_->settings.width;
}

std::uint32_t RenderBackend::height() const {
  return impl_->settings.height;
}

void RenderBackend::set_vsync(bool on) {
  if (on == impl_->settings.vsync) return;
  impl_->settings.vsync = on;
  if (impl_->window_drawable() != 0) detail::want_swap_interval(impl_->window_drawable(), on);
}

VsyncStatus RenderBackend::vsync_status() const {
  return detail::swap_interval_status(impl_->window_drawable());
}

bool RenderBackend::begin_frame() {
  Impl& d = *impl_;
  d.retire_frames(d.settings.pacing == FramePacing::Wait);
  // One frame at a time: a frame started while the driver is still on the last one would show
  // older input later, and its commands would pile up behind.
  if (!d.fences.empty()) {
    ++d.stats.frames_skipped;
    return false;
  }
  return true;
}

bool RenderBackend::wants_frame() const {
  const Impl& d = *impl_;
  if (!d.reads.empty() || !d.shot_requests.empty() || d.shots_in_flight > 0 || !d.waiting.empty() ||
      !d.bones_due.empty() || d.materials_changed > 0)
    return true;
  for (const auto& [key, inst] : d.instances) {
    if (inst.left_out) return true;
    if (!inst.built || !inst.shown) continue;
    auto m = d.materials.find(inst.desc.material);
    if (m != d.materials.end() && m->second.compiled != nullptr &&
        static_cast<const Impl::Compiled*>(m->second.compiled)->timed)
      return true;
  }
  return false;
}

bool RenderBackend::end_frame() {
  return render_frame();
}

bool RenderBackend::at_limit() const {
  return impl_->refused_for_room;
}

void RenderBackend::set_frame_pacing(FramePacing pacing) {
  impl_->settings.pacing = pacing;
}

const RenderStats& RenderBackend::stats() const {
  return impl_->stats;
}

bool RenderBackend::render_frame() {
  Impl& d = *impl_;
  using clock = std::chrono::steady_clock;
  const auto frame_start = clock::now();
  d.timings.passes.clear();
  try {
    d.settle_instances();
    d.upload_lines();
    d.line_vertices.clear();
    // The UI is filled in before the frame starts: the engine takes up material parameters when
    // a frame begins, so a UI set up after that would draw with the previous frame's textures.
    if (d.ui_data != nullptr) d.draw_ui();
  } catch (const std::bad_alloc&) {
    d.line_vertices.clear();
    d.at_limit("no memory for the frame's buffers");
    d.finish_frame_stats(false);
    return false;
  }

  std::vector<Impl::Cam*>& order = d.frame_cameras;
  order.clear();
  for (auto& [k, c] : d.cameras) {
    if (!c.desc.active) continue;
    // A camera meant for an image draws nowhere until that image is a render target; it must
    // never paint its picture into the window instead.
    if (c.desc.target_image) {
      auto img = d.images.find(*c.desc.target_image);
      if (img == d.images.end() || img->second.target == nullptr) continue;
    }
    order.push_back(&c);
  }
  // Off-screen cameras first, so the window's cameras and the UI can show their images.
  std::stable_sort(order.begin(), order.end(), [](const Impl::Cam* a, const Impl::Cam* b) {
    const bool ao = a->desc.target_image.has_value(), bo = b->desc.target_image.has_value();
    if (ao != bo) return ao;
    return a->desc.order < b->desc.order;
  });

  // What the engine writes while drawing goes to the driver in one piece per view: it must find
  // the ring empty when it is large, and it must fit at all.
  const std::size_t estimate = d.draw_estimate();
  if (!d.budget.draw_fits(estimate)) {
    d.at_limit("the frame would write " + std::to_string(estimate / 1024) +
               " KiB of commands at once");
    if (!d.skip_reported) {
      d.skip_reported = true;
      log::warn("renderer: frames skipped: they would write {} KiB of commands at once",
                estimate / 1024);
    }
    d.finish_frame_stats(false);
    return false;
  }
  if (d.budget.since_flush() + estimate > d.budget.limits().command_reserve) {
    d.engine->flushAndWait();
    d.budget.flushed();
    d.retire_frames(false);
  } else {
    d.flush();
  }
  // Everything sent for this frame is drawn: when the engine's own pacing would skip it, the
  // frame goes on regardless (the render plug-in already declines frames while the driver is
  // behind).
  d.renderer->beginFrame(d.swap_chain);
  bool first_window_view = true;
  for (Impl::Cam* c : order) {
    const bool to_window = !c->desc.target_image.has_value();
    if (to_window) {
      // A later window camera draws over the earlier ones.
      c->view->setBlendMode(first_window_view ? View::BlendMode::OPAQUE
                                              : View::BlendMode::TRANSLUCENT);
      first_window_view = false;
    }
    const auto t0 = clock::now();
    d.renderer->render(c->view);
    // Named by where they draw, so the names stay the same while cameras come and go.
    std::string name =
        (to_window ? "camera_window_" : "camera_image_") + std::to_string(c->desc.order);
    d.timings.passes.push_back(
        {std::move(name), std::chrono::duration<double, std::milli>(clock::now() - t0).count()});
  }
  if (d.ui_data != nullptr) {
    if (d.ui_view) {
      const auto t0 = clock::now();
      d.renderer->render(d.ui_view);
      d.timings.passes.push_back(
          {"ui", std::chrono::duration<double, std::milli>(clock::now() - t0).count()});
    }
  }
  for (auto& r : d.reads) {
    auto it = d.images.find(r.image);
    if (it == d.images.end() || it->second.target == nullptr) {
      *r.done = true;
      continue;
    }
    const std::uint32_t w = it->second.width, h = it->second.height;
    r.out->assign(std::size_t(w) * h * 4, 0);
    struct Ctx {
      bool* done;
    };
    d.renderer->readPixels(
        it->second.target, 0, 0, w, h,
        backend::PixelBufferDescriptor(
            r.out->data(), r.out->size(), backend::PixelDataFormat::RGBA,
            backend::PixelDataType::UBYTE,
            [](void*, size_t, void* user) { *static_cast<bool*>(user) = true; }, r.done));
  }
  d.reads.clear();
  for (const std::string& path : d.shot_requests) {
    auto* shot = new Impl::PendingShot{&d, path, d.settings.width, d.settings.height, {}};
    ++d.shots_in_flight;
    shot->pixels.assign(std::size_t(shot->width) * shot->height * 4, 0);
    d.renderer->readPixels(0, 0, shot->width, shot->height,
                           backend::PixelBufferDescriptor(
                               shot->pixels.data(), shot->pixels.size(),
                               backend::PixelDataFormat::RGBA, backend::PixelDataType::UBYTE,
                               [](void*, size_t, void* user) {
                                 auto* s = static_cast<Impl::PendingShot*>(user);
                                 --s->impl->shots_in_flight;
                                 ScreenshotResult res;
                                 res.path = s->path;
                                 // Rows arrive top-down already; the window has no meaningful
                                 // alpha.
                                 for (std::size_t i = 3; i < s->pixels.size(); i += 4)
                                   s->pixels[i] = 255;
                                 if (s->path.empty()) {
                                   s->impl->window_pixels = std::move(s->pixels);
                                   s->impl->window_read_done = true;
                                   delete s;
                                   return;
                                 }
                                 auto err = write_png(s->path, s->width, s->height, s->pixels);
                                 res.ok = !err.has_value();
                                 if (err) res.error = *err;
                                 s->impl->shot_results.push_back(res);
                                 delete s;
                               },
                               shot));
  }
  d.shot_requests.clear();
  d.renderer->endFrame();
  if (Fence* f = d.engine->createFence()) {
    d.fences.push_back(f);
    d.budget.fence_issued();
  }
  d.flush();
  d.timings.frame_ms =
      std::chrono::duration<double, std::milli>(clock::now() - frame_start).count();
  d.finish_frame_stats(true);
  return true;
}

void RenderBackend::Impl::finish_frame_stats(bool drawn) {
  if (drawn) {
    ++stats.frames_drawn;
    // The engine takes up changed materials with the next frame it draws, not a skipped one.
    materials_changed = 0;
  }
  if (!limit_this_frame) limit_reported = false;
  if (drawn) skip_reported = false;
  limit_this_frame = false;
  bones_this_frame = 0;
  stats.largest_hand_over = detail::take_command_slices().largest;
  stats.instances_waiting = waiting.size();
  double fullest = -1.0;
  for (std::size_t k = 0; k < detail::kHandleClasses; ++k) {
    const auto c = static_cast<detail::HandleClass>(k);
    const std::size_t cap = budget.capacity(c);
    if (cap == 0) continue;
    const double share = double(budget.used(c)) / double(cap);
    if (share <= fullest) continue;
    fullest = share;
    stats.handles_used = budget.used(c);
    stats.handles_capacity = cap;
  }
}

void RenderBackend::finish() {
  impl_->engine->flushAndWait();
  impl_->budget.flushed();
  impl_->retire_frames(false);
}

const RenderTimings& RenderBackend::timings() const {
  return impl_->timings;
}

}  // namespace engine
