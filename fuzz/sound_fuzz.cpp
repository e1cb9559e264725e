// Sounds: the AudioClip kind over libsndfile, its header check, its full decode and its load.
#include "fuzz_support.h"
#include "platform/services/audio.h"

// Hands each input to the sound kind through a scratch file, since its readings take a path, then
// tests the figures of a clip that loads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static const AssetKinds kinds = [] {
        AssetKinds k;
        addAudioAssetKind(k);
        return k;
    }();
    static fuzz::ScratchFile scratch("sound.wav");
    const AssetKind* kind = kinds.find(typeid(AudioClip));
    fuzz::expect(kind != nullptr, "the AudioClip kind is registered");
    const std::filesystem::path& file = scratch.write(data, size);
    std::unique_ptr<Asset> holder;
    const AudioClip* clip = fuzz::expectKindAgrees<AudioClip>(*kind, file, holder);
    // Null means the file was refused, which is no failure here. A clip of 0 frames passes; 0
    // channels does not.
    if (clip)
        fuzz::expect(clip->sampleRate > 0 && clip->channels > 0 && clip->frames >= 0,
                     "a loaded clip has a rate, channels and a length");
    return 0;
}
