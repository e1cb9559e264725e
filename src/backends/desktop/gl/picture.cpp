#include "backends/desktop/gl/picture.h"

#include "platform/scene/stb_image_setup.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
// Static, so that another file with its own copy of the writer (the tests' support) does not clash
// with this one.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace aula {

Picture::Pixel Picture::at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width && y < height && "Picture::at: outside the picture");
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

Result<void> writePng(const std::filesystem::path& file, const Picture& picture) {
    auto fail = [&](std::string what) {
        return Result<void>::failure(file.string(), std::move(what));
    };
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() !=
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4)
        return fail("the picture to write is empty or has the wrong number of bytes");
    // Encoded in memory first, so that a failed encoding leaves no half-written file behind.
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(&appendBytes, &png, picture.width, picture.height, 4,
                                picture.rgba.data(), picture.width * 4))
        return fail("the PNG encoder failed");
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    if (!out)
        return fail(std::string("cannot write the file (") + std::strerror(errno) + ")");
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return fail(std::string("cannot write the file (") + std::strerror(writeErrno) + ")");
    }
    return {};
}

Result<Picture> readPicture(const std::filesystem::path& file) {
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return Result<Picture>::failure(file.string(),
                                        std::string("not a picture stb_image can read (") +
                                            (reason ? reason : "unknown reason") + ")");
    }
    Picture out;
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return out;
}

} // namespace aula
