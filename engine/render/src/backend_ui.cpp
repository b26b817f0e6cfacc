// The UI overlay: ImGui draw lists drawn over the window.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

// Turns the ImGui data stored by set_ui_overlay into one renderable. The first call with data sets
// up the material, view and camera. Each call then refreshes the font atlas, copies every list's
// geometry into that list's buffers, and gives the n-th drawable command to primitive n, whose
// blend order is also n, so commands are painted in list order. Drawing ui_view is left to the
// caller.
void RenderBackend::Impl::draw_ui() {
  if (ui_data == nullptr || ui_fonts == nullptr || ui_failed) return;
  // ui_view doubles as the mark that set-up is complete. It is created after the material, so a
  // failed attempt leaves it null, and ui_failed then stops the symbols from being looked up again
  // on each frame.
  if (ui_view == nullptr) {
    // The blending material comes compiled inside filagui (linked for ImGui). The library exports
    // it as untyped symbols, which a direct reference would copy into the executable.
    const auto* package =
        static_cast<const std::uint8_t*>(dlsym(RTLD_DEFAULT, "FILAGUI_RESOURCES_PACKAGE"));
    const auto* offset =
        static_cast<const int*>(dlsym(RTLD_DEFAULT, "FILAGUI_RESOURCES_UIBLIT_OFFSET"));
    const auto* size =
        static_cast<const int*>(dlsym(RTLD_DEFAULT, "FILAGUI_RESOURCES_UIBLIT_SIZE"));
    // dlsym gives the address of each variable, so offset and size are read through their
    // pointers. A symbol that is not found skips the build and ends in the failure branch.
    if (package != nullptr && offset != nullptr && size != nullptr && *size > 0)
      ui_material =
          Material::Builder().package(package + *offset, std::size_t(*size)).build(*engine);
    if (ui_material == nullptr) {
      ui_failed = true;
      return;
    }
    ui_camera_entity = utils::EntityManager::get().create();
    ui_camera = engine->createCamera(ui_camera_entity);
    ui_scene = engine->createScene();
    ui_entity = utils::EntityManager::get().create();
    ui_scene->addEntity(ui_entity);
    ui_view = engine->createView();
    ui_view->setCamera(ui_camera);
    ui_view->setScene(ui_scene);
    // Without post-processing the UI's colours are not tone mapped along with the scene.
    ui_view->setPostProcessingEnabled(false);
    // Translucent blending lays the view over what is already in the window; an opaque view would
    // replace it.
    ui_view->setBlendMode(View::BlendMode::TRANSLUCENT);
    ui_view->setShadowingEnabled(false);
    transparent = Texture::Builder()
                      .width(1)
                      .height(1)
                      .levels(1)
                      .format(Texture::InternalFormat::RGBA8)
                      .build(*engine);
    static const std::uint8_t kClear[4] = {0, 0, 0, 0};
    transparent->setImage(*engine, 0, copy_pixels(kClear, 4));
    take(detail::cost::kTexture);
  }
  // The UI's font atlas (glyphs and the white pixel that plain boxes use), uploaded when it
  // changes.
  unsigned char* px = nullptr;
  int aw = 0, ah = 0;
  // ImGui builds the atlas here if that has not happened yet. The pixels stay the atlas's
  // property, so the texture is filled from a copy.
  ui_fonts->GetTexDataAsRGBA32(&px, &aw, &ah);
  if (px == nullptr || aw <= 0 || ah <= 0) return;
  // A change is recognised by the atlas object or its dimensions. For 512 by 512 pixels the copy
  // takes 512 * 512 * 4 = 1,048,576 bytes.
  if (ui_atlas == nullptr || ui_atlas_source != ui_fonts || aw != ui_atlas_w || ah != ui_atlas_h) {
    // Copied before the old texture is destroyed, so running out of memory here leaves the current
    // atlas in use.
    auto pixels = copy_pixels(px, std::size_t(aw) * ah * 4);
    if (ui_atlas) {
      engine->destroy(ui_atlas);
      drop(detail::cost::kTexture);
    }
    take(detail::cost::kTexture);
    ui_atlas = Texture::Builder()
                   .width(aw)
                   .height(ah)
                   .levels(1)
                   .format(Texture::InternalFormat::RGBA8)
                   .build(*engine);
    ui_atlas->setImage(*engine, 0, std::move(pixels));
    issue(2);
    ui_atlas_source = ui_fonts;
    ui_atlas_w = aw;
    ui_atlas_h = ah;
  }

  // Laid out in logical pixels; clip rectangles are scaled to the window's pixels.
  const int lw = int(ui_size.x), lh = int(ui_size.y);
  // A 1280 wide layout in a 2560 pixel window gives sx = 2. An empty layout gets a factor of 1 in
  // place of a division by zero, and then leaves at the size check below.
  const float sx = ui_size.x > 0 ? float(settings.width) / ui_size.x : 1.0f;
  const float sy = ui_size.y > 0 ? float(settings.height) / ui_size.y : 1.0f;
  const float fb_h = float(int(float(lh) * sy));
  if (int(float(lw) * sx) <= 0 || fb_h <= 0.0f) return;
  // Bottom is lh and top is 0, so y grows downwards as in ImGui's vertices, which can be used
  // unchanged.
  ui_camera->setProjection(Camera::Projection::ORTHO, 0.0, double(lw), double(lh), 0.0, 0.0, 1.0);
  ui_view->setViewport({0, 0, settings.width, settings.height});

  const ImDrawData& data = *ui_data;
  const int lists = std::max(0, data.CmdListsCount);
  // Counts with the same test that the assignment loop below uses to skip commands. The two must
  // agree, or the primitives could run short and the last commands would not be drawn.
  std::size_t needed = 0;
  for (int i = 0; i < lists; ++i)
    for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer)
      if (cmd.UserCallback == nullptr && cmd.ElemCount > 0) ++needed;

  // Each list's geometry goes into buffers of its own that only ever grow. A replaced buffer is
  // destroyed once no primitive points at it any more.
  std::vector<UiBuffers> retired;
  // Must run after the last set_geometry call, and on each way out once the buffers have been
  // replaced. Every entry holds either a vertex or an index buffer, and its cost is given back
  // accordingly.
  auto retire = [&] {
    for (UiBuffers& r : retired) {
      if (r.vb) engine->destroy(r.vb);
      if (r.ib) engine->destroy(r.ib);
      drop(detail::HandleCost::of(r.ib ? 1 : 0, 0, r.vb ? 1 : 0));
    }
  };
  // The vector is not shrunk when there are fewer lists, so their buffers are ready when the lists
  // come back.
  if (ui_buffers.size() < std::size_t(lists)) ui_buffers.resize(std::size_t(lists));
  for (int i = 0; i < lists; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    UiBuffers& b = ui_buffers[std::size_t(i)];
    const std::size_t nv = std::size_t(std::max(0, list.VtxBuffer.Size));
    const std::size_t ni = std::size_t(std::max(0, list.IdxBuffer.Size));
    // Copied first: memory running out leaves the buffers as they were.
    std::optional<backend::BufferDescriptor> vertices, indices;
    if (nv > 0) vertices = copy_buffer(list.VtxBuffer.Data, nv);
    if (ni > 0) indices = copy_buffer(list.IdxBuffer.Data, ni);
    // Room is made for half as much again, with a floor of 256: 100 vertices get 256 places, 1,000
    // get 1,500, and the next replacement comes at 1,501 with 2,251.
    if (b.vb == nullptr || nv > b.vertices) {
      if (b.vb) retired.push_back({b.vb, nullptr, 0, 0});
      take(detail::HandleCost::of(0, 0, 1));
      b.vertices = std::max<std::size_t>({256, nv + nv / 2, b.vertices});
      b.vb = VertexBuffer::Builder()
                 .vertexCount(std::uint32_t(b.vertices))
                 .bufferCount(1)
                 .attribute(VertexAttribute::POSITION, 0, VertexBuffer::AttributeType::FLOAT2,
                            offsetof(ImDrawVert, pos), sizeof(ImDrawVert))
                 .attribute(VertexAttribute::UV0, 0, VertexBuffer::AttributeType::FLOAT2,
                            offsetof(ImDrawVert, uv), sizeof(ImDrawVert))
                 .attribute(VertexAttribute::COLOR, 0, VertexBuffer::AttributeType::UBYTE4,
                            offsetof(ImDrawVert, col), sizeof(ImDrawVert))
                 .normalized(VertexAttribute::COLOR)
                 .build(*engine);
    }
    if (b.ib == nullptr || ni > b.indices) {
      if (b.ib) retired.push_back({nullptr, b.ib, 0, 0});
      take(detail::HandleCost::of(1, 0, 0));
      b.indices = std::max<std::size_t>({256, ni + ni / 2, b.indices});
      static_assert(sizeof(ImDrawIdx) == 2, "the UI's indices are 16 bits");
      b.ib = IndexBuffer::Builder()
                 .indexCount(std::uint32_t(b.indices))
                 .bufferType(IndexBuffer::IndexType::USHORT)
                 .build(*engine);
    }
    if (vertices) b.vb->setBufferAt(*engine, 0, std::move(*vertices));
    if (indices) b.ib->setBuffer(*engine, std::move(*indices));
    issue(2);
  }

  auto& rm = engine->getRenderableManager();
  // Spare primitives point at the first list's buffers and draw nothing.
  const UiBuffers spare = ui_buffers.empty() ? UiBuffers{} : ui_buffers[0];
  if (needed > ui_prims.size() && spare.vb != nullptr) {
    // Grows by half again, so a UI that keeps growing rebuilds only now and then.
    const std::size_t capacity = std::max<std::size_t>(64, needed + needed / 2);
    while (ui_mis.size() < capacity) {
      take(detail::cost::kMaterialInstance);
      ui_mis.push_back(ui_material->createInstance());
      ui_mi_textures.push_back(nullptr);
    }
    // The number of primitives is fixed when a renderable is built, so growing means destroying
    // the component and building a larger one on the same entity.
    if (rm.hasComponent(ui_entity)) {
      rm.destroy(ui_entity);
      drop(detail::cost::kPrimitive * ui_prims.size());
    }
    take(detail::cost::kPrimitive * capacity);
    issue(capacity);
    RenderableManager::Builder builder(capacity);
    // With culling off the box does not decide whether the UI is drawn.
    builder.boundingBox({{0, 0, 0}, {10000, 10000, 10000}}).culling(false);
    for (std::size_t p = 0; p < capacity; ++p) {
      builder.geometry(p, RenderableManager::PrimitiveType::TRIANGLES, spare.vb, spare.ib, 0, 0)
          .blendOrder(p, std::uint16_t(p))
          .material(p, ui_mis[p]);
    }
    builder.build(*engine, ui_entity);
    // Mirrors what was just built. set_geometry trusts this record when it skips a primitive, so
    // the two must not drift apart.
    ui_prims.assign(capacity, UiPrimitive{spare.vb, spare.ib, 0, 0});
  }
  // No command has needed a primitive so far, so nothing points at the retired buffers.
  if (ui_prims.empty()) {
    retire();
    return;
  }
  const auto instance = rm.getInstance(ui_entity);
  // Points primitive p at a range of indices, leaving out the engine call when the range and
  // buffers are the same as before.
  auto set_geometry = [&](std::size_t p, VertexBuffer* vb, IndexBuffer* ib, std::size_t offset,
                          std::size_t count) {
    UiPrimitive& now = ui_prims[p];
    if (now.vb == vb && now.ib == ib && now.offset == offset && now.count == count) return;
    rm.setGeometryAt(instance, p, RenderableManager::PrimitiveType::TRIANGLES, vb, ib, offset,
                     count);
    issue(2);
    now.vb = vb;
    now.ib = ib;
    now.offset = offset;
    now.count = count;
  };
  const TextureSampler sampler(TextureSampler::MinFilter::LINEAR,
                               TextureSampler::MagFilter::LINEAR);
  std::size_t p = 0;
  for (int i = 0; i < lists && p < ui_prims.size(); ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    const UiBuffers& b = ui_buffers[std::size_t(i)];
    std::size_t offset = 0;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      const std::size_t first = offset;
      // The commands of a list share one index buffer back to back, so skipped ones move the
      // offset too. Counts of 6, 0 and 12 start at 0, 6 and 6.
      offset += cmd.ElemCount;
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0 || p >= ui_prims.size()) continue;
      const auto key = static_cast<RenderKey>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      const Texture* tex = transparent;  // an image that is not uploaded yet shows nothing
      // TextureId carries an image's render key; zero and all ones select the font atlas. Cube
      // images match neither branch and stay transparent.
      if (key == 0 || key == ~RenderKey{0}) {
        tex = ui_atlas;
      } else if (auto it = images.find(key); it != images.end() && !it->second.cube) {
        tex = it->second.ui_texture != nullptr ? it->second.ui_texture : it->second.texture;
      }
      MaterialInstance* mi = ui_mis[p];
      if (ui_mi_textures[p] != tex) {
        mi->setParameter("albedo", tex, sampler);
        ui_mi_textures[p] = tex;
      }
      // Scissor boxes count from the bottom left corner of the window.
      auto px_of = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 65535.0f)); };
      const float x0 = cmd.ClipRect.x * sx, y0 = cmd.ClipRect.y * sy;
      const float x1 = cmd.ClipRect.z * sx, y1 = cmd.ClipRect.w * sy;
      // In a window 1080 pixels high at scale 1, a clip from y 100 to 300 starts 1080 - 300 = 780
      // above the bottom and is 200 high.
      mi->setScissor(px_of(x0), px_of(fb_h - y1), px_of(x1 - x0), px_of(y1 - y0));
      set_geometry(p, b.vb, b.ib, first, cmd.ElemCount);
      ++p;
    }
  }
  // Primitives left from a busier frame are emptied. This also takes them off any retired buffer,
  // which has to happen before retire destroys it.
  for (; p < ui_prims.size(); ++p) set_geometry(p, spare.vb, spare.ib, 0, 0);
  retire();
}

// Stores the pointers without copying, so the draw data and the atlas must stay valid until
// draw_ui has run. A null in either makes draw_ui return at once.
void RenderBackend::set_ui_overlay(ImDrawData* data, glm::vec2 display_size, ImFontAtlas* fonts) {
  impl_->ui_data = data;
  impl_->ui_size = display_size;
  impl_->ui_fonts = fonts;
}

}  // namespace engine
