/*
 * Turns the text of a scene or template file into a SceneDescription, and registers templates as
 * an asset kind built on the same reader. Reading from disk feeds the parse, which goes through
 * syntax, duplicates and the document check in that order, and yields either a description or the
 * list of problems. A template reaches its asset by one of two routes: loaded in one go, or read
 * first into a holder that later gives up its description to the asset.
 */
#include "platform/scene/scene_file.h"

#include "platform/scene/scene_check_internal.h"

#include <fstream>
#include <memory>

namespace aula {

using scenefile::checkDocument;
using scenefile::Issue;
using scenefile::Parsed;
using scenefile::parseJson;
using scenefile::readText;
using scenefile::Reporter;
using scenefile::syntaxFault;

Result<SceneDescription> SceneReader::parse(const std::string& file, std::string_view text,
                                            FileKind kind) const {
    Parsed parsed = parseJson(text);
    // A syntax fault returns alone, before the tree is walked; the problems found after this point
    // are gathered and returned together.
    if (Result<void> syntax = syntaxFault(file, parsed); !syntax)
        return syntax.problems();
    Reporter report(file, parsed.tree);
    for (Issue& d : parsed.duplicates)
        report.add(std::move(d));
    SceneDescription out;
    // Only the last extension goes: "levels/cave.json" is named "cave", but "cave.scene.json" is
    // named "cave.scene".
    out.name = std::filesystem::path(file).stem().string();
    out.file = file;
    checkDocument(types_, kinds_, assetRoot_, parsed.tree, report, kind, out);
    if (!report.empty())
        return report.finish();
    // Asides travel with a successful result only; a refused file returns its problems without
    // them.
    out.unusableAssets = report.finishAsides();
    return out;
}

Result<SceneDescription> SceneReader::read(const std::filesystem::path& file, FileKind kind) const {
    Result<std::string> text = readText(file);
    if (!text)
        return text.problems();
    return parse(file.string(), text.value(), kind);
}

std::vector<PreparedAsset::Use> assetUses(const SceneDescription& d) {
    std::vector<PreparedAsset::Use> out;
    // The shorter list sets the length, so three paths with two types give two uses.
    for (std::size_t i = 0; i < d.assets.size() && i < d.assetTypes.size(); ++i)
        out.push_back({d.assets[i], d.assetTypes[i]});
    return out;
}

namespace {

// A template read on a loader's thread, made into its asset on the main thread.
class PreparedTemplate : public PreparedAsset {
public:
    explicit PreparedTemplate(SceneDescription d) : description(std::move(d)) {}
    // Moves the description out, so call it once, and call uses() before it.
    std::unique_ptr<Asset> make() override {
        auto asset = std::make_unique<ObjectTemplate>();
        asset->description = std::move(description);
        return asset;
    }
    std::vector<Use> uses() const override { return assetUses(description); }
    SceneDescription description;
};

} // namespace

void addTemplateAssetKind(AssetKinds& kinds, const SceneReader& reader) {
    AssetKind kind;
    kind.name = "ObjectTemplate";
    kind.type = typeid(ObjectTemplate);
    // Reading the whole template here would read it twice; its load reports its problems anyway.
    kind.check = [](const std::filesystem::path& file) -> Result<void> {
        // Opening is the whole test: a template with broken JSON passes here and is refused by its
        // load.
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return Result<void>::failure("", "the file cannot be opened");
        return {};
    };
    kind.load = [&reader](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        Result<SceneDescription> description = reader.read(file, FileKind::Template);
        if (!description)
            return description.problems();
        auto asset = std::make_unique<ObjectTemplate>();
        asset->description = std::move(description.value());
        return std::unique_ptr<Asset>(std::move(asset));
    };
    // The scene reader is safe on any thread. A template that does not read is left to its load,
    // which reports why.
    kind.prepare = [&reader](const std::filesystem::path& file) -> std::unique_ptr<PreparedAsset> {
        Result<SceneDescription> description = reader.read(file, FileKind::Template);
        if (!description)
            return nullptr;
        return std::make_unique<PreparedTemplate>(std::move(description.value()));
    };
    kinds.add(std::move(kind));
}

} // namespace aula
