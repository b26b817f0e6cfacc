#pragma once
// Local Transform -> GlobalTransform propagation and Visibility inheritance, both in PostUpdate,
// so Update reads the previous frame's globals. Inserting Transform also inserts GlobalTransform;
// inserting Visibility also inserts InheritedVisibility.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/app.hpp"

namespace engine {

struct Transform {
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};

  static Transform from_xyz(float x, float y, float z) { return from_translation({x, y, z}); }
  static Transform from_translation(glm::vec3 t) {
    Transform r;
    r.translation = t;
    return r;
  }
  static Transform from_rotation(glm::quat q) {
    Transform r;
    r.rotation = q;
    return r;
  }
  static Transform from_scale(glm::vec3 s) {
    Transform r;
    r.scale = s;
    return r;
  }
  // Decomposes an affine matrix (no shear).
  static Transform from_matrix(const glm::mat4& m);

  Transform with_translation(glm::vec3 t) const {
    Transform r = *this;
    r.translation = t;
    return r;
  }
  Transform with_rotation(glm::quat q) const {
    Transform r = *this;
    r.rotation = q;
    return r;
  }
  Transform with_scale(glm::vec3 s) const {
    Transform r = *this;
    r.scale = s;
    return r;
  }
  // Turns so that local -Z points at `target`, with local +Y towards `up`.
  Transform looking_at(glm::vec3 target, glm::vec3 up = {0, 1, 0}) const;
  void look_at(glm::vec3 target, glm::vec3 up = {0, 1, 0}) { *this = looking_at(target, up); }

  glm::mat4 compute_matrix() const;
  glm::vec3 transform_point(glm::vec3 p) const { return translation + rotation * (scale * p); }
  // Local axes in parent space; forward is -Z.
  glm::vec3 forward() const { return rotation * glm::vec3(0, 0, -1); }
  glm::vec3 right() const { return rotation * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation * glm::vec3(0, 1, 0); }
  void rotate(glm::quat q) { rotation = glm::normalize(q * rotation); }
  void rotate_y(float radians);
  // Applies `child` as a child of this transform.
  Transform mul_transform(const Transform& child) const;

  bool operator==(const Transform&) const = default;
};

struct GlobalTransform {
  glm::mat4 matrix{1.0f};

  GlobalTransform() = default;
  explicit GlobalTransform(const glm::mat4& m) : matrix(m) {}
  static GlobalTransform from(const Transform& t) { return GlobalTransform(t.compute_matrix()); }

  glm::vec3 translation() const { return glm::vec3(matrix[3]); }
  Transform compute_transform() const { return Transform::from_matrix(matrix); }
  glm::vec3 transform_point(glm::vec3 p) const { return glm::vec3(matrix * glm::vec4(p, 1.0f)); }
  glm::vec3 forward() const { return glm::normalize(glm::vec3(matrix * glm::vec4(0, 0, -1, 0))); }
  glm::vec3 right() const { return glm::normalize(glm::vec3(matrix * glm::vec4(1, 0, 0, 0))); }
  glm::vec3 up() const { return glm::normalize(glm::vec3(matrix * glm::vec4(0, 1, 0, 0))); }
  GlobalTransform mul_transform(const Transform& t) const {
    return GlobalTransform(matrix * t.compute_matrix());
  }
  GlobalTransform operator*(const GlobalTransform& o) const {
    return GlobalTransform(matrix * o.matrix);
  }

  bool operator==(const GlobalTransform&) const = default;
};

enum class Visibility : std::uint8_t { Inherited, Hidden, Visible };

// Whether the entity is visible once its ancestors are taken into account.
struct InheritedVisibility {
  bool visible = true;
  bool get() const { return visible; }
  bool operator==(const InheritedVisibility&) const = default;
};

enum class TransformSystems { Propagate };
enum class VisibilitySystems { Propagate };

// Computes GlobalTransform of every entity with a Transform (roots: no parent, or a parent
// without a transform). Writes only values that differ, so Changed<GlobalTransform> is exact.
void propagate_transforms(World& w);
// Computes InheritedVisibility: Hidden hides, Visible shows, Inherited follows the parent (an
// entity without a parent, or whose parent has no visibility, counts as under a visible one).
void propagate_visibility(World& w);

class TransformPlugin final : public Plugin {
 public:
  void build(App& app) override;
};

class VisibilityPlugin final : public Plugin {
 public:
  void build(App& app) override;
};

}  // namespace engine
