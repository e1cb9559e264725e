#include "platform/core/component.h"
#include "platform/scene/scene_check_internal.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>

namespace aula::scenefile {
namespace {

// Whether an asset path keeps the rules of scene files. The problem has no place of its own: it
// is reported at the field that names the path.
Result<void> assetPathProblem(std::string_view path) {
    auto fault = [](std::string what) { return Result<void>::failure("", std::move(what)); };
    const std::optional<AssetPathRule> broken = brokenAssetPathRule(path);
    if (!broken)
        return {};
    switch (*broken) {
    case AssetPathRule::NotEmpty:
        return fault("expected an asset path, found an empty text (write null for no asset)");
    case AssetPathRule::ForwardSlashes:
        return fault("asset paths use forward slashes, found " + inQuotes(path));
    case AssetPathRule::Relative:
        return fault("expected a path relative to the asset folder, found the absolute path " +
                     inQuotes(path));
    case AssetPathRule::InsideTheFolder:
        break;
    }
    return fault("asset paths may not leave the asset folder, found \"..\" in " + inQuotes(path));
}

// How a message names what an operation takes after "takes": "a text", "true or false".
std::string_view argExpected(ArgKind kind) {
    switch (kind) {
    case ArgKind::Text:
        return "a text";
    case ArgKind::Bool:
        return "true or false";
    case ArgKind::Int:
        return "an integer";
    case ArgKind::Float:
        return "a number";
    case ArgKind::None:
        break;
    }
    return "no argument";
}

// "a text", "an int": how a message names an argument kind before the word "argument".
std::string argNoun(ArgKind kind) {
    return (kind == ArgKind::Int ? "an " : "a ") + std::string(argKindName(kind));
}

bool fitsInt32(const Node& n) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (n.type == JType::Unsigned)
        return n.unsignedInteger <= static_cast<std::uint64_t>(hi);
    return n.type == JType::Int && n.integer >= lo && n.integer <= hi;
}

std::int32_t asInt32(const Node& n) {
    return static_cast<std::int32_t>(
        n.type == JType::Unsigned ? static_cast<std::int64_t>(n.unsignedInteger) : n.integer);
}

bool fitsFloat(const Node& n) {
    return std::fabs(n.asDouble()) <= static_cast<double>(FLT_MAX);
}

// How many levels of children an object may have below it, counting from a root (or a template's
// object) at level 0.
constexpr std::size_t kMaxChildLevels = 256;

// Walks a scene or template document, turning it into a description and reporting every problem.
class Checker {
public:
    Checker(const TypeRegistry& types, const AssetKinds& kinds, const std::filesystem::path& root,
            const Tree& tree, Reporter& report)
        : types_(types), kinds_(kinds), root_(root), tree_(tree), report_(report) {}

    void document(FileKind kind, SceneDescription& out) {
        out_ = &out;
        const Node& doc = tree_.root();
        const bool scene = kind == FileKind::Scene;
        const std::string_view key = scene ? "objects" : "object";
        if (doc.type != JType::Object) {
            problem(
                doc, {},
                expected(scene ? "a scene {\"objects\": [...]}" : "a template {\"object\": {...}}",
                         doc));
            return;
        }
        for (const Node& member : tree_.children(doc))
            if (tree_.key(member) != key)
                report_.add(member, Spot::Key, {},
                            unknownKey(tree_.key(member),
                                       scene ? "a scene file" : "a template file", {key}));
        const Node* top = tree_.find(doc, key);
        if (!top) {
            problem(doc, {}, "missing key " + inQuotes(key));
        } else if (scene) {
            if (top->type != JType::Array) {
                problem(*top, {}, expected("an array of objects", *top));
            } else {
                out.roots.reserve(top->count);
                for (const Node& o : tree_.children(*top)) {
                    ObjectDesc desc;
                    if (object(o, desc, 0))
                        out.roots.push_back(std::move(desc));
                }
            }
        } else {
            ObjectDesc desc;
            if (object(*top, desc, 0))
                out.roots.push_back(std::move(desc));
        }
        out.objectCount = count_;
        resolve();
        for (const auto& [key, check] : assetChecks_)
            if (check.fault)
                report_.aside(*check.first, check.firstContext,
                              *check.fault + "; the scene goes on without it" +
                                  (check.uses > 1
                                       ? " (" + std::to_string(check.uses) + " fields name it)"
                                       : std::string()));
    }

private:
    struct Known {
        const Node* object = nullptr;
        std::size_t firstType = 0; // in carried_
        std::size_t typeCount = 0;
    };
    // A reference to an object id, checked once every id of the file is known.
    struct RefCheck {
        enum class Need { Object, Derived, Exact } need = Need::Object;
        std::string_view id;
        std::type_index target = typeid(void);
        const TypeInfo* type = nullptr;
        const Node* at = nullptr;
        Context context;
    };

    std::string expected(std::string_view what, const Node& found) const {
        return "expected " + std::string(what) + ", found " + describe(tree_, found);
    }
    void problem(const Node& at, const Context& ctx, std::string what) {
        report_.add(at, Spot::Value, ctx, std::move(what));
    }

    // ---- objects

    // `level` is how many levels of children the object is below its root. The walk recurses once
    // a level, and so does making the scene from the description, so the depth is bounded here:
    // a background load reads on a worker thread, whose stack is small on a phone.
    bool object(const Node& j, ObjectDesc& out, std::size_t level) {
        if (j.type != JType::Object) {
            problem(j, {}, expected("an object {\"id\": ...}", j));
            return false;
        }
        ++count_;
        Context ctx;
        Known* known = objectId(j, out, ctx);
        bool named = false;
        for (const Node& value : tree_.children(j)) {
            const std::string_view key = tree_.key(value);
            if (key == "id")
                continue;
            if (key == "components")
                components(value, ctx, out);
            else if (key == "children")
                children(value, ctx, out, level);
            else
                named = objectMember(value, key, ctx, out) || named;
        }
        if (!named)
            out.name = out.id;
        // The children are finished, so this object's component types are consecutive.
        if (known) {
            known->firstType = carried_.size();
            known->typeCount = out.components.size();
            for (const ComponentDesc& c : out.components)
                carried_.push_back(c.type);
        }
        return true;
    }

    // Reads the object's id into `out` and `ctx`; the entry of a new id, or nothing when the id is
    // missing, not a text, or taken already.
    Known* objectId(const Node& j, ObjectDesc& out, Context& ctx) {
        const Node* id = tree_.find(j, "id");
        if (!id) {
            problem(j, {}, "missing key \"id\"");
            return nullptr;
        }
        if (id->type != JType::String || id->textLength == 0) {
            problem(*id, {}, expected("a non-empty text", *id));
            return nullptr;
        }
        ctx.object = tree_.text(*id);
        out.id = ctx.object;
        auto [entry, added] = ids_.try_emplace(ctx.object, Known{&j, 0, 0});
        if (added)
            return &entry->second;
        problem(*id, {},
                "duplicate id " + inQuotes(ctx.object) + " (first at " +
                    tree_.pointer(*entry->second.object) + ")");
        return nullptr;
    }

    // One member of an object other than its id, components and children. Returns whether it gave
    // the object its name.
    bool objectMember(const Node& value, std::string_view key, const Context& ctx,
                      ObjectDesc& out) {
        if (key == "name") {
            if (value.type == JType::String) {
                out.name = tree_.text(value);
                return true;
            }
            problem(value, ctx, expected("a text", value));
        } else if (key == "active") {
            if (value.type == JType::Bool)
                out.active = value.boolean;
            else
                problem(value, ctx, expected("true or false", value));
        } else if (key == "position") {
            if (auto f = floats(value, ctx, 3, 3, "an array of 3 numbers [x, y, z]"))
                out.position = Vec3((*f)[0], (*f)[1], (*f)[2]);
        } else if (key == "rotation") {
            if (auto f = floats(value, ctx, 3, 3, "an array of 3 angles in degrees [x, y, z]"))
                out.rotation = Quat(glm::radians(Vec3((*f)[0], (*f)[1], (*f)[2])));
        } else if (key == "scale") {
            if (auto f = floats(value, ctx, 3, 3, "an array of 3 numbers [x, y, z]"))
                out.scale = Vec3((*f)[0], (*f)[1], (*f)[2]);
        } else {
            report_.add(value, Spot::Key, ctx,
                        unknownKey(key, "an object",
                                   {"id", "name", "active", "position", "rotation", "scale",
                                    "components", "children"}));
        }
        return false;
    }

    void components(const Node& value, const Context& ctx, ObjectDesc& out) {
        if (value.type != JType::Array) {
            problem(value, ctx, expected("an array of components", value));
            return;
        }
        out.components.reserve(value.count);
        for (const Node& c : tree_.children(value))
            if (auto desc = component(c, ctx))
                out.components.push_back(std::move(*desc));
    }

    // The children of an object `level` levels below its root.
    void children(const Node& value, const Context& ctx, ObjectDesc& out, std::size_t level) {
        if (value.type != JType::Array) {
            problem(value, ctx, expected("an array of objects", value));
            return;
        }
        if (level >= kMaxChildLevels && value.count > 0) {
            problem(value, ctx,
                    "children nest more than " + std::to_string(kMaxChildLevels) +
                        " levels deep; these, at level " + std::to_string(level + 1) +
                        ", are not read");
            return;
        }
        out.children.reserve(value.count);
        for (const Node& c : tree_.children(value)) {
            ObjectDesc child;
            if (object(c, child, level + 1))
                out.children.push_back(std::move(child));
        }
    }

    // Reads an array of `min` to `max` numbers (at most 4); the elements not given are 1, which is
    // what a colour's alpha needs.
    std::optional<std::array<float, 4>> floats(const Node& j, const Context& ctx, std::uint32_t min,
                                               std::uint32_t max, std::string_view what) {
        if (j.type != JType::Array || j.count < min || j.count > max) {
            problem(j, ctx, expected(what, j));
            return std::nullopt;
        }
        std::array<float, 4> out{1.0f, 1.0f, 1.0f, 1.0f};
        bool ok = true;
        std::size_t i = 0;
        for (const Node& e : tree_.children(j))
            ok = number(e, ctx, out[i++]) && ok;
        if (!ok)
            return std::nullopt;
        return out;
    }

    bool number(const Node& j, const Context& ctx, float& out) {
        if (!j.isNumber()) {
            problem(j, ctx, expected("a number", j));
            return false;
        }
        if (!fitsFloat(j)) {
            problem(j, ctx, expected("a number within the range of a 32-bit float", j));
            return false;
        }
        out = static_cast<float>(j.asDouble());
        return true;
    }

    bool integer(const Node& j, const Context& ctx, std::int32_t& out) {
        if (!j.isInteger()) {
            problem(j, ctx, expected("an integer", j));
            return false;
        }
        if (!fitsInt32(j)) {
            problem(j, ctx, expected("an integer from -2147483648 to 2147483647", j));
            return false;
        }
        out = asInt32(j);
        return true;
    }

    // ---- components

    std::optional<ComponentDesc> component(const Node& j, Context ctx) {
        if (j.type != JType::Object) {
            problem(j, ctx, expected("a component {\"type\": ..., \"fields\": {...}}", j));
            return std::nullopt;
        }
        const TypeInfo* type = nullptr;
        if (const Node* t = tree_.find(j, "type"); !t) {
            problem(j, ctx, "missing key \"type\"");
        } else if (t->type != JType::String) {
            problem(*t, ctx, expected("a component type name (a text)", *t));
        } else {
            ctx.component = tree_.text(*t);
            type = types_.find(ctx.component);
            if (!type)
                problem(*t, ctx, unknownType(ctx.component, types_));
        }
        for (const Node& member : tree_.children(j))
            if (tree_.key(member) != "type" && tree_.key(member) != "fields")
                report_.add(member, Spot::Key, ctx,
                            unknownKey(tree_.key(member), "a component", {"type", "fields"}));
        ComponentDesc out;
        out.type = type;
        const Node* fields = tree_.find(j, "fields");
        if (!fields)
            return type ? std::optional<ComponentDesc>(std::move(out)) : std::nullopt;
        if (fields->type != JType::Object) {
            problem(*fields, ctx, expected("an object of fields {\"name\": value}", *fields));
            return std::nullopt;
        }
        // Without a type there is nothing to check the fields against; the type's problem is
        // enough.
        if (!type)
            return std::nullopt;
        out.fields.reserve(fields->count);
        // Where each field read well stands, for the type's own checks.
        std::vector<const Node*> at;
        at.reserve(fields->count);
        for (const Node& value : tree_.children(*fields)) {
            Context fctx = ctx;
            fctx.field = tree_.key(value);
            const FieldInfo* field = type->findField(fctx.field);
            if (!field) {
                report_.add(value, Spot::Key, fctx, unknownField(fctx.field, *type));
            } else if (field->access == Access::Private) {
                report_.add(value, Spot::Key, fctx,
                            "field " + inQuotes(fctx.field) + " of " + type->name +
                                " is private; a scene file cannot set it");
            } else {
                FieldValueDesc v;
                v.field = field;
                if (fieldValue(value, *field, fctx, v.values)) {
                    out.fields.push_back(std::move(v));
                    at.push_back(&value);
                }
            }
        }
        if (!type->checks.empty()) {
            Given given(*this, out, at, ctx);
            for (const auto& check : type->checks)
                check(given);
        }
        return out;
    }

    // The fields of one component read from the file, for its type's own checks.
    class Given : public GivenFields {
    public:
        Given(Checker& checker, const ComponentDesc& desc, const std::vector<const Node*>& at,
              const Context& ctx)
            : checker_(checker), desc_(desc), at_(at), ctx_(ctx) {}

        const std::string* text(std::string_view field) const override {
            const FieldScalar* v = single(field);
            return v ? std::get_if<std::string>(v) : nullptr;
        }
        std::optional<Vec4> vec4(std::string_view field) const override {
            const FieldScalar* v = single(field);
            if (const Vec4* f = v ? std::get_if<Vec4>(v) : nullptr)
                return *f;
            return std::nullopt;
        }
        std::optional<PixelSize> picture(std::string_view field) const override {
            const FieldScalar* v = single(field);
            const RefName* ref = v ? std::get_if<RefName>(v) : nullptr;
            if (!ref || ref->key.empty())
                return std::nullopt;
            for (auto& [key, check] : checker_.assetChecks_) {
                const AssetKind* kind = key.second;
                if (key.first != ref->key || check.fault || !kind->pictureSize)
                    continue;
                // Read only for the checks that ask, and once a file: most pictures have none.
                if (!check.sized) {
                    check.sized = true;
                    if (Result<PixelSize> size = kind->pictureSize(checker_.root_ / key.first))
                        check.picture = size.value();
                }
                if (check.picture)
                    return check.picture;
            }
            return std::nullopt;
        }
        std::string_view path(std::string_view field) const override {
            const FieldScalar* v = single(field);
            const RefName* ref = v ? std::get_if<RefName>(v) : nullptr;
            return ref ? std::string_view(ref->key) : std::string_view();
        }
        std::string found(std::string_view field) const override {
            const std::size_t i = index(field);
            return i < at_.size() ? describe(checker_.tree_, *at_[i]) : std::string("nothing");
        }
        void problem(std::string_view field, std::string what) override {
            const std::size_t i = index(field);
            // A check names only fields the file gives; one it does not give has no place.
            assert(i < at_.size() && "GivenFields::problem: the file does not give this field");
            if (i >= at_.size())
                return;
            Context fctx = ctx_;
            fctx.field = checker_.tree_.key(*at_[i]);
            checker_.problem(*at_[i], fctx, std::move(what));
        }

    private:
        std::size_t index(std::string_view field) const {
            for (std::size_t i = 0; i < desc_.fields.size(); ++i)
                if (desc_.fields[i].field->name == field)
                    return i;
            return at_.size();
        }
        const FieldScalar* single(std::string_view field) const {
            for (const FieldValueDesc& f : desc_.fields)
                if (f.field->name == field && !f.field->isArray && f.values.size() == 1)
                    return &f.values.front();
            return nullptr;
        }

        Checker& checker_;
        const ComponentDesc& desc_;
        const std::vector<const Node*>& at_;
        const Context& ctx_;
    };

    static std::string unknownField(std::string_view name, const TypeInfo& type) {
        std::vector<std::string_view> names;
        for (const FieldInfo& f : type.fields)
            if (f.access == Access::Public)
                names.push_back(f.name);
        std::string out = "unknown field " + inQuotes(name) + " of " + type.name;
        return out +
               (names.empty() ? "; it has no fields" : "; its fields are " + joinNames(names));
    }

    bool fieldValue(const Node& j, const FieldInfo& field, const Context& ctx,
                    std::vector<FieldScalar>& out) {
        if (!field.isArray) {
            auto v = scalar(j, field.element, ctx);
            if (v)
                out.push_back(std::move(*v));
            return v.has_value();
        }
        if (j.type != JType::Array) {
            problem(j, ctx,
                    expected("an array of " + std::string(fieldKindName(field.element.kind)) +
                                 " values",
                             j));
            return false;
        }
        bool ok = true;
        out.reserve(j.count);
        for (const Node& e : tree_.children(j)) {
            auto v = scalar(e, field.element, ctx);
            if (v)
                out.push_back(std::move(*v));
            ok = ok && v.has_value();
        }
        return ok;
    }

    std::optional<FieldScalar> scalar(const Node& j, const ValueOps& ops, const Context& ctx) {
        switch (ops.kind) {
        case FieldKind::Text:
            if (j.type == JType::String)
                return std::string(tree_.text(j));
            problem(j, ctx, expected("a text", j));
            return std::nullopt;
        case FieldKind::Bool:
            if (j.type == JType::Bool)
                return j.boolean;
            problem(j, ctx, expected("true or false", j));
            return std::nullopt;
        case FieldKind::Int: {
            std::int32_t i = 0;
            if (integer(j, ctx, i))
                return i;
            return std::nullopt;
        }
        case FieldKind::Float: {
            float f = 0.0f;
            if (number(j, ctx, f))
                return f;
            return std::nullopt;
        }
        case FieldKind::Color: {
            if (auto f = floats(j, ctx, 3, 4, "an array of 3 or 4 numbers [r, g, b, a]"))
                return Color{(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
            return std::nullopt;
        }
        case FieldKind::Vec2: {
            if (auto f = floats(j, ctx, 2, 2, "an array of 2 numbers"))
                return Vec2((*f)[0], (*f)[1]);
            return std::nullopt;
        }
        case FieldKind::Vec3: {
            if (auto f = floats(j, ctx, 3, 3, "an array of 3 numbers"))
                return Vec3((*f)[0], (*f)[1], (*f)[2]);
            return std::nullopt;
        }
        case FieldKind::Vec4: {
            if (auto f = floats(j, ctx, 4, 4, "an array of 4 numbers"))
                return Vec4((*f)[0], (*f)[1], (*f)[2], (*f)[3]);
            return std::nullopt;
        }
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            return objectRef(j, ops, ctx);
        case FieldKind::AssetRef:
            return assetRef(j, ops, ctx);
        case FieldKind::Event:
            return event(j, ops, ctx);
        case FieldKind::Array:
            break;
        }
        // TypeBuilder makes the element of a vector field a scalar, so this is never reached.
        problem(j, ctx, "this field's kind cannot be read from a scene file");
        return std::nullopt;
    }

    std::optional<FieldScalar> objectRef(const Node& j, const ValueOps& ops, const Context& ctx) {
        if (j.type == JType::Null)
            return RefName{};
        if (j.type != JType::String || j.textLength == 0) {
            problem(j, ctx, expected("an object id (a text) or null", j));
            return std::nullopt;
        }
        RefCheck check;
        check.id = tree_.text(j);
        if (ops.kind == FieldKind::ComponentRef) {
            check.need = RefCheck::Need::Derived;
            check.target = ops.target;
        }
        check.at = &j;
        check.context = ctx;
        refs_.push_back(check);
        return RefName{std::string(check.id)};
    }

    std::optional<FieldScalar> assetRef(const Node& j, const ValueOps& ops, const Context& ctx) {
        if (j.type == JType::Null)
            return RefName{};
        if (j.type != JType::String) {
            problem(j, ctx, expected("an asset path (a text) or null", j));
            return std::nullopt;
        }
        const std::string_view file = tree_.text(j);
        if (Result<void> fault = assetPathProblem(file); !fault) {
            problem(j, ctx, fault.message());
            return std::nullopt;
        }
        const AssetKind* kind = kinds_.find(ops.target);
        if (!kind) {
            problem(j, ctx,
                    "no asset kind loads " + types_.targetName(ops.target) +
                        ", so this field cannot name a file");
            return std::nullopt;
        }
        // A picture named by a hundred buttons is looked at once.
        auto [it, added] = assetChecks_.try_emplace({file, kind});
        AssetCheck& check = it->second;
        if (added) {
            std::error_code ec;
            const std::filesystem::path full = root_ / file;
            if (!std::filesystem::is_regular_file(full, ec))
                check.fault = "asset " + inQuotes(file) + " not found in the asset folder";
            else if (Result<void> usable = kind->check(full); !usable)
                check.fault = "asset " + inQuotes(file) + " is not a usable " + kind->name + ": " +
                              usable.message();
            else if (std::find(out_->assets.begin(), out_->assets.end(), file) ==
                     out_->assets.end()) {
                out_->assets.emplace_back(file);
                out_->assetTypes.emplace_back(ops.target);
            }
            check.first = &j;
            check.firstContext = ctx;
        }
        // A file that cannot be used costs only itself: the field is left unset, as if the file
        // named none, and the scene is made without it.
        ++check.uses;
        if (check.fault)
            return RefName{};
        return RefName{std::string(file)};
    }

    std::optional<FieldScalar> event(const Node& j, const ValueOps& ops, const Context& ctx) {
        if (j.type != JType::Array) {
            problem(j, ctx, expected("an array of bindings", j));
            return std::nullopt;
        }
        std::vector<BindingDesc> out;
        out.reserve(j.count);
        bool ok = true;
        for (const Node& b : tree_.children(j)) {
            auto desc = binding(b, ops.eventPasses, ctx);
            if (desc)
                out.push_back(std::move(*desc));
            ok = ok && desc.has_value();
        }
        if (!ok)
            return std::nullopt;
        return out;
    }

    std::optional<BindingDesc> binding(const Node& j, ArgKind passes, const Context& ctx) {
        if (j.type != JType::Object) {
            problem(
                j, ctx,
                expected("a binding {\"object\": ..., \"component\": ..., \"operation\": ...}", j));
            return std::nullopt;
        }
        bool ok = bindingKeys(j, ctx);
        BindingDesc out;
        const Node* object = bindingTarget(j, ctx, out);
        if (!out.operation)
            return std::nullopt;
        ok = bindingArgument(j, passes, ctx, out) && ok;
        if (!ok || !object)
            return std::nullopt;
        return out;
    }

    // Whether the binding has only the keys a binding has.
    bool bindingKeys(const Node& j, const Context& ctx) {
        bool ok = true;
        for (const Node& member : tree_.children(j)) {
            const std::string_view key = tree_.key(member);
            if (key != "object" && key != "component" && key != "operation" && key != "argument") {
                report_.add(
                    member, Spot::Key, ctx,
                    unknownKey(key, "a binding", {"object", "component", "operation", "argument"}));
                ok = false;
            }
        }
        return ok;
    }

    // Reads the object, component type and operation the binding calls into `out`, and queues the
    // check that the object carries the component. Returns the object's id node, when it is one.
    const Node* bindingTarget(const Node& j, const Context& ctx, BindingDesc& out) {
        // A required member holding a non-empty text.
        auto text = [&](std::string_view key, std::string_view what) -> const Node* {
            const Node* n = tree_.find(j, key);
            if (!n) {
                problem(j, ctx, "missing key " + inQuotes(key));
                return nullptr;
            }
            if (n->type != JType::String || n->textLength == 0) {
                problem(*n, ctx, expected(what, *n));
                return nullptr;
            }
            return n;
        };
        const Node* object = text("object", "an object id (a text)");
        const Node* typeName = text("component", "a component type name (a text)");
        const Node* operation = text("operation", "an operation name (a text)");
        if (typeName) {
            out.type = types_.find(tree_.text(*typeName));
            if (!out.type)
                problem(*typeName, ctx, unknownType(tree_.text(*typeName), types_));
        }
        if (out.type && operation) {
            out.operation = out.type->findOperation(tree_.text(*operation));
            if (!out.operation)
                problem(*operation, ctx, unknownOperation(tree_.text(*operation), *out.type));
        }
        if (object) {
            out.objectId = tree_.text(*object);
            if (out.type) {
                RefCheck check;
                check.need = RefCheck::Need::Exact;
                check.id = tree_.text(*object);
                check.type = out.type;
                check.at = object;
                check.context = ctx;
                refs_.push_back(check);
            }
        }
        return object;
    }

    // Reads the argument of `out`'s operation, which either the binding gives or the event passes.
    bool bindingArgument(const Node& j, ArgKind passes, const Context& ctx, BindingDesc& out) {
        const OperationInfo& op = *out.operation;
        const std::string opName = "operation " + op.name + " of " + out.type->name;
        if (const Node* arg = tree_.find(j, "argument")) {
            if (auto v = argument(*arg, op.argument)) {
                out.argument = std::move(*v);
                return true;
            }
            problem(*arg, ctx,
                    op.argument == ArgKind::None
                        ? opName + " takes no argument, found " + describe(tree_, *arg)
                        : opName + " takes " + std::string(argExpected(op.argument)) + ", found " +
                              describe(tree_, *arg));
            return false;
        }
        if (op.argument != ArgKind::None && op.argument != passes) {
            problem(j, ctx,
                    opName + " needs " + argNoun(op.argument) + " argument" +
                        (passes == ArgKind::None ? "; this event passes no value of its own"
                                                 : "; this event passes " + argNoun(passes)));
            return false;
        }
        return true;
    }

    // The argument as the operation takes it, or nothing when its JSON kind does not match.
    std::optional<Value> argument(const Node& j, ArgKind kind) const {
        switch (kind) {
        case ArgKind::Text:
            if (j.type == JType::String)
                return Value(std::string(tree_.text(j)));
            break;
        case ArgKind::Bool:
            if (j.type == JType::Bool)
                return Value(j.boolean);
            break;
        case ArgKind::Int:
            if (fitsInt32(j))
                return Value(asInt32(j));
            break;
        case ArgKind::Float:
            if (j.isNumber() && fitsFloat(j))
                return Value(static_cast<float>(j.asDouble()));
            break;
        case ArgKind::None:
            break;
        }
        return std::nullopt;
    }

    static std::string unknownOperation(std::string_view name, const TypeInfo& type) {
        std::vector<std::string_view> names;
        for (const OperationInfo& o : type.operations)
            names.push_back(o.name);
        std::string out = "unknown operation " + inQuotes(name) + " of " + type.name;
        return out + (names.empty() ? "; it has no operations"
                                    : "; its operations are " + joinNames(names));
    }

    // ---- references, once every id is known

    void resolve() {
        const std::type_index anyComponent = typeid(Component);
        for (const RefCheck& r : refs_) {
            auto it = ids_.find(r.id);
            if (it == ids_.end()) {
                problem(*r.at, r.context, "object " + inQuotes(r.id) + " is not in this file");
                continue;
            }
            const auto has = std::span<const TypeInfo* const>(carried_).subspan(
                it->second.firstType, it->second.typeCount);
            std::string wanted;
            switch (r.need) {
            case RefCheck::Need::Object:
                continue;
            case RefCheck::Need::Derived:
                // Without an instance a description cannot tell whether a registered type derives
                // from another, so a component reference matches its exact type, or any component
                // when it names the Component base.
                if (r.target == anyComponent) {
                    if (has.empty())
                        problem(*r.at, r.context,
                                "object " + inQuotes(r.id) + " has no components");
                    continue;
                }
                if (std::any_of(has.begin(), has.end(),
                                [&](const TypeInfo* t) { return t->cppType == r.target; }))
                    continue;
                wanted = types_.targetName(r.target);
                break;
            case RefCheck::Need::Exact:
                if (std::find(has.begin(), has.end(), r.type) != has.end())
                    continue;
                wanted = r.type->name;
                break;
            }
            std::vector<std::string_view> names;
            for (const TypeInfo* t : has)
                names.push_back(t->name);
            problem(*r.at, r.context,
                    "object " + inQuotes(r.id) + " carries no " + wanted + " component" +
                        (names.empty() ? " (it has none)" : " (it has " + joinNames(names) + ")"));
        }
    }

    const TypeRegistry& types_;
    const AssetKinds& kinds_;
    const std::filesystem::path& root_;
    const Tree& tree_;
    Reporter& report_;
    SceneDescription* out_ = nullptr;
    std::unordered_map<std::string_view, Known> ids_;
    std::vector<const TypeInfo*> carried_; // every object's component types, object after object
    std::vector<RefCheck> refs_;
    struct AssetCheck {
        std::optional<std::string> fault;
        std::optional<PixelSize> picture; // a usable picture's size, once a check asked
        bool sized = false;
        const Node* first = nullptr; // the first field that names the asset
        Context firstContext;
        std::size_t uses = 0;
    };
    std::map<std::pair<std::string_view, const AssetKind*>, AssetCheck> assetChecks_;
    std::size_t count_ = 0;
};

} // namespace

void checkDocument(const TypeRegistry& types, const AssetKinds& kinds,
                   const std::filesystem::path& assetRoot, const Tree& tree, Reporter& report,
                   FileKind kind, SceneDescription& out) {
    Checker checker(types, kinds, assetRoot, tree, report);
    checker.document(kind, out);
}

} // namespace aula::scenefile
