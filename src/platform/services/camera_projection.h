// How a camera's picture sits on the screen, and how the world is projected so that it matches.
//
// A camera picture covers the screen with its proportions kept, centred, and what overflows is cut
// off (aspect-fill), as a phone's camera preview does. The tracker's poses are only worth drawing
// and touching if the world is projected as the camera projected that picture: while one shows,
// the main camera's projection is built from the view's intrinsics and the same aspect-fill, so a
// point the tracker puts on a card lands on the card's image. The renderer draws with it and the
// pointer casts its rays through it; both take it from here, so what is pressed is what is drawn.
#pragma once

#include "platform/core/math.h"
#include "platform/core/result.h"
#include "platform/services/camera_feed.h"

#include <glm/mat4x4.hpp>
#include <optional>
#include <string>

namespace aula {

// Every camera sees from this distance ahead of it to the far one, in world units.
inline constexpr float kNearPlane = 0.3f;
inline constexpr float kFarPlane = 1000.0f;

// Where a picture of `pictureWidth` x `pictureHeight` goes to cover a screen of `width` x
// `height` with its proportions kept, centred; it passes the screen's edges where the shapes
// differ. Empty for a picture or screen without pixels.
Rect aspectFill(int pictureWidth, int pictureHeight, int width, int height);

// The intrinsics of `view` for its picture's own size (a view may name them for another size of
// the same camera), or a failure saying why they cannot be used: no picture, a picture whose
// bytes do not match its size, focal lengths not above 0, a principal point that is not finite,
// or a size of another shape.
Result<CameraIntrinsics> intrinsicsForPicture(const CameraView& view);

// The projection of the camera whose picture, of the intrinsics' size, is aspect-filled into a
// screen of `width` x `height`: camera axes (x right, y up, z ahead) to OpenGL's clip space, seeing
// from `near` to `far` ahead. A point at the picture's pixel (u, v) (OpenCV's convention: pixel
// centres at whole numbers, v down) lands on the screen where that pixel of the picture is drawn.
glm::mat4 pictureProjection(const CameraIntrinsics& intrinsics, int width, int height,
                            float near = kNearPlane, float far = kFarPlane);

// Where a point in the camera's axes lands through the perspective `projection` on a screen of
// `width` x `height`, in pixels (origin top-left, y down); nothing for a point not ahead of the
// camera.
std::optional<Vec2> projectToScreen(const glm::mat4& projection, Vec3 cameraPoint, int width,
                                    int height);

// The direction, in the camera's axes, of the ray from the camera's centre through the screen
// point `screenPoint` (pixels, origin top-left, y down) of the perspective `projection`; unit
// length, pointing ahead.
Vec3 directionThrough(const glm::mat4& projection, Vec2 screenPoint, int width, int height);

} // namespace aula
