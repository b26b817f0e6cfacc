// Reader of material sources: a `material { ... }` block of settings plus `vertex { ... }` and
// `fragment { ... }` blocks of shader code, turned into a run-time material build.
#include "material_source.hpp"

#include <filamat/MaterialBuilder.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace engine::detail {
namespace {

using MB = filamat::MaterialBuilder;

// A settings value: a word (identifier, number or string), a list or an object.
struct Value {
  // Tells which one of the fields below holds the data; the others stay empty.
  enum class Kind { Word, List, Object } kind = Kind::Word;
  std::string word;
  std::vector<Value> list;
  // A vector rather than a map, so entries keep their source order and a repeated key is stored
  // twice.
  std::vector<std::pair<std::string, Value>> object;

  // Searches from the front, so the first of two equal keys wins. A word or a list has no entries
  // and gives null like a missing key, which lets callers ask without checking the kind first. The
  // pointer refers into this Value and is valid only while the Value stays unchanged.
  const Value* get(const std::string& key) const {
    for (const auto& [k, v] : object)
      if (k == key) return &v;
    return nullptr;
  }
};

// A cursor over the source text. A failed read does not put the position back, so the caller has
// to give up at the first failure instead of trying another reading.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}

  // Loops because a comment can be followed by more space or another comment; it returns only when
  // neither is next.
  void skip_space() {
    for (;;) {
      while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      // compare throws if the position lies past the end of the string, so pos_ must never exceed
      // s_.size(). Being equal to it is fine and simply does not match.
      if (s_.compare(pos_, 2, "//") == 0) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.compare(pos_, 2, "/*") == 0) {
        const auto end = s_.find("*/", pos_ + 2);
        // A comment that is never closed swallows the rest of the source.
        pos_ = end == std::string::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }
  bool at_end() {
    skip_space();
    return pos_ >= s_.size();
  }
  // Moves past the character only on a match, so callers can probe for one bracket and then for
  // another.
  bool take(char c) {
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Numbers are returned as text, so -0.5 is one word. A quoted string comes back without its
  // quotes, has no escape sequences and may be empty, while an unquoted word needs at least one
  // character.
  std::optional<std::string> word() {
    skip_space();
    if (pos_ >= s_.size()) return std::nullopt;
    if (s_[pos_] == '"') {
      const auto end = s_.find('"', pos_ + 1);
      if (end == std::string::npos) return std::nullopt;
      std::string w = s_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return w;
    }
    const std::size_t start = pos_;
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' ||
            s_[pos_] == '.' || s_[pos_] == '-' || s_[pos_] == '+'))
      ++pos_;
    if (pos_ == start) return std::nullopt;
    return s_.substr(start, pos_ - start);
  }
  // The raw text between a `{` and its matching `}`.
  std::optional<std::string> block() {
    if (!take('{')) return std::nullopt;
    // Starts at one because take has already consumed the opening brace.
    int depth = 1;
    const std::size_t start = pos_;
    while (pos_ < s_.size() && depth > 0) {
      // Comments are stepped over so that a brace inside them does not change the depth. They
      // still end up in the returned text, which is cut from the source as one piece.
      if (s_.compare(pos_, 2, "//") == 0) {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        continue;
      }
      if (s_.compare(pos_, 2, "/*") == 0) {
        const auto end = s_.find("*/", pos_ + 2);
        pos_ = end == std::string::npos ? s_.size() : end + 2;
        continue;
      }
      if (s_[pos_] == '{') ++depth;
      if (s_[pos_] == '}') --depth;
      ++pos_;
    }
    if (depth != 0) return std::nullopt;
    // The position is now one past the closing brace, hence the extra -1. For {a} at the beginning
    // of the source, start is 1 and pos_ is 3, so one character is returned.
    return s_.substr(start, pos_ - 1 - start);
  }
  // Recursive descent: the first character picks object, list or word, and each nested value is
  // read by a call one level deeper. Any failure inside makes the whole value fail.
  std::optional<Value> value(int depth = 0) {
    // Bounds the recursion, so a long run of opening brackets ends in a parse error instead of
    // exhausting the stack. The outermost value has depth 0, which allows 17 levels.
    if (depth > 16) return std::nullopt;
    Value v;
    if (take('{')) {
      v.kind = Value::Kind::Object;
      while (!take('}')) {
        auto key = word();
        if (!key || !take(':')) return std::nullopt;
        auto inner = value(depth + 1);
        if (!inner) return std::nullopt;
        v.object.emplace_back(*key, std::move(*inner));
        // Without a comma the closing brace must follow. After a comma the loop condition looks
        // for the brace again, so a trailing comma is accepted; lists below work the same way.
        if (!take(',')) {
          if (!take('}')) return std::nullopt;
          break;
        }
      }
      return v;
    }
    if (take('[')) {
      v.kind = Value::Kind::List;
      while (!take(']')) {
        auto inner = value(depth + 1);
        if (!inner) return std::nullopt;
        v.list.push_back(std::move(*inner));
        if (!take(',')) {
          if (!take(']')) return std::nullopt;
          break;
        }
      }
      return v;
    }
    auto w = word();
    if (!w) return std::nullopt;
    v.word = *w;
    return v;
  }

 private:
  // Held by reference, so the string must outlive the reader.
  const std::string& s_;
  std::size_t pos_ = 0;
};

struct Parsed {
  Value settings;
  std::string vertex, fragment;
  std::vector<DeclaredParam> params;
};

// Returns the error text, or nullopt on success. The blocks may come in any order, and a repeated
// block replaces the earlier one. After an error, out may be partly filled.
std::optional<std::string> parse(const std::string& source, Parsed& out) {
  Reader r(source);
  bool have_material = false;
  while (!r.at_end()) {
    auto name = r.word();
    if (!name) return std::string("expected a block name");
    if (*name == "material") {
      auto v = r.value();
      if (!v || v->kind != Value::Kind::Object) return std::string("malformed material block");
      out.settings = std::move(*v);
      have_material = true;
    } else if (*name == "vertex" || *name == "fragment") {
      auto code = r.block();
      if (!code) return "unbalanced " + *name + " block";
      (*name == "vertex" ? out.vertex : out.fragment) = *code;
    } else {
      return "unknown block " + *name;
    }
  }
  if (!have_material) return std::string("no material block");
  // An empty pair of braces is reported the same way as a missing block.
  if (out.fragment.empty()) return std::string("no fragment block");
  if (const Value* params = out.settings.get("parameters")) {
    if (params->kind != Value::Kind::List) return std::string("parameters must be a list");
    for (const Value& p : params->list) {
      // An entry that is not an object yields null for both keys and so ends in the same error as
      // an incomplete one.
      const Value* type = p.get("type");
      const Value* pname = p.get("name");
      if (!type || !pname || type->kind != Value::Kind::Word || pname->kind != Value::Kind::Word)
        return std::string("a parameter needs a type and a name");
      static const std::map<std::string, DeclaredParam::Kind> kTypes = {
          {"float", DeclaredParam::Kind::Float},         {"float2", DeclaredParam::Kind::Float2},
          {"float3", DeclaredParam::Kind::Float3},       {"float4", DeclaredParam::Kind::Float4},
          {"sampler2d", DeclaredParam::Kind::Sampler2d},
      };
      auto it = kTypes.find(type->word);
      if (it == kTypes.end()) return "unsupported parameter type " + type->word;
      out.params.push_back({it->second, pname->word});
    }
  }
  // The material compiler aborts the process beyond its parameter limit, and the engine reserves
  // eight of its sixteen sampler slots; more samplers than the rest break the material.
  constexpr std::size_t kMaxParameters = 48, kMaxSamplers = 8;
  // Samplers count toward this limit as well as their own: 40 floats and 8 samplers just pass, 41
  // floats and 8 samplers do not.
  if (out.params.size() > kMaxParameters) return std::string("too many parameters (at most 48)");
  const auto samplers = std::count_if(
      out.params.begin(), out.params.end(),
      [](const DeclaredParam& d) { return d.kind == DeclaredParam::Kind::Sampler2d; });
  if (static_cast<std::size_t>(samplers) > kMaxSamplers)
    return std::string("too many samplers (at most 8)");
  return std::nullopt;
}

// A missing setting and one that is a list or an object both give an empty string, so callers
// treat them alike and fall back to their default.
std::string word_of(const Value& settings, const char* key) {
  const Value* v = settings.get(key);
  return v && v->kind == Value::Kind::Word ? v->word : std::string();
}

}  // namespace

// Checks the source and lists its parameters without running the material compiler. On an error
// params is left as it was.
std::optional<std::string> parse_material_source(const std::string& source,
                                                 std::vector<DeclaredParam>& params) {
  Parsed p;
  if (auto err = parse(source, p)) return err;
  params = std::move(p.params);
  return std::nullopt;
}

namespace {

// Parses first, then carries each setting over to the builder, and compiles last. Every early
// return leaves the reason in package.error and the parameter list empty.
CustomMaterialBuild build_checked(utils::JobSystem& js, const std::string& source, bool opengl,
                                  bool fallback_unlit, AlphaMode::Kind fallback_alpha) {
  CustomMaterialBuild out;
  Parsed p;
  if (auto err = parse(source, p)) {
    out.package.error = *err;
    return out;
  }
  static std::once_flag flag;
  // The builder library needs its global setup before the first builder is made. Concurrent first
  // builds wait here until one of them has finished it.
  std::call_once(flag, [] { MB::init(); });
  MB b;
  const std::string name = word_of(p.settings, "name");
  b.name(name.empty() ? "custom" : name.c_str());

  const std::string shading = word_of(p.settings, "shadingModel");
  // The fallback counts only when the source names no model; a stated lit wins over
  // fallback_unlit.
  if (shading == "unlit" || (shading.empty() && fallback_unlit))
    b.shading(MB::Shading::UNLIT);
  else if (shading.empty() || shading == "lit")
    b.shading(MB::Shading::LIT);
  else {
    out.package.error = "unsupported shading model " + shading;
    return out;
  }

  const std::string blending = word_of(p.settings, "blending");
  static const std::map<std::string, MB::BlendingMode> kBlend = {
      {"opaque", MB::BlendingMode::OPAQUE}, {"transparent", MB::BlendingMode::TRANSPARENT},
      {"add", MB::BlendingMode::ADD},       {"masked", MB::BlendingMode::MASKED},
      {"fade", MB::BlendingMode::FADE},     {"multiply", MB::BlendingMode::MULTIPLY},
      {"screen", MB::BlendingMode::SCREEN},
  };
  // Here too the source wins: a stated opaque holds even if the fallback asks for blending.
  if (!blending.empty()) {
    auto it = kBlend.find(blending);
    if (it == kBlend.end()) {
      out.package.error = "unsupported blending " + blending;
      return out;
    }
    b.blending(it->second);
  } else {
    b.blending(fallback_alpha == AlphaMode::Kind::Blend  ? MB::BlendingMode::TRANSPARENT
               : fallback_alpha == AlphaMode::Kind::Mask ? MB::BlendingMode::MASKED
                                                         : MB::BlendingMode::OPAQUE);
  }

  const std::string culling = word_of(p.settings, "culling");
  if (!culling.empty()) {
    static const std::map<std::string, MB::CullingMode> kCull = {
        {"back", MB::CullingMode::BACK},
        {"front", MB::CullingMode::FRONT},
        {"none", MB::CullingMode::NONE},
        {"frontAndBack", MB::CullingMode::FRONT_AND_BACK}};
    auto it = kCull.find(culling);
    if (it == kCull.end()) {
      out.package.error = "unsupported culling " + culling;
      return out;
    }
    b.culling(it->second);
    // Set whenever the source names a mode, whichever it is, so the caller can tell a stated mode
    // from a default one.
    out.states_culling = true;
  }
  if (word_of(p.settings, "doubleSided") == "true") b.doubleSided(true);
  // Three outcomes: false and true are passed on, while an absent or different word leaves the
  // builder's own default in place.
  if (word_of(p.settings, "depthWrite") == "false") b.depthWrite(false);
  if (word_of(p.settings, "depthWrite") == "true") b.depthWrite(true);
  // Passed on in every build, so leaving the setting out means false rather than the builder's
  // default.
  b.flipUV(word_of(p.settings, "flipUV") == "true");

  if (const Value* req = p.settings.get("requires"); req && req->kind == Value::Kind::List) {
    static const std::map<std::string, filament::VertexAttribute> kAttr = {
        {"uv0", filament::VertexAttribute::UV0},
        {"uv1", filament::VertexAttribute::UV1},
        {"color", filament::VertexAttribute::COLOR},
        {"tangents", filament::VertexAttribute::TANGENTS},
    };
    for (const Value& a : req->list) {
      // A nested list or object has an empty word, which is not in the table, and is refused like
      // an unknown name.
      auto it = kAttr.find(a.word);
      if (it == kAttr.end()) {
        out.package.error = "unsupported vertex attribute " + a.word;
        return out;
      }
      b.require(it->second);
    }
  }
  if (const Value* vars = p.settings.get("variables"); vars && vars->kind == Value::Kind::List) {
    static const MB::Variable kSlots[] = {MB::Variable::CUSTOM0, MB::Variable::CUSTOM1,
                                          MB::Variable::CUSTOM2, MB::Variable::CUSTOM3};
    // Must come before the loop, which indexes the four-entry slot table by list position. The
    // order in the source decides the slot: for [a, b], a gets CUSTOM0 and b gets CUSTOM1.
    if (vars->list.size() > 4) {
      out.package.error = "at most four variables";
      return out;
    }
    for (std::size_t i = 0; i < vars->list.size(); ++i)
      b.variable(kSlots[i], vars->list[i].word.c_str());
  }
  for (const auto& prm : p.params) {
    switch (prm.kind) {
      case DeclaredParam::Kind::Float:
        b.parameter(MB::UniformType::FLOAT, prm.name.c_str());
        break;
      case DeclaredParam::Kind::Float2:
        b.parameter(MB::UniformType::FLOAT2, prm.name.c_str());
        break;
      case DeclaredParam::Kind::Float3:
        b.parameter(MB::UniformType::FLOAT3, prm.name.c_str());
        break;
      case DeclaredParam::Kind::Float4:
        b.parameter(MB::UniformType::FLOAT4, prm.name.c_str());
        break;
      case DeclaredParam::Kind::Sampler2d:
        b.parameter(MB::SamplerType::SAMPLER_2D, prm.name.c_str());
        break;
    }
  }
  // The vertex block is optional, whereas parse has already made sure that fragment code is
  // present.
  if (!p.vertex.empty()) b.materialVertex(p.vertex.c_str());
  b.material(p.fragment.c_str());
  // The package is built for one graphics API only, so it must match the backend that will load
  // it.
  b.targetApi(opengl ? MB::TargetApi::OPENGL : MB::TargetApi::VULKAN)
      .platform(MB::Platform::DESKTOP)
      .optimization(MB::Optimization::NONE);
  filamat::Package pkg = b.build(js);
  if (!pkg.isValid()) {
    out.package.error = "shader code did not compile";
    return out;
  }
  const auto* data = static_cast<const std::uint8_t*>(pkg.getData());
  // Copied because the compiled package owns its buffer and frees it when this function returns.
  out.package.bytes.assign(data, data + pkg.getSize());
  // Filled in only after a successful compile, so a failed build reports no parameters.
  out.params = std::move(p.params);
  return out;
}

}  // namespace

CustomMaterialBuild build_custom_material(utils::JobSystem& js, const std::string& source,
                                          bool opengl, bool fallback_unlit,
                                          AlphaMode::Kind fallback_alpha) {
  // The material compiler reports some faults of a source by throwing; they stay a failed build.
  try {
    return build_checked(js, source, opengl, fallback_unlit, fallback_alpha);
  } catch (...) {
    // A fresh result is needed because the one being filled was lost when the exception left
    // build_checked.
    CustomMaterialBuild out;
    out.package.error = "the material compiler refused the source";
    return out;
  }
}

}  // namespace engine::detail
