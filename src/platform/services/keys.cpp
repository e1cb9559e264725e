/*
 * Hands queued key presses over to one frame at a time, and maps keys to names and back through a
 * single switch.
 */
#include "platform/services/keys.h"

#include <string>

namespace aula {

std::string_view keyName(Key key) {
    switch (key) {
    case Key::Back:
        return "back";
    }
    return "?";
}

std::optional<Key> keyNamed(std::string_view name) {
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (const auto key = static_cast<Key>(i); keyName(key) == name)
            return key;
    return std::nullopt;
}

void Keys::input(Engine& engine) {
    // The handover comes before the recording check, so presses count with or without a
    // transcript.
    frame_ = queued_;
    queued_ = {};
    Transcript& t = engine.transcript();
    if (!t.recording())
        return;
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (frame_[i])
            t.record("key", keyName(static_cast<Key>(i)));
}

void Keys::drop() {
    frame_ = {};
    queued_ = {};
}

} // namespace aula
