// Terrain and water textures (tileable), the six sky faces and the two display button pictures.
#include <cmath>

#include "generate.hpp"
#include "image.hpp"

namespace assetgen {

namespace {

constexpr int kTile = 128;

Rgba rgb(float r, float g, float b) {
  auto c = [](float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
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
        for (int x = off; x < kTile + off; x += 32) img.rect(x % kTile, i, x % kTile + 2, i + 32, shade(base, 0.55f));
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

// Six faces of one size; each shows the sky gradient from its own angle, the top the zenith, the
// bottom the ground, and the sides carry differently placed clouds, the +z face the sun.
void write_sky(Output& out) {
  constexpr int kSize = 256;
  const Rgba zenith = rgb(0.22f, 0.42f, 0.78f), horizon = rgb(0.72f, 0.84f, 0.95f), ground = rgb(0.30f, 0.33f, 0.28f);
  const char* kFaces[] = {"px", "nx", "py", "ny", "pz", "nz"};
  for (int f = 0; f < 6; ++f) {
    Image img(kSize, kSize, zenith);
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        Rgba c;
        if (f == 2) {  // +y: zenith, lighter towards the edges
          float dx = (static_cast<float>(x) - 127.5f) / 128.0f, dy = (static_cast<float>(y) - 127.5f) / 128.0f;
          c = mix(zenith, horizon, std::fmin(1.0f, 0.4f * (dx * dx + dy * dy)));
        } else if (f == 3) {
          c = ground;
        } else {
          float v = static_cast<float>(y) / (kSize - 1);  // 0 top, 1 bottom
          c = v < 0.5f ? mix(zenith, horizon, v * 2.0f) : mix(ground, shade(ground, 0.8f), (v - 0.5f) * 2.0f);
        }
        img.set(x, y, c);
      }
    }
    if (f == 3) img.noise(40, 8, 0.15f);
    if (f != 3) {
      // Clouds: soft white blobs at places that differ per face.
      for (int i = 0; i < 5; ++i) {
        uint32_t h = static_cast<uint32_t>((f + 1) * 7919 + i * 104729);
        float cx = static_cast<float>(h % 200 + 28);
        float cy = f == 2 ? static_cast<float>((h / 200) % 200 + 28) : static_cast<float>((h / 200) % 60 + 40);
        for (int k = 0; k < 4; ++k)
          img.disc(cx + static_cast<float>(k) * 9.0f, cy + static_cast<float>(k % 2) * 4.0f, 12.0f - static_cast<float>(k), rgb(0.96f, 0.97f, 1.0f));
      }
    }
    if (f == 4) img.disc(180, 70, 14, rgb(1.0f, 0.96f, 0.75f));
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
