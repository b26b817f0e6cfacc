#include "log.hpp"

#include <cstdio>

namespace engine {
void log_asset_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }
}  // namespace engine
