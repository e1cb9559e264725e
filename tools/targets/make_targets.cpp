// aula-make-targets: compiles the printed cards into target files, rates them as a set, and
// writes the print sheet (PNG and PDF, A4 portrait) with every card at its printed size.
//
//     aula-make-targets --out DIR --sheet DIR CARD.png:NAME:WIDTH_MM ...
//
// Exits 1, writing nothing, when the input is bad or any target is poor; each poor target gets a
// line with its reasons, so that a build that runs this fails saying what to change.
#include "backends/vision/target_compiler.h"
#include "backends/vision/target_file.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <iostream>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using aula::vision::CompiledTarget;

namespace {

// A4 portrait, and the PNG's resolution.
constexpr double kSheetWidthMm = 210.0;
constexpr double kSheetHeightMm = 297.0;
constexpr double kSheetDpi = 300.0;
constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
// Layout of the sheet, in millimetres: the margin a printer leaves, the gap between cards, the
// line of text under each card, and the cut marks just outside each card's corners.
constexpr double kMarginMm = 10.0;
constexpr double kGapMm = 8.0;
constexpr double kLabelMm = 7.0;
constexpr double kCutGapMm = 1.5;
constexpr double kCutLengthMm = 4.0;
// Widths a card may be printed at: a sensible card, and no wider than the sheet.
constexpr double kMinWidthMm = 20.0;
constexpr double kMaxWidthMm = kSheetWidthMm - 2 * kMarginMm;

struct Card {
    fs::path picture;
    std::string name;
    double widthMm = 0.0;
};

struct Placed {
    const CompiledTarget* target = nullptr;
    double x = 0, y = 0; // the card's top-left on the sheet, mm
    double w = 0, h = 0; // its size on the sheet, mm (turned a quarter when `turned`)
    bool turned = false;
};

void usage(std::ostream& out) {
    out << "usage: aula-make-targets --out DIR --sheet DIR CARD.png:NAME:WIDTH_MM ...\n"
           "  compiles each card into DIR/NAME.target, rates the set, and writes\n"
           "  print-sheet.png and print-sheet.pdf (A4, every card at its printed width)\n";
}

std::optional<Card> parseCard(const std::string& arg, std::string& error) {
    // The picture's path may itself hold colons, so the name and width are taken from the right.
    const auto widthColon = arg.rfind(':');
    const auto nameColon = widthColon == std::string::npos || widthColon == 0
                               ? std::string::npos
                               : arg.rfind(':', widthColon - 1);
    if (nameColon == std::string::npos) {
        error = "\"" + arg + "\": expected CARD.png:NAME:WIDTH_MM";
        return std::nullopt;
    }
    Card card;
    card.picture = arg.substr(0, nameColon);
    card.name = arg.substr(nameColon + 1, widthColon - nameColon - 1);
    const std::string width = arg.substr(widthColon + 1);
    if (card.picture.empty()) {
        error = "\"" + arg + "\": the card's picture is missing before NAME";
        return std::nullopt;
    }
    const bool nameOk =
        !card.name.empty() && std::all_of(card.name.begin(), card.name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '_' || c == '-';
        });
    if (!nameOk) {
        error = "\"" + arg + "\": expected a NAME of letters, digits, '_' and '-', found \"" +
                card.name + "\"";
        return std::nullopt;
    }
    const char* end = width.data() + width.size();
    auto [stop, ec] = std::from_chars(width.data(), end, card.widthMm);
    if (width.empty() || ec != std::errc() || stop != end || !std::isfinite(card.widthMm) ||
        card.widthMm < kMinWidthMm || card.widthMm > kMaxWidthMm) {
        char range[64];
        std::snprintf(range, sizeof range, "%.0f to %.0f", kMinWidthMm, kMaxWidthMm);
        error = "\"" + arg + "\": expected WIDTH_MM a number of millimetres from " + range +
                ", found \"" + width + "\"";
        return std::nullopt;
    }
    return card;
}

std::string sizeText(const CompiledTarget& t) {
    const double heightMm = t.printedWidthMm * t.reference.rows / t.reference.cols;
    char text[96];
    std::snprintf(text, sizeof text, "%.0f x %.0f mm", t.printedWidthMm, heightMm);
    return text;
}

// Shelves of cards, left to right and top to bottom; every card upright or every card turned a
// quarter, whichever fits the sheet (upright first). Empty when neither does.
std::vector<Placed> layout(const std::vector<CompiledTarget>& targets) {
    for (bool turned : {false, true}) {
        std::vector<Placed> placed;
        double x = kMarginMm, y = kMarginMm, shelf = 0.0;
        bool fits = true;
        for (const CompiledTarget& t : targets) {
            const double along = t.printedWidthMm;
            const double across = along * t.reference.rows / t.reference.cols;
            Placed p{&t, 0, 0, turned ? across : along, turned ? along : across, turned};
            if (x + p.w > kSheetWidthMm - kMarginMm + 1e-9 && x > kMarginMm) {
                x = kMarginMm;
                y += shelf + kLabelMm + kGapMm;
                shelf = 0.0;
            }
            p.x = x;
            p.y = y;
            if (p.x + p.w > kSheetWidthMm - kMarginMm + 1e-9 ||
                p.y + p.h + kLabelMm > kSheetHeightMm - kMarginMm + 1e-9) {
                fits = false;
                break;
            }
            x += p.w + kGapMm;
            shelf = std::max(shelf, p.h);
            placed.push_back(p);
        }
        if (fits)
            return placed;
    }
    return {};
}

// The printed picture as a cairo surface (cairo's ARGB32 is B, G, R, A in memory on the
// little-endian machines this runs on, and alpha 255 makes it opaque).
cairo_surface_t* cardSurface(const cv::Mat& bgr) {
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bgra.cols, bgra.rows);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int r = 0; r < bgra.rows; ++r)
        std::copy_n(bgra.ptr(r), bgra.cols * 4, data + r * stride);
    cairo_surface_mark_dirty(s);
    return s;
}

// The one drawing of the sheet, in millimetres, for the PNG and the PDF alike.
void drawSheet(cairo_t* cr, const std::vector<Placed>& cards) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const Placed& p : cards) {
        const CompiledTarget& t = *p.target;
        cairo_surface_t* picture = cardSurface(t.printed);
        cairo_save(cr);
        cairo_translate(cr, p.x, p.y);
        if (p.turned) {
            // A quarter turn clockwise: the card's top edge runs down the sheet's right side.
            cairo_translate(cr, p.w, 0);
            cairo_rotate(cr, std::numbers::pi / 2);
        }
        cairo_scale(cr, t.printedWidthMm / t.printed.cols, t.printedWidthMm / t.printed.cols);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(picture);

        // Cut marks: short lines off each corner, clear of the card.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.15);
        for (double cx : {p.x, p.x + p.w})
            for (double cy : {p.y, p.y + p.h}) {
                const double sx = cx == p.x ? -1.0 : 1.0, sy = cy == p.y ? -1.0 : 1.0;
                cairo_move_to(cr, cx + sx * kCutGapMm, cy);
                cairo_line_to(cr, cx + sx * (kCutGapMm + kCutLengthMm), cy);
                cairo_move_to(cr, cx, cy + sy * kCutGapMm);
                cairo_line_to(cr, cx, cy + sy * (kCutGapMm + kCutLengthMm));
            }
        cairo_stroke(cr);

        const std::string label = t.name + " \u2014 " + sizeText(t);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 3.5);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, label.c_str(), &extents);
        cairo_move_to(cr, p.x + (p.w - extents.width) / 2 - extents.x_bearing,
                      p.y + p.h + kLabelMm - 1.5);
        cairo_show_text(cr, label.c_str());
    }
}

bool writeSheet(const fs::path& folder, const std::vector<Placed>& cards, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = folder.string() + ": cannot make the sheet's folder: " + ec.message();
        return false;
    }
    const double pxPerMm = kSheetDpi / kMmPerInch;
    const int widthPx = static_cast<int>(std::lround(kSheetWidthMm / kMmPerInch * kSheetDpi));
    const int heightPx = static_cast<int>(std::lround(kSheetHeightMm / kMmPerInch * kSheetDpi));

    const fs::path png = folder / "print-sheet.png";
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, widthPx, heightPx);
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, pxPerMm, pxPerMm);
    drawSheet(cr, cards);
    cairo_destroy(cr);
    const cairo_status_t pngStatus = cairo_surface_write_to_png(image, png.c_str());
    cairo_surface_destroy(image);
    if (pngStatus != CAIRO_STATUS_SUCCESS) {
        error = png.string() + ": cannot write the sheet: " + cairo_status_to_string(pngStatus);
        return false;
    }

    const fs::path pdf = folder / "print-sheet.pdf";
    const double ptPerMm = kPointsPerInch / kMmPerInch;
    cairo_surface_t* document =
        cairo_pdf_surface_create(pdf.c_str(), kSheetWidthMm * ptPerMm, kSheetHeightMm * ptPerMm);
    cr = cairo_create(document);
    cairo_scale(cr, ptPerMm, ptPerMm);
    drawSheet(cr, cards);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(document);
    const cairo_status_t pdfStatus = cairo_surface_status(document);
    cairo_surface_destroy(document);
    if (pdfStatus != CAIRO_STATUS_SUCCESS) {
        error = pdf.string() + ": cannot write the sheet: " + cairo_status_to_string(pdfStatus);
        return false;
    }
    return true;
}

int run(int argc, char** argv) {
    fs::path out, sheet;
    std::vector<Card> cards;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            return 0;
        }
        if (arg == "--out" || arg == "--sheet") {
            if (i + 1 >= argc) {
                std::cerr << "aula-make-targets: " << arg << " needs a folder\n";
                return 1;
            }
            (arg == "--out" ? out : sheet) = argv[++i];
            continue;
        }
        if (arg.starts_with("--")) {
            std::cerr << "aula-make-targets: unknown option " << arg << "\n";
            usage(std::cerr);
            return 1;
        }
        std::string error;
        auto card = parseCard(arg, error);
        if (!card) {
            std::cerr << "aula-make-targets: " << error << "\n";
            return 1;
        }
        for (const Card& c : cards)
            if (c.name == card->name) {
                std::cerr << "aula-make-targets: \"" << arg << "\": the name " << card->name
                          << " is given twice\n";
                return 1;
            }
        cards.push_back(*card);
    }
    if (out.empty() || sheet.empty() || cards.empty()) {
        std::cerr << "aula-make-targets: expected --out DIR, --sheet DIR and at least one card\n";
        usage(std::cerr);
        return 1;
    }

    std::vector<CompiledTarget> targets;
    for (const Card& card : cards) {
        std::error_code ec;
        if (!fs::is_regular_file(card.picture, ec)) {
            std::cerr << "aula-make-targets: " << card.picture.string()
                      << ": no such picture (card " << card.name << ")\n";
            return 1;
        }
        const cv::Mat picture = cv::imread(card.picture.string(), cv::IMREAD_COLOR);
        if (picture.empty()) {
            std::cerr << "aula-make-targets: " << card.picture.string()
                      << ": not a picture this build can read (card " << card.name << ")\n";
            return 1;
        }
        targets.push_back(aula::vision::compileTarget(card.name, picture, card.widthMm));
    }
    aula::vision::rateTargets(targets);

    bool poor = false;
    std::printf("%-14s %8s %9s %16s %8s %6s\n", "target", "features", "coverage", "distinctiveness",
                "cross", "score");
    for (const CompiledTarget& t : targets) {
        const auto& q = t.quality;
        std::printf("%-14s %8d %8.0f%% %15.0f%% %7.0f%% %6.1f\n", t.name.c_str(), q.features,
                    q.coverage * 100, q.distinctiveness * 100, q.crossDistinctiveness * 100,
                    q.score);
    }
    for (const CompiledTarget& t : targets) {
        const std::string reasons = aula::vision::poorTargetReasons(t);
        if (!reasons.empty()) {
            std::fprintf(
                stderr, "aula-make-targets: %s (%s) is a poor target: %s\n", t.name.c_str(),
                cards[static_cast<std::size_t>(&t - targets.data())].picture.string().c_str(),
                reasons.c_str());
            poor = true;
        }
    }
    if (poor)
        return 1;

    const std::vector<Placed> placed = layout(targets);
    if (placed.empty()) {
        std::cerr << "aula-make-targets: the cards do not fit on one A4 sheet at their printed "
                     "widths; print them narrower\n";
        return 1;
    }

    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::cerr << "aula-make-targets: " << out.string()
                  << ": cannot make the folder: " << ec.message() << "\n";
        return 1;
    }
    for (const CompiledTarget& t : targets) {
        const aula::Result<void> written =
            aula::vision::writeTargetFile(out / (t.name + aula::vision::kTargetFileExtension), t);
        if (!written) {
            std::cerr << "aula-make-targets: " << written.message() << "\n";
            return 1;
        }
    }
    std::string error;
    if (!writeSheet(sheet, placed, error)) {
        std::cerr << "aula-make-targets: " << error << "\n";
        return 1;
    }
    std::printf("%zu targets in %s, the print sheet in %s\n", targets.size(), out.string().c_str(),
                sheet.string().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "aula-make-targets: " << e.what() << "\n";
    }
    // Cairo and fontconfig keep their font caches until told to let go; releasing them here keeps
    // the leak checker of sanitizer builds (which run this tool as a build step) to our own memory.
    cairo_debug_reset_static_data();
    FcFini();
    return status;
}
