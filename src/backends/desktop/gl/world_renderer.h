// The scene's world as the main camera sees it: 3D meshes with their materials, and sprites.
//
// The main camera is the engine's (the first active Camera in creation order). It looks along its
// +z axis with +x to the right and +y up; a perspective camera's field of view is vertical, an
// orthographic one shows `orthographicSize` world units above and below its centre, both take the
// screen's proportions, and both see from kNearPlane to kFarPlane (0.3 to 1000) units ahead. So a
// point lands on the same pixel as `PointerInput::worldToScreen` says, and presses find what is
// drawn there.
//
// What lies under an image target is drawn only while the target counts as found (tracking.h).
// Drawn in this order, with depth:
// 0. Without a camera picture, the printed picture of each found image target, at the target's
//    place, in its x-y plane, `width` units wide: it stands in for the print the camera would see,
//    so it lies under everything else whatever its depth. Over a camera picture the print is in
//    the picture, and it is not drawn.
//
// Over a camera picture (camera_background.h) the projection is the camera's, from its
// intrinsics and the picture's placement in the frame (`pictureProjection`, the one the pointer
// uses too), instead of the field of view or the orthographic size, so what the tracker puts on a
// card lands on the card's image.
// 1. Opaque meshes ("Standard" and every opaque shader): "_MainTex" times "_Color", lit.
// 2. Sprites, farthest first (ties in creation order): the picture times the renderer's colour,
//    blended (an untinted, wholly opaque picture simply covers what is behind it), tested against
//    the opaque meshes' depth but not writing it; a sprite is its picture's size in world
//    units (pixels over pixels per unit) times the object's scale, centred on the object.
// 3. Transparent meshes, farthest first: "_MainTex" times "_Color", lit, with the opacity the
//    shader names. A shader that writes depth ("Custom/TransparentDiffuse ZWrite") first lays the
//    mesh's depth, then blends only its nearest surface, so a model's own back shows nothing
//    through its front.
// Lit means diffuse light from one direction over the camera's shoulder (up, left and behind it),
// both faces of a triangle alike, over an ambient part; meshes without normals get them from their
// triangles.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/services/camera_projection.h"

#include <cstddef>
#include <glm/mat4x4.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

namespace aula {

class Camera;
class Engine;
class ImageTarget;
class Mesh;
class MeshRenderer;
class SceneObject;
class SpriteRenderer;
class TextureCache;

// How much of a lit surface's colour shows where the light does not reach it.
inline constexpr float kAmbientLight = 0.4f;

class WorldRenderer {
public:
    // Needs the OpenGL context current.
    WorldRenderer(Engine& engine, TextureCache& textures);
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // Draws into the bound framebuffer of the screen's size, whose depth is already cleared.
    // Over a camera's picture the printed pictures are left out, and the world is projected with
    // the camera's intrinsics for that picture when they are given (null: the camera's own
    // projection, for a camera whose intrinsics cannot be used).
    void draw(int width, int height, bool overCameraPicture = false,
              const CameraIntrinsics* cameraIntrinsics = nullptr);
    // Deletes the buffers of meshes that were unloaded.
    void collect();

    std::size_t meshUploads() const { return uploads_; }
    // Draw calls since the renderer was made, for tests and benchmarks.
    std::size_t drawCalls() const { return drawCalls_; }
    // Of those, the sprites drawn without blending: an untinted, wholly opaque picture covers
    // what is behind it, and a software rasteriser draws it far faster unblended.
    std::size_t unblendedSpriteDraws() const { return unblendedSprites_; }

private:
    struct GpuMesh {
        unsigned vao = 0;
        unsigned vertices = 0;
        unsigned indices = 0;
        int count = 0;
    };
    const GpuMesh& meshFor(const Mesh& mesh);

    // The main camera's view of this frame: where it is, its axes, its projection and the light.
    struct View;
    static View viewOf(const Camera& camera, int width, int height,
                       const CameraIntrinsics* picture);

    // One draw call's worth of the world: what is drawn, where, with which picture and colour.
    struct Item {
        const SceneObject* object;
        glm::mat4 model;
        const GpuMesh* mesh;
        unsigned texture;
        Color color;
        bool lit;
        bool writesDepth;
        float depth; // ahead of the camera, for drawing farthest first
        bool blended = true;
    };
    // The frame's items, one list for each pass of the order in the header's comment.
    struct DrawList {
        std::vector<Item> prints, opaque, sprites, transparent;
        bool empty() const {
            return prints.empty() && opaque.empty() && sprites.empty() && transparent.empty();
        }
    };
    // The items of the active scene's objects that show this frame, in creation order.
    DrawList gather(const View& view, bool overCameraPicture);
    Item printItem(const SceneObject& o, const ImageTarget& target, const View& view);
    // None for a mesh that draws nothing (no mesh, no triangles, no material).
    std::optional<Item> meshItem(const SceneObject& o, MeshRenderer& renderer, const View& view);
    // None for a sprite without a picture, or whose picture cannot be shown.
    std::optional<Item> spriteItem(const SceneObject& o, const SpriteRenderer& sprite,
                                   const View& view);

    // The passes, in the order they run; each leaves the GL state the next one starts from.
    void beginFrame(const View& view, int width, int height);
    void drawPrints(const std::vector<Item>& prints);
    void drawOpaque(const std::vector<Item>& opaque);
    void drawSprites(const std::vector<Item>& sprites);
    void drawTransparent(const std::vector<Item>& transparent);
    // One draw call, switching program only when the item needs the other one.
    void submit(const Item& item);

    Engine& engine_;
    TextureCache& textures_;
    // A shader and where its uniforms are (-1: it has none of that name).
    struct Program {
        unsigned id = 0;
        int model = -1;
        int viewProjection = -1;
        int normalMatrix = -1;
        int color = -1;
        int toLight = -1;
    };
    static Program makeProgram(const char* what, const char* vertex, const char* fragment);
    // Makes the programs at their first use; false when the driver refuses them.
    bool programsReady();

    Program lit_;   // diffuse light over the camera's shoulder, for lit meshes
    Program plain_; // picture times colour, for sprites, printed pictures and unlit meshes
    const Program* current_ = nullptr; // the program in use during a draw
    bool programsFailed_ = false;      // the driver refused them, which was said once
    unsigned white_ = 0;
    GpuMesh quad_; // the unit square sprites are drawn with
    std::unordered_map<ObjectId, GpuMesh, ObjectIdHash> meshes_;
    std::size_t uploads_ = 0;
    std::size_t drawCalls_ = 0;
    std::size_t unblendedSprites_ = 0;
};

} // namespace aula
