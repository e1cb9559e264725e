/*
 * Turns RGBA pictures into PNG, in a file or in memory, and decodes them back. Files go through a
 * writer that must be opened, given exactly its height in rows, then finished; writing a whole
 * picture is the same path with a single band. Its state owns the libpng structures and the open
 * file, so dropping the writer at any point cleans up after it. Packing uses libpng's simplified
 * interface instead, and both ways of decoding use stb_image and share one conversion. Failures
 * come back as results, libpng's own errors included.
 */
#include "backends/desktop/gl/picture.h"

#include "platform/scene/stb_image_setup.h"

#include <cassert>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <system_error>
#include <utility>

namespace aula {

Picture::Pixel Picture::at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width && y < height && "Picture::at: outside the picture");
    // In a picture 10 pixels wide, the pixel at x = 3, y = 2 starts at byte (2 * 10 + 3) * 4 = 92.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Lives on the heap because libpng keeps a pointer to it for error reports, and that address must
// stay the same while the owning pointer is moved into the writer.
struct PngWriter::State {
    std::filesystem::path file;
    std::filesystem::path part; // where the rows go until the last is written
    std::FILE* out = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0;
    int height = 0;
    int rowsDone = 0;
    // Set by `fail` and not cleared again: after one failure of `write` or `finish`, both refuse
    // to go on.
    bool failed = false;
    // True only once the file has its final name; until then the destructor removes the partial
    // file.
    bool finished = false;
    // The message is copied here, cut to 255 characters, so that it can be read after the jump.
    char error[256] = {};

    // libpng reports an error by jumping back to the step that was running (see `step`).
    [[noreturn]] static void onError(png_structp png, png_const_charp message) {
        auto* s = static_cast<State*>(png_get_error_ptr(png));
        std::snprintf(s->error, sizeof s->error, "%s", message ? message : "unknown error");
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    // Runs one libpng call. An error jumps back here past the frames in between, so those hold
    // nothing with a destructor: `call` is a plain function and the rows plain pointers.
    bool step(void (*call)(State&, const std::uint8_t*, int), const std::uint8_t* rows, int count) {
        // The first return of setjmp is 0 and the call runs; an error makes it return again with
        // 1, which gives false. The jump point is set at each step because one left by an earlier
        // step would lead into a function that has already returned.
        if (setjmp(png_jmpbuf(png)))
            return false;
        call(*this, rows, count);
        return true;
    }

    // The file is closed before it is removed, since some platforms refuse to delete an open file.
    ~State() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
        if (out)
            std::fclose(out);
        if (!finished && !part.empty()) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
        }
    }
};

PngWriter::PngWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here, where `State` is complete, because the unique_ptr must be able to delete it.
PngWriter::~PngWriter() = default;

Result<std::unique_ptr<PngWriter>> PngWriter::open(const std::filesystem::path& file, int width,
                                                   int height) {
    using Made = Result<std::unique_ptr<PngWriter>>;
    if (width <= 0 || height <= 0)
        return Made::failure(file.string(), "the picture to write is empty");
    auto s = std::make_unique<State>();
    s->file = file;
    s->part = file;
    // For `sheet.png` the rows go to `sheet.png.part` in the same directory, so the final rename
    // need not cross file systems.
    s->part += ".part";
    s->width = width;
    s->height = height;
    s->out = std::fopen(s->part.string().c_str(), "wb");
    if (!s->out) {
        // Saved at once, because later library calls may change errno.
        const int why = errno;
        // An empty path keeps the destructor from removing a file that this writer did not open.
        s->part.clear();
        return Made::failure(file.string(),
                             std::string("cannot write the file (") + std::strerror(why) + ")");
    }
    s->png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, s.get(), &State::onError, &State::onWarning);
    s->info = s->png ? png_create_info_struct(s->png) : nullptr;
    if (!s->png || !s->info)
        return Made::failure(file.string(), "the PNG encoder cannot be made (out of memory)");
    const bool started = s->step(
        [](State& st, const std::uint8_t*, int) {
            png_init_io(st.png, st.out);
            png_set_IHDR(st.png, st.info, static_cast<png_uint_32>(st.width),
                         static_cast<png_uint_32>(st.height), 8, PNG_COLOR_TYPE_RGBA,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(st.png, st.info);
        },
        nullptr, 0);
    if (!started)
        return Made::failure(file.string(),
                             std::string("cannot write the file (") + s->error + ")");
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<PngWriter>(new PngWriter(std::move(s)));
}

Result<void> PngWriter::fail(std::string what) {
    state_->failed = true;
    return Result<void>::failure(state_->file.string(), std::move(what));
}

Result<void> PngWriter::write(const std::uint8_t* rows, int count) {
    State& s = *state_;
    if (s.failed)
        return fail("an earlier row could not be written");
    // Compares with the rows left: of 100 rows with 90 done, 10 more pass and 11 fail. A count of
    // 0 passes and writes nothing. Subtracting avoids the overflow that adding a large count could
    // cause.
    if (count < 0 || count > s.height - s.rowsDone)
        return fail("more rows than the picture's " + std::to_string(s.height));
    const bool written = s.step(
        [](State& st, const std::uint8_t* r, int n) {
            const std::size_t stride = static_cast<std::size_t>(st.width) * 4;
            for (int i = 0; i < n; ++i)
                png_write_row(st.png, r + static_cast<std::size_t>(i) * stride);
        },
        rows, count);
    if (!written)
        return fail(std::string("cannot write the file (") + s.error + ")");
    // Counted only after the whole band succeeded; `finish` compares this total with the height.
    s.rowsDone += count;
    return {};
}

Result<void> PngWriter::finish() {
    State& s = *state_;
    if (s.failed)
        return fail("an earlier row could not be written");
    if (s.rowsDone != s.height)
        return fail(std::to_string(s.rowsDone) + " of the picture's " + std::to_string(s.height) +
                    " rows were written");
    if (!s.step([](State& st, const std::uint8_t*, int) { png_write_end(st.png, nullptr); },
                nullptr, 0))
        return fail(std::string("cannot write the file (") + s.error + ")");
    // Taken out of the state first, so that the destructor does not close it a second time even if
    // fclose fails. The result matters because buffered bytes may reach the disk only here, where
    // a full disk would show.
    std::FILE* out = std::exchange(s.out, nullptr);
    if (std::fclose(out) != 0)
        return fail(std::string("cannot write the file (") + std::strerror(errno) + ")");
    std::error_code ec;
    // Replaces an existing destination. If it fails, `finished` stays false and the destructor
    // removes the partial file.
    std::filesystem::rename(s.part, s.file, ec);
    if (ec)
        return fail("cannot put the written file in its place (" + ec.message() + ")");
    s.finished = true;
    return {};
}

Result<void> writePng(const std::filesystem::path& file, const Picture& picture) {
    // The byte count must match exactly, because the writer gets a bare pointer and trusts the
    // height for how far to read.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() !=
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4)
        return Result<void>::failure(
            file.string(), "the picture to write is empty or has the wrong number of bytes");
    Result<std::unique_ptr<PngWriter>> writer =
        PngWriter::open(file, picture.width, picture.height);
    if (!writer)
        return writer.problems();
    if (Result<void> rows = writer.value()->write(picture.rgba.data(), picture.height); !rows)
        return rows;
    return writer.value()->finish();
}

Result<PackedPicture> packPicture(const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() !=
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4)
        return Result<PackedPicture>::failure(
            "", "the picture to pack is empty or has the wrong number of bytes");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    // Written once into room for the largest PNG the picture can make, then cut to its size.
    PackedPicture packed{picture.width, picture.height, {}};
    packed.png.resize(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t bytes = packed.png.size();
    // The first 0 keeps the samples as 8-bit, the second means rows without padding between them.
    // `bytes` goes in as the room available and comes out as the size used.
    if (!png_image_write_to_memory(&image, packed.png.data(), &bytes, 0, picture.rgba.data(), 0,
                                   nullptr))
        return Result<PackedPicture>::failure("", std::string("libpng cannot pack it (") +
                                                      image.message + ")");
    packed.png.resize(bytes);
    // Shrinking the length alone would keep the worst-case allocation for as long as the packed
    // picture lives.
    packed.png.shrink_to_fit();
    return packed;
}

namespace {

// What stb_image decoded to RGBA, as a picture; `where` and `what` say what failed, with
// stb_image's reason, when it decoded nothing.
Result<Picture> decoded(stbi_uc* pixels, int w, int h, const std::string& where,
                        const std::string& what) {
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        return Result<Picture>::failure(where,
                                        what + " (" + (reason ? reason : "unknown reason") + ")");
    }
    Picture out;
    out.width = w;
    out.height = h;
    // Four bytes a pixel whatever the source held, since both callers ask stb_image for 4
    // channels. The pixels are copied so that stb_image's own buffer can be freed here.
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return out;
}

} // namespace

Result<Picture> unpackPicture(const PackedPicture& packed) {
    int w = 0;
    int h = 0;
    int channels = 0;
    // The size comes from the PNG itself; the width and height stored beside it are not consulted.
    stbi_uc* pixels = stbi_load_from_memory(packed.png.data(), static_cast<int>(packed.png.size()),
                                            &w, &h, &channels, 4);
    return decoded(pixels, w, h, "", "the packed picture cannot be read");
}

Result<Picture> readPicture(const std::filesystem::path& file) {
    int w = 0;
    int h = 0;
    int channels = 0;
    // `channels` receives the file's own count and goes unused; a picture without alpha comes back
    // opaque, with alpha 255.
    stbi_uc* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    return decoded(pixels, w, h, file.string(), "not a picture stb_image can read");
}

} // namespace aula
