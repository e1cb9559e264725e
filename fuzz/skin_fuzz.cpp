// GUI skins: the box, label and button styles of a skin file.
#include "fuzz_support.h"
#include "platform/ui/gui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    static const AssetKinds kinds = [] {
        AssetKinds k;
        addGuiSkinAssetKind(k);
        return k;
    }();
    static fuzz::ScratchFile scratch("skin.json");
    const AssetKind* kind = kinds.find(typeid(GuiSkin));
    fuzz::expect(kind != nullptr, "the GuiSkin kind is registered");
    const std::filesystem::path& file = scratch.write(data, size);
    const Result<void> why = kind->check(file);
    fuzz::expectResult(why);
    const Result<std::unique_ptr<Asset>> loaded = kind->load(file);
    fuzz::expectResult(loaded);
    // Checking and loading read the file the same way, so they agree on whether it is a skin.
    fuzz::expect(why.ok() == loaded.ok(), "check and load agree", why.message());
    return 0;
}
