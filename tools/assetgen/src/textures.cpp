// Terrain and water textures (tileable), the six sky faces and the two display button pictures.
#include <cmath>
#include <iterator>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "generate.hpp"
#include "image.hpp"

namespace assetgen {

namespace {

constexpr int kTile = 128;

Rgba rgb(float r, float g, float b) {
  auto c = [](float v) {
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
  };
  return {c(r), c(g), c(b), 255};
}

struct Terrain {
  const char* name;
  Rgba base;
  uint32_t seed;
  int period;
  float amount;
  enum Pattern { Plain, Planks, Flagstones, Speckles } pattern;
};

void pattern(Image& img, Terrain::Pattern p, Rgba base, uint32_t seed) {
  switch (p) {
    case Terrain::Plain:
      break;
    case Terrain::Planks:
      // Boards run along u; every board has its own shade and a dark seam; tiles at 128 px.
      for (int board = 0; board < 4; ++board) {
        float f = 0.9f + 0.06f * static_cast<float>((board * 7 + static_cast<int>(seed)) % 4);
        for (int y = board * 32; y < board * 32 + 32; ++y)
          for (int x = 0; x < kTile; ++x) img.set(x, y, shade(img.get(x, y), f));
        img.rect(0, board * 32, kTile, board * 32 + 2, shade(base, 0.45f));
        int nail = (board * 53) % kTile;
        img.rect(nail, board * 32 + 14, nail + 3, board * 32 + 17, shade(base, 0.35f));
      }
      break;
    case Terrain::Flagstones:
      for (int i = 0; i < kTile; i += 32) {
        img.rect(0, i, kTile, i + 2, shade(base, 0.55f));
        int off = (i / 32) % 2 ? 16 : 0;
        for (int x = off; x < kTile + off; x += 32)
          img.rect(x % kTile, i, x % kTile + 2, i + 32, shade(base, 0.55f));
      }
      break;
    case Terrain::Speckles:
      for (int i = 0; i < 90; ++i) {
        uint32_t h = (static_cast<uint32_t>(i) * 2654435761u) ^ (seed * 40503u);
        int x = static_cast<int>(h % kTile), y = static_cast<int>((h / kTile) % kTile);
        Rgba c = (h >> 20) % 2 ? shade(base, 1.25f) : shade(base, 0.7f);
        img.rect(x, y, x + 2, y + 2, c);
      }
      break;
  }
}

void write_terrain(Output& out) {
  const Terrain kTerrain[] = {
      {"water", rgb(0.24f, 0.45f, 0.66f), 11, 4, 0.18f, Terrain::Plain},
      {"grass", rgb(0.33f, 0.56f, 0.22f), 12, 8, 0.22f, Terrain::Speckles},
      {"path", rgb(0.58f, 0.47f, 0.33f), 13, 8, 0.2f, Terrain::Speckles},
      {"desert", rgb(0.86f, 0.76f, 0.52f), 14, 4, 0.12f, Terrain::Plain},
      {"beach", rgb(0.90f, 0.84f, 0.64f), 15, 8, 0.1f, Terrain::Speckles},
      {"wood", rgb(0.56f, 0.38f, 0.21f), 16, 4, 0.12f, Terrain::Planks},
      {"deadgrass", rgb(0.58f, 0.52f, 0.30f), 17, 8, 0.22f, Terrain::Speckles},
      {"darkmoss", rgb(0.20f, 0.33f, 0.18f), 18, 8, 0.25f, Terrain::Plain},
      {"crag", rgb(0.46f, 0.45f, 0.43f), 19, 4, 0.3f, Terrain::Speckles},
      {"ash", rgb(0.30f, 0.29f, 0.28f), 20, 8, 0.25f, Terrain::Speckles},
      {"snow", rgb(0.92f, 0.94f, 0.98f), 21, 4, 0.05f, Terrain::Plain},
      {"crypt", rgb(0.36f, 0.34f, 0.40f), 22, 8, 0.15f, Terrain::Flagstones},
  };
  for (const auto& t : kTerrain) {
    Image img(kTile, kTile, t.base);
    img.noise(t.seed, t.period, t.amount);
    pattern(img, t.pattern, t.base, t.seed);
    out.write(std::string("textures/") + t.name + ".png", img.to_png());
  }
}

// The direction from the cube's centre through pixel (u, v) of a face, u and v in -1..1 from the
// left and the top. A face reads as drawn when seen from inside looking along its axis: the side
// faces upright, the top face with its bottom edge against the +z face, the bottom face with its
// top edge against it (the renderer's sky box convention).
glm::vec3 sky_direction(int face, float u, float v) {
  switch (face) {
    case 0:
      return {1.0f, -v, u};  // +x
    case 1:
      return {-1.0f, -v, -u};  // -x
    case 2:
      return {-u, 1.0f, v};  // +y
    case 3:
      return {-u, -1.0f, -v};  // -y
    case 4:
      return {-u, -v, 1.0f};  // +z
    default:
      return {u, -v, -1.0f};  // -z
  }
}

// The sky seen along a direction: a gradient from the horizon to the zenith, the ground below,
// a few soft clouds and the sun towards +z. A function of the direction alone, so faces meet
// without seams.
Rgba sky_colour(glm::vec3 d) {
  d = glm::normalize(d);
  const Rgba zenith = rgb(0.22f, 0.42f, 0.78f), horizon = rgb(0.72f, 0.84f, 0.95f);
  const Rgba ground = rgb(0.30f, 0.33f, 0.28f), far_ground = rgb(0.45f, 0.50f, 0.46f);
  if (d.y < 0.0f) return mix(far_ground, ground, std::fmin(1.0f, -d.y * 6.0f));
  Rgba c = mix(horizon, zenith, std::sqrt(d.y));
  const glm::vec3 clouds[] = {{0.9f, 0.35f, 0.3f},   {-0.7f, 0.3f, 0.8f},  {0.2f, 0.5f, -0.9f},
                              {-0.8f, 0.45f, -0.4f}, {0.5f, 0.25f, 0.85f}, {-0.1f, 0.9f, 0.3f},
                              {0.6f, 0.7f, -0.3f}};
  for (std::size_t i = 0; i < std::size(clouds); ++i) {
    // Each cloud is three overlapping puffs side by side.
    const glm::vec3 centre = glm::normalize(clouds[i]);
    const glm::vec3 side =
        glm::normalize(glm::cross(centre, glm::vec3(0.0f, 1.0f, 0.0f)) + glm::vec3(1e-4f));
    for (int k = -1; k <= 1; ++k) {
      const glm::vec3 puff = glm::normalize(centre + side * (0.09f * static_cast<float>(k)));
      const float radius = k == 0 ? 0.11f : 0.08f;
      const float angle = std::acos(std::fmin(1.0f, glm::dot(d, puff)));
      const float cover = std::fmin(1.0f, std::fmax(0.0f, (radius - angle) / (0.6f * radius)));
      c = mix(c, rgb(0.96f, 0.97f, 1.0f), cover * std::fmin(1.0f, d.y * 12.0f));
    }
  }
  const float sun = glm::dot(d, glm::normalize(glm::vec3(0.25f, 0.45f, 1.0f)));
  if (sun > 0.99f) c = mix(c, rgb(1.0f, 0.96f, 0.75f), std::fmin(1.0f, (sun - 0.99f) / 0.0085f));
  return c;
}

// Six faces of one size sampled from one sky, so the cube shows no seams.
void write_sky(Output& out) {
  constexpr int kSize = 256;
  const char* kFaces[] = {"px", "nx", "py", "ny", "pz", "nz"};
  for (int f = 0; f < 6; ++f) {
    Image img(kSize, kSize, Rgba{});
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
        const float v = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
        img.set(x, y, sky_colour(sky_direction(f, u, v)));
      }
    }
    out.write(std::string("skybox/") + kFaces[f] + ".png", img.to_png());
  }
}

void write_gui(Output& out) {
  const Rgba clear{0, 0, 0, 0};
  {
    Image img(64, 64, clear);
    Rgba bag = rgb(0.55f, 0.36f, 0.18f), dark = rgb(0.35f, 0.22f, 0.10f);
    img.rect(14, 16, 50, 58, bag);
    img.rect(18, 8, 46, 18, dark);
    img.rect(22, 11, 42, 15, clear);
    img.rect(14, 26, 50, 30, dark);
    img.rect(28, 30, 36, 38, rgb(0.85f, 0.7f, 0.25f));
    img.rect(20, 40, 44, 54, shade(bag, 0.85f));
    out.write("textures/gui/BackPack.png", img.to_png());
  }
  {
    Image img(64, 64, clear);
    Rgba wood = rgb(0.58f, 0.38f, 0.18f), band = rgb(0.45f, 0.45f, 0.48f);
    img.rect(8, 24, 56, 56, wood);
    img.rect(8, 12, 56, 26, shade(wood, 1.15f));
    img.rect(8, 24, 56, 27, shade(wood, 0.6f));
    img.rect(16, 12, 20, 56, band);
    img.rect(44, 12, 48, 56, band);
    img.rect(28, 22, 36, 32, rgb(0.85f, 0.72f, 0.25f));
    out.write("textures/gui/Chest.png", img.to_png());
  }
}

}  // namespace

void write_textures(Output& out) {
  write_terrain(out);
  write_sky(out);
  write_gui(out);
}

}  // namespace assetgen
