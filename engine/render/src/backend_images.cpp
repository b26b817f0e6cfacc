// Images and render targets.
#include "backend_impl.hpp"

namespace engine {

using namespace backend_detail;

// Turns pixel data and render target requests into engine textures kept in `images` under the
// caller's key. An upload checks its input, copies the pixels, reserves driver handles in the
// budget and builds the textures; only then does replace_image swap the result in, so a refused
// upload leaves the key's earlier image standing. Materials, cameras and skyboxes refer to images
// by key, so a swap or removal applies them again to pick up the change. Each image carries its
// reserved cost in `held`, which destroy_image gives back to the budget.
void RenderBackend::Impl::destroy_image(Image& img) {
  if (img.target) engine->destroy(img.target);
  if (img.depth) engine->destroy(img.depth);
  if (img.texture) engine->destroy(img.texture);
  if (img.ui_texture) engine->destroy(img.ui_texture);
  drop(img.held);
  img = Image{};
}

std::optional<std::string> validate_image(const ImageData& img) {
  if (img.width == 0 || img.height == 0) return std::string("image is empty");
  if (img.layers != 1 && img.layers != 6) return std::string("image layer count must be 1 or 6");
  if (img.layers == 6 && img.width != img.height) return std::string("cube faces must be square");
  // Widening the first factor makes the whole product 64-bit: 32768 x 32768 x 4 is 2^32, which
  // would wrap to 0 in 32 bits and accept an empty span. A 2 x 2 cube map needs 2 * 2 * 6 * 4 = 96
  // bytes.
  const std::uint64_t need = std::uint64_t(img.width) * img.height * img.layers * 4;
  if (img.rgba8.size() != need) return std::string("pixel data size does not match the image size");
  return std::nullopt;
}

std::optional<std::string> RenderBackend::set_image(RenderKey key, const ImageData& img) {
  // Cleared on entry, so at_limit() afterwards tells a refusal for want of handles from one for
  // bad data.
  impl_->refused_for_room = false;
  if (auto err = validate_image(img)) return err;
  return impl_->guarded_upload("image", [&] { return impl_->upload_image(key, img); });
}

std::optional<std::string> RenderBackend::Impl::upload_image(RenderKey key, const ImageData& img) {
  const bool cube = img.layers == 6;
  // Cube maps stay at one level even when the sampler asks for mipmaps; the min filter is adjusted
  // to match further down.
  const std::uint32_t levels = img.sampler.mipmaps && !cube ? mip_levels(img.width, img.height) : 1;
  // Colour 2D images also keep their bytes as they are for the UI overlay.
  const bool for_ui = img.srgb && !cube;
  // The copies are made before any handles are reserved, so running out of memory here leaves the
  // budget untouched.
  std::optional<backend::PixelBufferDescriptor> pixels, ui_pixels;
  if (cube) {
    // The sampler's cube faces are laid out for a left-handed frame; in our right-handed one each
    // face would show mirrored, so its rows go up reversed.
    std::vector<std::uint8_t> mirrored(img.rgba8.size());
    const std::size_t row = std::size_t(img.width) * 4;
    // Runs over the rows of all six faces as one tall image. In a face 4 pixels wide, column 0
    // takes pixel 3 and column 1 takes pixel 2; row and face order stay as they are.
    for (std::size_t r = 0; r < std::size_t(img.height) * 6; ++r)
      for (std::size_t x = 0; x < img.width; ++x)
        std::memcpy(&mirrored[r * row + x * 4], &img.rgba8[r * row + (img.width - 1 - x) * 4], 4);
    pixels = copy_pixels(mirrored.data(), mirrored.size());
  } else {
    pixels = copy_pixels(img.rgba8.data(), img.rgba8.size());
    if (for_ui) ui_pixels = copy_pixels(img.rgba8.data(), std::size_t(img.width) * img.height * 4);
  }
  // A colour 2D image is two textures, so it reserves twice the handles, in one step: either both
  // fit or neither is made.
  const detail::HandleCost cost = detail::cost::kTexture * (for_ui ? 2 : 1);
  if (!make(cost, "images")) {
    refused_for_room = true;
    return std::string("no room in the renderer for the image");
  }
  Texture* tex =
      Texture::Builder()
          .width(img.width)
          .height(img.height)
          .levels(levels)
          .sampler(cube ? Texture::Sampler::SAMPLER_CUBEMAP : Texture::Sampler::SAMPLER_2D)
          .format(img.srgb ? Texture::InternalFormat::SRGB8_A8 : Texture::InternalFormat::RGBA8)
          .build(*engine);
  Texture* ui_tex = nullptr;
  if (tex != nullptr && for_ui) {
    ui_tex = Texture::Builder()
                 .width(img.width)
                 .height(img.height)
                 .levels(1)
                 .format(Texture::InternalFormat::RGBA8)
                 .build(*engine);
  }
  // The UI texture is null whenever this branch is taken, so only the main one may need destroying
  // before the reservation is returned.
  if (tex == nullptr || (for_ui && ui_tex == nullptr)) {
    if (tex) engine->destroy(tex);
    drop(cost);
    return std::string("texture rejected");
  }
  if (cube) {
    const std::size_t face = std::size_t(img.width) * img.height * 4;
    Texture::FaceOffsets offsets;
    // Faces lie back to back: at 16 x 16 each takes 1024 bytes, so face 2 starts at byte 2048.
    for (int f = 0; f < 6; ++f) offsets[f] = face * f;
    tex->setImage(*engine, 0, std::move(*pixels), offsets);
  } else {
    tex->setImage(*engine, 0, std::move(*pixels));
    if (levels > 1) tex->generateMipmaps(*engine);
  }
  if (ui_tex) ui_tex->setImage(*engine, 0, std::move(*ui_pixels));
  issue(for_ui ? 6 : 3);
  Image image;
  image.texture = tex;
  image.ui_texture = ui_tex;
  image.held = cost;
  image.sampler = make_sampler(img.sampler);
  // With only the base level present, a min filter that reads between levels has nothing to work
  // on, so it is replaced by the plain one of the same kind.
  if (levels == 1 && img.sampler.mipmaps) {
    image.sampler.setMinFilter(img.sampler.min == FilterMode::Linear
                                   ? TextureSampler::MinFilter::LINEAR
                                   : TextureSampler::MinFilter::NEAREST);
  }
  image.cube = cube;
  image.width = img.width;
  image.height = img.height;
  replace_image(key, image);
  // replace_image reaches the skyboxes only while the key is absent, so they are applied again now
  // that the new cube is stored.
  for (auto& [k, c] : cameras)
    if (c.desc.skybox && c.desc.skybox->cube_image == key) apply_skybox(c);
  return std::nullopt;
}

std::optional<std::string> RenderBackend::set_render_target(RenderKey key, std::uint32_t width,
                                                            std::uint32_t height) {
  impl_->refused_for_room = false;
  if (width == 0 || height == 0 || width > 8192 || height > 8192)
    return std::string("render target size out of range");
  // Reserves the colour texture, depth texture and target together, before any of them is built.
  if (!impl_->make(detail::cost::kRenderTarget, "render targets")) {
    impl_->refused_for_room = true;
    return std::string("no room in the renderer for the render target");
  }
  Engine& engine = *impl_->engine;
  Impl::Image image;
  image.held = detail::cost::kRenderTarget;
  image.texture = Texture::Builder()
                      .width(width)
                      .height(height)
                      .levels(1)
                      .usage(Texture::Usage::COLOR_ATTACHMENT | Texture::Usage::SAMPLEABLE)
                      .format(Texture::InternalFormat::RGBA8)
                      .build(engine);
  image.depth = Texture::Builder()
                    .width(width)
                    .height(height)
                    .levels(1)
                    .usage(Texture::Usage::DEPTH_ATTACHMENT)
                    .format(Texture::InternalFormat::DEPTH24)
                    .build(engine);
  image.target = RenderTarget::Builder()
                     .texture(RenderTarget::AttachmentPoint::COLOR, image.texture)
                     .texture(RenderTarget::AttachmentPoint::DEPTH, image.depth)
                     .build(engine);
  image.sampler =
      TextureSampler(TextureSampler::MinFilter::LINEAR, TextureSampler::MagFilter::LINEAR);
  image.width = width;
  image.height = height;
  impl_->issue(3);
  impl_->replace_image(key, image);
  // Cameras aimed at this key are skipped by render_frame until a target exists, and take it up
  // here. A window camera's empty optional never equals the key.
  for (auto& [k, c] : impl_->cameras)
    if (c.desc.target_image == key) impl_->apply_camera(c);
  return std::nullopt;
}

// Materials using the key are applied twice when an image is replaced: in remove_image, to release
// the old texture before it is destroyed, and here, to bind the new one.
void RenderBackend::Impl::replace_image(RenderKey key, const Image& image) {
  remove_image(key);
  images.emplace(key, image);
  for (auto& [k, m] : materials)
    if (uses_image(m, key)) apply_material(m);
}

void RenderBackend::remove_image(RenderKey key) {
  impl_->remove_image(key);
}

void RenderBackend::Impl::remove_image(RenderKey key) {
  auto it = images.find(key);
  if (it == images.end()) return;
  // The entry leaves the map before its users are applied again, so their lookups by key no longer
  // find it; this copy keeps the engine pointers for the comparison and destruction below.
  Image old = it->second;
  images.erase(it);
  // Let go of every use before the texture goes.
  for (auto& [k, m] : materials)
    if (uses_image(m, key)) apply_material(m);
  for (auto& [k, c] : cameras) {
    if (c.desc.target_image == key)
      apply_camera(c);
    else if (c.desc.skybox && c.desc.skybox->cube_image == key)
      apply_skybox(c);
  }
  // UI pieces that showed it bind the empty texture; a later texture made at the same address
  // must not pass for the old binding.
  const TextureSampler sampler(TextureSampler::MinFilter::LINEAR,
                               TextureSampler::MagFilter::LINEAR);
  for (std::size_t p = 0; p < ui_mi_textures.size(); ++p) {
    const Texture* t = ui_mi_textures[p];
    // The null check comes first because an image without a UI copy has a null ui_texture, which
    // an empty slot would otherwise match.
    if (t == nullptr || (t != old.texture && t != old.ui_texture)) continue;
    ui_mis[p]->setParameter("albedo", transparent, sampler);
    ui_mi_textures[p] = transparent;
  }
  destroy_image(old);
}

bool RenderBackend::has_image(RenderKey key) const {
  return impl_->images.count(key) != 0;
}

}  // namespace engine
