// What the navigation tests share: clips of known lengths, calls by name as a UI binding makes
// them, and the flow's process-wide state put back before every test.
#pragma once

#include "navigation/loading_flow.h"
#include "platform/scene/scene.h"
#include "support/probe.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace aula::test {

// 44100 frames a second: 6615 frames make 0.15 s and 11025 make 0.25 s, both exactly the 32-bit
// floats 0.15f and 0.25f once divided.
inline constexpr int kClipRate = 44100;

// A silent mono 16-bit WAV of `frames` frames.
inline void writeWav(const std::filesystem::path& file, std::uint32_t frames) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.put(static_cast<char>((v >> (8 * i)) & 0xFFu));
    };
    auto u16 = [&out](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFFu));
        out.put(static_cast<char>(v >> 8));
    };
    const std::uint32_t data = frames * 2;
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kClipRate);
    u32(kClipRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data);
    for (std::uint32_t i = 0; i < data; ++i)
        out.put('\0');
}

class NavigationTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SceneController::resetToProcessStart();
        writeWav(assets_.root() / "audio/corto.wav", 6615);  // 0.15 s
        writeWav(assets_.root() / "audio/largo.wav", 11025); // 0.25 s
        writeWav(assets_.root() / "audio/mudo.wav", 0);      // 0 s
    }
    void TearDown() override { SceneController::resetToProcessStart(); }

    // The first object of this name in the active scene, active or not.
    SceneObject* object(const std::string& name) {
        for (SceneObject* o : engine().activeScene().objects())
            if (o->name() == name)
                return o;
        ADD_FAILURE() << "no object named \"" << name << "\" in scene "
                      << engine().scenes().activeSceneName();
        return nullptr;
    }
    template <class T> T* component(const std::string& objectName) {
        SceneObject* o = object(objectName);
        T* c = o ? o->getComponent<T>() : nullptr;
        if (o && !c)
            ADD_FAILURE() << "object \"" << objectName << "\" has no " << T::kTypeName;
        return c;
    }

    // Calls an operation by name through the engine, as a button binding does: a failure it raises
    // becomes an error line.
    void call(const std::string& objectName, std::string_view type, std::string_view operation,
              const Value& argument = {}) {
        SceneObject* o = object(objectName);
        const TypeInfo* t = engine().types().find(type);
        ASSERT_NE(t, nullptr) << type;
        ASSERT_NE(o, nullptr);
        Component* c = o->getComponent(*t);
        ASSERT_NE(c, nullptr) << objectName << " has no " << type;
        const OperationInfo* op = t->findOperation(operation);
        ASSERT_NE(op, nullptr) << type << " has no operation " << operation;
        engine().call(*c, *op, argument);
    }

    const std::string& scene() { return engine().scenes().activeSceneName(); }
    std::size_t count(const std::string& text) { return lines(text).size(); }
};

} // namespace aula::test
