// assetgen OUT_DIR [SHADER_DIR]: writes the placeholder asset set into OUT_DIR.
#include <cstdio>

#include "generate.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: assetgen OUT_DIR [SHADER_DIR]\n");
    return 2;
  }
  assetgen::Result r = assetgen::generate(argv[1], argc == 3 ? argv[2] : "");
  if (!r.ok) {
    std::fprintf(stderr, "assetgen: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("assetgen: %zu files in %s\n", r.files.size(), argv[1]);
  return 0;
}
