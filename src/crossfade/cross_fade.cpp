#include "crossfade/cross_fade.h"

#include "platform/core/engine.h"

#include <cstdio>

namespace aula::crossfade {

std::string editorFieldName(std::size_t picture) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%02zu", picture);
    return std::string("imagen") + digits;
}

std::string pictureFieldName(std::string_view group, std::size_t picture) {
    return std::string(group) + std::to_string(picture);
}

void startUp(const Sequence& sequence, const Component& owner, const Pictures& pictures,
             const Ref<Slider>& slide) {
    const std::size_t n = pictures.imag.size();
    // 1. The picture component of the object each editor reference names.
    for (std::size_t k = 0; k < n; ++k) {
        const Image* named = pictures.imagen[k].get();
        pictures.imag[k] = Ref<Image>(named ? named->sceneObject().getComponent<Image>() : nullptr);
        if (!named)
            owner.logUnset("start", editorFieldName(k + 1),
                           "picture " + std::to_string(k + 1) + " is left out of the sequence");
    }
    if (!slide)
        owner.logUnset("start", "slide", "the pictures keep their start-up alphas");
    // 2. Every colour is read before the first write.
    for (std::size_t k = 0; k < n; ++k)
        if (const Image* image = pictures.imag[k].get())
            pictures.temp[k] = image->color();
    // 3. Picture 1 opaque, the others clear, but for those that keep the scene's alpha.
    for (std::size_t k = 0; k < n; ++k) {
        if (k == 0)
            pictures.temp[k].a = 1.0f;
        else if (!sequence.keepsSceneAlpha(k + 1))
            pictures.temp[k].a = 0.0f;
    }
    // 4. Written in picture order.
    for (std::size_t k = 0; k < n; ++k)
        if (Image* image = pictures.imag[k].get())
            image->setColor(pictures.temp[k]);
}

namespace {

void write(std::span<const Ref<Image>> imag, std::span<Color> temp, int picture, float alpha) {
    const auto k = static_cast<std::size_t>(picture - 1);
    temp[k].a = alpha;
    if (Image* image = imag[k].get())
        image->setColor(temp[k]);
}

} // namespace

void frameStep(const Sequence& sequence, float v, std::span<const Ref<Image>> imag,
               std::span<Color> temp) {
    // The value is read once: nothing a window does reaches the slider, so every window of the
    // frame would read the same value.
    for (const Window& w : sequence.windows) {
        if (!w.contains(v))
            continue;
        write(imag, temp, w.picture, w.alphaAt(v));
        for (const Forced& f : w.also())
            write(imag, temp, f.picture, f.alpha);
    }
}

} // namespace aula::crossfade
