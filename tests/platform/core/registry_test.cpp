// The type registry, UI-event bindings, references and object templates.
#include "app/inspect.h"
#include "platform/scene/scene.h"
#include "support/probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::ElementsAre;

// A type that overrides only some handlers: the tick must call those and skip the rest.
class Quiet : public Component {
public:
    static constexpr std::string_view kTypeName = "Quiet";
    static void describe(TypeBuilder<Quiet>&) {}
    // An empty body still counts: the handler mask records which handlers a type overrides, not
    // what they do.
    void onGui() override {}
};

// Compares whole masks for equality, so a handler reported by mistake fails the test as surely as
// one that was missed. When Probe gains or loses a handler, its flag has to change here too.
TEST(TypeRegistry, KnowsWhichHandlersATypeOverrides) {
    TypeRegistry types;
    const TypeInfo& quiet = types.add<Quiet>();
    const TypeInfo& probe = types.add<Probe>();
    EXPECT_EQ(quiet.handlers, unsigned{kGui});
    EXPECT_EQ(probe.handlers, unsigned{kAwake | kStart | kUpdate | kFixedUpdate | kGui | kPress});
}

// The table below lists Probe's fields in the order they are declared. A field added to Probe
// needs a row at the same position, because the comparison goes index by index and not by name.
TEST(TypeRegistry, DescribesFieldsAndOperationsInDeclarationOrder) {
    TypeRegistry types;
    const TypeInfo& t = types.add<Probe>();
    struct Expected {
        const char* name;
        FieldKind kind;
        Access access;
    };
    const Expected fields[] = {
        {"label", FieldKind::Text, Access::Public},
        {"logFrames", FieldKind::Bool, Access::Public},
        {"delay", FieldKind::Float, Access::Public},
        {"count", FieldKind::Int, Access::Public},
        {"tint", FieldKind::Color, Access::Public},
        {"offset", FieldKind::Vec3, Access::Public},
        {"other", FieldKind::ObjectRef, Access::Public},
        {"peer", FieldKind::ComponentRef, Access::Public},
        {"picture", FieldKind::AssetRef, Access::Public},
        {"copyOf", FieldKind::AssetRef, Access::Public},
        {"list", FieldKind::Array, Access::Public},
        {"numbers", FieldKind::Array, Access::Public},
        {"changed", FieldKind::Event, Access::Public},
        {"secret", FieldKind::Text, Access::Private},
    };
    // Stops the test on a mismatch, since the loop indexes `t.fields` by the table's size and
    // would read past the end of a shorter list.
    ASSERT_EQ(t.fields.size(), std::size(fields));
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(t.fields[i].name, fields[i].name);
        EXPECT_EQ(t.fields[i].kind(), fields[i].kind);
        EXPECT_EQ(t.fields[i].access, fields[i].access);
    }
    // The table can only say that a field is an array, an event or a reference; what it holds,
    // passes or points to is kept in `element`, so these lines check that part.
    EXPECT_EQ(t.findField("list")->element.kind, FieldKind::ObjectRef);
    EXPECT_EQ(t.findField("numbers")->element.kind, FieldKind::Float);
    // The kind of value the event hands to a binding that has no argument of its own.
    EXPECT_EQ(t.findField("changed")->element.eventPasses, ArgKind::Float);
    // The target is held as a C++ type, so it is compared by `type_index` and not by the
    // registered name.
    EXPECT_EQ(t.findField("peer")->element.target, std::type_index(typeid(Probe)));

    // Flattened to pairs so that one matcher checks names, argument kinds and order together.
    std::vector<std::pair<std::string, ArgKind>> ops;
    for (const OperationInfo& o : t.operations)
        ops.emplace_back(o.name, o.argument);
    EXPECT_THAT(
        ops, ElementsAre(std::pair{"ping", ArgKind::None}, std::pair{"say", ArgKind::Text},
                         std::pair{"setCount", ArgKind::Int}, std::pair{"setLevel", ArgKind::Float},
                         std::pair{"setFlag", ArgKind::Bool}, std::pair{"fail", ArgKind::None},
                         std::pair{"pingLater", ArgKind::None}));
    // The lookup gives back the very entry that `add` returned, not a copy of it.
    EXPECT_EQ(types.find("Probe"), &t);
    EXPECT_EQ(types.find("probe"), nullptr) << "names are case-sensitive";
}

// A default of 1.0f must come out as 1, not 1.0 or 1.000000. The match is on raw text, so key
// order and spacing are pinned as well.
TEST(TypeRegistry, DescribeTypesPrintsFloatsInShortestForm) {
    TypeRegistry types;
    types.add<Probe>();
    const std::string json = describeTypes(types);
    EXPECT_THAT(
        json,
        ::testing::HasSubstr(
            R"({"name": "tint", "kind": "color", "access": "public", "default": [1, 1, 1, 1]})"));
    // This text stops before the closing brace, so whatever follows the target is left unpinned.
    EXPECT_THAT(json,
                ::testing::HasSubstr(R"({"name": "peer", "kind": "component", "target": "Probe")"));
    EXPECT_THAT(json, ::testing::HasSubstr(R"({"name": "setLevel", "argument": "float"})"));
    EXPECT_THAT(json, ::testing::HasSubstr(
                          R"("kind": "array", "element": "object", "target": "SceneObject")"));
}

// One event with five bindings: no argument, a text of its own, none given for an operation that
// takes a float, a target that a test can destroy, and an int. The last one comes after the "gone"
// binding, so it shows that a skipped binding does not end the list.
class BindingTest : public EngineTest {
protected:
    // The scene file has to be written before it is opened. The tick and the clearing at the end
    // take the scene's own waking out of the journal, so each test sees only what it caused.
    void SetUp() override {
        EngineTest::SetUp();
        assets_.build({"Uno"});
        assets_.write("scenes/Uno.json", R"({"objects": [
            {"id": "src", "components": [{"type": "Probe", "fields": {"label": "src", "changed": [
                {"object": "dst", "component": "Probe", "operation": "ping"},
                {"object": "dst", "component": "Probe", "operation": "say", "argument": "hola"},
                {"object": "dst", "component": "Probe", "operation": "setLevel"},
                {"object": "gone", "component": "Probe", "operation": "ping"},
                {"object": "dst", "component": "Probe", "operation": "setCount", "argument": 7}
            ]}}]},
            {"id": "dst", "components": [{"type": "Probe", "fields": {"label": "dst"}}]},
            {"id": "gone", "components": [{"type": "Probe", "fields": {"label": "gone"}}]}
        ]})");
        start();
        open("Uno");
        tick();
        journal().clear();
    }
};

TEST_F(BindingTest, AnEventCallsItsBindingsInOrderWithTheirOwnOrTheEventsValue) {
    // The tick after this comes before the event is raised, so the fourth binding already points
    // to a destroyed component.
    engine().activeScene().destroy(*engine().activeScene().findByFileId("gone"));
    tick();
    // The event passes 0.5. Only "setLevel" shows it, as "level 0.500000", because it takes a
    // value and its binding gives none; "say" and "setCount" keep "hola" and 7 from the file, and
    // "ping" takes nothing.
    probe("src")->changed.invoke(engine(), Value(0.5f));
    EXPECT_THAT(journal(),
                ElementsAre("ping dst", "say hola dst", "level 0.500000 dst", "count 7 dst"))
        << "a binding whose component is gone is skipped";
}

TEST_F(BindingTest, AFailingBindingIsLoggedAndTheRestStillRun) {
    UiFloatEvent event;
    Probe* dst = probe("dst");
    // Bound by hand: target, operation, and no argument of its own. The failing operation goes
    // first, so that "ping dst" in the journal proves the loop went on after it.
    event.bindings.push_back(
        {Ref<Component>(dst), dst->type().findOperation("fail"), std::nullopt});
    event.bindings.push_back(
        {Ref<Component>(dst), dst->type().findOperation("ping"), std::nullopt});
    event.invoke(engine(), Value(1.0f));
    EXPECT_THAT(journal(), ElementsAre("ping dst"));
    EXPECT_THAT(lines("log error"), ElementsAre("log error Probe.fail: the disk is full"));
}

class TemplateTest : public EngineTest {};

TEST_F(TemplateTest, ATemplateIsCopiedAtAPositionWithNoRotation) {
    assets_.build({"Uno"});
    // The root is turned 45 degrees and has a child one unit below it, and its "other" field names
    // that child by id. This lets the test check both the dropped rotation and the references of
    // each copy.
    assets_.write("templates/nube.json",
                  R"({"object": {"id": "nube", "name": "Nube", "rotation": [0, 0, 45],
        "components": [{"type": "Probe", "fields": {"label": "nube", "other": "sombra"}}],
        "children": [{"id": "sombra", "name": "Sombra", "position": [0, -1, 0]}]}})");
    assets_.write("scenes/Uno.json",
                  R"({"objects": [{"id": "a", "components": [{"type": "Probe"}]}]})");
    start();
    open("Uno");
    Result<ObjectTemplate*> t = engine().assets().load<ObjectTemplate>("templates/nube.json");
    ASSERT_TRUE(t.ok()) << t.message();
    // Drops what opening the scene wrote, so that the journal holds only the waking of the copies.
    journal().clear();
    SceneObject* first = engine().scenes().instantiate(*t.value(), Vec3(15.0f, 3.0f, 0.0f));
    SceneObject* second = engine().scenes().instantiate(*t.value(), Vec3(15.0f, 2.0f, 0.0f));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->transform().localPosition, Vec3(15.0f, 3.0f, 0.0f));
    EXPECT_EQ(first->transform().localRotation, Quat(1.0f, 0.0f, 0.0f, 0.0f));
    // With no rotation the child stands straight below: 3 - 1 = 2. Had the template's 45 degrees
    // been kept, it would be near (15.71, 2.29, 0).
    EXPECT_EQ(first->children()[0]->transform().position(), Vec3(15.0f, 2.0f, 0.0f));
    // No tick has run since the copies were made, so these lines come from `instantiate` itself.
    EXPECT_THAT(journal(), ElementsAre("awake nube", "awake nube"))
        << "copies wake as they are made";

    // Each copy's references point inside that copy.
    auto* p1 = first->getComponent<Probe>();
    auto* p2 = second->getComponent<Probe>();
    EXPECT_EQ(p1->other.get(), first->children()[0].get());
    EXPECT_EQ(p2->other.get(), second->children()[0].get());
    // The scene's own "a", plus two copies of a root and its child: 1 + 2 * 2 = 5.
    EXPECT_EQ(engine().activeScene().objectCount(), 5u);
}

TEST(References, ReadUnsetOnceTheirTargetIsDestroyed) {
    auto texture = std::make_unique<Texture2D>();
    Ref<Texture2D> a(texture.get());
    // Converted to a reference to the base type; it must notice the destruction just as the
    // original does.
    Ref<Asset> b = a;
    Ref<Texture2D> never;
    EXPECT_TRUE(a.isSet());
    EXPECT_TRUE(b.isSet());
    EXPECT_FALSE(never.isSet());
    // References do not own their target, so this destroys the texture while `a` and `b` still
    // exist.
    texture.reset();
    EXPECT_FALSE(a.isSet());
    EXPECT_FALSE(b.isSet());
    // A new object that takes over the freed slot is not mistaken for the old one.
    auto other = std::make_unique<Texture2D>();
    EXPECT_FALSE(a.isSet());
    EXPECT_EQ(a.get(), nullptr);
}

// Float ranges include both ends, while integer ranges leave out the maximum: `range(0, 6)` gives
// 0 to 5.
TEST(RandomService, RangesAreInclusiveOrHalfOpenAndRepeatableBySeed) {
    Random r(42);
    bool sawMin = false, sawMax = false;
    for (int i = 0; i < 20000; ++i) {
        const float f = r.range(2.0f, 4.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 4.0f);
        const std::int32_t n = r.range(0, 6);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 6);
        // With 20000 draws over six values, missing either end is practically impossible, and the
        // fixed seed makes each run draw the same numbers.
        sawMin |= n == 0;
        sawMax |= n == 5;
    }
    EXPECT_TRUE(sawMin && sawMax);
    EXPECT_EQ(r.range(3, 3), 3) << "an empty range gives its minimum";
    EXPECT_EQ(r.range(7.5f, 7.5f), 7.5f);

    // Both generators make the same calls in the same order, floats and integers mixed, which is
    // what keeps them in step.
    Random x(7), y(7);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(x.range(8.0f, 12.0f), y.range(8.0f, 12.0f));
        ASSERT_EQ(x.range(-5, 5), y.range(-5, 5));
    }
    Random z(7);
    const float first = z.range(0.0f, 1.0f);
    z.seed(7);
    EXPECT_EQ(z.range(0.0f, 1.0f), first) << "seeding again restarts the sequence";
}

// The span from INT32_MIN to INT32_MAX is 4294967295, which does not fit in a signed 32-bit
// integer. The lower bound needs no check, as no int32 is below it; the maximum must still be left
// out.
TEST(RandomService, AFullSpanIntegerRangeDoesNotOverflow) {
    Random r(1);
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t n = r.range(INT32_MIN, INT32_MAX);
        ASSERT_LT(n, INT32_MAX);
    }
}

} // namespace
} // namespace aula::test
