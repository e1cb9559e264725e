/*
 * Exercises the reading of the command line, the help and version texts, and the search for the
 * asset and target folders, all without starting the app. The parser cases hand parseCommandLine a
 * list of words and look at the request it returns, with either the error and its exit code or the
 * options. Options that name an existing file or folder need real paths, so such cases share a
 * fixture with a scratch folder. The folder search has two steps: assetPlaces and targetPlaces
 * turn a BinaryLayout into an ordered list, and findAssets and findTargets pick from a list by
 * looking at the disk.
 */
#include "app/command_line.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

namespace aula {
namespace {

// Puts the program name in front, as a real argv has it, so `words` holds only what the user would
// type.
CommandLine parse(std::initializer_list<std::string> words) {
    std::vector<std::string> all{"aula"};
    all.insert(all.end(), words);
    // These pointers lead into the strings of `all`, so `all` has to be complete before the first
    // c_str() is taken: a later insert could move the strings and leave the pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& w : all)
        argv.push_back(w.c_str());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// A folder of real files for the options that check a path, and for the asset search.
class CommandLineFolder : public ::testing::Test {
protected:
    // The process id keeps apart test programs running at once, and the test's name keeps apart
    // the tests of one program. An older folder of the same name is removed first, so a test never
    // starts with files left by a run that broke off.
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("aula-command-line-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // Makes the parent folders first, because an ofstream creates a file but no folder:
    // file("second/build.json") makes `second` as well. The unnamed stream closes at the end of
    // its statement, so the file is complete on disk when its path is returned.
    std::string file(const std::string& name) {
        std::filesystem::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name) << "x";
        return (root_ / name).string();
    }
    // Makes the folders on the way too, and an existing folder is no error.
    std::string folder(const std::string& name) {
        std::filesystem::create_directories(root_ / name);
        return (root_ / name).string();
    }
    std::filesystem::path root_;
};

// One refused line: its words without the program name, and the whole message expected for it.
struct BadLine {
    std::vector<std::string> words;
    std::string message;
};

// A word with a dash in front is not always taken for an option: "--assets -q" lacks its value,
// while "--seconds -1" has one that is out of range. Both spellings, "--assets=" and "--assets"
// with an empty word, count as an empty value.
TEST(CommandLineTest, RefusesBadLinesNamingTheOptionAndWhatItExpects) {
    const BadLine cases[] = {
        {{"--size", "--backend", "headless"},
         "aula: --size needs a value (WxH), not the option \"--backend\""},
        {{"--scenario"}, "aula: --scenario needs a value (FILE)"},
        {{"--assets", "-q"}, "aula: --assets needs a value (DIR), not the option \"-q\""},
        {{"--assets="}, "aula: --assets needs a value (DIR), not an empty one"},
        {{"--assets", ""}, "aula: --assets needs a value (DIR), not an empty one"},
        {{"--transcript=--quiet"},
         "aula: --transcript needs a value (OUT), not the option \"--quiet\""},
        {{"--assets", "a", "--assets", "b"},
         "aula: --assets is given more than once; give it once"},
        {{"--frobnicate"}, "aula: unknown option \"--frobnicate\" (see aula --help)"},
        {{"-x"}, "aula: unknown option \"-x\" (see aula --help)"},
        {{"tour.scenario"},
         "aula: unexpected argument \"tour.scenario\"; aula takes only options (see aula --help)"},
        {{"--quiet", "--"},
         "aula: unexpected argument \"--\"; aula takes only options (see aula --help)"},
        {{"--seconds", "abc"}, "aula: --seconds takes a number from 0 to 86400, not \"abc\""},
        {{"--seconds", "-1"}, "aula: --seconds takes a number from 0 to 86400, not \"-1\""},
        {{"--seconds", "86401"}, "aula: --seconds takes a number from 0 to 86400, not \"86401\""},
        {{"--seconds", "nan"}, "aula: --seconds takes a number from 0 to 86400, not \"nan\""},
        {{"--backend", "phone"}, "aula: --backend is headless or desktop, not \"phone\""},
        {{"--size", "10"},
         "aula: --size: expected WIDTHxHEIGHT with whole numbers of pixels from 1 to 16384, such "
         "as "
         "800x480 or 480x800, not \"10\""},
        {{"--ca-file", "/nonexistent/ca.pem"},
         "aula: --ca-file: \"/nonexistent/ca.pem\" is not a readable file"},
        {{"--targets", "/nonexistent/targets"},
         "aula: --targets: \"/nonexistent/targets\" is not a folder"},
        {{"--calibration", "/nonexistent/camera.yml"},
         "aula: --calibration: \"/nonexistent/camera.yml\" is not a readable file"},
        {{"--scenario", "s.scenario", "--camera", "virtual"},
         "aula: --camera is for the app; a scenario's camera is the virtual one of its camera-... "
         "commands"},
        {{"--screenshots", "out"}, "aula: --screenshots needs --scenario and --backend desktop"},
        {{"--scenario", "s.scenario", "--screenshots", "out"},
         "aula: --screenshots needs --scenario and --backend desktop"},
    };
    for (const BadLine& c : cases) {
        // Builds argv by hand because parse() takes an initializer_list, which cannot be made from
        // the vector in a case. The words belong to `cases`, so the pointers stay good through the
        // call.
        std::vector<const char*> argv{"aula"};
        // The words joined again, so that a failure inside the loop tells which line it came from.
        std::string shown;
        for (const std::string& w : c.words) {
            argv.push_back(w.c_str());
            shown += " " + w;
        }
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.request, CommandLine::Request::UsageError) << shown;
        EXPECT_EQ(line.error, c.message) << shown;
        EXPECT_EQ(line.exitCode, 2) << shown;
    }
}

// In the first line "--size 10" is wrong too, but --seconds comes before it and finds an option
// where its value should be, so only that is reported. In the second the size is good and nothing
// at all follows --backend, so the message ends after the kind of value.
TEST(CommandLineTest, TheFirstFaultInArgumentOrderIsTheOneNamed) {
    EXPECT_EQ(parse({"--seconds", "--size", "10"}).error,
              "aula: --seconds needs a value (N), not the option \"--size\"");
    EXPECT_EQ(parse({"--size", "800x480", "--backend"}).error,
              "aula: --backend needs a value (NAME)");
}

// The backend is the default that depends on the rest of the line: desktop for the app, headless
// once a scenario is given.
TEST(CommandLineTest, DefaultsFollowWhatRuns) {
    const CommandLine app = parse({});
    ASSERT_EQ(app.request, CommandLine::Request::Run);
    EXPECT_EQ(app.options.backend, "desktop");
    EXPECT_EQ(app.options.assets, "");
    // Tells a length the user asked for from the default one, which `seconds` alone could not do.
    EXPECT_FALSE(app.options.secondsGiven);
    // Size and host are compared with freshly made structs, so a default changed there needs no
    // second change here.
    EXPECT_EQ(app.options.size, WindowSize{});
    EXPECT_EQ(app.options.registrationHost, HttpSettings{}.registrationHost);

    const CommandLine scenario = parse({"--scenario", "a.scenario"});
    ASSERT_EQ(scenario.request, CommandLine::Request::Run);
    EXPECT_EQ(scenario.options.backend, "headless");
}

// Leaves out --scenario, since --camera is refused beside it, and --screenshots, which needs
// --scenario. The words mix "--name=value" with "--name value".
TEST_F(CommandLineFolder, ReadsEveryOptionInBothSpellings) {
    // These three must exist, or the parser would refuse the line; "other" and "t.txt" are never
    // made, as the asset folder and the transcript are not checked at this point.
    const std::string ca = file("ca.pem");
    const std::string calibration = file("camera.yml");
    const std::string targets = folder("targets");
    const CommandLine line = parse({"--assets=other",
                                    "--check-scenes",
                                    "--describe-types",
                                    "--transcript",
                                    "t.txt",
                                    "--seconds=2.5",
                                    "--backend",
                                    "headless",
                                    "--size",
                                    "480x800",
                                    "--report-first-frame",
                                    "--registration-host",
                                    "localhost:8443",
                                    "--ca-file",
                                    ca,
                                    "--camera",
                                    "virtual",
                                    "--targets",
                                    targets,
                                    "--calibration=" + calibration,
                                    "--quiet"});
    ASSERT_EQ(line.request, CommandLine::Request::Run) << line.error;
    const AppOptions& o = line.options;
    EXPECT_EQ(o.assets, "other");
    EXPECT_TRUE(o.checkScenes);
    EXPECT_TRUE(o.describeTypes);
    EXPECT_EQ(o.transcript, "t.txt");
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.secondsGiven);
    EXPECT_EQ(o.backend, "headless");
    // The outer parentheses are needed: without them the macro would take the comma inside the
    // braces as the start of another argument.
    EXPECT_EQ(o.size, (WindowSize{480, 800}));
    EXPECT_TRUE(o.reportFirstFrame);
    EXPECT_EQ(o.registrationHost, "localhost:8443");
    EXPECT_EQ(o.caFile, ca);
    EXPECT_EQ(o.camera, "virtual");
    EXPECT_EQ(o.targets, targets);
    EXPECT_EQ(o.calibration, calibration);
    EXPECT_TRUE(o.quiet);
}

// Each line also holds something that is an error by itself, an unknown option after the help word
// or a stray word after --version, and still the request is granted with exit code 0.
TEST(CommandLineTest, HelpAndVersionWinOverTheRestOfTheLine) {
    for (const std::string word : {"--help", "-h"}) {
        const CommandLine line = parse({"--seconds", "1", word, "--frobnicate"});
        EXPECT_EQ(line.request, CommandLine::Request::Help) << word;
        EXPECT_EQ(line.exitCode, 0);
    }
    const CommandLine version = parse({"--version", "extra"});
    EXPECT_EQ(version.request, CommandLine::Request::Version);
    EXPECT_EQ(version.exitCode, 0);
    // A value still cannot be an option, even beside --help.
    EXPECT_EQ(parse({"--assets", "--help"}).request, CommandLine::Request::UsageError);
}

TEST(CommandLineTest, HelpListsEveryOptionTheScenarioCommandsAndTheExitCodes) {
    // The scenario commands are handed in as pairs of name and usage, so three samples are enough:
    // one argument, none, and two.
    const std::string help = helpText(
        {{"click", "click OBJECT"}, {"mark", "mark"}, {"expect-file", "expect-file PATH TEXT"}});
    for (const char* option :
         {"--assets DIR", "--check-scenes", "--describe-types", "--scenario FILE",
          "--transcript OUT", "--seconds N", "--backend NAME", "--size WxH", "--screenshots DIR",
          "--report-first-frame", "--registration-host HOST", "--ca-file FILE", "--camera SOURCE",
          "--targets DIR", "--calibration FILE", "--quiet", "-h,--help", "--version"})
        EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
    // The name is dropped from the front of the usage text and the arguments line up in one
    // column. For "mark" nothing is left after the name, so a note stands there instead.
    EXPECT_NE(help.find("\n  click                 OBJECT\n"
                        "  mark                  (no arguments)\n"
                        "  expect-file           PATH TEXT\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("Exit codes:\n  0 "), std::string::npos);
    EXPECT_NE(help.find("\n  2  the command line is wrong"), std::string::npos);
}

TEST(CommandLineTest, VersionNamesTheProjectVersionAndTheRevision) {
    const std::string text = versionText();
    // A search backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with "aula ".
    ASSERT_EQ(text.rfind("aula ", 0), 0U) << text;
    ASSERT_EQ(text.back(), '\n');
    const std::size_t open = text.find(" (");
    // Has to stop the test: with npos, open + 2 would wrap round to 1 and the last check would
    // pass without a revision.
    ASSERT_NE(open, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), ")\n");
    // The version is the dotted number from CMake, the revision never empty.
    EXPECT_NE(text.find('.'), std::string::npos);
    // Compares the start of the revision with the closing bracket. "aula 1.2 (ab)" and its newline
    // give 10 < 12; with empty brackets it would be 10 < 10 and fail.
    EXPECT_LT(open + 2, text.size() - 2) << text;
}

// An executable inside the build's bin folder gets the source tree's assets first and the build's
// share folder second. Elsewhere the one place is worked out from the executable: prefix/bin/aula
// leads to prefix/share/aula.
TEST_F(CommandLineFolder, AssetsComeFromTheSourceTreeForABuiltBinaryElseFromShare) {
    BinaryLayout built;
    built.buildBinFolder = folder("src/build/bin");
    built.executable = std::filesystem::path(built.buildBinFolder) / "aula";
    built.sourceFolder = root_ / "src";
    built.buildTargetsFolder = root_ / "src/build/targets";
    const std::vector<DataPlace> builtPlaces = assetPlaces(built);
    ASSERT_EQ(builtPlaces.size(), 2U);
    EXPECT_EQ(builtPlaces[0].folder, root_ / "src/assets");
    EXPECT_EQ(builtPlaces[1].folder, root_ / "src/build/share/aula");
    EXPECT_EQ(targetPlaces(built)[0].folder, root_ / "src/build/targets");

    // Only the executable's path changes, so the shorter list comes from where the binary lies and
    // not from the build folders, which are still filled in.
    BinaryLayout installed = built;
    installed.executable = root_ / "prefix/bin/aula";
    const std::vector<DataPlace> places = assetPlaces(installed);
    ASSERT_EQ(places.size(), 1U);
    EXPECT_EQ(places[0].folder, root_ / "prefix/share/aula");
    const std::vector<DataPlace> targets = targetPlaces(installed);
    ASSERT_EQ(targets.size(), 1U);
    EXPECT_EQ(targets[0].folder, root_ / "prefix/share/aula/targets");
}

TEST_F(CommandLineFolder, FindsTheFirstPlaceWithABuildListOrListsEveryPlaceLooked) {
    const std::vector<DataPlace> places = {{root_ / "first", "the first place"},
                                           {root_ / "second", "the second place"}};
    folder("first"); // a folder without build.json is not an asset folder
    // The content is a single "x" and not JSON, yet the folder is accepted: the search asks only
    // whether the file is there.
    file("second/build.json");
    EXPECT_EQ(findAssets(places).folder, root_ / "second");

    std::filesystem::remove_all(root_ / "second");
    // `first` still exists here but has no build list, so it is reported among the places looked
    // in, in list order and with its description.
    const FoundFolder none = findAssets(places);
    EXPECT_TRUE(none.folder.empty());
    EXPECT_EQ(none.error,
              "aula: no assets found (a folder with build.json); looked in:\n  " +
                  (root_ / "first").string() + " (the first place)\n  " +
                  (root_ / "second").string() +
                  " (the second place)\naula: pass --assets DIR to name the asset folder");
}

// With neither folder on disk the first place is returned although it is missing, so whoever opens
// it can name it in the problem. Once the second exists it wins over the missing first, and an
// empty list gives an empty path.
TEST_F(CommandLineFolder, TargetsAreTheFirstFolderThereElseTheFirstPlaceForItsProblem) {
    const std::vector<DataPlace> places = {{root_ / "build/targets", "built"},
                                           {root_ / "share/targets", "installed"}};
    EXPECT_EQ(findTargets(places), root_ / "build/targets");
    folder("share/targets");
    EXPECT_EQ(findTargets(places), root_ / "share/targets");
    EXPECT_TRUE(findTargets({}).empty());
}

} // namespace
} // namespace aula
