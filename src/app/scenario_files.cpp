// Scenario commands for the persistent-data folder: choosing it, putting files and folders into it
// before the app looks, deleting them, and checking what the app left there byte for byte.
#include "app/scenario.h"
#include "platform/services/files.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace aula {
namespace {

// A file's bytes as a scenario writer would type them: in quotes, with line breaks and other
// control bytes escaped, and the size, so that "1" and "1\n" can be told apart in a report.
std::string shown(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += "\" (" + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte)" : " bytes)");
    return out;
}

using Args = ScenarioRunner::Args;

// PATH of the file commands: relative to the persistent-data folder and staying inside it, so that
// a script can never reach a learner's own files. It is joined to the folder as the app joins
// names: directly, the folder text ending with a separator.
Result<std::filesystem::path> dataFile(ScenarioRunner& run, const std::string& word) {
    if (word.empty())
        return scenarioFailure<std::filesystem::path>("the path is empty");
    const std::filesystem::path p(word);
    if (p.is_absolute())
        return scenarioFailure<std::filesystem::path>(
            "\"" + word + "\" must be relative to the persistent-data folder");
    for (const std::filesystem::path& part : p)
        if (part == "..")
            return scenarioFailure<std::filesystem::path>(
                "\"" + word + "\" may not leave the persistent-data folder");
    return std::filesystem::path(run.engine().service<Files>().persistentDataPath() + word);
}

Result<void> persistentData(ScenarioRunner& run, const Args& a) {
    const std::filesystem::path dir(a.words[0]);
    if (a.words[0].empty() || dir.is_absolute())
        return scenarioFailure("the folder must be given relative to the scenario file's folder, "
                               "not as \"" +
                               a.words[0] + "\"");
    // The folder need not exist: that is how a missing folder is tried out.
    run.engine().service<Files>().setPersistentDataPath(
        (run.baseDir() / dir).lexically_normal().string());
    return {};
}

// The folder text as a platform may hand it over, with no separator added, so that names joined
// to it land beside the folder. A relative text is placed in the run's own fresh folder, so that a
// scenario writes nowhere else.
Result<void> dataPath(ScenarioRunner& run, const Args& a) {
    const std::string& text = a.words[0];
    Files& files = run.engine().service<Files>();
    if (text.empty() || std::filesystem::path(text).is_absolute())
        files.setPersistentDataPathAsGiven(text);
    else
        files.setPersistentDataPathAsGiven((run.runDataFolder() / text).string());
    return {};
}

Result<void> deleteDataFile(ScenarioRunner& run, const Args& a) {
    const Result<std::filesystem::path> file = dataFile(run, a.words[0]);
    if (!file)
        return file.problems();
    const std::filesystem::path& full = file.value();
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(full, ec);
    if (ec || !std::filesystem::exists(status))
        return scenarioFailure("there is no file " + full.string() + " to delete");
    if (std::filesystem::is_directory(status))
        return scenarioFailure("cannot delete " + full.string() + ": it is a folder");
    if (!std::filesystem::remove(full, ec) || ec)
        return scenarioFailure("cannot delete " + full.string() + ": " +
                               (ec ? ec.message() : "it went away first"));
    return {};
}

Result<void> makeDir(ScenarioRunner& run, const Args& a) {
    const Result<std::filesystem::path> file = dataFile(run, a.words[0]);
    if (!file)
        return file.problems();
    const std::filesystem::path& full = file.value();
    std::error_code ec;
    std::filesystem::create_directories(full, ec);
    if (ec || !std::filesystem::is_directory(full))
        return scenarioFailure("cannot make the folder " + full.string() + ": " +
                               (ec ? ec.message() : "a file is in the way"));
    return {};
}

Result<void> makeFile(ScenarioRunner& run, const Args& a) {
    const Result<std::filesystem::path> file = dataFile(run, a.words[0]);
    if (!file)
        return file.problems();
    const std::filesystem::path& full = file.value();
    std::error_code ec;
    if (full.has_parent_path())
        std::filesystem::create_directories(full.parent_path(), ec);
    if (ec)
        return scenarioFailure("cannot make the folder " + full.parent_path().string() + ": " +
                               ec.message());
    if (std::filesystem::is_directory(full, ec))
        return scenarioFailure("cannot write " + full.string() + ": a folder is in the way");
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << a.words[1];
    out.close();
    if (!out)
        return scenarioFailure("cannot write " + full.string());
    return {};
}

Result<void> expectFile(ScenarioRunner& run, const Args& a) {
    const Result<std::filesystem::path> file = dataFile(run, a.words[0]);
    if (!file)
        return file.problems();
    const std::filesystem::path& full = file.value();
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(full, ec);
    const bool there = !ec && std::filesystem::exists(status);
    if (a.words[1] == "--absent") {
        if (there)
            return scenarioFailure(std::string("expected nothing at ") + full.string() +
                                   ", found a " +
                                   (std::filesystem::is_directory(status) ? "folder" : "file"));
        return {};
    }
    if (!there)
        return scenarioFailure("expected a file at " + full.string() + ", found none");
    if (std::filesystem::is_directory(status))
        return scenarioFailure("expected a file at " + full.string() + ", found a folder");
    std::ifstream in(full, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return scenarioFailure("cannot read " + full.string());
    if (bytes != a.words[1])
        return scenarioFailure("expected " + full.string() + " to hold " + shown(a.words[1]) +
                               ", found " + shown(bytes));
    return {};
}

using R = ScenarioRunner;
constexpr R::Command kCommands[] = {
    {"persistent-data DIR", R::exactly(1), persistentData, CommandGroup::PersistentData,
     "makes DIR, relative to the scenario file's folder, the persistent-data folder"},
    {"make-file PATH TEXT", R::exactly(2), makeFile, CommandGroup::PersistentData,
     "writes a file in the persistent-data folder holding exactly the bytes of TEXT"},
    {"make-dir PATH", R::exactly(1), makeDir, CommandGroup::PersistentData,
     "makes a folder in the persistent-data folder, and the folders on the way"},
    {"expect-file PATH TEXT | expect-file PATH --absent", R::exactly(2), expectFile,
     CommandGroup::PersistentData,
     "checks that the file at PATH holds exactly TEXT, or that nothing is there"},
    {"data-path TEXT", R::exactly(1), dataPath, CommandGroup::TesterTools,
     "sets the persistent-data folder text exactly as given, with no separator added"},
    {"delete-data-file PATH", R::exactly(1), deleteDataFile, CommandGroup::TesterTools,
     "deletes the file at PATH in the persistent-data folder"},
};

} // namespace

std::span<const ScenarioRunner::Command> fileScenarioCommands() {
    return kCommands;
}

} // namespace aula
