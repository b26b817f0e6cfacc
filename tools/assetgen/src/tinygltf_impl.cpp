// The one translation unit that compiles tinygltf (its image codecs are switched off in CMake).
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
