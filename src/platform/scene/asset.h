// Assets: files under the asset folder (pictures, clips, object templates, ...), loaded once and
// shared by path. An asset is an `Object`, so a `Ref` to it reads as unset once it is unloaded.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace aula {

class Texture2D;

class Asset : public Object {
public:
    // The path relative to the asset folder, with forward slashes, as scene files name it.
    const std::string& path() const { return path_; }
    // The paths of the store's assets this one loads later (a template's, at each copy): they
    // stay loaded as long as it does, so that a copy made after a scene switch reads no file.
    virtual std::vector<std::string> uses() const { return {}; }
    // Calls `f` with the pictures this asset holds of its own, outside the store (a material's).
    virtual void forEachOwnPicture(const std::function<void(const Texture2D&)>& f) const {
        (void)f;
    }

private:
    friend class AssetStore;
    std::string path_;
};

// A picture. Its pixels are read by the backend that draws it; the engine only needs its size.
class Texture2D : public Asset {
public:
    int width = 0;
    int height = 0;
    // The file it was read from, where the backend reads its pixels (also for pictures that belong
    // to another asset, such as a material, and have no asset path of their own).
    std::filesystem::path file;

    // The picture decoded ahead of its first draw by a background scene load: 8-bit RGBA, top row
    // first, width * height * 4 bytes. Empty when nothing was decoded ahead, and again once the
    // backend has taken them. They are a hand-off from the loader to whoever draws, not part of
    // the picture's value, so taking them is allowed on a picture seen as const.
    bool hasPixels() const { return !pixels_.empty(); }
    std::size_t pixelBytes() const { return pixels_.size(); }
    std::vector<std::uint8_t> takePixels() const { return std::move(pixels_); }
    void setPixels(std::vector<std::uint8_t> rgba) { pixels_ = std::move(rgba); }
    // Why decoding ahead failed (the file, then the reason), so that whoever draws reports it
    // without reading the file again; empty when it did not fail.
    const std::string& decodeFault() const { return decodeFault_; }
    void setDecodeFault(std::string why) { decodeFault_ = std::move(why); }

private:
    mutable std::vector<std::uint8_t> pixels_;
    std::string decodeFault_;
};

// Work on an asset's file done ahead of its load, off the main thread (decoded pixels, a parsed
// mesh): plain data, no engine object. `make` turns it into the asset on the main thread.
class PreparedAsset {
public:
    virtual ~PreparedAsset() = default;
    virtual std::unique_ptr<Asset> make() = 0;
    // The store's assets the asset will load, by path and kind (a template's): the loader
    // prepares them as well.
    struct Use {
        std::string path;
        std::type_index type;
    };
    virtual std::vector<Use> uses() const { return {}; }
};

// Prepared assets by path.
struct PreparedAssets {
    std::map<std::string, std::unique_ptr<PreparedAsset>, std::less<>> byPath;
};

// How one C++ asset type is checked and loaded from its file.
struct AssetKind {
    std::string name;
    std::type_index type = typeid(void);
    // Checks that the file is one this kind can load; safe to call off the main thread. The message
    // says what is wrong with the file.
    std::function<Result<void>(const std::filesystem::path&)> check;
    // Checks like `check` and also decodes all of the file (every pixel, every frame), which finds
    // a file cut short; slower, so scene loads keep to `check`. Empty when `check` reads it all.
    std::function<Result<void>(const std::filesystem::path&)> decode;
    std::function<Result<std::unique_ptr<Asset>>(const std::filesystem::path&)> load;
    // A picture's size from its header, for the checks that hold a field to the picture it names
    // (a border that fits it); empty for kinds that are not pictures.
    std::function<Result<PixelSize>(const std::filesystem::path&)> pictureSize;
    // Does the slow part of `load` (decoding, parsing) without making any engine object, so that a
    // background scene load can do it on its worker thread. Empty when the kind has nothing worth
    // doing ahead. A file that fails here may still be usable by `load`, which then decides.
    std::function<std::unique_ptr<PreparedAsset>(const std::filesystem::path&)> prepare;
};

class AssetKinds {
public:
    void add(AssetKind kind);
    const AssetKind* find(std::type_index type) const;
    // From now on every kind's `check` decodes its whole file, kinds added later too: what
    // `aula --check-scenes` wants, where a picture or clip cut short must be found before a learner
    // meets it, and what a scene load must not pay for.
    void checkThoroughly();
    const std::map<std::type_index, AssetKind>& all() const { return kinds_; }

private:
    std::map<std::type_index, AssetKind> kinds_;
    bool thorough_ = false;
};

// The assets loaded so far, by path. Only the main thread uses it.
class AssetStore {
public:
    AssetStore(const AssetKinds& kinds, std::filesystem::path root)
        : kinds_(kinds), root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }
    const AssetKinds& kinds() const { return kinds_; }

    // The asset at `path` as a `type`, loading it on first use.
    Result<Asset*> load(std::type_index type, const std::string& path);
    template <class T> Result<T*> load(const std::string& path) {
        Result<Asset*> r = load(typeid(T), path);
        if (!r)
            return r.problems();
        return static_cast<T*>(r.value());
    }

    // Makes the prepared assets not loaded yet (those loaded already stay as they are, and so
    // does one loaded as another type). Returns how many were made.
    std::size_t adopt(PreparedAssets prepared);
    // Calls `f` with the path of every loaded asset, in path order.
    void forEachPath(const std::function<void(const std::string&)>& f) const {
        for (const auto& [path, asset] : assets_)
            f(path);
    }
    // Calls `f` with every loaded picture, in path order, and with the pictures loaded assets
    // hold of their own.
    void forEachTexture(const std::function<void(const Texture2D&)>& f) const;

    // Unloads every asset whose path is not in `keep`, nor used by one that stays (`Asset::uses`);
    // references to them read as unset.
    void unloadExcept(const std::vector<std::string>& keep);
    std::size_t loadedCount() const { return assets_.size(); }
    // How many of the loaded assets are of exactly this C++ type (Texture2D, AudioClip, ...).
    std::size_t loadedCount(std::type_index type) const {
        std::size_t n = 0;
        for (const auto& [path, asset] : assets_) {
            const Asset& loaded = *asset;
            n += std::type_index(typeid(loaded)) == type ? 1 : 0;
        }
        return n;
    }

private:
    const AssetKinds& kinds_;
    std::filesystem::path root_;
    std::map<std::string, std::unique_ptr<Asset>, std::less<>> assets_;
};

// Whether an asset path keeps the rules scene files keep (forward slashes, relative to the asset
// folder, no `..` segment); the problem says which rule it breaks and has no place of its own,
// so that the caller names the path as it tells of it.
Result<void> assetPathFault(std::string_view path);

// The rules of asset paths, each the reason a path can break: it is empty, it has a backslash, it
// is absolute (a leading slash or a drive letter), or a `..` segment leaves the asset folder.
enum class AssetPathRule { NotEmpty, ForwardSlashes, Relative, InsideTheFolder };
// The first rule `path` breaks, none when it keeps them all. Callers word the problem for their
// readers: a scene file's problem quotes the path, a loader's says only the rule.
std::optional<AssetPathRule> brokenAssetPathRule(std::string_view path);

// The kinds every backend has: Texture2D (PNG and the other formats stb_image reads but PNM, at
// most 8192 pixels a side) and ObjectTemplate (registered by the scene file reader).
void addCoreAssetKinds(AssetKinds& kinds);

} // namespace aula
