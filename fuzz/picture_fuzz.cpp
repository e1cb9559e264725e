// Pictures: the Texture2D kind over stb_image, its header check, its full decode and its load.
#include "fuzz_support.h"
#include "platform/asset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static const AssetKinds kinds = [] {
        AssetKinds k;
        addCoreAssetKinds(k);
        return k;
    }();
    static fuzz::ScratchFile scratch("picture.png");
    const AssetKind* kind = kinds.find(typeid(Texture2D));
    fuzz::expect(kind != nullptr, "the Texture2D kind is registered");
    const std::filesystem::path& file = scratch.write(data, size);
    const std::optional<std::string> why = kind->check(file);
    fuzz::expectMessage(why);
    if (kind->decode)
        fuzz::expectMessage(kind->decode(file));
    const Result<std::unique_ptr<Asset>> loaded = kind->load(file);
    fuzz::expectResult(loaded);
    // The check and the load read the same header.
    fuzz::expect(why.has_value() != loaded.ok(), "check and load agree", why.value_or(""));
    if (loaded) {
        const auto* picture = dynamic_cast<const Texture2D*>(loaded.value().get());
        fuzz::expect(picture != nullptr, "a picture loads as a Texture2D");
        fuzz::expect(picture->width > 0 && picture->height > 0, "a loaded picture has a size");
    }
    return 0;
}
