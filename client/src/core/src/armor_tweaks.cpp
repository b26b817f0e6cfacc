#include "client/core/armor_tweaks.hpp"

#include <array>
#include <optional>

#include "client/core/text.hpp"

namespace client {
namespace {

std::optional<float> number(std::string_view s) {
  return parse_float(trim_blank(s));
}

}  // namespace

std::vector<std::pair<std::string, ArmorTweak>> parse_armor_tweaks(std::string_view value) {
  std::vector<std::pair<std::string, ArmorTweak>> out;
  while (true) {
    const auto semi = value.find(';');
    const std::string_view entry = trim_blank(value.substr(0, semi));
    if (const auto colon = entry.find(':'); colon != std::string_view::npos) {
      std::array<float, 10> v{0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
      std::string_view rest = entry.substr(colon + 1);
      for (std::size_t i = 0; i < v.size(); ++i) {
        const auto comma = rest.find(',');
        if (const auto n = number(rest.substr(0, comma))) v[i] = *n;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
      ArmorTweak t;
      t.inflate = v[0];
      t.scale = {v[1], v[2], v[3]};
      t.offset = {v[4], v[5], v[6]};
      t.rotate = {v[7], v[8], v[9]};
      out.emplace_back(std::string(entry.substr(0, colon)), t);
    }
    if (semi == std::string_view::npos) break;
    value.remove_prefix(semi + 1);
  }
  return out;
}

}  // namespace client
