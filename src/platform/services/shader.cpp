/*
 * Keeps shader descriptions in two places: one constant built-in list, and each registry's own
 * list, which starts as a copy of it and may then change. The member look-ups search the
 * registry's copy, while the static functions read the constant list, so replacing or withdrawing
 * a shader never alters what the static functions answer.
 */
#include "platform/services/shader.h"

#include <algorithm>

namespace aula {

namespace {

const std::vector<Shader>& builtIns() {
    // Plain data, made once; nothing in it refers to an engine object.
    static const std::vector<Shader> shaders{
        {std::string(ShaderRegistry::kStandard), RenderQueue::Opaque, Lighting::Diffuse, true, {}},
        {std::string(ShaderRegistry::kTransparentDiffuseZWrite), RenderQueue::Transparent,
         Lighting::Diffuse, true, "_Color"},
    };
    return shaders;
}

} // namespace

ShaderRegistry::ShaderRegistry() : shaders_(builtIns().begin(), builtIns().end()) {}

const Shader* ShaderRegistry::builtIn(std::string_view name) {
    for (const Shader& s : builtIns())
        if (s.name == name)
            return &s;
    return nullptr;
}

const Shader* ShaderRegistry::find(std::string_view name) const {
    for (const Shader& s : shaders_)
        if (s.name == name)
            return &s;
    return nullptr;
}

const Shader& ShaderRegistry::standard() const {
    // The default is never withdrawn, so it is always there.
    return *find(kStandard);
}

void ShaderRegistry::add(Shader shader) {
    for (Shader& s : shaders_)
        if (s.name == shader.name) {
            // Assigning in place keeps at most one entry per name, so the first match a look-up
            // finds is the only one.
            s = std::move(shader);
            return;
        }
    shaders_.push_back(std::move(shader));
}

bool ShaderRegistry::withdraw(std::string_view name) {
    if (name == kStandard)
        return false;
    const auto it = std::find_if(shaders_.begin(), shaders_.end(),
                                 [name](const Shader& s) { return s.name == name; });
    if (it == shaders_.end())
        return false;
    shaders_.erase(it);
    return true;
}

std::vector<std::string_view> ShaderRegistry::builtInNames() {
    std::vector<std::string_view> names;
    for (const Shader& s : builtIns())
        names.push_back(s.name);
    // The views point into the static list's strings, so they stay valid after this returns.
    return names;
}

} // namespace aula
