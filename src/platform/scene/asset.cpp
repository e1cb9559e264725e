#include "platform/scene/asset.h"

#include "platform/scene/stb_image_setup.h"

#include <set>
#include <string_view>
#include <system_error>

namespace aula {
namespace {

// Scene files are checked on reading; code that loads by path directly gets the same rule, so that
// no caller can reach outside the asset folder. The problem has no place of its own: the caller
// names the path where it tells of it.
Result<void> pathProblem(std::string_view path) {
    const std::optional<AssetPathRule> broken = brokenAssetPathRule(path);
    if (!broken)
        return {};
    switch (*broken) {
    case AssetPathRule::NotEmpty:
        return Result<void>::failure("", "the asset path is empty");
    case AssetPathRule::ForwardSlashes:
        return Result<void>::failure("", "asset paths use forward slashes");
    case AssetPathRule::Relative:
        return Result<void>::failure("", "asset paths are relative to the asset folder");
    case AssetPathRule::InsideTheFolder:
        break;
    }
    return Result<void>::failure("", "asset paths may not leave the asset folder");
}

// Reads a picture's header. stb_image's header readers can accept a size of 0 (a PNM header
// without digits, say) or one past the decoders' limit, which the decoders then refuse; such a
// picture is refused here, where the check and the load both see it. The problem has no place of
// its own: the caller names the file where it tells of it.
Result<PixelSize> readPictureHeader(const std::filesystem::path& file) {
    PixelSize size;
    int channels = 0;
    if (!stbi_info(file.string().c_str(), &size.width, &size.height, &channels)) {
        const char* reason = stbi_failure_reason();
        return Result<PixelSize>::failure("", "not a picture stb_image can read (" +
                                                  std::string(reason ? reason : "unknown reason") +
                                                  ")");
    }
    if (size.width <= 0 || size.height <= 0)
        return Result<PixelSize>::failure(
            "", "the picture's header gives a size of " + std::to_string(size.width) + " x " +
                    std::to_string(size.height) + " pixels; both must be at least 1");
    // Not every header reader of stb_image keeps to STBI_MAX_DIMENSIONS (the PNM one does not),
    // so the check holds every picture to it, as every decoder does.
    if (size.width > STBI_MAX_DIMENSIONS || size.height > STBI_MAX_DIMENSIONS)
        return Result<PixelSize>::failure(
            "", "the picture's header gives a size of " + std::to_string(size.width) + " x " +
                    std::to_string(size.height) + " pixels; at most " +
                    std::to_string(STBI_MAX_DIMENSIONS) + " a side is read");
    return size;
}

// A picture decoded on a loader's thread, made into its asset on the main thread.
class PreparedPicture : public PreparedAsset {
public:
    std::unique_ptr<Asset> make() override {
        auto picture = std::make_unique<Texture2D>();
        picture->width = width;
        picture->height = height;
        picture->file = file;
        picture->setPixels(std::move(rgba));
        picture->setDecodeFault(std::move(fault));
        return picture;
    }

    int width = 0;
    int height = 0;
    std::filesystem::path file;
    std::vector<std::uint8_t> rgba;
    std::string fault;
};

} // namespace

Result<void> assetPathFault(std::string_view path) {
    return pathProblem(path);
}

std::optional<AssetPathRule> brokenAssetPathRule(std::string_view path) {
    if (path.empty())
        return AssetPathRule::NotEmpty;
    if (path.find('\\') != std::string_view::npos)
        return AssetPathRule::ForwardSlashes;
    if (path.front() == '/' || (path.size() >= 2 && path[1] == ':'))
        return AssetPathRule::Relative;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (path.substr(start, slash - start) == "..")
            return AssetPathRule::InsideTheFolder;
        start = slash + 1;
    }
    return std::nullopt;
}

void AssetKinds::add(AssetKind kind) {
    // A backend may replace a core kind with its own (a Texture2D that also uploads its pixels).
    const std::type_index type = kind.type;
    if (thorough_ && kind.decode)
        kind.check = kind.decode;
    kinds_.insert_or_assign(type, std::move(kind));
}

void AssetKinds::checkThoroughly() {
    thorough_ = true;
    // Assigning in place keeps the kinds where they are: a material's check holds this table and
    // finds the picture kind's check here, so it decodes its pictures too.
    for (auto& [type, kind] : kinds_)
        if (kind.decode)
            kind.check = kind.decode;
}

const AssetKind* AssetKinds::find(std::type_index type) const {
    auto it = kinds_.find(type);
    return it == kinds_.end() ? nullptr : &it->second;
}

Result<Asset*> AssetStore::load(std::type_index type, const std::string& path) {
    auto kindName = [this](std::type_index t) -> std::string {
        const AssetKind* k = kinds_.find(t);
        return k ? k->name : std::string(t.name());
    };
    if (auto it = assets_.find(path); it != assets_.end()) {
        Asset& asset = *it->second;
        const std::type_index loadedAs = typeid(asset);
        if (loadedAs != type)
            return Result<Asset*>::failure(path,
                                           "the asset is loaded already as " + kindName(loadedAs) +
                                               "; it cannot also be loaded as " + kindName(type));
        return &asset;
    }
    const AssetKind* kind = kinds_.find(type);
    if (!kind)
        return Result<Asset*>::failure(path, "no asset kind loads " + kindName(type));
    if (Result<void> fault = pathProblem(path); !fault)
        return Result<Asset*>::failure(path, fault.message());
    const std::filesystem::path full = root_ / path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec))
        return Result<Asset*>::failure(path,
                                       "the asset is not in the asset folder " + root_.string());
    Result<std::unique_ptr<Asset>> loaded = kind->load(full);
    if (!loaded)
        return loaded.problems();
    std::unique_ptr<Asset> asset = std::move(loaded.value());
    asset->path_ = path;
    Asset* raw = asset.get();
    assets_.emplace(path, std::move(asset));
    return raw;
}

std::size_t AssetStore::adopt(PreparedAssets prepared) {
    std::size_t made = 0;
    for (auto& [path, entry] : prepared.byPath) {
        if (!entry || assets_.find(path) != assets_.end())
            continue;
        std::unique_ptr<Asset> asset = entry->make();
        if (!asset)
            continue;
        asset->path_ = path;
        assets_.emplace(path, std::move(asset));
        ++made;
    }
    return made;
}

void AssetStore::forEachTexture(const std::function<void(const Texture2D&)>& f) const {
    for (const auto& [path, asset] : assets_) {
        if (const auto* picture = dynamic_cast<const Texture2D*>(asset.get()))
            f(*picture);
        asset->forEachOwnPicture(f);
    }
}

void AssetStore::unloadExcept(const std::vector<std::string>& keep) {
    std::set<std::string, std::less<>> kept(keep.begin(), keep.end());
    // What a kept asset uses stays too, and what that uses, so a template's pictures stay with it.
    std::vector<std::string> uses(keep.begin(), keep.end());
    while (!uses.empty()) {
        const std::string path = std::move(uses.back());
        uses.pop_back();
        if (auto it = assets_.find(path); it != assets_.end())
            for (std::string& used : it->second->uses())
                if (kept.insert(used).second)
                    uses.push_back(std::move(used));
    }
    for (auto it = assets_.begin(); it != assets_.end();) {
        if (kept.count(it->first))
            ++it;
        else
            it = assets_.erase(it);
    }
}

void addCoreAssetKinds(AssetKinds& kinds) {
    AssetKind texture;
    texture.name = "Texture2D";
    texture.type = typeid(Texture2D);
    // stbi_info reads only the header, so checking a scene's pictures stays cheap; its failure
    // reason is thread-local, which makes the check safe off the main thread.
    texture.check = [](const std::filesystem::path& file) {
        return outcomeOf(readPictureHeader(file));
    };
    // Decoding every pixel is what the desktop backend does when it draws the picture, so a file
    // cut short fails here as it would there.
    texture.decode = [](const std::filesystem::path& file) -> Result<void> {
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 0);
        if (pixels) {
            stbi_image_free(pixels);
            return {};
        }
        const char* reason = stbi_failure_reason();
        return Result<void>::failure("", "not a picture stb_image can decode (" +
                                             std::string(reason ? reason : "unknown reason") + ")");
    };
    texture.pictureSize = [](const std::filesystem::path& file) { return readPictureHeader(file); };
    texture.load = [](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        Result<PixelSize> size = readPictureHeader(file);
        if (!size)
            return Result<std::unique_ptr<Asset>>::failure(file.string(), size.message());
        auto picture = std::make_unique<Texture2D>();
        picture->width = size->width;
        picture->height = size->height;
        picture->file = file;
        return std::unique_ptr<Asset>(std::move(picture));
    };
    // Decoded to RGBA as the backend draws it. A picture whose header is fine but whose pixels
    // are not (a file cut short) is still made, with the reason, so that it costs only itself
    // when it is drawn: a plain rectangle and one error line, without reading the file again.
    texture.prepare = [](const std::filesystem::path& file) -> std::unique_ptr<PreparedAsset> {
        auto prepared = std::make_unique<PreparedPicture>();
        Result<PixelSize> size = readPictureHeader(file);
        if (!size)
            return nullptr;
        prepared->width = size->width;
        prepared->height = size->height;
        prepared->file = file;
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 4);
        if (!pixels) {
            const char* reason = stbi_failure_reason();
            prepared->fault = file.string() + ": not a picture stb_image can read (" +
                              (reason ? reason : "unknown reason") + ")";
            return prepared;
        }
        prepared->width = width;
        prepared->height = height;
        prepared->rgba.assign(pixels, pixels + static_cast<std::size_t>(width) *
                                                   static_cast<std::size_t>(height) * 4);
        stbi_image_free(pixels);
        return prepared;
    };
    kinds.add(std::move(texture));
}

} // namespace aula
