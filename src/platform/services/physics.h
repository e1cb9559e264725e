// Physics queries: box colliders, their world-space bounds, and rays cast into the colliders of a
// scene.
//
// Coordinates follow the engine's convention: +x right, +y up, +z forward (away from a camera with
// no rotation). A collider is a box in its object's local units; its world shape is that box
// carried by the object's transform and every parent's (position, rotation, scale).
#pragma once

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/type_registry.h"

#include <functional>
#include <optional>
#include <string_view>

namespace aula {

class Scene;

// An axis-aligned box: its centre and its extents (half its size on each axis).
struct Bounds {
    Vec3 center{0.0f};
    Vec3 extents{0.0f};

    Vec3 size() const { return extents * 2.0f; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    // The smallest box holding every point given (none: an empty box at the origin).
    static Bounds around(const Vec3* points, std::size_t count);
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// The matrix that carries an object's local coordinates into world coordinates.
glm::mat4 localToWorld(const SceneObject& object);

// A box collider. A scene file gives its size and centre; one that code adds at run time
// (`Scene::addComponent`) fits the bounds of the object's mesh when the object has a MeshFilter
// with a mesh, and is otherwise a unit cube at the object's origin.
class BoxCollider : public Component {
public:
    static constexpr std::string_view kTypeName = "BoxCollider";
    static void describe(TypeBuilder<BoxCollider>& t);

    void onAdded() override;

    Vec3 size() const { return size_; }
    void setSize(Vec3 size) { size_ = size; }
    Vec3 center() const { return center_; }
    void setCenter(Vec3 center) { center_ = center; }

    // The axis-aligned box in world space that holds the collider as its object's transform
    // carries it. A collider on an object inactive in the hierarchy has empty bounds at the world
    // origin, as it takes no part in physics.
    Bounds bounds() const;

private:
    Vec3 size_{1.0f};
    Vec3 center_{0.0f};
};

struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f}; // unit length
};

struct RaycastHit {
    BoxCollider* collider = nullptr;
    float distance = 0.0f; // from the ray's origin, in world units
    Vec3 point{0.0f};
};

// The nearest collider the ray meets, at or ahead of its origin, among the colliders on objects
// active in the hierarchy (a ray that starts inside a collider meets it at distance 0). A negative
// size counts as its magnitude. A collider under a zero scale on some axis has no volume to meet
// and is skipped. Ties go to the collider made first. With `accept`, only colliders on objects it
// accepts count; the others let the ray through.
std::optional<RaycastHit> raycast(const Scene& scene, const Ray& ray,
                                  const std::function<bool(const SceneObject&)>& accept = {});

} // namespace aula
