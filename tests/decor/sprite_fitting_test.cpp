// Background sprites fitted to the main camera's view: the 2 x 1 sprite at orthographic size 5 on
// 1920 x 1080, whatever scale the object had, and the cases that leave the scale alone.
#include "decor/sprite_fitting.h"
#include "platform/core/format.h"
#include "platform/scene/scene.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Opens a scene with one object for each fitting component and reads back the scale that each of
// them ends with.
class SpriteFittingTest : public EngineTest {
protected:
    // A 200 x 100 picture at 100 pixels a unit: a sprite of 2 x 1 units.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.png("pictures/franja.png", 200, 100);
    }
    // One object per fitting component, scaled (3, 0.5, 2) before the fit, and `more` objects.
    void openView(const std::string& camera, const std::string& more = "") {
        // The camera text comes first, so its objects precede the sprites in the scene. It may
        // hold several cameras, or be empty to leave the scene without one.
        std::string objects = camera;
        // Each object takes its component's name as its id, which is what the tests pass to
        // scaleOf().
        for (const char* type : {"HeightResize", "WidthResize", "SpriteResizer"})
            objects += std::string(objects.empty() ? "" : ", ") + R"({"id": ")" + type +
                       R"(", "scale": [3, 0.5, 2], "components": [{"type": "SpriteRenderer",
                         "fields": {"sprite": "pictures/franja.png"}}, {"type": ")" +
                       type + "\"}]}";
        if (!more.empty())
            objects += ", " + more;
        assets_.build({"Uno"});
        assets_.write("scenes/Uno.json", R"({"objects": [)" + objects + "]}");
        start();
        open("Uno");
        // The screen size is set before the tick in which the fit is made. Set after it, the size
        // would have no effect, because the fit is not repeated.
        engine().screen().width = 1920;
        engine().screen().height = 1080;
        tick();
    }
    // The scale is read as text, so expected values are written as formatVec() prints them. The id
    // must exist in the scene, as the result of the search is not checked.
    std::string scaleOf(const std::string& id) {
        return formatVec(engine().activeScene().findByFileId(id)->transform().localScale);
    }
};

const char* const kCamera =
    R"({"id": "camara", "components": [{"type": "Camera",
        "fields": {"orthographic": true, "orthographicSize": 5}}]})";

TEST_F(SpriteFittingTest, TheSpriteFillsTheViewAlongTheAxesOfEachComponent) {
    openView(kCamera);
    // View height 2 x 5 = 10; view width (10 / 1080) x 1920 = 17.777779 in 32-bit floats.
    EXPECT_EQ(scaleOf("HeightResize"), "1 10 1");
    // The sprite is 2 units wide, so 17.777779 / 2 = 8.888889. The axes that a component does not
    // fit become 1 and do not keep the earlier 3, 0.5 or 2.
    EXPECT_EQ(scaleOf("WidthResize"), "8.888889 1 1");
    EXPECT_EQ(scaleOf("SpriteResizer"), "8.888889 10 1");
    EXPECT_THAT(lines("log error"), IsEmpty());
}

TEST_F(SpriteFittingTest, TheFirstActiveCameraIsTheMainOneAndTheFitIsMadeOnce) {
    // Only the middle camera gives a height of 10. The inactive one would give 2 x 1 = 2 and the
    // last one 2 x 2 = 4.
    openView(R"({"id": "apagada", "active": false, "components": [{"type": "Camera",
                  "fields": {"orthographicSize": 1}}]}, )" +
             std::string(kCamera) + R"(, {"id": "otra", "components": [{"type": "Camera",
                  "fields": {"orthographicSize": 2}}]})");
    EXPECT_EQ(scaleOf("HeightResize"), "1 10 1");
    // Half the height would double the view's width, so a second fit would give an x scale of
    // about 17.78.
    engine().screen().height = 540;
    tick();
    EXPECT_EQ(scaleOf("SpriteResizer"), "8.888889 10 1")
        << "a later change of screen does not refit";
}

TEST_F(SpriteFittingTest, WithoutASpriteRendererNothingChanges) {
    // The three components share one object with no SpriteRenderer. Each leaves the scale alone
    // and logs nothing, unlike a renderer that has no sprite.
    openView(kCamera, R"({"id": "solo", "scale": [3, 0.5, 2], "components": [
        {"type": "HeightResize"}, {"type": "WidthResize"}, {"type": "SpriteResizer"}]})");
    EXPECT_EQ(scaleOf("solo"), "3 0.5 2");
    EXPECT_THAT(lines("log error"), IsEmpty());
}

TEST_F(SpriteFittingTest, NoMainCameraOrNoSpriteIsAnErrorAndTheScaleStays) {
    // "vacio" lacks a sprite as well as a camera, yet its line names the camera, so the camera is
    // looked for first.
    openView("", R"({"id": "vacio", "scale": [3, 0.5, 2], "components": [
        {"type": "SpriteRenderer"}, {"type": "SpriteResizer"}]})");
    for (const char* id : {"HeightResize", "WidthResize", "SpriteResizer", "vacio"})
        EXPECT_EQ(scaleOf(id), "3 0.5 2") << id;
    // The lines follow the order of the objects in the scene file, one for each component.
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error HeightResize.ResizeHeight: no main camera (a Camera on an "
                            "active object) in scene Uno; the scale of HeightResize stays",
                            "log error WidthResize.ResizeWidth: no main camera (a Camera on an "
                            "active object) in scene Uno; the scale of WidthResize stays",
                            "log error SpriteResizer.Resize: no main camera (a Camera on an "
                            "active object) in scene Uno; the scale of SpriteResizer stays",
                            "log error SpriteResizer.Resize: no main camera (a Camera on an "
                            "active object) in scene Uno; the scale of vacio stays"));
    // A fresh runtime drops the four earlier lines. With a camera present, the same object now
    // gets as far as the missing sprite.
    runtime_.reset();
    openView(kCamera, R"({"id": "vacio", "scale": [3, 0.5, 2], "components": [
        {"type": "SpriteRenderer"}, {"type": "SpriteResizer"}]})");
    EXPECT_EQ(scaleOf("vacio"), "3 0.5 2");
    EXPECT_THAT(lines("log error"),
                ElementsAre("log error SpriteResizer.Resize: the SpriteRenderer on vacio has no "
                            "sprite; its scale stays"));
}

} // namespace
} // namespace aula::test
