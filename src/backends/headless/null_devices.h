// The headless backend's devices: there is no sound card, no browser and nothing to vibrate, so
// each one does nothing. What the app asked of them is already in the transcript, written by the
// service before it hands the call on, which is what tests and scenarios read.
#pragma once

#include "platform/services/application.h"
#include "platform/services/audio.h"
#include "platform/services/device.h"
#include "platform/services/video.h"

#include <cstdint>
#include <string>

namespace aula {

// Plays nothing: a source's play, stop and changes are recorded by the source itself, and its
// playing state and time follow the clock, not a sound card.
class NullAudioOutput final : public AudioOutput {
public:
    void play(AudioSource&) override {}
    void stop(AudioSource&) override {}
    void changed(AudioSource&) override {}
    void released(AudioSource&) override {}
};

// Vibrates nothing: a run without a device keeps only the transcript line.
class NullDeviceHost final : public DeviceHost {
public:
    void vibrate(std::int64_t) override {}
};

// Has no loop to end and no browser: the quit request stays with `Application`, which the headless
// run asks after every frame, and the address opened is the transcript line.
class NullAppHost final : public AppHost {
public:
    void quit() override {}
    void openUrl(const std::string&) override {}
};

// Plays no video sound: a video follows the engine's real clock, the same on every run.
class NullVideoSound final : public VideoSound {
public:
    bool start(const std::filesystem::path&, double) override { return false; }
    void setPaused(bool) override {}
    void seek(double) override {}
    void stop() override {}
    std::optional<double> clock() override { return std::nullopt; }
};

} // namespace aula
