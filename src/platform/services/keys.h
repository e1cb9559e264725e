// Keys: which keys were pressed in this frame, for the app's answers to them (the back key).
//
// A backend or a scenario presses a key between two ticks (`press`); the press belongs to the next
// tick. Its input step makes it the frame's, writes the transcript line `key NAME` and answers
// `pressedThisFrame` with true from then until the next tick's input step (so systems after it in
// that step, the app's back-key rule among them, and every frame handler see it; UI bindings and
// collider presses, which run earlier in the step, do not). A key pressed several times before
// one tick counts once. While a full-screen video plays no input step runs: the video takes the
// back key (it closes the video), and other presses for such a tick are dropped, so that none acts
// on the app behind it once the video is over.
//
// The one key so far is the back key: Escape on a keyboard, the back button on a phone.
#pragma once

#include "platform/core/engine.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace aula {

enum class Key { Back };
inline constexpr std::size_t kKeyCount = 1;

// The key's name in scenarios and the transcript ("back").
std::string_view keyName(Key key);
std::optional<Key> keyNamed(std::string_view name);

class Keys : public System {
public:
    // Presses `key` for the next tick.
    void press(Key key) { queued_[index(key)] = true; }
    bool pressedThisFrame(Key key) const { return frame_[index(key)]; }
    // Whether `key` was pressed for the next tick, forgetting the press: a full-screen video takes
    // the back key for itself.
    bool take(Key key) { return std::exchange(queued_[index(key)], false); }

    // The input step: the presses since the last tick become this frame's.
    void input(Engine& engine) override;
    // The tick skipped its input step (a video plays): its presses, and the last frame's, go.
    void drop();
    void heldTick(Engine&) override { drop(); }

private:
    static std::size_t index(Key key) { return static_cast<std::size_t>(key); }

    std::array<bool, kKeyCount> queued_{};
    std::array<bool, kKeyCount> frame_{};
};

} // namespace aula
