#include "backends/desktop/gl/world_renderer.h"

#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/texture_cache.h"
#include "platform/core/engine.h"
#include "platform/core/failure.h"
#include "platform/services/camera.h"
#include "platform/services/camera_projection.h"
#include "platform/services/render.h"
#include "platform/services/sprite.h"
#include "platform/services/tracking.h"

#include <algorithm>
#include <cmath>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

namespace aula {
namespace {

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
uniform mat4 model;
uniform mat4 viewProjection;
uniform mat3 normalMatrix;
out vec3 worldNormal;
out vec2 fragmentUv;
void main() {
    worldNormal = normalMatrix * normal;
    fragmentUv = uv;
    gl_Position = viewProjection * model * vec4(position, 1.0);
}
)";

constexpr const char* kLitFragmentShader = R"(#version 330 core
in vec3 worldNormal;
in vec2 fragmentUv;
uniform sampler2D mainTexture;
uniform vec4 color;
uniform vec3 toLight;
uniform float ambient;
out vec4 outColor;
void main() {
    vec4 c = texture(mainTexture, fragmentUv) * color;
    vec3 n = normalize(worldNormal);
    float diffuse = abs(dot(n, toLight));
    c.rgb *= ambient + (1.0 - ambient) * diffuse;
    outColor = c;
}
)";

// What is not lit needs no normal: a software renderer runs a shader's every line for every
// vertex and pixel, whatever a uniform would have skipped.
constexpr const char* kPlainVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv;
uniform mat4 model;
uniform mat4 viewProjection;
out vec2 fragmentUv;
void main() {
    fragmentUv = uv;
    gl_Position = viewProjection * model * vec4(position, 1.0);
}
)";

constexpr const char* kPlainFragmentShader = R"(#version 330 core
in vec2 fragmentUv;
uniform sampler2D mainTexture;
uniform vec4 color;
out vec4 outColor;
void main() {
    outColor = texture(mainTexture, fragmentUv) * color;
}
)";

struct Vertex {
    float px, py, pz;
    float nx, ny, nz;
    float u, v;
};

glm::mat4 worldMatrix(const SceneObject& object) {
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = &object; o; o = o->parent())
        chain.push_back(o);
    glm::mat4 m(1.0f);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform& t = (*it)->transform();
        m = m * glm::translate(glm::mat4(1.0f), t.localPosition) * glm::mat4_cast(t.localRotation) *
            glm::scale(glm::mat4(1.0f), t.localScale);
    }
    return m;
}

// Blending as every blended world pass does it: the colour laid over what is there by its
// opacity, and the frame's opacity built up as the pictures cover it.
void setBlending(bool on) {
    if (on) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

// Normals from the triangles, for meshes whose file gives none: each vertex gets the sum of its
// triangles' normals weighted by their areas.
std::vector<Vec3> normalsFromTriangles(const Mesh& mesh) {
    std::vector<Vec3> normals(mesh.positions.size(), Vec3(0.0f));
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a >= normals.size() || b >= normals.size() || c >= normals.size())
            continue;
        const Vec3 n = glm::cross(mesh.positions[b] - mesh.positions[a],
                                  mesh.positions[c] - mesh.positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals)
        n = glm::length(n) > 0.0f ? glm::normalize(n) : Vec3(0.0f, 0.0f, -1.0f);
    return normals;
}

} // namespace

struct WorldRenderer::View {
    Vec3 eye{0.0f}, forward{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    glm::mat4 viewProjection{1.0f};
    Vec3 toLight{0.0f};
    float depthOf(Vec3 p) const { return glm::dot(p - eye, forward); }
};

WorldRenderer::View WorldRenderer::viewOf(const Camera& camera, int width, int height,
                                          const CameraIntrinsics* picture) {
    View v;
    const Quat q = camera.transform().rotation();
    v.eye = camera.transform().position();
    v.forward = q * Vec3(0.0f, 0.0f, 1.0f);
    v.right = q * Vec3(1.0f, 0.0f, 0.0f);
    v.up = q * Vec3(0.0f, 1.0f, 0.0f);
    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    const float half = camera.orthographic ? camera.orthographicSize
                                           : std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    // The view's own axes: x right, y up, z the distance ahead of the camera.
    glm::mat4 view(1.0f);
    for (int i = 0; i < 3; ++i) {
        view[i][0] = v.right[i];
        view[i][1] = v.up[i];
        view[i][2] = v.forward[i];
    }
    view[3][0] = -glm::dot(v.right, v.eye);
    view[3][1] = -glm::dot(v.up, v.eye);
    view[3][2] = -glm::dot(v.forward, v.eye);
    const float n = kNearPlane, f = kFarPlane;
    glm::mat4 projection(0.0f);
    projection[0][0] = 1.0f / (half * aspect);
    projection[1][1] = 1.0f / half;
    if (camera.orthographic) {
        projection[2][2] = 2.0f / (f - n);
        projection[3][2] = -(f + n) / (f - n);
        projection[3][3] = 1.0f;
    } else {
        projection[2][2] = (f + n) / (f - n);
        projection[3][2] = -2.0f * f * n / (f - n);
        projection[2][3] = 1.0f;
    }
    // Over a camera's picture the world is seen as that camera saw it.
    if (picture)
        projection = pictureProjection(*picture, width, height, n, f);
    v.viewProjection = projection * view;
    v.toLight = glm::normalize(v.right * -0.4f + v.up * 0.7f - v.forward * 0.6f);
    return v;
}

WorldRenderer::Program WorldRenderer::makeProgram(const char* what, const char* vertex,
                                                  const char* fragment) {
    Program p;
    p.id = linkProgram(what, vertex, fragment);
    p.model = glGetUniformLocation(p.id, "model");
    p.viewProjection = glGetUniformLocation(p.id, "viewProjection");
    p.normalMatrix = glGetUniformLocation(p.id, "normalMatrix");
    p.color = glGetUniformLocation(p.id, "color");
    p.toLight = glGetUniformLocation(p.id, "toLight");
    glUseProgram(p.id);
    glUniform1i(glGetUniformLocation(p.id, "mainTexture"), 0);
    if (const GLint ambient = glGetUniformLocation(p.id, "ambient"); ambient >= 0)
        glUniform1f(ambient, kAmbientLight);
    return p;
}

WorldRenderer::WorldRenderer(Engine& engine, TextureCache& textures)
    : engine_(engine), textures_(textures) {
    // The programs are made at the first frame with something of the world to draw, so that the
    // scenes that have none (the cover, the forms) never compile them; the quad batch has already
    // shown at start whether the driver compiles shaders at all.
    white_ = makeWhiteTexture();

    // The unit square, its picture's top row at the top, facing the camera.
    Mesh square;
    square.positions = {
        {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    square.normals.assign(4, Vec3(0.0f, 0.0f, -1.0f));
    square.uvs = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    square.indices = {0, 1, 2, 0, 2, 3};
    quad_ = meshFor(square);
    meshes_.erase(square.objectId());
    uploads_ = 0;
}

WorldRenderer::~WorldRenderer() {
    auto release = [](GpuMesh& m) {
        glDeleteBuffers(1, &m.vertices);
        glDeleteBuffers(1, &m.indices);
        glDeleteVertexArrays(1, &m.vao);
    };
    for (auto& [id, m] : meshes_)
        release(m);
    release(quad_);
    glDeleteTextures(1, &white_);
    glDeleteProgram(lit_.id);
    glDeleteProgram(plain_.id);
}

const WorldRenderer::GpuMesh& WorldRenderer::meshFor(const Mesh& mesh) {
    if (auto it = meshes_.find(mesh.objectId()); it != meshes_.end())
        return it->second;
    const std::vector<Vec3> computed = mesh.normals.size() == mesh.positions.size()
                                           ? std::vector<Vec3>()
                                           : normalsFromTriangles(mesh);
    const std::vector<Vec3>& normals = computed.empty() ? mesh.normals : computed;
    std::vector<Vertex> vertices(mesh.positions.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Vec3& p = mesh.positions[i];
        const Vec3& n = normals[i];
        const Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0.0f);
        vertices[i] = {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y};
    }
    // Indices that name no vertex are dropped with their triangle rather than read past the end.
    std::vector<std::uint32_t> indices;
    indices.reserve(mesh.indices.size());
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        if (mesh.indices[i] < vertices.size() && mesh.indices[i + 1] < vertices.size() &&
            mesh.indices[i + 2] < vertices.size())
            indices.insert(indices.end(),
                           {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});

    GpuMesh g;
    g.count = static_cast<int>(indices.size());
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vertices);
    glGenBuffers(1, &g.indices);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    floatAttribute(0, 3, sizeof(Vertex), offsetof(Vertex, px));
    floatAttribute(1, 3, sizeof(Vertex), offsetof(Vertex, nx));
    floatAttribute(2, 2, sizeof(Vertex), offsetof(Vertex, u));
    glBindVertexArray(0);
    ++uploads_;
    return meshes_.emplace(mesh.objectId(), g).first->second;
}

void WorldRenderer::collect() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (ObjectTable::find(it->first)) {
            ++it;
            continue;
        }
        glDeleteBuffers(1, &it->second.vertices);
        glDeleteBuffers(1, &it->second.indices);
        glDeleteVertexArrays(1, &it->second.vao);
        it = meshes_.erase(it);
    }
}

bool WorldRenderer::programsReady() {
    if (lit_.id && plain_.id)
        return true;
    if (programsFailed_)
        return false;
    try {
        lit_ = makeProgram("WorldRenderer", kVertexShader, kLitFragmentShader);
        plain_ = makeProgram("WorldRenderer", kPlainVertexShader, kPlainFragmentShader);
        return true;
    } catch (const ServiceFailure& e) {
        // Said once: the driver refuses the same shaders every frame.
        glDeleteProgram(lit_.id);
        lit_ = {};
        programsFailed_ = true;
        engine_.log().error(std::string("WorldRenderer.draw: ") + e.what() +
                            "; the world's meshes, sprites and printed pictures are not drawn");
        return false;
    }
}

void WorldRenderer::draw(int width, int height, bool overCameraPicture,
                         const CameraIntrinsics* cameraIntrinsics) {
    const Camera* camera = Camera::main(engine_.activeScene());
    if (!camera)
        return;
    const View view = viewOf(*camera, width, height, cameraIntrinsics);
    DrawList list = gather(view, overCameraPicture);
    if (list.empty() || !programsReady())
        return;
    auto farthestFirst = [](const Item& a, const Item& b) { return a.depth > b.depth; };
    std::stable_sort(list.sprites.begin(), list.sprites.end(), farthestFirst);
    std::stable_sort(list.transparent.begin(), list.transparent.end(), farthestFirst);

    beginFrame(view, width, height);
    // Only meshes test depth (sprites and prints draw in their order): a frame without any leaves
    // the depth alone, which on a software rasteriser saves writing all of it.
    if (!list.opaque.empty() || !list.transparent.empty()) {
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    drawPrints(list.prints);
    drawOpaque(list.opaque);
    drawSprites(list.sprites);
    drawTransparent(list.transparent);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
}

WorldRenderer::DrawList WorldRenderer::gather(const View& view, bool overCameraPicture) {
    DrawList list;
    for (SceneObject* o : engine_.activeScene().objects()) {
        if (!o->activeInHierarchy())
            continue;
        // A target's content shows only while the tracker places it on the printed image.
        if (const ImageTarget* target = targetOf(*o); target && !target->found())
            continue;
        // The camera's picture shows the real print; without one, the printed picture stands in
        // for what the camera would see.
        if (const auto* target = o->getComponent<ImageTarget>();
            target && target->picture && !overCameraPicture)
            list.prints.push_back(printItem(*o, *target, view));
        if (auto* renderer = o->getComponent<MeshRenderer>()) {
            if (const std::optional<Item> item = meshItem(*o, *renderer, view))
                (item->blended ? list.transparent : list.opaque).push_back(*item);
        } else if (auto* sprite = o->getComponent<SpriteRenderer>()) {
            if (const std::optional<Item> item = spriteItem(*o, *sprite, view))
                list.sprites.push_back(*item);
        }
    }
    return list;
}

WorldRenderer::Item WorldRenderer::printItem(const SceneObject& o, const ImageTarget& target,
                                             const View& view) {
    const Texture2D& picture = *target.picture;
    const float aspect =
        picture.width > 0 && picture.height > 0
            ? static_cast<float>(picture.height) / static_cast<float>(picture.width)
            : 1.0f;
    const glm::mat4 model =
        worldMatrix(o) *
        glm::scale(glm::mat4(1.0f), Vec3(target.width, target.width * aspect, 1.0f));
    return {&o,
            model,
            &quad_,
            textures_.of(picture),
            Color{1.0f, 1.0f, 1.0f, 1.0f},
            false,
            false,
            view.depthOf(Vec3(model[3]))};
}

std::optional<WorldRenderer::Item>
WorldRenderer::meshItem(const SceneObject& o, MeshRenderer& renderer, const View& view) {
    const MeshFilter* filter = o.getComponent<MeshFilter>();
    const Mesh* mesh = filter ? filter->mesh() : nullptr;
    if (!mesh || mesh->indices.empty())
        return std::nullopt;
    // The mesh's triangles draw with its first material; an empty list draws nothing.
    const Material* material = renderer.material();
    if (!material)
        return std::nullopt;
    const Shader& shader = material->shader();
    Texture2D* picture = material->texture("_MainTex");
    Color color =
        material->hasColor("_Color") ? material->color("_Color") : Color{1.0f, 1.0f, 1.0f, 1.0f};
    // A mesh is blended exactly when its shader is of the transparent queue.
    const bool blended = shader.queue == RenderQueue::Transparent;
    if (!blended)
        color.a = 1.0f;
    else if (!shader.opacityFrom.empty() && shader.opacityFrom != "_Color")
        color.a = material->color(shader.opacityFrom).a;
    const glm::mat4 model = worldMatrix(o);
    return Item{&o,
                model,
                &meshFor(*mesh),
                picture ? textures_.of(*picture) : 0u,
                color,
                shader.lighting == Lighting::Diffuse,
                shader.writesDepth,
                view.depthOf(Vec3(model[3])),
                blended};
}

std::optional<WorldRenderer::Item>
WorldRenderer::spriteItem(const SceneObject& o, const SpriteRenderer& sprite, const View& view) {
    Texture2D* picture = sprite.sprite.get();
    if (!picture || !sprite.problem().empty())
        return std::nullopt;
    const Vec2 size = sprite.spriteSize();
    const glm::mat4 model =
        worldMatrix(o) * glm::scale(glm::mat4(1.0f), Vec3(size.x, size.y, 1.0f));
    const unsigned texture = textures_.of(*picture);
    const bool covers = sprite.color.a >= 1.0f && textures_.opaque(texture);
    return Item{&o,           model, &quad_, texture,
                sprite.color, false, false,  view.depthOf(Vec3(model[3])),
                !covers};
}

void WorldRenderer::beginFrame(const View& view, int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_CULL_FACE);
    for (const Program* p : {&lit_, &plain_}) {
        glUseProgram(p->id);
        glUniformMatrix4fv(p->viewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
        if (p->toLight >= 0)
            glUniform3fv(p->toLight, 1, glm::value_ptr(view.toLight));
    }
    glActiveTexture(GL_TEXTURE0);
    // The loop above leaves the plain program in use.
    current_ = &plain_;
}

void WorldRenderer::submit(const Item& item) {
    const Program& program = item.lit ? lit_ : plain_;
    if (&program != current_) {
        glUseProgram(program.id);
        current_ = &program;
    }
    glUniformMatrix4fv(program.model, 1, GL_FALSE, glm::value_ptr(item.model));
    if (item.lit) {
        const glm::mat3 normal = glm::inverseTranspose(glm::mat3(item.model));
        glUniformMatrix3fv(program.normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
    }
    glUniform4f(program.color, item.color.r, item.color.g, item.color.b, item.color.a);
    glBindTexture(GL_TEXTURE_2D, item.texture ? item.texture : white_);
    glBindVertexArray(item.mesh->vao);
    glDrawElements(GL_TRIANGLES, item.mesh->count, GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
}

void WorldRenderer::drawPrints(const std::vector<Item>& prints) {
    // The printed pictures are the camera's view: under everything, whatever its depth, so no
    // depth is tested or written.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    setBlending(true);
    for (const Item& item : prints)
        submit(item);
}

void WorldRenderer::drawOpaque(const std::vector<Item>& opaque) {
    setBlending(false);
    if (!opaque.empty()) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }
    for (const Item& item : opaque)
        submit(item);
    glDepthMask(GL_FALSE);
}

void WorldRenderer::drawSprites(const std::vector<Item>& sprites) {
    // Sprites test the depth of the opaque meshes; with none drawn the depth is still the clear
    // everywhere and every sprite passes, so the test is left off, as a software rasteriser
    // draws faster without it. An untinted sprite of a wholly opaque picture covers what lies
    // behind it: blended or not, the pixels are its own.
    bool blending = false;
    for (const Item& item : sprites) {
        if (item.blended != blending) {
            setBlending(item.blended);
            blending = item.blended;
        }
        if (!item.blended)
            ++unblendedSprites_;
        submit(item);
    }
}

void WorldRenderer::drawTransparent(const std::vector<Item>& transparent) {
    setBlending(true);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    for (const Item& item : transparent) {
        if (item.writesDepth) {
            // Its depth first, then its colour where it is nearest.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LESS);
            submit(item);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_LEQUAL);
            submit(item);
            glDepthFunc(GL_LESS);
        } else {
            submit(item);
        }
    }
}

} // namespace aula
