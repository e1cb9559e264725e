// Pictures: the Texture2D kind over stb_image, its header check, its full decode and its load.
#include "fuzz_support.h"
#include "platform/scene/asset.h"

// Puts each input in a scratch file, holds the kind's three readings of it to one another, and
// then tests the size of any picture that loads.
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
    // Owns the loaded asset that `picture` points into, so it has to outlive the size check.
    std::unique_ptr<Asset> holder;
    const Texture2D* picture = fuzz::expectKindAgrees<Texture2D>(*kind, file, holder);
    if (picture)
        fuzz::expect(picture->width > 0 && picture->height > 0, "a loaded picture has a size");
    return 0;
}
