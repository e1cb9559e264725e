// Writes the app's packaged sample video: `aula-make-video [FILE]`, by default
// assets/video/v6_x264.mp4 under the working directory (run it from the repository root). Two
// seconds of moving colour bands, 64x48 at 10 frames a second; running it again gives the same
// bytes with the same FFmpeg build.
#include "video/test_video.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fputs("usage: aula-make-video [FILE]\n", stderr);
        return 2;
    }
    const std::filesystem::path file = argc == 2 ? argv[1] : "assets/video/v6_x264.mp4";
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "aula-make-video: cannot make %s: %s\n",
                     file.parent_path().string().c_str(), ec.message().c_str());
        return 1;
    }
    if (auto problem = aula::tools::writeTestVideo(file, aula::tools::TestVideo{})) {
        std::fprintf(stderr, "aula-make-video: %s: %s\n", file.string().c_str(), problem->c_str());
        return 1;
    }
    return 0;
}
