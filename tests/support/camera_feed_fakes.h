// A camera feed the test fills by hand: its newest view is whatever the test last gave it, and its
// controls (a virtual camera's cards) record what the learner toggled.
#pragma once

#include "platform/services/camera_feed.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace aula::test {

// A picture of `width` x `height` whose pixel (u, v) (v from the top) is `colour(u, v)`.
inline std::shared_ptr<CameraImage> cameraImage(int width, int height,
                                                const std::function<Color(int, int)>& colour) {
    auto image = std::make_shared<CameraImage>();
    image->width = width;
    image->height = height;
    image->rgb.reserve(static_cast<std::size_t>(width * height * 3));
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u) {
            const Color c = colour(u, v);
            image->rgb.insert(image->rgb.end(), {byte(c.r), byte(c.g), byte(c.b)});
        }
    return image;
}

class FakeControls : public CameraControls {
public:
    std::vector<std::string> cards() const override { return names; }
    bool inView(const std::string& card) const override {
        return std::find(shown.begin(), shown.end(), card) != shown.end();
    }
    void toggle(const std::string& card) override {
        toggled.push_back(card);
        if (inView(card))
            std::erase(shown, card);
        else
            shown.push_back(card);
    }
    std::shared_ptr<const CameraImage> thumbnail(const std::string& card) const override {
        ++thumbnailsAsked;
        const auto it = thumbnails.find(card);
        return it == thumbnails.end() ? nullptr : it->second;
    }

    std::vector<std::string> names;
    std::vector<std::string> shown;
    std::vector<std::string> toggled;
    std::map<std::string, std::shared_ptr<const CameraImage>> thumbnails;
    mutable int thumbnailsAsked = 0;
};

class FakeFeed : public CameraFeed {
public:
    std::shared_ptr<const CameraView> latest() override { return view; }
    void setWanted(bool w) override { wanted = w; }
    // The views are set by hand, so a tick has nothing to grab and the fake nothing to say.
    void step(double) override {}
    CameraControls* controls() override { return controlsOf; }
    std::vector<FeedMessage> takeMessages() override { return {}; }

    std::shared_ptr<const CameraView> view;
    CameraControls* controlsOf = nullptr; // null: a real camera
    bool wanted = false;
};

} // namespace aula::test
