// The render engine, its frames and the objects every frame needs.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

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

bool RenderBackend::render_frame() {
  Impl& d = *impl_;
  using clock = std::chrono::steady_clock;
  const auto frame_start = clock::now();
  d.upload_lines();
  d.line_vertices.clear();
  d.timings.passes.clear();

  std::vector<Impl::Cam*> order;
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

  // The UI is filled in before the frame starts: the engine takes up material parameters when a
  // frame begins, so a UI set up after that would draw with the previous frame's textures.
  if (d.ui_data != nullptr) d.draw_ui();
  if (!d.renderer->beginFrame(d.swap_chain)) {
    d.timings.frame_ms =
        std::chrono::duration<double, std::milli>(clock::now() - frame_start).count();
    return false;
  }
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
    shot->pixels.assign(std::size_t(shot->width) * shot->height * 4, 0);
    d.renderer->readPixels(0, 0, shot->width, shot->height,
                           backend::PixelBufferDescriptor(
                               shot->pixels.data(), shot->pixels.size(),
                               backend::PixelDataFormat::RGBA, backend::PixelDataType::UBYTE,
                               [](void*, size_t, void* user) {
                                 auto* s = static_cast<Impl::PendingShot*>(user);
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
  d.timings.frame_ms =
      std::chrono::duration<double, std::milli>(clock::now() - frame_start).count();
  return true;
}

void RenderBackend::finish() {
  impl_->engine->flushAndWait();
}

const RenderTimings& RenderBackend::timings() const {
  return impl_->timings;
}

}  // namespace engine
