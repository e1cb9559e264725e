// Scenario files, read as the runner reads them and not run: lines (a carriage return before the
// line feed dropped), comments and blank lines skipped, and every other line split into words.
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
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::vector<std::string> words;
        std::string error;
        if (!splitWords(line, words, error)) {
            fuzz::expect(!error.empty(), "a line that does not split says why", line);
            fuzz::expect(line.find('"') != std::string::npos, "only a quote can be left open",
                         line);
            continue;
        }
        if (line.find('"') == std::string::npos)
            fuzz::expect(words == plainWords(line), "without quotes, spaces and tabs separate",
                         line);
    }
    return 0;
}
