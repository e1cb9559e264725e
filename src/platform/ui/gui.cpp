/*
 * Splits bold markup into runs, runs the immediate-mode GUI passes and reads skin files. guiPasses
 * frames each pass with beginPass and endPass, and beginHandler sets the owner in between; the
 * controls that handlers call rely on the event, owner and control index set there. A button is
 * recognised from one pass to the next by owner and index, which is how hot_ links a release to
 * its press. Draws gather in drawing_ and replace drawn_ when a repaint ends. The check and the
 * load of a skin share one reader, which collects problems instead of stopping at the first bad
 * key.
 */
#include "platform/ui/gui.h"

#include "platform/core/escape.h"
#include "platform/core/format.h"
#include "platform/core/json_fault.h"
#include "platform/core/json_pointer.h"
#include "platform/scene/scene.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

namespace aula {

// ---------------------------------------------------------------------------------------------
// Bold markup

std::vector<TextRun> parseBoldMarkup(std::string_view text) {
    static constexpr std::string_view kOpen = "<b>";
    static constexpr std::string_view kClose = "</b>";

    // First pass: find the tags and pair them like brackets. A tag left without a partner is
    // plain text.
    struct Tag {
        // Offset of the tag's first character in the text.
        std::size_t at;
        bool open;
        bool paired = false;
    };
    std::vector<Tag> tags;
    // Indices into `tags` of the opening tags still waiting for a partner, innermost last. They
    // are indices because `tags` may reallocate as it grows.
    std::vector<std::size_t> openTags;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, kOpen.size()) == kOpen) {
            openTags.push_back(tags.size());
            tags.push_back({i, true});
            i += kOpen.size();
        } else if (text.substr(i, kClose.size()) == kClose) {
            // A closing tag pairs with the nearest waiting opening tag, so in "<b><b>x</b>" the
            // first "<b>" stays text and only "x" is bold. A closing tag with nothing to close is
            // not listed at all, which leaves it in the text.
            if (!openTags.empty()) {
                tags[openTags.back()].paired = true;
                openTags.pop_back();
                tags.push_back({i, false, true});
            }
            i += kClose.size();
        } else {
            ++i;
        }
    }

    // Second pass: cut the text at the paired tags; bold wherever some pair is open.
    std::vector<TextRun> runs;
    // Joins a piece to the run before it when the boldness is equal. This is what turns
    // "<b>a<b>b</b></b>" into the single bold run "ab".
    auto add = [&runs](std::string_view piece, bool bold) {
        if (piece.empty())
            return;
        if (!runs.empty() && runs.back().bold == bold)
            runs.back().text += piece;
        else
            runs.push_back({std::string(piece), bold});
    };
    // Number of pairs open at the current point. It cannot fall below 0, since a closing tag is
    // listed only after the opening tag it pairs with.
    int depth = 0;
    // Start of the text not yet handed to `add`. For "a<b>b</b></b>" the listed tags sit at 1 and
    // 5, so the pieces are "a", a bold "b" (from 4) and, from 9 on, the unmatched "</b>".
    std::size_t from = 0;
    for (const Tag& tag : tags) {
        if (!tag.paired)
            continue;
        add(text.substr(from, tag.at - from), depth > 0);
        depth += tag.open ? 1 : -1;
        from = tag.at + (tag.open ? kOpen.size() : kClose.size());
    }
    add(text.substr(from), depth > 0);
    return runs;
}

// ---------------------------------------------------------------------------------------------
// Passes, controls and draws

namespace {} // namespace

Gui::Gui(Engine& engine) : engine_(engine) {}

int Gui::screenWidth() const {
    return engine_.screen().width;
}

int Gui::screenHeight() const {
    return engine_.screen().height;
}

// Runs the event passes in queue order, then one repaint even when no event came. The repaint is
// last so that it shows what the event handlers changed.
void Gui::guiPasses(Engine&) {
    std::vector<GuiEvent> events;
    // The queue is emptied before any handler runs: an event queued during a pass waits for the
    // next call and cannot disturb the loop below.
    events.swap(events_);
    const auto beginHandlerOf = [this](std::uint64_t owner) { beginHandler(owner); };
    for (const GuiEvent& e : events) {
        currentEvent_ = e;
        beginPass(e);
        engine_.activeScene().runGuiPass(beginHandlerOf);
        endPass();
    }
    currentEvent_ = GuiEvent{};
    beginPass(currentEvent_);
    engine_.activeScene().runGuiPass(beginHandlerOf);
    // Overlays run before endPass, while the repaint is still open, so what they draw through this
    // GUI joins the same draw list.
    engine_.drawOverlays();
    endPass();
}

// Resets what one pass may not inherit from another. `drawn_` is left alone, so the previous draw
// list stays readable until this repaint is finished.
void Gui::beginPass(const GuiEvent& event) {
    eventType_ = event.type;
    pointer_ = event.position;
    repainting_ = event.type == GuiEventType::Repaint;
    if (repainting_)
        drawing_.clear();
    // A new press starts afresh: whatever was pressed before and never released is forgotten.
    if (event.type == GuiEventType::PointerDown)
        hot_.reset();
    owner_ = 0;
    nextControl_ = 0;
    skin_.reset();
}

// Restarts the numbering for each handler, so that a component drawing more or fewer controls does
// not shift the ids of the others. The skin a previous handler set is dropped here as well.
void Gui::beginHandler(std::uint64_t owner) {
    owner_ = owner;
    nextControl_ = 0;
    skin_.reset();
}

void Gui::endPass() {
    if (repainting_) {
        // Only a finished repaint replaces the public list; event passes leave it as it was.
        drawn_ = std::move(drawing_);
        drawing_.clear();
    }
    // A release ends the press wherever it happens, so a later release cannot complete it.
    if (eventType_ == GuiEventType::PointerUp)
        hot_.reset();
    skin_.reset();
}

// Gives the button its id and says whether this pass completes a click on it. A press and its
// release arrive in different passes, so a handler has to call its buttons in the same order in
// both: owner 7 with two buttons has ids {7, 0} and {7, 1} each time.
bool Gui::buttonBehaviour(const Rect& rect) {
    // The index is used up in every kind of pass, also where the result is false; otherwise the
    // ids of later buttons would differ between passes. Labels, boxes and textures use none.
    const ControlId id{owner_, nextControl_++};
    switch (eventType_) {
    case GuiEventType::PointerDown:
        // Every button under the pointer claims the press in turn, so the one drawn last (on top)
        // keeps it.
        if (rect.contains(pointer_))
            hot_ = id;
        return false;
    case GuiEventType::PointerUp:
        // Needs both the press and the release inside: a press that slid off the button, or a
        // release that began elsewhere, is no click.
        return hot_ && *hot_ == id && rect.contains(pointer_);
    case GuiEventType::Repaint:
    case GuiEventType::PointerMove:
    case GuiEventType::Key:
        return false;
    }
    return false;
}

// The one way into the draw list. Outside a repaint it does nothing, so handlers can make the same
// calls in every pass.
void Gui::record(GuiDraw draw, Shows shows) {
    if (!repainting_)
        return;
    Transcript& transcript = engine_.transcript();
    if (transcript.recording()) {
        std::string line;
        switch (draw.kind) {
        case GuiDrawKind::Box:
            line = "box ";
            break;
        case GuiDrawKind::Label:
            line = "label ";
            break;
        case GuiDrawKind::Texture:
            line = "texture ";
            break;
        case GuiDrawKind::Button:
            line = "button ";
            break;
        }
        line += formatRect(draw.rect);
        // The font size is written for boxes and labels only; a button's line leaves it out.
        if (draw.kind == GuiDrawKind::Box || draw.kind == GuiDrawKind::Label)
            line += " size=" + std::to_string(draw.style.fontSize);
        if (shows == Shows::Text)
            line += " " + quote(draw.text);
        else if (Texture2D* texture = draw.texture.get())
            line += " " + texture->path();
        else
            line += " (none)";
        transcript.record("gui", line);
    }
    // Moved only now, because the transcript line above still reads `draw`.
    drawing_.push_back(std::move(draw));
}

void Gui::box(const Rect& rect, const std::string& text) {
    record({GuiDrawKind::Box, rect, skin().box, text, {}}, Shows::Text);
}

void Gui::label(const Rect& rect, const std::string& text) {
    record({GuiDrawKind::Label, rect, skin().label, text, {}}, Shows::Text);
}

void Gui::drawTexture(const Rect& rect, Texture2D* texture) {
    if (!texture)
        return;
    // A skin has no style for textures, so the box style fills the field.
    record({GuiDrawKind::Texture, rect, skin().box, {}, Ref<Texture2D>(texture)}, Shows::Picture);
}

bool Gui::button(const Rect& rect, Texture2D* texture) {
    // Runs in every pass to keep the ids in step. It can be true only in a release pass, where the
    // `record` below returns at once, so a click and a draw never happen in the same call.
    const bool clicked = buttonBehaviour(rect);
    record({GuiDrawKind::Button, rect, skin().button, {}, Ref<Texture2D>(texture)}, Shows::Picture);
    return clicked;
}

bool Gui::button(const Rect& rect, const std::string& text) {
    const bool clicked = buttonBehaviour(rect);
    record({GuiDrawKind::Button, rect, skin().button, text, {}}, Shows::Text);
    return clicked;
}

// ---------------------------------------------------------------------------------------------
// Skin files

namespace {

// Ordered, so that problems are reported in file order.
using Json = nlohmann::ordered_json;

// One problem in a skin file. The check joins them into a single text; the load turns each into an
// entry of its own.
struct SkinProblem {
    // JSON pointer and what it names, "" for the file as a whole; ":LINE:COLUMN: POINTER" when the
    // line and column are known, to follow the file's name directly.
    std::string place;
    std::string what;
};

// Where readSkin writes. The caller owns the three styles; none may be null, as they are
// dereferenced without a test.
struct SkinStyles {
    GuiStyle* box;
    GuiStyle* label;
    GuiStyle* button;
};

// Used in messages only. The names accepted are those compared in readSkin, so a new style has to
// be added in both places.
constexpr std::string_view kStyleNames = "box, label, button";
// Likewise for messages only; the keys accepted are the branches of readStyle.
constexpr std::string_view kStyleKeys =
    "fontSize, textColor, background, alignment, wordWrap, clipping";
// The alignment names a skin may use, matched exactly. The message in readStyle spells them out by
// hand and has to change with this table.
constexpr std::pair<std::string_view, TextAnchor> kAnchors[] = {
    {"upper-left", TextAnchor::UpperLeft},     {"upper-center", TextAnchor::UpperCenter},
    {"middle-left", TextAnchor::MiddleLeft},   {"middle-center", TextAnchor::MiddleCenter},
    {"lower-center", TextAnchor::LowerCenter},
};

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A found value, described as the scene file reader describes it.
std::string describe(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "the number " + v.dump();
    case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        if (s.empty())
            return "an empty text";
        // Long texts are cut to 40 bytes to keep the message readable; the dots stand outside the
        // quotes to show the cut.
        return s.size() > 40 ? "the text " + inQuotes(s.substr(0, 40)) + "..."
                             : "the text " + inQuotes(s);
    }
    case Json::value_t::array:
        if (v.empty())
            return "an empty array";
        return "an array of " + std::to_string(v.size()) +
               (v.size() == 1 ? " element" : " elements");
    case Json::value_t::object:
        return v.empty() ? "an empty object" : "an object";
    // JSON text has no binary values, and nothing is discarded because the parser callback in
    // readSkin keeps every value.
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "a value";
}

// Accepts three or four numbers; with three, alpha stays 1, so [1, 0, 0] is opaque red. `out` is
// written only once all of them are good, so a bad colour leaves the style's own in place.
bool readColor(const Json& v, Color& out) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        return false;
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number())
            return false;
        const double d = v[i].get<double>();
        // Tested before the cast, because converting a double beyond the float range is undefined.
        // Values are not limited to 0 to 1.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return false;
        c[i] = static_cast<float>(d);
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

// Applies one style object key by key. A bad value adds a problem, leaves its field unchanged and
// does not stop the other keys from being read, so one run reports them all.
void readStyle(const std::string& name, const Json& value, GuiStyle& style,
               std::vector<SkinProblem>& problems) {
    const std::string at = pointerWithKey("", name);
    if (!value.is_object()) {
        problems.push_back({at + " (style " + name + ")",
                            "expected an object of style keys, found " + describe(value)});
        return;
    }
    for (const auto& [key, entry] : value.items()) {
        // clang 14 does not let a lambda capture a structured binding, so the value gets a name.
        const Json& v = entry;
        const std::string place =
            pointerWithKey(at, key) + " (style " + name + ", key " + key + ")";
        auto wrong = [&](const std::string& expected) {
            problems.push_back({place, "expected " + expected + ", found " + describe(v)});
        };
        if (key == "fontSize") {
            // The limit keeps the cast to int exact. A number written with a point parses as a
            // float, so 12.0 is refused just as 12.5 is.
            constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
            // Non-negative integers parse as unsigned; negative ones as signed.
            if (v.is_number_unsigned() && v.get<std::uint64_t>() <= kMax)
                style.fontSize = static_cast<int>(v.get<std::uint64_t>());
            else
                wrong("a whole number from 0 to 2147483647");
        } else if (key == "textColor" || key == "background") {
            Color c;
            if (!readColor(v, c))
                wrong("a colour [r, g, b, a] (or [r, g, b]) of numbers");
            else
                (key == "textColor" ? style.textColor : style.background) = c;
        } else if (key == "alignment") {
            bool found = false;
            if (v.is_string())
                for (const auto& [anchorName, anchor] : kAnchors)
                    if (v.get_ref<const std::string&>() == anchorName) {
                        style.alignment = anchor;
                        found = true;
                    }
            if (!found)
                wrong("one of the texts \"upper-left\", \"upper-center\", \"middle-left\", "
                      "\"middle-center\", \"lower-center\"");
        } else if (key == "wordWrap") {
            if (!v.is_boolean())
                wrong("true or false");
            else
                style.wordWrap = v.get<bool>();
        } else if (key == "clipping") {
            if (v.is_string() && v.get_ref<const std::string&>() == "overflow")
                style.clipping = TextClipping::Overflow;
            else if (v.is_string() && v.get_ref<const std::string&>() == "clip")
                style.clipping = TextClipping::Clip;
            else
                wrong("one of the texts \"overflow\", \"clip\"");
        } else {
            // The place leaves out the key's name in words, since the message itself gives it.
            problems.push_back({pointerWithKey(at, key) + " (style " + name + ")",
                                "unknown key " + inQuotes(key) + " of a style; its keys are " +
                                    std::string(kStyleKeys)});
        }
    }
}

// Reads a skin file into `styles`, which keep their values for keys the file leaves out. Makes no
// engine object, so that a scene check may run it off the main thread.
std::vector<SkinProblem> readSkin(const std::filesystem::path& file, SkinStyles styles) {
    std::vector<SkinProblem> problems;
    std::ifstream in(file, std::ios::binary);
    // An unreadable file is reported with an empty place, which stands for the file as a whole.
    if (!in)
        return {{"", "cannot read the file"}};
    std::ostringstream text;
    text << in.rdbuf();

    // The parser keeps the last of two equal keys; a skin that says the same thing twice is a
    // mistake worth naming, so keys are watched as they are read (in the file and in its styles).
    struct Level {
        // The key this object is the value of; filled in only for objects directly under the root,
        // which are the styles.
        std::string key;
        // Keys met so far in this object, used to notice a repeat.
        std::set<std::string> keys;
    };
    // The objects and arrays open at the current point, root first: size 1 means inside the root,
    // size 2 inside a style.
    std::vector<Level> levels;
    std::string lastKey;
    auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            // With only the root open, the object starting now belongs to the key just read. In
            // {"box": {"fontSize": 1, "fontSize": 2}} the second level gets the key "box", and the
            // second "fontSize" is reported under it.
            levels.push_back({levels.size() == 1 ? lastKey : std::string(), {}});
            break;
        case Json::parse_event_t::array_start:
            // Arrays count as levels too, so that each end event pops the entry its own start
            // pushed.
            levels.push_back({});
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!levels.empty())
                levels.pop_back();
            break;
        case Json::parse_event_t::key:
            lastKey = parsed.get<std::string>();
            // Keys deeper than a style are not watched. `levels` is not empty here, as a key can
            // only come inside an object that has started.
            if (levels.size() <= 2 && !levels.back().keys.insert(lastKey).second) {
                const std::string at =
                    levels.size() == 1
                        ? pointerWithKey("", lastKey)
                        : pointerWithKey(pointerWithKey("", levels.back().key), lastKey);
                problems.push_back({at, "duplicate key " + inQuotes(lastKey)});
            }
            break;
        case Json::parse_event_t::value:
            break;
        }
        // False would make the parser drop the value.
        return true;
    };
    Json doc;
    try {
        doc = Json::parse(text.str(), watch);
    } catch (const Json::exception& e) {
        // A number too large for a double is no syntax error, but the parser stops at it too; it
        // is placed by line, column and pointer, as scene files place it.
        if (std::optional<JsonFault> fault = findJsonFault(text.str()); fault && fault->hugeNumber)
            return {{":" + std::to_string(fault->line) + ":" + std::to_string(fault->column) +
                         ": " + fault->pointer,
                     "expected a number within the range of a 32-bit float, found " +
                         *fault->hugeNumber}};
        // The library's messages begin with an id in brackets, such as
        // "[json.exception.parse_error.101] "; the text up to and including the first "] " is cut
        // off.
        std::string reason = e.what();
        if (const std::size_t end = reason.find("] "); end != std::string::npos)
            reason = reason.substr(end + 2);
        // A file that does not parse gives this one problem; duplicate keys noted before the error
        // are not returned.
        return {{"", "invalid JSON: " + reason}};
    }
    if (!doc.is_object()) {
        problems.push_back({"", "expected an object with the styles " + std::string(kStyleNames) +
                                    ", found " + describe(doc)});
        return problems;
    }
    // Follows file order. A style the file leaves out is no problem, so an empty object is a valid
    // skin that changes nothing.
    for (const auto& [name, value] : doc.items()) {
        if (name == "box")
            readStyle(name, value, *styles.box, problems);
        else if (name == "label")
            readStyle(name, value, *styles.label, problems);
        else if (name == "button")
            readStyle(name, value, *styles.button, problems);
        else
            problems.push_back({pointerWithKey("", name), "unknown style " + inQuotes(name) +
                                                              "; the styles are " +
                                                              std::string(kStyleNames)});
    }
    return problems;
}

} // namespace

void addGuiSkinAssetKind(AssetKinds& kinds) {
    AssetKind kind;
    kind.name = "GuiSkin";
    kind.type = typeid(GuiSkin);
    kind.check = [](const std::filesystem::path& file) -> Result<void> {
        // Scratch styles: the reader needs somewhere to write, and only the problems are used.
        GuiStyle box, label, button;
        const std::vector<SkinProblem> problems = readSkin(file, {&box, &label, &button});
        if (problems.empty())
            return {};
        std::string out;
        for (const SkinProblem& p : problems) {
            if (!out.empty())
                out += "; ";
            // Drops the leading colon meant to follow a file name, which this text does not
            // include: ":3:14: /box" becomes "3:14: /box".
            const std::string_view place =
                std::string_view(p.place).substr(p.place.rfind(':', 0) == 0 ? 1 : 0);
            out += place.empty() ? p.what : std::string(place) + ": " + p.what;
        }
        return Result<void>::failure("", out);
    };
    kind.load = [](const std::filesystem::path& file) -> Result<std::unique_ptr<Asset>> {
        // The new skin's built-in styles are the starting values, so keys the file omits keep
        // them.
        auto skin = std::make_unique<GuiSkin>();
        const std::vector<SkinProblem> problems =
            readSkin(file, {&skin->box, &skin->label, &skin->button});
        if (problems.empty())
            return std::unique_ptr<Asset>(std::move(skin));
        // One problem is enough to refuse the skin; the partly filled object is destroyed on
        // return. A place that begins with ':' is joined straight to the file name, as in
        // "a.json:3:14: /box", and other places get ": " first.
        Problems out;
        for (const SkinProblem& p : problems)
            out.push_back(
                {file.string() +
                     (p.place.empty() || p.place.front() == ':' ? p.place : ": " + p.place),
                 p.what});
        return out;
    };
    kinds.add(std::move(kind));
}

} // namespace aula
