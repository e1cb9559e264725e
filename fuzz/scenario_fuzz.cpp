// Scenario files, read as the runner reads them and not run: lines through `scenarioLines` (a
// byte-order mark and the carriage return of a CRLF ending dropped), comments and blank lines
// skipped, every other line split into words and matched against itself by `matchesNear`.
#include "app/scenario.h"
#include "fuzz_support.h"

#include <sstream>

namespace {

// The words of a line without quotes: what is between spaces and tabs.
std::vector<std::string> plainWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line + ' ') {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace aula;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = scenarioLines(text);
    // One entry per line of the file, so that the runner's line numbers hold.
    std::size_t breaks = 0;
    for (const char c : text)
        breaks += c == '\n' ? 1 : 0;
    fuzz::expect(lines.size() == breaks || lines.size() == breaks + 1,
                 "one line for each line break, and one for a last line without it",
                 std::string(text.substr(0, 200)));
    for (const std::string& line : lines) {
        fuzz::expect(line.find('\n') == std::string::npos, "a line holds no line break", line);
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const Result<std::vector<std::string>> split = splitWords(line);
        if (!split) {
            fuzz::expect(!failureText(split.problems()).empty(),
                         "a line that does not split says why", line);
            fuzz::expect(line.find('"') != std::string::npos, "only a quote can be left open",
                         line);
            continue;
        }
        if (line.find('"') == std::string::npos && line.find('\r') == std::string::npos)
            fuzz::expect(split.value() == plainWords(line),
                         "without quotes, spaces and tabs separate", line);
        // A line always reads as itself, however near.
        fuzz::expect(matchesNear(line, line, 0.0), "a line matches itself", line);
    }
    return 0;
}
