/*
 * Answers ray queries by carrying the ray into each box's local coordinates instead of carrying
 * the box into the world. localToWorld builds the matrix both for this and for the world bounds,
 * so rotated and scaled parents count in both. raycast inverts that matrix, lets enterBox clip the
 * ray against the local box and keeps the smallest parameter. Matrices are rebuilt on every call
 * and nothing is cached, so a moved object counts at once.
 */
#include "platform/services/physics.h"

#include "platform/scene/scene.h"
#include "platform/services/render.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <limits>

namespace aula {

Bounds Bounds::around(const Vec3* points, std::size_t count) {
    if (count == 0)
        return {};
    Vec3 lo = points[0];
    Vec3 hi = points[0];
    for (std::size_t i = 1; i < count; ++i) {
        lo = glm::min(lo, points[i]);
        hi = glm::max(hi, points[i]);
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

glm::mat4 localToWorld(const SceneObject& object) {
    glm::mat4 m(1.0f);
    for (const SceneObject* o = &object; o; o = o->parent()) {
        const Transform& t = o->transform();
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition) *
                                glm::mat4_cast(t.localRotation) *
                                glm::scale(glm::mat4(1.0f), t.localScale);
        // The parent goes on the left, so a point passes through its own transform first. A child
        // at x = 1 under a parent at x = 3 with scale 2 lands at 2 * 1 + 3 = 5.
        m = local * m;
    }
    return m;
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    t.field("size", &BoxCollider::size_).field("center", &BoxCollider::center_);
}

void BoxCollider::onAdded() {
    // A collider added by code takes the shape of what the object shows, as one added in the scene
    // editor would.
    const MeshFilter* filter = sceneObject().getComponent<MeshFilter>();
    const Mesh* mesh = filter ? filter->mesh() : nullptr;
    // Without a mesh the size and centre keep the values they had.
    if (!mesh)
        return;
    size_ = mesh->bounds.size();
    center_ = mesh->bounds.center;
}

Bounds BoxCollider::bounds() const {
    if (!sceneObject().activeInHierarchy())
        return {};
    const glm::mat4 m = localToWorld(sceneObject());
    const Vec3 half = glm::abs(size_) * 0.5f;
    Vec3 corners[8];
    // Each bit of i picks the side on one axis: i = 5 is +x, -y, +z. All eight corners are needed
    // because a rotation can make any of them the outermost.
    for (int i = 0; i < 8; ++i) {
        const Vec3 local = center_ + Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                          (i & 4) ? half.z : -half.z);
        corners[i] = Vec3(m * glm::vec4(local, 1.0f));
    }
    return Bounds::around(corners, 8);
}

namespace {

// Where a ray given in a box's own coordinates enters the box [lo, hi]: the smallest parameter at
// or after 0, or nothing when it misses. The parameter is the same one the world ray uses, since
// the box's coordinates are an affine image of the world's.
std::optional<float> enterBox(Vec3 origin, Vec3 direction, Vec3 lo, Vec3 hi) {
    float near = 0.0f;
    float far = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis];
        const float d = direction[axis];
        // A ray parallel to these faces never crosses them, so it misses unless it starts between
        // them. Dividing would give 0/0 for an origin lying on a face.
        if (d == 0.0f) {
            if (o < lo[axis] || o > hi[axis])
                return std::nullopt;
            continue;
        }
        // From o = -3 with d = 1, a box from -1 to 1 gives 2 and 4. With d = -1 it gives -2 and
        // -4, swapped to -4 and -2, so far falls below near's 0 and the box behind is missed.
        float t0 = (lo[axis] - o) / d;
        float t1 = (hi[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return std::nullopt;
    }
    return near;
}

} // namespace

std::optional<RaycastHit> raycast(const Scene& scene, const Ray& ray,
                                  const std::function<bool(const SceneObject&)>& accept) {
    std::optional<RaycastHit> best;
    for (SceneObject* object : scene.objects()) {
        if (!object->activeInHierarchy() || object->destroyRequested())
            continue;
        if (accept && !accept(*object))
            continue;
        for (const auto& c : object->components()) {
            auto* collider = dynamic_cast<BoxCollider*>(c.get());
            if (!collider)
                continue;
            const glm::mat4 m = localToWorld(*object);
            const float det = glm::determinant(m);
            // Written as a negated comparison so that a NaN determinant is skipped as well as
            // zero.
            if (!(std::fabs(det) > 0.0f) || !std::isfinite(det))
                continue;
            const glm::mat4 inv = glm::inverse(m);
            const Vec3 origin = Vec3(inv * glm::vec4(ray.origin, 1.0f));
            // The w of 0 keeps translation out of the direction. It is not normalised again, since
            // that would change the parameter and make hits on differently scaled objects
            // incomparable.
            const Vec3 direction = Vec3(inv * glm::vec4(ray.direction, 0.0f));
            const Vec3 half = glm::abs(collider->size()) * 0.5f;
            const std::optional<float> t =
                enterBox(origin, direction, collider->center() - half, collider->center() + half);
            // Only a strictly nearer hit replaces the best, so the earlier collider wins a tie.
            if (!t || (best && !(*t < best->distance)))
                continue;
            best = RaycastHit{collider, *t, ray.origin + ray.direction * *t};
        }
    }
    return best;
}

} // namespace aula
