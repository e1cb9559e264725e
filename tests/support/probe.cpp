/*
 * Implements the tests' recording component, their temporary asset folder and the engine fixture.
 * Probes append to one journal for the whole process, which `EngineTest` clears before each test,
 * while the engine's own transcript is read through `lines`. A test writes its scenes and build
 * list first, then calls `start`, `open` and `tick` in that order; until `start` there is no
 * runtime for `engine()` to reach.
 */
#include "support/probe.h"

#include "platform/scene/scene.h"

#include <atomic>
// Static, so that a test file with its own copy of the writer does not clash with this one.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <unistd.h>

namespace aula::test {

std::vector<std::string>& journal() {
    // Made on the first call and returned by reference, so probes and tests work on the same list.
    static std::vector<std::string> lines;
    return lines;
}

int journalCount(const std::string& what, const std::string& label) {
    const std::string entry = what + " " + label;
    int n = 0;
    // Whole entries are compared: after `say("hi")` on probe "p" the entry is "say hi p", which
    // counts for "say hi" but not for "say".
    for (const std::string& j : journal())
        n += j == entry ? 1 : 0;
    return n;
}

// These strings are separate from the C++ names, so renaming a member does not rename its entry.
// `pingLater` invokes "ping" by its string.
void Probe::describe(TypeBuilder<Probe>& t) {
    t.field("label", &Probe::label)
        .field("logFrames", &Probe::logFrames)
        .field("delay", &Probe::delay)
        .field("count", &Probe::count)
        .field("tint", &Probe::tint)
        .field("offset", &Probe::offset)
        .field("other", &Probe::other)
        .field("peer", &Probe::peer)
        .field("picture", &Probe::picture)
        .field("copyOf", &Probe::copyOf)
        .field("list", &Probe::list)
        .field("numbers", &Probe::numbers)
        .field("changed", &Probe::changed)
        .privateField("secret", &Probe::secret)
        .operation("ping", &Probe::ping)
        .operation("say", &Probe::say)
        .operation("setCount", &Probe::setCount)
        .operation("setLevel", &Probe::setLevel)
        .operation("setFlag", &Probe::setFlag)
        .operation("fail", &Probe::fail)
        .operation("pingLater", &Probe::pingLater);
}

// A routine destroyed while it waits leaves only the first note, which is how a test can tell that
// it never resumed.
Routine Probe::waitSeconds(float seconds) {
    note("routine begins");
    co_await WaitForSeconds(seconds);
    note("routine after seconds");
}

Routine Probe::waitEndOfFrame() {
    note("routine begins");
    co_await WaitForEndOfFrame();
    note("routine after end of frame");
    co_await WaitForEndOfFrame();
    note("routine after second end of frame");
}

// The pointer is taken by value, so the coroutine frame shares ownership of the request across the
// wait.
Routine Probe::waitRequest(std::shared_ptr<const Request> request) {
    // The string lives in the coroutine frame: ASan reports it if a destroyed routine leaks.
    std::string held(64, 'x');
    note("routine begins");
    co_await WaitUntilDone(request);
    // Using `held` after the wait keeps it alive across the suspension; the note reads "routine
    // after request 64".
    note("routine after request " + std::to_string(held.size()));
}

void registerTestTypes(TypeRegistry& types) {
    types.add<Probe>();
}

TempAssets::TempAssets() {
    static std::atomic<int> counter{0};
    // The process id separates test processes running side by side, the counter the folders within
    // one: "aula-test-4321-0", then "aula-test-4321-1".
    root_ = std::filesystem::temp_directory_path() /
            ("aula-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A past process with the same id may have left a folder behind.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "scenes");
    std::filesystem::create_directories(root_ / "templates");
}

TempAssets::~TempAssets() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // throw here.
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempAssets::write(const std::string& relative,
                                        const std::string& text) const {
    const std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps the bytes as given, zeros included, and the temporary stream closes at the
    // end of this statement, so the file is complete on return.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    return p;
}

// Scenes "a" and "b" give {"scenes": ["a", "b"]}, and no scenes an empty list. Names go in
// unescaped, so they must hold no quotes or backslashes.
void TempAssets::build(const std::vector<std::string>& scenes) const {
    std::string list;
    for (const std::string& s : scenes)
        list += (list.empty() ? "\"" : ", \"") + s + "\"";
    write("build.json", "{\"scenes\": [" + list + "]}");
}

std::filesystem::path TempAssets::png(const std::string& relative, int w, int h) const {
    const std::filesystem::path p = root_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // Four bytes a pixel, all 200, so the alpha is 200 too: a partly transparent light grey. A 2 x
    // 3 picture takes 24 bytes in rows of 8.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4), 200);
    stbi_write_png(p.string().c_str(), w, h, 4, pixels.data(), w * 4);
    return p;
}

EngineTest::EngineTest() = default;

Engine& EngineTest::start(AsyncPolicy policy) {
    RuntimeOptions o;
    o.assetRoot = assets_.root();
    o.asyncPolicy = policy;
    o.echoLog = false;
    runtime_ = std::make_unique<Runtime>(o, &registerTestTypes);
    // Turned on before the build list is read, so that lines logged while loading it are kept.
    runtime_->engine->transcript().setRecording(true);
    Result<BuildList> build = runtime_->loadBuild();
    // EXPECT rather than ASSERT, which can only be used in a function that returns void.
    EXPECT_TRUE(build.ok()) << build.message();
    return engine();
}

void EngineTest::open(const std::string& scene) {
    engine().scenes().loadScene(scene);
    // `loadScene` comes first and the switch is made here. A failed ASSERT leaves only this
    // method, so the calling test carries on.
    ASSERT_TRUE(engine().switchSceneNow()) << "could not open " << scene;
}

// Only the first object with the name is looked at, even if a later namesake has a probe; null
// when no name matches.
Probe* EngineTest::probe(const std::string& objectName) {
    for (SceneObject* o : engine().activeScene().objects())
        if (o->name() == objectName)
            return o->getComponent<Probe>();
    return nullptr;
}

// Copies the matches in transcript order; an empty `text` matches every line.
std::vector<std::string> EngineTest::lines(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : engine().transcript().lines())
        if (l.body.find(text) != std::string::npos)
            out.push_back(l.body);
    return out;
}

} // namespace aula::test
