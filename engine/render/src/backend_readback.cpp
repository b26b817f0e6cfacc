// Debug lines, screenshots and pixel read-backs.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

namespace {
// Draws debug lines and brings rendered pixels back to the caller. Lines gather as floats in
// line_vertices, and upload_lines turns them into a single renderable whose buffers are reused and
// only grow. Screenshots are queued by path and their results collected later. The two pixel reads
// block instead: they queue a request, render until it is picked up, and wait a bounded number of
// rounds for the data.
constexpr std::size_t kMaxLineFloats = 7 * 2 * 200000;  // two vertices of seven floats a line
}  // namespace

// With no lines the entity only leaves the scenes; its buffers and material are kept for the next
// frame that has some.
void RenderBackend::Impl::upload_lines() {
  const std::size_t count = line_vertices.size() / 7;
  if (count == 0) {
    if (line_in_scenes) {
      remove_from_scenes(line_entity);
      line_in_scenes = false;
    }
    return;
  }
  if (line_material == nullptr) {
    auto pkg = detail::build_line_material(engine->getJobSystem(),
                                           settings.backend == GraphicsBackend::OpenGL);
    if (!pkg.error.empty()) {
      // Drops the lines that cannot be drawn, so they do not pile up. The material is tried again
      // when new lines arrive.
      line_vertices.clear();
      return;
    }
    line_material = Material::Builder().package(pkg.bytes.data(), pkg.bytes.size()).build(*engine);
    line_mi = line_material->createInstance();
    take(detail::cost::kMaterialInstance);
    line_entity = utils::EntityManager::get().create();
  }
  if (count > line_capacity) {
    // Doubles from at least 1024 vertices: 3000 vertices give 1024, 2048, then 4096. This keeps
    // reallocation rare while the number of lines climbs.
    std::size_t cap = std::max<std::size_t>(1024, line_capacity);
    while (cap < count) cap *= 2;
    std::vector<std::uint32_t> idx(cap);
    // Vertices are already in drawing order, so index i is simply vertex i.
    for (std::size_t i = 0; i < cap; ++i) idx[i] = static_cast<std::uint32_t>(i);
    auto indices = copy_buffer(idx.data(), idx.size());
    auto& rm = engine->getRenderableManager();
    if (rm.hasComponent(line_entity)) {
      if (line_in_scenes) remove_from_scenes(line_entity);
      line_in_scenes = false;
      // The renderable refers to the old buffers, so it has to go before they are destroyed.
      rm.destroy(line_entity);
      drop(detail::cost::kPrimitive);
    }
    if (line_vb) {
      engine->destroy(line_vb);
      engine->destroy(line_ib);
      drop(detail::cost::kMesh);
    }
    take(detail::cost::kMesh + detail::cost::kPrimitive);
    issue(6);
    // Position and colour are interleaved in one buffer: seven floats make the stride of 28 bytes,
    // and colour starts at byte 12, after three floats.
    line_vb =
        VertexBuffer::Builder()
            .vertexCount(cap)
            .bufferCount(1)
            .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT3, 0, 28)
            .attribute(VertexAttribute::COLOR, 0, VertexBuffer::AttributeType::FLOAT4, 12, 28)
            .build(*engine);
    line_ib = IndexBuffer::Builder()
                  .indexCount(cap)
                  .bufferType(IndexBuffer::IndexType::UINT)
                  .build(*engine);
    line_ib->setBuffer(*engine, std::move(indices));
    line_capacity = cap;
    // The box is fixed and does not follow the lines, so culling has to stay off or lines outside
    // it could vanish.
    RenderableManager::Builder(1)
        .boundingBox({{0, 0, 0}, {1, 1, 1}})
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .priority(7)  // after the other blended renderables too
        .material(0, line_mi)
        .geometry(0, RenderableManager::PrimitiveType::LINES, line_vb, line_ib, 0, count)
        .build(*engine, line_entity);
  }
  line_vb->setBufferAt(*engine, 0, copy_buffer(line_vertices.data(), line_vertices.size()));
  issue(3);
  auto& rm = engine->getRenderableManager();
  // Limits drawing to this frame's vertices. After a frame of 3000, a frame of 200 keeps the
  // 4096-vertex buffer but draws only the first 200.
  rm.setGeometryAt(rm.getInstance(line_entity), 0, RenderableManager::PrimitiveType::LINES, line_vb,
                   line_ib, 0, count);
  // Lines belong to the window's cameras only.
  for (auto& [k, c] : cameras) {
    if (c.desc.target_image) continue;
    if (!c.scene->hasEntity(line_entity)) c.scene->addEntity(line_entity);
  }
  line_in_scenes = true;
}

// Appends two vertices of position, linear colour and unchanged alpha, 14 floats in all. The limit
// of 2,800,000 floats is therefore reached after 200,000 lines, and further ones are dropped and
// reported.
void RenderBackend::debug_line(const DebugLine& line) {
  const glm::vec3 c = srgb_to_linear(glm::vec3(line.color_srgb));
  const float a = line.color_srgb.a;
  auto& v = impl_->line_vertices;
  // Lines are drawn for one frame only; a frame carries a bounded number of them.
  if (v.size() >= kMaxLineFloats) {
    impl_->at_limit("too many debug lines for one frame");
    return;
  }
  v.insert(v.end(), {line.a.x, line.a.y, line.a.z, c.x, c.y, c.z, a, line.b.x, line.b.y, line.b.z,
                     c.x, c.y, c.z, a});
}

// Adds three lines per segment, so 16 segments cost 48 lines of the frame's limit. Segment counts
// outside 3 to 256 are clamped.
void RenderBackend::debug_sphere(glm::vec3 center, float radius, glm::vec4 color, int segments) {
  segments = std::clamp(segments, 3, 256);
  const float step = 6.28318531f / static_cast<float>(segments);
  // Three great circles, one per axis plane.
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < segments; ++i) {
      const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
      auto point = [&](float a) {
        const float s = std::sin(a) * radius, k = std::cos(a) * radius;
        switch (axis) {
          case 0:
            return center + glm::vec3(k, s, 0.0f);
          case 1:
            return center + glm::vec3(k, 0.0f, s);
          default:
            return center + glm::vec3(0.0f, k, s);
        }
      };
      debug_line({point(a0), point(a1), color});
    }
  }
}

// Only queues the request. The path must not be empty, because an empty one stands for the capture
// made by read_window_pixels.
void RenderBackend::request_screenshot(const std::string& path) {
  impl_->shot_requests.push_back(path);
}

std::vector<ScreenshotResult> RenderBackend::take_screenshot_results() {
  std::vector<ScreenshotResult> out;
  // The swap empties the stored list, so each result is handed out once.
  out.swap(impl_->shot_results);
  return out;
}

// Blocks until the pixels arrive, giving up after 20 rounds. Returns nothing for an unknown image
// or one that is not a render target.
std::optional<std::vector<std::uint8_t>> RenderBackend::read_image_pixels(RenderKey image) {
  auto it = impl_->images.find(image);
  if (it == impl_->images.end() || it->second.target == nullptr) return std::nullopt;
  const std::uint32_t w = it->second.width, h = it->second.height;
  std::vector<std::uint8_t> raw;
  bool done = false;
  impl_->reads.push_back({image, &raw, &done});
  for (int attempt = 0; attempt < 20 && !done; ++attempt) {
    // Renders only while the request is still queued; after that, finishing is enough.
    if (!impl_->reads.empty()) render_frame();
    finish();
  }
  // A queued read holds pointers to the local raw and done, so none may stay in the list after
  // returning.
  impl_->reads.clear();
  if (!done || raw.size() != std::size_t(w) * h * 4) return std::nullopt;
  // Render targets are stored bottom row first.
  std::vector<std::uint8_t> out(raw.size());
  const std::size_t row = std::size_t(w) * 4;
  // Flips the rows: with h = 3, output row 0 comes from raw row 2.
  for (std::uint32_t y = 0; y < h; ++y)
    std::memcpy(out.data() + y * row, raw.data() + (h - 1 - y) * row, row);
  return out;
}

std::optional<std::vector<std::uint8_t>> RenderBackend::read_window_pixels() {
  // An empty path marks an in-memory capture.
  impl_->window_read_done = false;
  impl_->window_pixels.clear();
  impl_->shot_requests.push_back(std::string());
  for (int attempt = 0; attempt < 20 && !impl_->window_read_done; ++attempt) {
    if (!impl_->shot_requests.empty()) render_frame();
    finish();
  }
  // Removes a capture that was never picked up, so a later frame does not serve it. Requests with
  // real paths stay queued.
  impl_->shot_requests.erase(
      std::remove(impl_->shot_requests.begin(), impl_->shot_requests.end(), std::string()),
      impl_->shot_requests.end());
  if (!impl_->window_read_done) return std::nullopt;
  return std::move(impl_->window_pixels);
}

}  // namespace engine
