// Runs a fuzz target's entry point once on every file named on the command line, and on every
// file under every folder named there, in name order: how the normal builds replay the saved
// corpus without libFuzzer. A broken expectation or a sanitizer report ends the run as a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the input\n", file.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.string().c_str(), bytes.size());
    // A copy of exactly the input's size, so that AddressSanitizer sees any read past its end.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given = argv[i];
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(given, ec)) {
            for (std::filesystem::recursive_directory_iterator it(given, ec), end; !ec && it != end;
                 it.increment(ec))
                if (it->is_regular_file(ec))
                    files.push_back(it->path());
            if (ec) {
                std::fprintf(stderr, "%s: cannot list the folder: %s\n", given.string().c_str(),
                             ec.message().c_str());
                return 2;
            }
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(given);
        }
        for (const auto& file : files) {
            if (!replay(file))
                return 2;
            ++replayed;
        }
    }
    // An empty corpus replays nothing, which must not pass for a clean replay.
    if (replayed == 0) {
        std::fprintf(stderr, "no input to replay under the paths given\n");
        return 2;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
