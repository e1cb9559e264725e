/*
 * Turns build.json into a checked list of scene names. The text is read whole, parsed into a tree
 * that knows positions, then checked from the document's shape down to each name. Problems gather
 * in one report, so a single run can list several, and the list is returned when that report stays
 * empty. An unreadable file or broken syntax ends the run early, since there is no complete tree
 * to check.
 */
#include "platform/scene/build_list.h"

#include "platform/scene/scene_report_internal.h"

#include <algorithm>
#include <map>

namespace aula {

using scenefile::describe;
using scenefile::inQuotes;
using scenefile::Issue;
using scenefile::JType;
using scenefile::Node;
using scenefile::Parsed;
using scenefile::parseJson;
using scenefile::readText;
using scenefile::Reporter;
using scenefile::Spot;
using scenefile::syntaxFault;
using scenefile::Tree;
using scenefile::unknownKey;

std::filesystem::path BuildList::sceneFile(const std::filesystem::path& assetRoot,
                                           std::string_view scene) const {
    return assetRoot / "scenes" / (std::string(scene) + ".json");
}

bool BuildList::contains(std::string_view scene) const {
    return std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
}

Result<BuildList> readBuildList(const std::filesystem::path& assetRoot) {
    const std::filesystem::path file = assetRoot / "build.json";
    Result<std::string> text = readText(file);
    if (!text)
        return text.problems();
    // The tree looks into this text again to work out positions, so `text` must live as long as
    // `parsed`.
    Parsed parsed = parseJson(text.value());
    if (Result<void> syntax = syntaxFault(file.string(), parsed); !syntax)
        return syntax.problems();
    const Tree& tree = parsed.tree;
    Reporter report(file.string(), tree);
    for (Issue& d : parsed.duplicates)
        report.add(std::move(d));

    BuildList out;
    const Node& doc = tree.root();
    auto expected = [&tree](std::string_view what, const Node& found) {
        return "expected " + std::string(what) + ", found " + describe(tree, found);
    };
    if (doc.type != JType::Object) {
        report.add(doc, Spot::Value, {}, expected("a build list {\"scenes\": [...]}", doc));
        return report.finish();
    }
    for (const Node& member : tree.children(doc))
        if (tree.key(member) != "scenes")
            report.add(member, Spot::Key, {},
                       unknownKey(tree.key(member), "the build list", {"scenes"}));
    const Node* scenes = tree.find(doc, "scenes");
    if (!scenes) {
        report.add(doc, Spot::Value, {}, "missing key \"scenes\"");
    } else if (scenes->type != JType::Array || scenes->count == 0) {
        report.add(*scenes, Spot::Value, {}, expected("a non-empty array of scene names", *scenes));
    } else {
        // Keeps the first node of each name, so that a repeat can point back to it.
        std::map<std::string_view, const Node*> seen;
        for (const Node& name : tree.children(*scenes)) {
            if (name.type != JType::String || name.textLength == 0) {
                report.add(name, Spot::Value, {},
                           expected("a scene name (a non-empty text)", name));
                continue;
            }
            const std::string_view scene = tree.text(name);
            // A separator would make sceneFile lead into another folder: "../x" gives
            // scenes/../x.json. Dots inside a longer name, as in "level.1", pass.
            if (scene.find_first_of("/\\") != std::string_view::npos || scene == "." ||
                scene == "..") {
                report.add(name, Spot::Value, {},
                           "a scene name is a file name without \".json\", found " +
                               inQuotes(scene));
                continue;
            }
            // Entered before the disk check, so a missing scene listed twice gives one unknown
            // scene and one duplicate.
            if (auto [first, added] = seen.try_emplace(scene, &name); !added) {
                report.add(name, Spot::Value, {},
                           "duplicate scene " + inQuotes(scene) + " (first at " +
                               tree.pointer(*first->second) + ")");
                continue;
            }
            std::error_code ec;
            // With an error code a failed lookup gives false instead of throwing, and is reported
            // as an unknown scene.
            if (!std::filesystem::is_regular_file(out.sceneFile(assetRoot, scene), ec)) {
                report.add(name, Spot::Value, {},
                           "unknown scene in the build list: " + inQuotes(scene) +
                               " has no file scenes/" + std::string(scene) + ".json");
                continue;
            }
            // Copied, because the view points into the tree's pool, which ends with this call.
            out.scenes.emplace_back(scene);
        }
    }
    if (!report.empty())
        return report.finish();
    return out;
}

} // namespace aula
