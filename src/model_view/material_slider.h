// A UI slider restyles a model: `change_material` picks one of seven main textures by the
// slider's whole value, `OpacityController` draws the model with the transparent shader and sets
// its opacity from the slider. Both act through `UpdateObject`, which the scene binds to the
// slider's value-changed event; neither does anything per frame.
//
// A missing renderer, slider or texture is an error line naming the field, and the operation does
// nothing more.
#pragma once

#include "platform/core/component.h"
#include "platform/core/type_registry.h"
#include "platform/scene/asset.h"
#include "platform/services/render.h"
#include "platform/ui/ui_slider.h"

#include <string_view>

namespace aula {

inline constexpr std::string_view kMainTextureProperty = "_MainTex";
inline constexpr std::string_view kColorProperty = "_Color";
inline constexpr std::string_view kTransparentShaderName = "Custom/TransparentDiffuse ZWrite";

class change_material : public Component {
public:
    static constexpr std::string_view kTypeName = "change_material";
    static void describe(TypeBuilder<change_material>& t);

    // Takes the renderer of the component's own object.
    void start() override;
    // Reads the slider and, when its value is exactly one of 0 to 6, makes the matching texture
    // the "_MainTex" of the renderer's first material. Any other value changes nothing.
    void UpdateObject();

private:
    Ref<MeshRenderer> m_Renderer;

public:
    Ref<Slider> slider;
    Ref<Texture2D> t1988;
    Ref<Texture2D> t1992;
    Ref<Texture2D> t1996;
    Ref<Texture2D> t2000;
    Ref<Texture2D> t2004;
    Ref<Texture2D> t2016;
    Ref<Texture2D> t2020;

private:
    float Vslider = 0.0f;
};

class OpacityController : public Component {
public:
    static constexpr std::string_view kTypeName = "OpacityController";
    static void describe(TypeBuilder<OpacityController>& t);

    // Takes the renderer of the component's own object and draws its first material with
    // "Custom/TransparentDiffuse ZWrite". When the registry has no shader of that name the
    // material keeps its own, with an error line naming the shader.
    void start() override;
    // Gives every material of the renderer the colour (1, 1, 1, v), v the slider's value read
    // once per material and not clamped.
    void UpdateObject();

private:
    Ref<MeshRenderer> rend;

public:
    Ref<Slider> mainSlider;
};

} // namespace aula
