// Sounds: the AudioClip kind over libsndfile, its header check, its full decode and its load.
#include "fuzz_support.h"
#include "platform/audio.h"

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
    const std::optional<std::string> why = kind->check(file);
    fuzz::expectMessage(why);
    if (kind->decode)
        fuzz::expectMessage(kind->decode(file));
    const Result<std::unique_ptr<Asset>> loaded = kind->load(file);
    fuzz::expectResult(loaded);
    fuzz::expect(why.has_value() != loaded.ok(), "check and load agree", why.value_or(""));
    if (loaded) {
        const auto* clip = dynamic_cast<const AudioClip*>(loaded.value().get());
        fuzz::expect(clip != nullptr, "a sound loads as an AudioClip");
        fuzz::expect(clip->sampleRate > 0 && clip->channels > 0 && clip->frames >= 0,
                     "a loaded clip has a rate, channels and a length");
    }
    return 0;
}
