/*
 * Turns a compiled target into the bytes of a target file and back, and loads a folder of such
 * files into a database. Writing builds a section's payload before its tag and length go out, then
 * puts the finished file in place by a rename. Reading moves one cursor through the same fixed
 * order of sections: the reference picture comes before the keypoints and tracking points because
 * its size bounds them, and the keypoint count is carried on to check the descriptors and the
 * rating. A fault found on the way is thrown with its file, byte and section, and leaves
 * `readTargetFile` as a failed result.
 */
#include "backends/vision/target_file.h"

#include "platform/scene/stb_image_setup.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

// The PNG writer is used here only (the target compiler writes target files), so its code is
// compiled into this file, kept static.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace aula::vision {

// The file, all numbers little-endian:
//
//   8 bytes  magic "AULATGT\0"
//   u32      version (kTargetFileVersion)
//   then eight sections in this order, each a 4-letter tag, a u64 length and that many bytes:
//   NAME  the name, UTF-8
//   WDTH  f64 printed width in millimetres
//   REFP  the reference picture, PNG, one grey channel
//   KEYP  u32 count, then per keypoint f32 x, y, size, angle, response and i32 octave
//   DESC  u32 rows, u32 bytes per row (32), then the rows
//   TRCK  u32 count, then per point f32 x, y
//   QUAL  i32 features, f64 coverage, distinctiveness, cross-distinctiveness, score
//   PRNT  the printed picture, PNG, three colour channels
//
// Every length is checked against what is left before anything is allocated, so a damaged file is
// a clear problem and never a huge allocation or a read past the end.

namespace {

// Eight initialisers and no added terminator, so `sizeof kMagic` is 8 both where it is written and
// where it is compared.
constexpr char kMagic[8] = {'A', 'U', 'L', 'A', 'T', 'G', 'T', '\0'};
// Five f32 and one i32 of four bytes each, 24 in all; the record's fields in `readKeypoints` and
// `encodeTarget` must add up to this.
constexpr std::size_t kKeypointBytes = 6 * 4;
constexpr int kDescriptorBytes = 32;
// Bounds on what a sane target holds; anything beyond is damage, not a bigger target.
constexpr std::size_t kMaxNameBytes = 256;
constexpr double kMaxPrintedWidthMm = 2000.0;
// Bounds what one picture can cost: at 4096 x 4096 the decoded pixels take 16 MiB in grey and 48
// MiB in colour.
constexpr int kMaxPictureSide = 4096;
constexpr int kMaxOctave = 31;
constexpr double kMaxKeypointSize = 4096.0;

// Numbers are either copied as they are or reversed whole, which is right for these two byte
// orders and for no mixed one.
static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

// --- writing ------------------------------------------------------------------------------------

class Writer {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    // Appends the value's bytes lowest first whatever the machine's order: 1 as a u32 goes out as
    // 01 00 00 00. Callers name `T` explicitly, because the type decides how many bytes the file
    // gets; a bare `size()` would vary with the platform.
    template <class T> void number(T value) {
        static_assert(std::is_arithmetic_v<T>);
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(std::begin(raw), std::end(raw));
        bytes(raw, sizeof(T));
    }
    // The array type of `tag` admits four letters and their terminator only, and the terminator is
    // not written. The payload must be complete here, as its length goes first: a WDTH section
    // takes 4 + 8 + 8 = 20 bytes.
    void section(const char (&tag)[5], const std::vector<unsigned char>& payload) {
        bytes(tag, 4);
        number<std::uint64_t>(payload.size());
        bytes(payload.data(), payload.size());
    }
    // Gives a mutable reference so that `encodeTarget` can move a finished payload out instead of
    // copying it.
    std::vector<unsigned char>& data() { return out_; }

private:
    std::vector<unsigned char> out_;
};

// --- reading ------------------------------------------------------------------------------------

// Thrown inside the reader only, and turned into the file's one problem: the first fault found
// makes everything after it meaningless.
struct Fault {
    // File, byte offset and, inside a section, its tag, as `Reader::fail` puts them together.
    std::string where;
    std::string what;
};

// A cursor over the file's bytes. What may be read now runs from `offset_` to `end_`, with
// `offset_ <= end_ <= data_.size()` at all times; `enter` narrows `end_` to one section and
// `leave` widens it to the whole file again. The bytes are borrowed, so they must outlive the
// reader and the spans it gives out.
class Reader {
public:
    Reader(std::string file, std::span<const unsigned char> data)
        : file_(std::move(file)), data_(data) {}

    std::size_t offset() const { return offset_; }
    // Bytes left in the current section, or in the file when between sections.
    std::size_t left() const { return end_ - offset_; }

    // Reports the current offset, which lies after whatever was just read; a check on a value
    // already read passes the offset noted before it to the other overload.
    [[noreturn]] void fail(const std::string& what) const { fail(offset_, what); }
    [[noreturn]] void fail(std::size_t at, const std::string& what) const {
        std::string where = file_ + ": byte " + std::to_string(at);
        if (!section_.empty())
            where += " (section " + section_ + ")";
        throw Fault{std::move(where), what};
    }

    void need(std::size_t size, const char* what) const {
        // Compared with what is left rather than by adding `size` to `offset_`, since such a sum
        // could wrap for a huge size.
        if (size > left())
            fail(std::string("expected ") + what + " (" + std::to_string(size) + " bytes), found " +
                 (left() == 0
                      ? "the end of the " + std::string(section_.empty() ? "file" : "section")
                      : "only " + std::to_string(left()) + " bytes left"));
    }
    // Gives a view into the file's data, not a copy, and moves the cursor only once the size has
    // been checked.
    std::span<const unsigned char> bytes(std::size_t size, const char* what) {
        need(size, what);
        auto out = data_.subspan(offset_, size);
        offset_ += size;
        return out;
    }
    // The counterpart of `Writer::number`. The bytes go through `memcpy` because a value may start
    // at any offset, and reading it through a cast pointer would need alignment.
    template <class T> T number(const char* what) {
        auto raw = bytes(sizeof(T), what);
        unsigned char copy[sizeof(T)];
        std::memcpy(copy, raw.data(), sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(std::begin(copy), std::end(copy));
        T value;
        std::memcpy(&value, copy, sizeof(T));
        return value;
    }

    // Enters the next section, which must be `tag`; its payload is all that may be read until
    // `leave`.
    void enter(const char* tag) {
        section_.clear();
        const std::size_t at = offset_;
        // Tag and length are checked together, so a cut-off section header is one message naming
        // the section that was due, and the two reads below cannot run short.
        if (left() < 12)
            fail(std::string("expected section ") + tag +
                 " (a tag and a length, 12 bytes), found " +
                 (left() == 0 ? "the end of the file"
                              : "only " + std::to_string(left()) + " bytes"));
        auto raw = bytes(4, "a section tag");
        const std::string found(reinterpret_cast<const char*>(raw.data()), 4);
        if (found != tag)
            fail(at, std::string("expected section ") + tag + ", found the tag \"" +
                         printable(found) + "\"");
        const auto length = number<std::uint64_t>("a section length");
        // Set before the length is checked so that the fault names this section. That fault points
        // at `at + 4`, where the length field begins.
        section_ = tag;
        if (length > left())
            fail(at + 4, "the section claims " + std::to_string(length) + " bytes but only " +
                             std::to_string(left()) + " are left in the file");
        // The cast loses nothing, as the length was compared at full width first. For a file whose
        // name has 5 bytes, NAME starts at byte 12, its payload at 24, and `end_` becomes 29.
        end_ = offset_ + static_cast<std::size_t>(length);
    }
    // Leftover payload is a fault, so a section has to be used up exactly. Without widening `end_`
    // again the next `enter` would find nothing left to read.
    void leave() {
        if (left() != 0)
            fail(std::to_string(left()) + " unexpected bytes at the end of the section");
        end_ = data_.size();
        section_.clear();
    }

    // Makes bytes from a damaged file fit for a message: printable ASCII stays, the rest becomes
    // an escape, so a zero byte shows as \x00. The loop's `unsigned char` keeps bytes from 0x80 up
    // from turning into negative indices into `hex`.
    static std::string printable(const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (c >= 0x20 && c < 0x7f) {
                out += static_cast<char>(c);
            } else {
                static const char* hex = "0123456789abcdef";
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }

private:
    std::string file_;
    std::span<const unsigned char> data_;
    std::size_t offset_ = 0;
    std::size_t end_ = data_.size();
    std::string section_;
};

// Short text for messages: 2000.0 becomes "2000". It keeps six significant digits, so it is not
// for storing values.
std::string show(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Refuses NaN and both infinities, blaming byte `at`, where the value or its record began.
void finite(Reader& in, std::size_t at, double v, const std::string& what) {
    if (!std::isfinite(v))
        in.fail(at, "expected a finite " + what + ", found " + show(v));
}

void inRange(Reader& in, std::size_t at, double v, double lo, double hi, const std::string& what) {
    // Must come before the comparison: NaN is neither below `lo` nor above `hi` and would pass it.
    finite(in, at, v, what);
    // Both bounds are allowed, so a point with x equal to the picture's width is accepted.
    if (v < lo || v > hi)
        in.fail(at, "expected " + what + " from " + show(lo) + " to " + show(hi) + ", found " +
                        show(v));
}

// The width and height a PNG's header announces, read before decoding so that a damaged or
// hostile header cannot make the decoder allocate a giant picture.
cv::Size pngSize(Reader& in, std::span<const unsigned char> png) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach to the end of the height: signature at 0, chunk length at 8, "IHDR" at 12,
    // width at 16, height at 20. The size is tested first so that neither comparison reads past a
    // short section.
    if (png.size() < 24 || std::memcmp(png.data(), signature, 8) != 0 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        in.fail(in.offset() - png.size(), "expected a PNG picture (its signature and header), "
                                          "found other bytes");
    // PNG stores its numbers highest byte first, unlike the rest of the target file: 00 00 02 80
    // is 640. Each byte is widened to 32 unsigned bits before the shift, so a top byte of 0x80 or
    // more does not overflow an int.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
               (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
    };
    const std::uint32_t w = be32(16), h = be32(20);
    // The caller has already consumed the picture's bytes, so `in.offset() - png.size()` is where
    // the picture starts, and 16 more is its width field.
    if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide)
        in.fail(in.offset() - png.size() + 16,
                "expected a picture from 1 to " + std::to_string(kMaxPictureSide) +
                    " pixels a side, found " + std::to_string(w) + " x " + std::to_string(h));
    return {static_cast<int>(w), static_cast<int>(h)};
}

// How a stored picture is read: the grey reference exactly as stored (one 8-bit channel, as the
// compiler writes it), the printed picture as colour whatever the PNG holds.
enum class Stored { Grey, Colour };

// Takes all that is left of the current section as one PNG, so it belongs between `enter` and
// `leave`. The result owns its pixels.
cv::Mat picture(Reader& in, Stored kind, const char* what) {
    const std::size_t at = in.offset();
    auto png = in.bytes(in.left(), what);
    const cv::Size announced = pngSize(in, png);
    // stb_image takes the length as an int; pngSize has refused anything but a PNG header, and a
    // section is far below 2 GiB.
    const int length = static_cast<int>(std::min<std::size_t>(png.size(), INT_MAX));
    int width = 0, height = 0, channels = 0;
    // Reads the header alone, which gives the file's own channel count before any pixels are
    // decoded.
    if (!stbi_info_from_memory(png.data(), length, &width, &height, &channels))
        in.fail(at, std::string("expected ") + what + ", found PNG bytes that do not decode (" +
                        stbi_failure_reason() + ")");
    // The decoder would quietly turn a colour or 16-bit picture into 8-bit grey when asked for one
    // channel, so a wrong reference has to be caught before decoding.
    if (kind == Stored::Grey && (channels != 1 || stbi_is_16_bit_from_memory(png.data(), length)))
        in.fail(at, std::string("expected ") + what + ", found a picture of another kind");
    const int want = kind == Stored::Grey ? 1 : 3;
    // Owned from the start, so stb's buffer is released on every way out, the throwing ones
    // included. `channels` still receives the count stored in the file, not `want`.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), length, &width, &height, &channels, want),
        &stbi_image_free);
    if (!pixels)
        in.fail(at, std::string("expected ") + what + ", found PNG bytes that do not decode (" +
                        stbi_failure_reason() + ")");
    // Ties the decoded size to the one `pngSize` put a bound on.
    if (cv::Size(width, height) != announced)
        in.fail(at, std::string("expected ") + what + ", found a picture of another kind");
    // Only a header over stb's buffer, which dies with `pixels`; both branches below therefore
    // make a copy, and returning `decoded` itself would leave it pointing at freed memory.
    const cv::Mat decoded(height, width, want == 1 ? CV_8UC1 : CV_8UC3, pixels.get());
    cv::Mat out;
    // OpenCV keeps colour pictures as BGR.
    if (want == 3)
        cv::cvtColor(decoded, out, cv::COLOR_RGB2BGR);
    else
        out = decoded.clone();
    return out;
}

// The magic and the format version, before the sections.
void readHeader(Reader& in) {
    auto magic = in.bytes(sizeof kMagic, "the target file magic \"AULATGT\"");
    if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0)
        in.fail(0, "expected the target file magic \"AULATGT\\x00\", found \"" +
                       Reader::printable(
                           std::string(reinterpret_cast<const char*>(magic.data()), magic.size())) +
                       "\": not a target file");
    const auto version = in.number<std::uint32_t>("the format version");
    // An exact match, so older and newer files are refused alike. The fault names byte 8, where
    // the version starts; the cursor is already at 12.
    if (version != kTargetFileVersion)
        in.fail(8, "the file is of format version " + std::to_string(version) +
                       " and this build reads version " + std::to_string(kTargetFileVersion) +
                       ": compile the target again (aula-make-targets)");
}

void readName(Reader& in, CompiledTarget& t) {
    in.enter("NAME");
    // The name has no count of its own: the section's length is the name's length.
    auto name = in.bytes(in.left(), "the name");
    if (name.empty() || name.size() > kMaxNameBytes)
        in.fail("expected a name of 1 to " + std::to_string(kMaxNameBytes) + " bytes, found " +
                std::to_string(name.size()));
    t.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
    // Taken as `unsigned char` so that the bytes of multi-byte UTF-8 characters, 0x80 and up,
    // compare as large; as signed chars they would be negative and count as control characters.
    for (unsigned char c : t.name)
        if (c < 0x20)
            in.fail("expected a name without control characters, found \"" +
                    Reader::printable(t.name) + "\"");
    in.leave();
}

void readPrintedWidth(Reader& in, CompiledTarget& t) {
    in.enter("WDTH");
    const std::size_t at = in.offset();
    t.printedWidthMm = in.number<double>("the printed width");
    finite(in, at, t.printedWidthMm, "printed width in millimetres");
    // Zero is refused as well as negative widths, since `metresPerPixel` would then be 0 and
    // `onCard` would put every point at the card's centre.
    if (t.printedWidthMm <= 0.0 || t.printedWidthMm > kMaxPrintedWidthMm)
        in.fail(at, "expected a printed width above 0 and at most " + show(kMaxPrintedWidthMm) +
                        " mm, found " + show(t.printedWidthMm));
    in.leave();
}

// The keypoints, each inside the reference picture of `w` x `h` pixels; gives their count.
std::uint32_t readKeypoints(Reader& in, CompiledTarget& t, double w, double h) {
    in.enter("KEYP");
    const auto count = in.number<std::uint32_t>("the keypoint count");
    // The count must account for the rest of the section exactly: 3 keypoints need 72 bytes,
    // neither more nor fewer. This stands before `reserve`, so a damaged count cannot ask for more
    // memory than the section's size justifies.
    if (in.left() != std::size_t{count} * kKeypointBytes)
        in.fail("expected " + std::to_string(count) + " keypoints of " +
                std::to_string(kKeypointBytes) + " bytes (" +
                std::to_string(std::size_t{count} * kKeypointBytes) + " bytes), found " +
                std::to_string(in.left()) + " bytes");
    t.keypoints.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The start of the whole record; a fault in any of its fields is reported here, with the
        // field named in the text. Keypoint 2 starts 48 bytes after the count.
        const std::size_t at = in.offset();
        cv::KeyPoint k;
        k.pt.x = in.number<float>("x");
        k.pt.y = in.number<float>("y");
        k.size = in.number<float>("size");
        k.angle = in.number<float>("angle");
        k.response = in.number<float>("response");
        k.octave = in.number<std::int32_t>("octave");
        const std::string which = "keypoint " + std::to_string(i) + "'s ";
        inRange(in, at, k.pt.x, 0.0, w, which + "x");
        inRange(in, at, k.pt.y, 0.0, h, which + "y");
        inRange(in, at, k.size, 0.0, kMaxKeypointSize, which + "size");
        // -1 is OpenCV's mark for a keypoint without an orientation, so it is let through although
        // it lies outside the range of angles.
        if (k.angle != -1.0f)
            inRange(in, at, k.angle, 0.0, 360.0, which + "angle");
        finite(in, at, k.response, which + "response");
        inRange(in, at, k.octave, 0, kMaxOctave, which + "octave");
        t.keypoints.push_back(k);
    }
    in.leave();
    // `readDescriptors` and `readQuality` both check their own counts against this one.
    return count;
}

// One descriptor for each of the `count` keypoints.
void readDescriptors(Reader& in, CompiledTarget& t, std::uint32_t count) {
    in.enter("DESC");
    const auto rows = in.number<std::uint32_t>("the descriptor count");
    // Noted between the two numbers: `at` is the width field and `at - 4` the row count before it,
    // which is how the faults below find their bytes.
    const std::size_t at = in.offset();
    const auto cols = in.number<std::uint32_t>("the descriptor width");
    if (cols != kDescriptorBytes)
        in.fail(at, "expected descriptors " + std::to_string(kDescriptorBytes) +
                        " bytes wide, found " + std::to_string(cols));
    if (rows != count)
        in.fail(at - 4, "expected one descriptor per keypoint (" + std::to_string(count) +
                            "), found " + std::to_string(rows));
    if (in.left() != std::size_t{rows} * cols)
        in.fail("expected " + std::to_string(std::size_t{rows} * cols) +
                " bytes of descriptors, found " + std::to_string(in.left()));
    auto raw = in.bytes(in.left(), "the descriptors");
    // A newly created matrix has its rows back to back, so a single copy fills it. With no rows
    // there is no buffer, hence the test before `memcpy`.
    t.descriptors.create(static_cast<int>(rows), kDescriptorBytes, CV_8U);
    if (!raw.empty())
        std::memcpy(t.descriptors.data, raw.data(), raw.size());
    in.leave();
}

// The tracking points, each inside the reference picture of `w` x `h` pixels.
void readTrackingPoints(Reader& in, CompiledTarget& t, double w, double h) {
    in.enter("TRCK");
    const auto points = in.number<std::uint32_t>("the tracking point count");
    // Two f32 make 8 bytes a point, so 100 points need exactly 800 bytes after the count.
    if (in.left() != std::size_t{points} * 8)
        in.fail("expected " + std::to_string(points) + " tracking points (" +
                std::to_string(std::size_t{points} * 8) + " bytes), found " +
                std::to_string(in.left()) + " bytes");
    t.trackingPoints.reserve(points);
    for (std::uint32_t i = 0; i < points; ++i) {
        const std::size_t at = in.offset();
        cv::Point2f p;
        p.x = in.number<float>("x");
        p.y = in.number<float>("y");
        const std::string which = "tracking point " + std::to_string(i) + "'s ";
        inRange(in, at, p.x, 0.0, w, which + "x");
        inRange(in, at, p.y, 0.0, h, which + "y");
        t.trackingPoints.push_back(p);
    }
    in.leave();
}

// The rating, whose feature count is the keypoint count `count`.
void readQuality(Reader& in, CompiledTarget& t, std::uint32_t count) {
    in.enter("QUAL");
    std::size_t at = in.offset();
    t.quality.features = in.number<std::int32_t>("the feature count");
    // The sign is tested before the cast, because a negative number turned unsigned becomes a
    // large count: -1 would read as 4294967295.
    if (t.quality.features < 0 || static_cast<std::uint32_t>(t.quality.features) != count)
        in.fail(at, "expected the rated feature count to be the keypoint count (" +
                        std::to_string(count) + "), found " + std::to_string(t.quality.features));
    // One f64 of the section: where it goes, its name in messages and its upper limit. The list
    // below must keep the file's order, since the values carry no tags; two swapped entries with
    // the same limit would go unnoticed.
    struct Part {
        double* value;
        const char* what;
        double hi;
    };
    for (const Part& part : {Part{&t.quality.coverage, "coverage", 1.0},
                             Part{&t.quality.distinctiveness, "distinctiveness", 1.0},
                             Part{&t.quality.crossDistinctiveness, "cross-distinctiveness", 1.0},
                             Part{&t.quality.score, "score", 100.0}}) {
        // Moved on for each value, so that a fault names that value's own first byte.
        at = in.offset();
        *part.value = in.number<double>(part.what);
        inRange(in, at, *part.value, 0.0, part.hi, part.what);
    }
    in.leave();
}

// The sections in the order the writer puts them; the first fault ends the reading.
CompiledTarget parse(Reader& in) {
    CompiledTarget t;
    readHeader(in);
    readName(in, t);
    readPrintedWidth(in, t);

    in.enter("REFP");
    t.reference = picture(in, Stored::Grey, "the grey reference picture");
    in.leave();
    // Points may lie anywhere from 0 to these sizes, which is why REFP has to be read before KEYP
    // and TRCK.
    const double w = t.reference.cols, h = t.reference.rows;

    const std::uint32_t count = readKeypoints(in, t, w, h);
    readDescriptors(in, t, count);
    readTrackingPoints(in, t, w, h);
    readQuality(in, t, count);

    in.enter("PRNT");
    t.printed = picture(in, Stored::Colour, "the colour printed picture");
    in.leave();

    // After the last `leave` the reader sees the whole file again, so this counts whatever follows
    // PRNT.
    if (in.left() != 0)
        in.fail(std::to_string(in.left()) + " unexpected bytes after the last section");
    return t;
}

std::vector<unsigned char> encodePng(const cv::Mat& picture) {
    std::vector<unsigned char> out;
    cv::Mat rgb;
    // stb_image_write takes RGB rows; OpenCV keeps colour as BGR.
    if (picture.channels() == 3)
        cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
    else
        rgb = picture.isContinuous() ? picture : picture.clone();
    if (!rgb.isContinuous())
        rgb = rgb.clone();
    // Captures nothing so that it can serve as stb's plain function pointer; the output vector
    // travels through `context`. It appends, so the bytes may come in one block or several.
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        const auto* from = static_cast<const unsigned char*>(data);
        bytes->insert(bytes->end(), from, from + size);
    };
    // The row length is given in bytes, not pixels: 1920 for a colour picture 640 pixels wide.
    stbi_write_png_to_func(append, &out, rgb.cols, rgb.rows, rgb.channels(), rgb.data,
                           static_cast<int>(rgb.step[0]));
    return out;
}

} // namespace

// The outer edges of the picture, clockwise from the top-left: the far corner is (w, h), not the
// last pixel's (w - 1, h - 1).
std::array<cv::Point2f, 4> CompiledTarget::corners() const {
    const auto w = static_cast<float>(reference.cols);
    const auto h = static_cast<float>(reference.rows);
    return {cv::Point2f(0.0f, 0.0f), cv::Point2f(w, 0.0f), cv::Point2f(w, h), cv::Point2f(0.0f, h)};
}

// A card 200 mm wide with a 640-pixel reference gives 0.2 / 640 = 0.0003125 m. Without a reference
// it gives 0 instead of dividing by zero.
double CompiledTarget::metresPerPixel() const {
    return reference.cols > 0 ? printedWidthMm / 1000.0 / reference.cols : 0.0;
}

// Moves the origin to the picture's centre and scales to metres, with y still pointing down and
// the card in the plane z = 0. On a 640 x 480 reference printed 200 mm wide, pixel (0, 0) becomes
// (-0.1, -0.075, 0); the height follows from the same scale, so only the width is stored.
cv::Point3f CompiledTarget::onCard(cv::Point2f p) const {
    const double m = metresPerPixel();
    return {static_cast<float>((p.x - reference.cols * 0.5) * m),
            static_cast<float>((p.y - reference.rows * 0.5) * m), 0.0f};
}

// Gives a borrowed pointer, good for as long as the target has an owner, or null when no target
// has that name.
const CompiledTarget* TargetDatabase::find(const std::string& name) const {
    for (const auto& t : targets)
        if (t->name == name)
            return t.get();
    return nullptr;
}

namespace {

// The whole file's bytes: the magic, the version and the sections in the reader's order.
Writer encodeTarget(const CompiledTarget& target) {
    // The sections below must stay in the order `parse` reads them; a new or moved one needs the
    // same change there and a new `kTargetFileVersion`.
    Writer out;
    out.bytes(kMagic, sizeof kMagic);
    out.number<std::uint32_t>(kTargetFileVersion);
    // Fills a separate writer and moves its bytes out, so that `section` knows the length before
    // it writes the header. The move has to be spelled out because `data()` returns a reference,
    // which would otherwise be copied.
    auto payload = [](auto fill) {
        Writer w;
        fill(w);
        return std::move(w.data());
    };
    out.section("NAME",
                payload([&](Writer& w) { w.bytes(target.name.data(), target.name.size()); }));
    out.section("WDTH", payload([&](Writer& w) { w.number<double>(target.printedWidthMm); }));
    out.section("REFP", encodePng(target.reference));
    out.section("KEYP", payload([&](Writer& w) {
                    w.number<std::uint32_t>(static_cast<std::uint32_t>(target.keypoints.size()));
                    for (const cv::KeyPoint& k : target.keypoints) {
                        w.number<float>(k.pt.x);
                        w.number<float>(k.pt.y);
                        w.number<float>(k.size);
                        w.number<float>(k.angle);
                        w.number<float>(k.response);
                        w.number<std::int32_t>(k.octave);
                    }
                }));
    out.section("DESC", payload([&](Writer& w) {
                    w.number<std::uint32_t>(static_cast<std::uint32_t>(target.descriptors.rows));
                    // The constant rather than the matrix's own column count: a target without
                    // keypoints may have an empty matrix with 0 columns, and the reader insists on
                    // 32.
                    w.number<std::uint32_t>(kDescriptorBytes);
                    // Row by row, since a matrix may have gaps between its rows in memory.
                    for (int r = 0; r < target.descriptors.rows; ++r)
                        w.bytes(target.descriptors.ptr(r), kDescriptorBytes);
                }));
    out.section("TRCK", payload([&](Writer& w) {
                    w.number<std::uint32_t>(
                        static_cast<std::uint32_t>(target.trackingPoints.size()));
                    for (const cv::Point2f& p : target.trackingPoints) {
                        w.number<float>(p.x);
                        w.number<float>(p.y);
                    }
                }));
    out.section("QUAL", payload([&](Writer& w) {
                    // Taken from the keypoints and not from `quality.features`, because the reader
                    // refuses a rating whose count differs from the keypoint count.
                    w.number<std::int32_t>(static_cast<std::int32_t>(target.keypoints.size()));
                    w.number<double>(target.quality.coverage);
                    w.number<double>(target.quality.distinctiveness);
                    w.number<double>(target.quality.crossDistinctiveness);
                    w.number<double>(target.quality.score);
                }));
    out.section("PRNT", encodePng(target.printed));
    return out;
}

} // namespace

// Checks the target, encodes it whole in memory, then writes and renames. Until the rename
// succeeds, an existing file of that name stays as it was.
Result<void> writeTargetFile(const std::filesystem::path& file, const CompiledTarget& target) {
    const std::string where = file.string();
    auto fail = [&](std::string what) { return Result<void>::failure(where, std::move(what)); };
    // The reader's rules, checked before anything is written, so that no file is made that this
    // build would refuse.
    if (target.name.empty() || target.name.size() > kMaxNameBytes)
        return fail("cannot write a target whose name is empty or longer than " +
                    std::to_string(kMaxNameBytes) + " bytes");
    if (target.reference.empty() || target.reference.type() != CV_8UC1 || target.printed.empty() ||
        target.printed.type() != CV_8UC3)
        return fail("cannot write target \"" + target.name +
                    "\": it needs a grey reference picture and a colour printed picture");
    // Width and type matter only when there are keypoints: a target with none may carry an empty
    // matrix of any type.
    if (target.descriptors.rows != static_cast<int>(target.keypoints.size()) ||
        (!target.keypoints.empty() &&
         (target.descriptors.cols != kDescriptorBytes || target.descriptors.type() != CV_8U)))
        return fail("cannot write target \"" + target.name + "\": expected one " +
                    std::to_string(kDescriptorBytes) + "-byte descriptor per keypoint");

    Writer out = encodeTarget(target);

    // Written beside the file and renamed over it, so that a failed write never leaves half a
    // target where the old one was.
    std::filesystem::path partial = file;
    // Added to the end of the full name, so the partial file lies in the same folder and the
    // rename stays within one file system.
    partial += ".partial";
    {
        // `trunc` clears away whatever an earlier interrupted write left under this name.
        std::ofstream f(partial, std::ios::binary | std::ios::trunc);
        if (!f)
            return fail("cannot open " + partial.string() + " for writing");
        f.write(reinterpret_cast<const char*>(out.data().data()),
                static_cast<std::streamsize>(out.data().size()));
        // Closed by hand before the test, since buffered bytes may reach the disk only now and a
        // full disk may show up only here. The destructor would swallow that error.
        f.close();
        if (!f) {
            // A failed clean-up is not reported; the write that failed is the problem the caller
            // needs.
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return fail("writing " + std::to_string(out.data().size()) + " bytes failed");
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    if (ec) {
        // Kept before the clean-up, which reuses `ec` and would overwrite the reason for the
        // failed rename.
        const std::string why = ec.message();
        std::filesystem::remove(partial, ec);
        return fail("cannot replace the file: " + why);
    }
    return {};
}

Result<CompiledTarget> readTargetFile(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::ifstream f(file, std::ios::binary);
    if (!f)
        return Result<CompiledTarget>::failure(name, "cannot open the target file");
    // Stream-buffer iterators copy every byte, white space included. The extra parentheses around
    // the first argument keep the line from being parsed as a function declaration.
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    if (f.bad())
        return Result<CompiledTarget>::failure(name, "reading the target file failed");
    // The reader borrows `data`, while the target it yields holds copies of its text, points and
    // pixels, so the buffer can go when this function returns.
    Reader in(name, data);
    try {
        return parse(in);
    } catch (const Fault& fault) {
        return Result<CompiledTarget>::failure(fault.where, fault.what);
    }
}

// Loads what it can: a file that fails or repeats a name adds to `problems` and the others still
// load. A folder that cannot be listed gives one problem and no targets.
TargetDatabase loadTargetDatabase(const std::filesystem::path& folder) {
    TargetDatabase db;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().extension() == kTargetFileExtension && it->is_regular_file(ec))
            files.push_back(it->path());
    }
    if (ec) {
        db.problems.push_back({folder.string(), "cannot list the target folder: " + ec.message()});
        return db;
    }
    // Directory order is unspecified, and the order here also decides which of two files with the
    // same target name is kept.
    std::sort(files.begin(), files.end());
    // The files are read side by side (each is mostly PNG decoding, and they share nothing), then
    // taken in name order, so the database is the same however the reads interleave.
    std::vector<std::optional<Result<CompiledTarget>>> read(files.size());
    // The next file nobody has taken yet. Each `next++` gives a different index, so no two threads
    // write the same slot of `read`, and its size stays fixed while they run; no lock is needed.
    std::atomic<std::size_t> next{0};
    auto reader = [&] {
        // A thread stops at its first index past the end, so slow files hold up only the thread
        // reading them.
        for (std::size_t i = next++; i < files.size(); i = next++)
            read[i].emplace(readTargetFile(files[i]));
    };
    {
        // The calling thread reads too, so one fewer helper is started: 10 files on 8 hardware
        // threads give 7 helpers, 3 files give 2. With no files nothing is subtracted, as 0 - 1
        // would wrap to a huge count. `hardware_concurrency` may return 0 when it does not know,
        // hence the `max`.
        const std::size_t helpers =
            std::min<std::size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency())) -
            (files.empty() ? 0 : 1);
        // The threads join where this block ends, so every slot is filled before the loop below
        // looks at it. The block must stay ahead of that loop.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < helpers; ++i)
            threads.emplace_back(reader);
        reader();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path& file = files[i];
        // Every index was drawn by some thread above, so the optional holds a result, either a
        // target or its problems.
        Result<CompiledTarget>& target = *read[i];
        if (!target) {
            db.problems.insert(db.problems.end(), target.problems().begin(),
                               target.problems().end());
            continue;
        }
        // Searches the targets accepted so far, so the first file in sorted order keeps the name.
        if (db.find(target->name)) {
            db.problems.push_back({file.string(), "the target \"" + target->name +
                                                      "\" is already loaded from an earlier file; "
                                                      "this one is left out"});
            continue;
        }
        // Moved out of the result to spare copying the pictures, then shared as const, so its
        // holders can read it but not change it.
        db.targets.push_back(std::make_shared<const CompiledTarget>(std::move(target.value())));
    }
    return db;
}

} // namespace aula::vision
