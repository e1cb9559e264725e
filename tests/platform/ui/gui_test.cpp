// The immediate-mode GUI: rectangles and the lines draws write, skins and their styles, button
// clicks over press and release passes, bold markup, and skin files.
#include "platform/scene/scene.h"
#include "platform/ui/gui.h"
#include "platform/ui/ui.h"
#include "support/probe.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace aula::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A component whose GUI handler is whatever the test gives it.
class GuiScript : public Component {
public:
    // The name scene files give as a component's "type".
    static constexpr std::string_view kTypeName = "GuiScript";
    // Describing the field lets a scene file set the skin by its asset path.
    static void describe(TypeBuilder<GuiScript>& t) { t.field("skin", &GuiScript::skin); }
    void onGui() override {
        // A component loaded from a scene file has no script until the test assigns one, and
        // calling an empty std::function throws.
        if (script)
            script(engine().gui());
    }

    // Runs in every GUI pass, event passes as well as the repaint, so anything it counts is
    // counted per pass.
    std::function<void(Gui&)> script;
    Ref<GuiSkin> skin;
};

// Adds the scripted component to the shared test types, so that scenes may use both.
void registerGuiTestTypes(TypeRegistry& types) {
    registerTestTypes(types);
    types.add<GuiScript>();
}

// Starts no engine by itself: a test writes the assets it needs and then calls begin(). Scripts
// are added to the active scene afterwards and run at the next tick, whose draws are read back
// from the transcript or the draw list.
class GuiTest : public EngineTest {
protected:
    // An engine whose empty start scene gets the test's scripts.
    void begin() {
        RuntimeOptions o;
        o.assetRoot = assets_.root();
        o.echoLog = false;
        // Replaces any earlier runtime, so a test can call begin() in a loop and give each case a
        // fresh engine without leftover scripts, presses or font sizes.
        runtime_ = std::make_unique<Runtime>(o, &registerGuiTestTypes);
        // The draw lines are read from the transcript, so recording has to be on before the first
        // tick.
        engine().transcript().setRecording(true);
    }

    // Each script gets an object of its own. Scripts run in the order they were added, which
    // decides who draws first and whose button lies on top.
    GuiScript& script(const std::string& name, std::function<void(Gui&)> f) {
        Scene& scene = engine().activeScene();
        SceneObject& o = scene.createObject(name);
        auto& s = static_cast<GuiScript&>(scene.addComponent(o, engine().types().of<GuiScript>()));
        // Whatever the script captures by reference has to outlive the ticks that run it.
        s.script = std::move(f);
        return s;
    }

    // The GUI lines recorded since `from`.
    std::vector<std::string> guiLines(std::size_t from = 0) {
        std::vector<std::string> out;
        const auto& all = engine().transcript().lines();
        // rfind with position 0 can match only at the start of the line, so a log line that merely
        // mentions "gui " is left out.
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].body.rfind("gui ", 0) == 0)
                out.push_back(all[i].body);
        return out;
    }
    // Taken before a tick and given to guiLines(), it limits the result to that tick's draws.
    std::size_t mark() { return engine().transcript().lines().size(); }

    // Only queues the event; the next tick hands it to the handlers in a pass of its own.
    void pointer(PointerPhase phase, Vec2 at) { engine().ui().queue({phase, at}); }
};

struct ScreenCase {
    int width;
    int height;
    std::vector<std::string> lines;
};

// The launcher-style prompt: every coordinate is the screen size as a float times a float
// constant, the font size is written into the label style before the label is drawn, and the
// numbers come out in their shortest form.
TEST_F(GuiTest, DrawsRecordRectangleFontSizeAndTextOnEachScreen) {
    assets_.png("textures/mano.png", 4, 4);
    begin();
    Texture2D* hand = engine().assets().load<Texture2D>("textures/mano.png").value();
    script("prompt", [hand](Gui& gui) {
        const auto W = static_cast<float>(gui.screenWidth());
        const auto H = static_cast<float>(gui.screenHeight());
        gui.box({0, 0, W, H}, "");
        // Integer division first, so the size grows in steps: 1080 / 480 is 2 and gives 60, while
        // 479 / 480 is 0 and gives 0.
        gui.skin().label.fontSize = (gui.screenHeight() / 480) * 30;
        gui.label({W * 0.32f, H * 0.5f, W, H * 0.08f}, "<b>Río Petorca: La Mega Sequía</b>");
        gui.drawTexture({W * 0.25f, H * 0.7f, W * 0.512f, H * 0.2f}, hand);
        gui.button({W * 0.8f, H * 0.01f, W * 0.2f, H * 0.2f}, hand);
    });
    // 480 x 0.08f is 38.399998 in single precision, the float next below 38.4.
    const ScreenCase cases[] = {
        {800,
         480,
         {"gui box 0 0 800 480 size=0 \"\"",
          "gui label 256 240 800 38.399998 size=30 \"<b>Río Petorca: La Mega Sequía</b>\"",
          "gui texture 200 336 409.6 96 textures/mano.png",
          "gui button 640 4.7999997 160 96 textures/mano.png"}},
        {1920,
         1080,
         {"gui box 0 0 1920 1080 size=0 \"\"",
          "gui label 614.39996 540 1920 86.4 size=60 \"<b>Río Petorca: La Mega Sequía</b>\"",
          "gui texture 480 756 983.04004 216 textures/mano.png",
          "gui button 1536 10.8 384 216 textures/mano.png"}},
        {800,
         479,
         {"gui box 0 0 800 479 size=0 \"\"",
          "gui label 256 239.5 800 38.32 size=0 \"<b>Río Petorca: La Mega Sequía</b>\"",
          "gui texture 200 335.3 409.6 95.8 textures/mano.png",
          "gui button 640 4.79 160 95.8 textures/mano.png"}},
    };
    for (const ScreenCase& c : cases) {
        // The same engine and script meet each screen in turn, so the size must be read anew in
        // each frame.
        engine().screen() = {c.width, c.height};
        const std::size_t from = mark();
        tick();
        // The whole list is compared, so an extra or missing draw fails as well as a wrong number.
        EXPECT_THAT(guiLines(from), ElementsAreArray(c.lines)) << c.width << "x" << c.height;
    }
    // After the loop this holds the draws of the last case, the 800x479 screen.
    const std::vector<GuiDraw>& drawn = engine().gui().drawList();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1].kind, GuiDrawKind::Label);
    EXPECT_EQ(drawn[1].text, "<b>Río Petorca: La Mega Sequía</b>") << "the markup is kept";
    // The height is written as the product the script computes, not as 38.32f, so that both sides
    // are rounded alike and can be compared exactly.
    EXPECT_EQ(drawn[1].rect, (Rect{256.0f, 239.5f, 800.0f, 479 * 0.08f}));
    EXPECT_EQ(drawn[2].texture.get(), hand);
}

TEST_F(GuiTest, TextShowsLineBreaksAndQuotesEscaped) {
    begin();
    script("t", [](Gui& gui) {
        gui.label({0, 0, 10, 10}, "<b>Glaciares Cuenca de Aconcagua:\n Cambios</b>");
        // Quotes gain a backslash in the transcript line, but a backslash of the text itself is
        // written as it stands.
        gui.box({0, 0, 10, 10}, "dijo \"hola\" \\ adios");
        gui.button({0, 0, 10, 10}, "");
        // The cast picks the texture overload; a bare nullptr could also stand for a text. A
        // button without a picture is still drawn, and its line ends in "(none)".
        gui.button({0, 0, 10, 10}, static_cast<Texture2D*>(nullptr));
        gui.drawTexture({0, 0, 10, 10}, nullptr); // an unset picture draws nothing
    });
    tick();
    EXPECT_THAT(guiLines(),
                ElementsAre("gui label 0 0 10 10 size=0 \"<b>Glaciares Cuenca de Aconcagua:\\n "
                            "Cambios</b>\"",
                            "gui box 0 0 10 10 size=0 \"dijo \\\"hola\\\" \\ adios\"",
                            "gui button 0 0 10 10 \"\"", "gui button 0 0 10 10 (none)"));
    // Five calls but four draws: the unset picture leaves no entry here either.
    EXPECT_EQ(engine().gui().drawList().size(), 4u);
}

// The size written into the default skin's label style by one component stays for every label
// drawn with that style afterwards: by another component, and in later frames.
TEST_F(GuiTest, AFontSizeWrittenIntoTheDefaultSkinStaysForLaterLabels) {
    begin();
    // Switched off for the second frame, so a size of 30 there can only be left over from the
    // first.
    bool write = true;
    script("escribe", [&write](Gui& gui) {
        if (write)
            gui.skin().label.fontSize = 30;
        gui.label({0, 0, 1, 1}, "a");
    });
    // Added second, so it draws after the other component has written the size.
    script("lee", [](Gui& gui) {
        gui.label({0, 0, 1, 1}, "b");
        gui.box({0, 0, 1, 1}, "c"); // another style of the same skin keeps its own size
    });
    tick();
    write = false;
    const std::size_t from = mark();
    tick();
    EXPECT_THAT(guiLines(from),
                ElementsAre("gui label 0 0 1 1 size=30 \"a\"", "gui label 0 0 1 1 size=30 \"b\"",
                            "gui box 0 0 1 1 size=0 \"c\""));
    // The write went into the default skin itself, not into a copy made for the frame.
    EXPECT_EQ(engine().gui().defaultSkin().label.fontSize, 30);
}

// setSkin lasts for the rest of one handler: the next component, and the same component in its
// next pass, start with the default skin again. Styles written through a skin stay in that skin.
TEST_F(GuiTest, ASkinPutInForceLastsOnlyForTheRestOfItsHandler) {
    assets_.write("skins/titulo.json", R"({"label": {"fontSize": 12}})");
    begin();
    // One skin object serves both frames, so what the script writes into it adds up from frame to
    // frame.
    GuiSkin* custom = engine().assets().load<GuiSkin>("skins/titulo.json").value();
    script("con", [custom](Gui& gui) {
        gui.label({0, 0, 1, 1}, "antes");
        gui.setSkin(custom);
        gui.label({0, 0, 1, 1}, "propio");
        // Takes the size from 12 to 13 in the first frame and from 13 to 14 in the second.
        gui.skin().label.fontSize += 1;
        gui.label({0, 0, 1, 1}, "cambiado");
        // A null skin puts the default back in force.
        gui.setSkin(nullptr);
        gui.label({0, 0, 1, 1}, "vuelta");
        // Left in force when the handler ends. The next component and the next frame still draw
        // their first label with size 0, which shows that the engine resets it.
        gui.setSkin(custom);
    });
    script("sin", [](Gui& gui) { gui.label({0, 0, 1, 1}, "otro"); });
    tick();
    EXPECT_THAT(guiLines(), ElementsAre("gui label 0 0 1 1 size=0 \"antes\"",
                                        "gui label 0 0 1 1 size=12 \"propio\"",
                                        "gui label 0 0 1 1 size=13 \"cambiado\"",
                                        "gui label 0 0 1 1 size=0 \"vuelta\"",
                                        "gui label 0 0 1 1 size=0 \"otro\""));
    const std::size_t from = mark();
    tick();
    EXPECT_THAT(guiLines(from), ElementsAre("gui label 0 0 1 1 size=0 \"antes\"",
                                            "gui label 0 0 1 1 size=13 \"propio\"",
                                            "gui label 0 0 1 1 size=14 \"cambiado\"",
                                            "gui label 0 0 1 1 size=0 \"vuelta\"",
                                            "gui label 0 0 1 1 size=0 \"otro\""))
        << "the custom skin kept its sizes from the last frame";
    EXPECT_EQ(engine().gui().defaultSkin().label.fontSize, 0);
    // Entry 1 is "propio", drawn with 13. The skin stands at 14 by now, so the draw must hold its
    // own copy of the style.
    EXPECT_EQ(engine().gui().drawList()[1].style.fontSize, 13) << "the style as it was when drawn";
}

struct PointerStep {
    int frame; // events of one frame are delivered in the order given
    PointerPhase phase;
    Vec2 at;
};

struct ClickCase {
    const char* name;
    std::vector<PointerStep> steps;
    std::vector<std::string> clicks; // "FRAME PASS" of each pass that reported a click
};

// A click is a press inside followed by a release inside, reported on the pass of the release.
TEST_F(GuiTest, AButtonClicksOnlyOnPressAndReleaseInside) {
    // The button covers x from 100 to 300 and y from 100 to 200; its left and top edges belong to
    // it, its right and bottom edges do not.
    const Vec2 in{150, 150};
    const Vec2 out{10, 10};
    const ClickCase cases[] = {
        {"press and release inside",
         {{1, PointerPhase::Down, in}, {1, PointerPhase::Up, in}},
         {"1 up"}},
        {"over two frames", {{1, PointerPhase::Down, in}, {2, PointerPhase::Up, in}}, {"2 up"}},
        {"released outside", {{1, PointerPhase::Down, in}, {1, PointerPhase::Up, out}}, {}},
        {"pressed outside", {{1, PointerPhase::Down, out}, {1, PointerPhase::Up, in}}, {}},
        {"two clicks in two frames",
         {{1, PointerPhase::Down, in},
          {1, PointerPhase::Up, in},
          {2, PointerPhase::Down, in},
          {2, PointerPhase::Up, in}},
         {"1 up", "2 up"}},
        {"a release outside ends the press",
         {{1, PointerPhase::Down, in}, {1, PointerPhase::Up, out}, {2, PointerPhase::Up, in}},
         {}},
        {"a second press elsewhere replaces the first",
         {{1, PointerPhase::Down, in}, {1, PointerPhase::Down, out}, {1, PointerPhase::Up, in}},
         {}},
        {"moving out and back in",
         {{1, PointerPhase::Down, in}, {1, PointerPhase::Move, out}, {1, PointerPhase::Up, in}},
         {"1 up"}},
        {"the top-left corner is inside",
         {{1, PointerPhase::Down, {100, 100}}, {1, PointerPhase::Up, {100, 100}}},
         {"1 up"}},
        {"the bottom-right corner is outside",
         {{1, PointerPhase::Down, {300, 200}}, {1, PointerPhase::Up, {300, 200}}},
         {}},
    };
    for (const ClickCase& c : cases) {
        // A new engine for each case, so that a press left open in one cannot complete a click in
        // the next.
        begin();
        std::vector<std::string> clicks;
        // The script reads this by reference and labels each click with the frame the loop below
        // has reached.
        int frame = 0;
        script("boton", [&](Gui& gui) {
            if (gui.button({100, 100, 200, 100}, "ok")) {
                // A click reported in any pass but the release's, the repaint included, is noted
                // as "other" and fails the comparison.
                const GuiEventType type = engine().gui().currentEvent().type;
                clicks.push_back(std::to_string(frame) +
                                 (type == GuiEventType::PointerUp ? " up" : " other"));
            }
        });
        // No case has steps beyond frame 2; the quiet third frame catches a click that is reported
        // late or twice.
        for (frame = 1; frame <= 3; ++frame) {
            // Events are queued before the tick of their frame, and in the table's order, which
            // decides between a press and its release.
            for (const PointerStep& s : c.steps)
                if (s.frame == frame)
                    pointer(s.phase, s.at);
            tick();
        }
        EXPECT_THAT(clicks, ElementsAreArray(c.clicks)) << c.name;
    }
}

// Controls are told apart by owner and draw order: a press on one button and a release on another
// clicks neither, and where buttons overlap the one drawn last, on top, takes the press.
TEST_F(GuiTest, PressAndReleaseMustMeetTheSameButton) {
    begin();
    std::vector<std::string> clicks;
    script("a", [&clicks](Gui& gui) {
        // This button spans x 0 to 100 and the next one 100 to 200. The other component's button,
        // 50 to 150, covers half of each.
        if (gui.button({0, 0, 100, 100}, "uno"))
            clicks.push_back("a uno");
        if (gui.button({100, 0, 100, 100}, "dos"))
            clicks.push_back("a dos");
    });
    script("b", [&clicks](Gui& gui) {
        if (gui.button({50, 0, 100, 100}, "encima"))
            clicks.push_back("b encima");
    });
    pointer(PointerPhase::Down, {10, 10});
    // x = 190 is on "dos" and beyond the overlapping button, which ends at 150.
    pointer(PointerPhase::Up, {190, 10});
    tick();
    EXPECT_THAT(clicks, IsEmpty()) << "pressed on uno, released on dos";

    // x = 75 lies both on "uno" and on "encima"; the one drawn later takes the click.
    pointer(PointerPhase::Down, {75, 10});
    pointer(PointerPhase::Up, {75, 10});
    tick();
    // x = 180 is on "dos" alone, so the button underneath still works where nothing covers it.
    pointer(PointerPhase::Down, {180, 10});
    pointer(PointerPhase::Up, {180, 10});
    tick();
    EXPECT_THAT(clicks, ElementsAre("b encima", "a dos"));
}

// Event passes run the handlers but draw nothing; the draw list is what the last repaint drew, not
// an accumulation.
TEST_F(GuiTest, OnlyTheRepaintPassRecordsDraws) {
    begin();
    // Gets one entry per pass, and so records both how many passes a tick makes and of which kind.
    std::vector<bool> repainting;
    int labels = 2;
    script("s", [&](Gui& gui) {
        repainting.push_back(gui.repainting());
        for (int i = 0; i < labels; ++i)
            gui.label({0, 0, 1, 1}, std::to_string(i));
        gui.button({0, 0, 1, 1}, "b");
    });
    // Inside the 1 by 1 button, so the two event passes have a control to deal with.
    pointer(PointerPhase::Down, {0.5f, 0.5f});
    pointer(PointerPhase::Up, {0.5f, 0.5f});
    tick();
    EXPECT_THAT(repainting, ElementsAre(false, false, true)) << "two event passes, then a repaint";
    // The script asked for these three draws in each of three passes, nine in all, but only the
    // repaint's three are written.
    EXPECT_THAT(guiLines(),
                ElementsAre("gui label 0 0 1 1 size=0 \"0\"", "gui label 0 0 1 1 size=0 \"1\"",
                            "gui button 0 0 1 1 \"b\""));
    EXPECT_EQ(engine().gui().drawList().size(), 3u);
    // Without labels the next repaint draws the button alone; a list that kept growing would hold
    // four entries.
    labels = 0;
    tick();
    ASSERT_EQ(engine().gui().drawList().size(), 1u);
    EXPECT_EQ(engine().gui().drawList()[0].kind, GuiDrawKind::Button);
}

// A draw with font size 0 is still a draw; what it shows is the backend's affair.
TEST_F(GuiTest, ADrawWithFontSizeZeroIsStillRecorded) {
    begin();
    script("s", [](Gui& gui) {
        gui.skin().label.fontSize = (gui.screenHeight() / 480) * 30;
        gui.label({0, 0, 1, 1}, "diminuto");
    });
    // One line short of 480, so the script's integer division gives 0.
    engine().screen() = {640, 479};
    tick();
    EXPECT_THAT(guiLines(), ElementsAre("gui label 0 0 1 1 size=0 \"diminuto\""));
}

struct MarkupCase {
    const char* text;
    std::vector<std::string> runs; // "b:" for bold, "p:" for plain, then the run's text
};

// Flattens the runs into plain texts, so that a failed comparison prints them in readable form.
std::vector<std::string> shown(const std::vector<TextRun>& runs) {
    std::vector<std::string> out;
    for (const TextRun& r : runs)
        out.push_back((r.bold ? "b:" : "p:") + r.text);
    return out;
}

TEST(BoldMarkup, SplitsRunsAtPairedTagsAndKeepsStrayTagsAsText) {
    // A closing tag pairs with the nearest open one before it, so "<b>a<b>b</b>" keeps its first
    // tag as text and sets only the last b in bold. Neighbouring runs of the same weight are
    // joined, as in "<b>a</b><b>b</b>", which gives one run "ab". Empty pairs leave nothing, tags
    // are lower case only, and spaces and line breaks are kept.
    const MarkupCase cases[] = {
        {"", {}},
        {"plain", {"p:plain"}},
        {"<b>Toca el Corazon</b>", {"b:Toca el Corazon"}},
        {"a<b>b</b>c", {"p:a", "b:b", "p:c"}},
        {"<b>a</b><b>b</b>", {"b:ab"}},
        {"<b></b>", {}},
        {"<b>a<b>b</b>c</b>d", {"b:abc", "p:d"}},
        {"<b>open", {"p:<b>open"}},
        {"close</b>", {"p:close</b>"}},
        {"</b>x<b>", {"p:</b>x<b>"}},
        {"<b>a<b>b</b>", {"p:<b>a", "b:b"}},
        {"<b>a</b>b</b>", {"b:a", "p:b</b>"}},
        {"<B>mayus</B>", {"p:<B>mayus</B>"}},
        {"<b", {"p:<b"}},
        {"x</b", {"p:x</b"}},
        {"<b>línea\n otra</b> ", {"b:línea\n otra", "p: "}},
    };
    for (const MarkupCase& c : cases)
        EXPECT_THAT(shown(parseBoldMarkup(c.text)), ElementsAreArray(c.runs)) << c.text;
}

// Tests the skin loader without an engine: the kind is registered in a table of its own and its
// load function is called directly on a file the test writes.
class GuiSkinFileTest : public ::testing::Test {
protected:
    GuiSkinFileTest() { addGuiSkinAssetKind(kinds_); }
    Result<std::unique_ptr<Asset>> load(const std::string& text) {
        const std::filesystem::path file = assets_.write("skins/s.json", text);
        // Looks the loader up by asset type, as registered in the constructor. Each load writes
        // over the same file, so a test may try many texts in turn.
        return kinds_.find(typeid(GuiSkin))->load(file);
    }
    // The path as the messages show it; it has to name the same file that load() writes.
    std::string file() const { return (assets_.root() / "skins/s.json").string(); }

    TempAssets assets_;
    AssetKinds kinds_;
};

TEST_F(GuiSkinFileTest, KeysGivenAreReadAndKeysLeftOutKeepTheDefaults) {
    Result<std::unique_ptr<Asset>> r = load(R"({
        "label": {"fontSize": 30, "textColor": [0, 0.5, 1, 0.25], "alignment": "middle-center",
                  "wordWrap": false, "clipping": "clip"},
        "button": {"background": [0.1, 0.2, 0.3]},
        "box": {}
    })");
    ASSERT_TRUE(r.ok()) << r.message();
    // The reference cast throws if the loader made some other asset type, which fails the test.
    const auto& skin = dynamic_cast<const GuiSkin&>(*r.value());
    // Keys left out are compared with a freshly made skin, so the test does not repeat the default
    // values and need not change with them.
    const GuiSkin defaults;
    EXPECT_EQ(skin.label.fontSize, 30);
    EXPECT_EQ(skin.label.textColor, (Color{0, 0.5f, 1, 0.25f}));
    EXPECT_EQ(skin.label.alignment, TextAnchor::MiddleCenter);
    EXPECT_FALSE(skin.label.wordWrap);
    EXPECT_EQ(skin.label.clipping, TextClipping::Clip);
    EXPECT_EQ(skin.box.clipping, TextClipping::Overflow) << "text overflows unless told";
    EXPECT_EQ(skin.label.background, defaults.label.background);
    EXPECT_EQ(skin.button.background, (Color{0.1f, 0.2f, 0.3f, 1})) << "alpha 1 when left out";
    EXPECT_EQ(skin.button.alignment, defaults.button.alignment);
    EXPECT_EQ(skin.button.textColor, defaults.button.textColor);
    EXPECT_EQ(skin.box.background, defaults.box.background);
    EXPECT_EQ(skin.box.alignment, defaults.box.alignment);
}

struct SkinErrorCase {
    const char* text;
    const char* message; // after "FILE"
};

TEST_F(GuiSkinFileTest, MistakesNameTheFileTheStyleAndTheKey) {
    // Most messages give the path to the value, then what was expected and what was found.
    // 2147483648 is one more than the largest size and is refused instead of wrapping. Numbers
    // beyond a double's range are named by line and column, counted in characters and not in
    // bytes: in the "bañó" text the number begins at column 16, though ñ and ó take two bytes
    // each.
    const SkinErrorCase cases[] = {
        {R"({"label": {"fontSize": -1}})",
         ": /label/fontSize (style label, key fontSize): expected a whole number from 0 to "
         "2147483647, found the number -1"},
        {R"({"label": {"fontSize": 2.5}})",
         ": /label/fontSize (style label, key fontSize): expected a whole number from 0 to "
         "2147483647, found the number 2.5"},
        {R"({"box": {"fontSize": "30"}})",
         ": /box/fontSize (style box, key fontSize): expected a whole number from 0 to "
         "2147483647, found the text \"30\""},
        {R"({"box": {"fontSize": 2147483648}})",
         ": /box/fontSize (style box, key fontSize): expected a whole number from 0 to "
         "2147483647, found the number 2147483648"},
        {R"({"button": {"textColor": [1, 0]}})",
         ": /button/textColor (style button, key textColor): expected a colour [r, g, b, a] (or "
         "[r, g, b]) of numbers, found an array of 2 elements"},
        {R"({"button": {"background": [1, 0, "x", 1]}})",
         ": /button/background (style button, key background): expected a colour [r, g, b, a] "
         "(or [r, g, b]) of numbers, found an array of 4 elements"},
        {R"({"label": {"alignment": "center"}})",
         ": /label/alignment (style label, key alignment): expected one of the texts "
         "\"upper-left\", \"upper-center\", \"middle-left\", \"middle-center\", \"lower-center\", "
         "found the text \"center\""},
        {R"({"label": {"wordWrap": 1}})",
         ": /label/wordWrap (style label, key wordWrap): expected true or false, found the "
         "number 1"},
        {R"({"label": {"clipping": true}})",
         ": /label/clipping (style label, key clipping): expected one of the texts \"overflow\", "
         "\"clip\", found true"},
        {R"({"label": {"tamano": 3}})",
         ": /label/tamano (style label): unknown key \"tamano\" of a style; its keys are "
         "fontSize, textColor, background, alignment, wordWrap, clipping"},
        {R"({"boton": {}})",
         ": /boton: unknown style \"boton\"; the styles are box, label, button"},
        {R"({"label": [30]})",
         ": /label (style label): expected an object of style keys, found an array of 1 element"},
        {R"([])", ": expected an object with the styles box, label, button, found an empty array"},
        {R"({"label": {"fontSize": 3, "fontSize": 4}})",
         ": /label/fontSize: duplicate key \"fontSize\""},
        {R"({"box": {}, "box": {}})", ": /box: duplicate key \"box\""},
        // nlohmann's parser stops at a number no double holds, with no syntax error.
        {R"({"label": {"textColor": [1, 1e400, 1]}})",
         ":1:29: /label/textColor/1: expected a number within the range of a 32-bit float, found "
         "1e400"},
        {"{\n  \"box\": {\"fontSize\": -1e999}}",
         ":2:23: /box/fontSize: expected a number within the range of a 32-bit float, found "
         "-1e999"},
        {R"({"bañó": {"x": 1e999}})",
         ":1:16: /bañó/x: expected a number within the range of a 32-bit float, found 1e999"},
        {R"({"label": {"fontSize": 30,}})",
         ": invalid JSON: parse error at line 1, column 27: syntax error while parsing object key"},
    };
    for (const SkinErrorCase& c : cases) {
        Result<std::unique_ptr<Asset>> r = load(c.text);
        ASSERT_FALSE(r.ok()) << c.text;
        // A substring is enough, because the JSON parser adds its own wording after the part given
        // here.
        EXPECT_THAT(r.message(), HasSubstr(file() + c.message)) << c.text;
    }
}

TEST_F(GuiSkinFileTest, EveryMistakeInAFileIsReported) {
    Result<std::unique_ptr<Asset>> r =
        load(R"({"label": {"fontSize": -1, "wordWrap": "si"}, "boton": {}})");
    ASSERT_FALSE(r.ok());
    // Two mistakes within one style and an unknown style: reading goes on after each problem. The
    // assertion also guards the indexed reads that follow.
    ASSERT_EQ(r.problems().size(), 3u) << r.message();
    EXPECT_THAT(r.problems()[0].where, HasSubstr("/label/fontSize"));
    EXPECT_THAT(r.problems()[1].where, HasSubstr("/label/wordWrap"));
    EXPECT_THAT(r.problems()[2].where, HasSubstr("/boton"));
}

// The app's runtime knows the kind: a scene may name a skin, a good one is loaded and put in force
// by its component, and a bad one stops the scene with the skin's own problem in the message.
TEST_F(GuiTest, ScenesNameSkinsByPathAndABadSkinIsLeftOut) {
    assets_.write("skins/bien.json", R"({"label": {"fontSize": 21}})");
    assets_.write("skins/mal.json", R"({"label": {"wordWrap": 1}})");
    assets_.build({"Bien", "Mal"});
    assets_.write("scenes/Bien.json", R"({"objects": [
        {"id": "s", "components": [{"type": "GuiScript", "fields": {"skin": "skins/bien.json"}}]}]})");
    assets_.write("scenes/Mal.json", R"({"objects": [
        {"id": "s", "components": [{"type": "GuiScript", "fields": {"skin": "skins/mal.json"}}]}]})");
    begin();
    // Reads the build with its two scenes, which have to be known before either can be opened by
    // name.
    ASSERT_TRUE(runtime_->loadBuild().ok());
    open("Bien");
    auto* s = engine().activeScene().findByFileId("s")->getComponent<GuiScript>();
    // Guards the script below, which uses the skin without checking it again.
    ASSERT_TRUE(s->skin.isSet());
    // Assigned after the scene is open, since the file can give the component its skin but not its
    // script. The captured pointer is to the component that holds the script, so both go when the
    // scene does.
    s->script = [s](Gui& gui) {
        gui.setSkin(s->skin.get());
        gui.label({0, 0, 1, 1}, "x");
    };
    tick();
    // Size 21 comes from the file, which shows that the skin named in the scene is the one the
    // component puts in force.
    EXPECT_THAT(guiLines(), ElementsAre("gui label 0 0 1 1 size=21 \"x\""));

    // The scene opens without the skin it cannot use, which draws with the default one.
    engine().scenes().loadScene("Mal");
    // loadScene() only asks for the change and this call carries it out; it succeeds even though
    // the scene names a skin that cannot be used.
    ASSERT_TRUE(engine().switchSceneNow());
    EXPECT_FALSE(engine().activeScene().findByFileId("s")->getComponent<GuiScript>()->skin.isSet());
    EXPECT_THAT(lines("log error"),
                Contains(HasSubstr("asset \"skins/mal.json\" is not a usable GuiSkin: "
                                   "/label/wordWrap (style label, key wordWrap): expected true "
                                   "or false, found the number 1")));

    // A number no double holds is refused the same way, with its line and column.
    assets_.write("skins/mal.json", R"({"label": {"fontSize": 1e999}})");
    // Opening the scene again reads the rewritten skin file. A failure remembered from the first
    // attempt would repeat the old message, without the 1:24 where the number begins.
    engine().scenes().loadScene("Mal");
    ASSERT_TRUE(engine().switchSceneNow());
    EXPECT_THAT(lines("log error"),
                Contains(HasSubstr("asset \"skins/mal.json\" is not a usable GuiSkin: 1:24: "
                                   "/label/fontSize: expected a number within the range of a "
                                   "32-bit float, found 1e999")));
}

} // namespace
} // namespace aula::test
