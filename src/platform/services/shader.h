// Shaders and the registry that finds them by name.
//
// A shader here is the description a renderer draws a material with: whether it is opaque or
// blended over what is behind it, whether it is lit, whether it writes depth, and which colour
// property gives its opacity. The registry starts with the engine's built-in shaders:
//
// | name | queue | lighting | writes depth | opacity |
// | --- | --- | --- | --- | --- |
// | "Standard" (the default) | opaque | diffuse | yes | none: always opaque |
// | "Custom/TransparentDiffuse ZWrite" | transparent | diffuse | yes | alpha of "_Color" |
//
// A backend that cannot draw one of them withdraws it, so that look-ups fail as they would for a
// missing shader; the default cannot be withdrawn.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace aula {

enum class RenderQueue { Opaque, Transparent };
enum class Lighting { Unlit, Diffuse };

struct Shader {
    std::string name;
    RenderQueue queue = RenderQueue::Opaque;
    Lighting lighting = Lighting::Diffuse;
    bool writesDepth = true;
    // The colour property whose alpha is the opacity; empty for an opaque shader.
    std::string opacityFrom;
};

class ShaderRegistry {
public:
    static constexpr std::string_view kStandard = "Standard";
    static constexpr std::string_view kTransparentDiffuseZWrite =
        "Custom/TransparentDiffuse ZWrite";

    ShaderRegistry();

    // The shader of that exact name (case and spaces matter), or null. The pointer is good until
    // the registry next changes; materials keep copies.
    const Shader* find(std::string_view name) const;
    // The opaque default that new materials start with.
    const Shader& standard() const;
    // Adds a shader, or replaces the one of the same name.
    void add(Shader shader);
    // Takes a shader out of the registry; false for the default or a name it does not hold.
    bool withdraw(std::string_view name);
    // The names of the built-in shaders, in the order of the table above.
    static std::vector<std::string_view> builtInNames();
    // The built-in shader of that name as the engine describes it, whatever a registry holds; null
    // for any other name. Material files are checked against these.
    static const Shader* builtIn(std::string_view name);

private:
    std::deque<Shader> shaders_;
};

} // namespace aula
