/*
 * Applies a slider's value to a model, as one of seven textures or as an opacity. Each `start`
 * stores the renderer of its own object, and `UpdateObject` needs that reference, so `start` has
 * to come first. `UpdateObject` receives no value: it reads the slider itself on each call.
 * Renderers and sliders are held as references and checked at each use.
 */
#include "model_view/material_slider.h"

#include "platform/core/engine.h"

#include <array>

namespace aula {

void change_material::describe(TypeBuilder<change_material>& t) {
    t.privateField("m_Renderer", &change_material::m_Renderer)
        .field("slider", &change_material::slider)
        .field("t1988", &change_material::t1988)
        .field("t1992", &change_material::t1992)
        .field("t1996", &change_material::t1996)
        .field("t2000", &change_material::t2000)
        .field("t2004", &change_material::t2004)
        .field("t2016", &change_material::t2016)
        .field("t2020", &change_material::t2020)
        .privateField("Vslider", &change_material::Vslider)
        .operation("UpdateObject", &change_material::UpdateObject);
}

void change_material::start() {
    m_Renderer = Ref<MeshRenderer>(sceneObject().getComponent<MeshRenderer>());
}

void change_material::UpdateObject() {
    Slider* s = want(slider, "UpdateObject", "slider", "the texture stays");
    if (!s)
        return;
    // Stored before the lookup, so the field follows the slider even when no texture matches.
    Vslider = s->value();
    struct Choice {
        float value;
        const char* field;
        const Ref<Texture2D>* texture;
    };
    // The slider value is a position in this list, not something worked out from the field names:
    // 4 gives `t2004` and 5 gives `t2016`. The entries point at the fields, so the texture is read
    // from the field itself.
    const std::array<Choice, 7> table{{{0.0f, "t1988", &t1988},
                                       {1.0f, "t1992", &t1992},
                                       {2.0f, "t1996", &t1996},
                                       {3.0f, "t2000", &t2000},
                                       {4.0f, "t2004", &t2004},
                                       {5.0f, "t2016", &t2016},
                                       {6.0f, "t2020", &t2020}}};
    const Choice* match = nullptr;
    for (const Choice& c : table)
        // Exact equality on purpose: a slider between whole values selects nothing.
        if (Vslider == c.value) {
            match = &c;
            break;
        }
    // A value such as 2.5 leaves `match` null and ends here without an error line. A missing
    // renderer is therefore reported only when a texture was selected.
    if (!match)
        return;
    MeshRenderer* r = m_Renderer.get();
    if (!r) {
        logError("UpdateObject",
                 "object \"" + sceneObject().name() + "\" has no renderer; the texture stays");
        return;
    }
    Material* material = r->material();
    if (!material) {
        logError("UpdateObject", "the renderer of \"" + sceneObject().name() +
                                     "\" has no material; the texture stays");
        return;
    }
    // An unset texture field still takes effect: the material is left with no main texture, as an
    // editor field left empty means; the line says which field it was.
    Texture2D* texture = match->texture->get();
    if (!texture)
        logUnset("UpdateObject", match->field, "_MainTex gets no texture");
    // `texture` may be null here, which clears the property.
    material->setTexture(kMainTextureProperty, texture);
}

void OpacityController::describe(TypeBuilder<OpacityController>& t) {
    t.privateField("rend", &OpacityController::rend)
        .field("mainSlider", &OpacityController::mainSlider)
        .operation("UpdateObject", &OpacityController::UpdateObject);
}

void OpacityController::start() {
    rend = Ref<MeshRenderer>(sceneObject().getComponent<MeshRenderer>());
    MeshRenderer* r = rend.get();
    if (!r) {
        logError("start",
                 "object \"" + sceneObject().name() + "\" has no renderer; no shader is set");
        return;
    }
    Material* material = r->material();
    if (!material) {
        logError("start", "the renderer of \"" + sceneObject().name() +
                              "\" has no material; no shader is set");
        return;
    }
    const Shader* shader = engine().service<ShaderRegistry>().find(kTransparentShaderName);
    if (!shader) {
        logError("start", "no shader named \"" + std::string(kTransparentShaderName) +
                              "\"; the material keeps \"" + material->shader().name + "\"");
        return;
    }
    // Done once at start; `UpdateObject` later changes only the colour.
    material->setShader(*shader);
}

void OpacityController::UpdateObject() {
    MeshRenderer* r = rend.get();
    if (!r) {
        logError("UpdateObject",
                 "object \"" + sceneObject().name() + "\" has no renderer; the opacity stays");
        return;
    }
    // Checked ahead of the loop, so an unset slider gives one error line however many materials
    // there are.
    if (!want(mainSlider, "UpdateObject", "mainSlider", "the opacity stays"))
        return;
    // The count is read again before each material, as the slider's value is.
    for (std::size_t i = 0; i < r->materials().size(); ++i) {
        // If the slider goes away partway through, the loop ends quietly and the materials already
        // handled keep their new opacity.
        Slider* s = mainSlider.get();
        if (!s)
            return;
        const float v = s->value();
        // Red, green and blue are written as 1 each time, so a tint held in this property is lost.
        // A slider at 0.25 gives (1, 1, 1, 0.25).
        r->materials()[i]->setColor(kColorProperty, Color{1.0f, 1.0f, 1.0f, v});
    }
}

} // namespace aula
