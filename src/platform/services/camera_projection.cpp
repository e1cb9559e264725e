#include "platform/services/camera_projection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <glm/matrix.hpp>

namespace aula {

Rect aspectFill(int pictureWidth, int pictureHeight, int width, int height) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || width <= 0 || height <= 0)
        return {};
    const auto pw = static_cast<float>(pictureWidth);
    const auto ph = static_cast<float>(pictureHeight);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const float s = std::max(w / pw, h / ph);
    return {(w - pw * s) * 0.5f, (h - ph * s) * 0.5f, pw * s, ph * s};
}

Result<CameraIntrinsics> intrinsicsForPicture(const CameraView& view) {
    const auto refuse = [](std::string why) {
        return Result<CameraIntrinsics>::failure("", std::move(why));
    };
    if (!view.image)
        return refuse("the view has no picture");
    const CameraIntrinsics& k = view.intrinsics;
    const int pw = view.image->width, ph = view.image->height;
    // A picture that is not drawn has nothing to place the scene on.
    if (pw <= 0 || ph <= 0 ||
        view.image->rgb.size() != static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 3)
        return refuse("the picture is " + std::to_string(pw) + "x" + std::to_string(ph) +
                      " pixels with " + std::to_string(view.image->rgb.size()) +
                      " bytes, not a size above 0 with 3 bytes a pixel");
    auto usable = [](float v) { return std::isfinite(v); };
    if (!(k.fx > 0.0f) || !(k.fy > 0.0f) || !usable(k.fx) || !usable(k.fy) || !usable(k.cx) ||
        !usable(k.cy))
        return refuse("its intrinsics (fx " + std::to_string(k.fx) + ", fy " +
                      std::to_string(k.fy) + ", cx " + std::to_string(k.cx) + ", cy " +
                      std::to_string(k.cy) +
                      ") are not focal lengths above 0 and a finite principal point");
    CameraIntrinsics out = k;
    out.width = pw;
    out.height = ph;
    if (k.width == 0 && k.height == 0)
        return out; // given for the picture's own size
    if (k.width <= 0 || k.height <= 0)
        return refuse("its intrinsics are for a picture of " + std::to_string(k.width) + "x" +
                      std::to_string(k.height) + " pixels");
    if (k.width == pw && k.height == ph)
        return out;
    // The same camera at another resolution: pixels scale, the picture's edges stay where they
    // are (OpenCV's pixel centres sit half a pixel in from them).
    const float sx = static_cast<float>(pw) / static_cast<float>(k.width);
    const float sy = static_cast<float>(ph) / static_cast<float>(k.height);
    if (std::abs(sx - sy) > 0.01f * std::max(sx, sy))
        return refuse("its intrinsics are for a picture of " + std::to_string(k.width) + "x" +
                      std::to_string(k.height) + " pixels, another shape than its " +
                      std::to_string(pw) + "x" + std::to_string(ph) + " picture");
    out.fx = k.fx * sx;
    out.fy = k.fy * sy;
    out.cx = (k.cx + 0.5f) * sx - 0.5f;
    out.cy = (k.cy + 0.5f) * sy - 0.5f;
    return out;
}

glm::mat4 pictureProjection(const CameraIntrinsics& k, int width, int height, float near,
                            float far) {
    const Rect placed = aspectFill(k.width, k.height, width, height);
    const float s = k.width > 0 ? placed.width / static_cast<float>(k.width) : 1.0f;
    const auto w = static_cast<float>(width > 0 ? width : 1);
    const auto h = static_cast<float>(height > 0 ? height : 1);
    // A point (x, y, z) lands on the picture's pixel (cx + fx x / z, cy - fy y / z), whose centre
    // is drawn half a pixel in from its corner, at `placed` scaled by `s`; in clip space that is
    // linear in x, y and z over w = z.
    glm::mat4 m(0.0f);
    m[0][0] = 2.0f * s * k.fx / w;
    m[2][0] = 2.0f * (placed.x + s * (k.cx + 0.5f)) / w - 1.0f;
    m[1][1] = 2.0f * s * k.fy / h;
    m[2][1] = 1.0f - 2.0f * (placed.y + s * (k.cy + 0.5f)) / h;
    m[2][2] = (far + near) / (far - near);
    m[3][2] = -2.0f * far * near / (far - near);
    m[2][3] = 1.0f;
    return m;
}

std::optional<Vec2> projectToScreen(const glm::mat4& projection, Vec3 cameraPoint, int width,
                                    int height) {
    const glm::vec4 clip = projection * glm::vec4(cameraPoint, 1.0f);
    if (!(clip.w > 0.0f))
        return std::nullopt;
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    return Vec2((nx + 1.0f) * 0.5f * static_cast<float>(width),
                (1.0f - ny) * 0.5f * static_cast<float>(height));
}

Vec3 directionThrough(const glm::mat4& projection, Vec2 screenPoint, int width, int height) {
    const auto w = static_cast<float>(width > 0 ? width : 1);
    const auto h = static_cast<float>(height > 0 ? height : 1);
    const float nx = 2.0f * screenPoint.x / w - 1.0f;
    const float ny = 1.0f - 2.0f * screenPoint.y / h;
    // The point on the near plane under the screen point; a perspective camera's ray runs from
    // its centre through it.
    const glm::vec4 near = glm::inverse(projection) * glm::vec4(nx, ny, -1.0f, 1.0f);
    return glm::normalize(Vec3(near) / near.w);
}

} // namespace aula
