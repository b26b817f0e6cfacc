/*
 * Finds readable names for systems and reports the ones that are skipped. A function address goes
 * through the dynamic symbol table, is demangled and loses its parameter list; where no symbol is
 * found, the address itself becomes the name.
 */
#include "engine/ecs/system.hpp"

#if defined(__unix__) || defined(__APPLE__)
#include <cxxabi.h>
#include <dlfcn.h>
#define ENGINE_HAVE_DLADDR 1
#endif

#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "engine/log/log.hpp"

namespace engine::detail {

namespace {
// "ns::f(int, char)" -> "ns::f": the parameter list starts at the first '(' outside <>.
[[maybe_unused]] std::string strip_params(std::string s) {
  int depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') ++depth;
    if (s[i] == '>') --depth;
    if (s[i] == '(' && depth == 0) return s.substr(0, i);
  }
  return s;
}
}  // namespace

std::string function_name(const void* address) {
#ifdef ENGINE_HAVE_DLADDR
  Dl_info info{};
  // dladdr also answers with the nearest symbol below an address, so without the exact match a
  // function lacking its own symbol would take another one's name.
  if (dladdr(address, &info) && info.dli_sname && info.dli_saddr == address) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(
        abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
    if (status == 0 && d) return strip_params(d.get());
    return info.dli_sname;
  }
#endif
  return fmt::format("system@{}", address);
}

std::string callable_name(std::string_view type_name) {
  return std::string(type_name);
}

// Bit 63 is set beside the type index, so index 5 gives 0x8000000000000005 and index 0 still gives
// a nonzero key.
std::uint64_t callable_key(std::uint32_t type_idx) {
  return (std::uint64_t{1} << 63) | type_idx;
}

void warn_missing(const std::string& system, std::string_view what) {
  log::warn("system {} skipped: {} is missing", system, what);
}

}  // namespace engine::detail
