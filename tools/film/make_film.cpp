// Writes the app's heart film, or checks a written one against fresh renders. Run from anywhere;
// the film's place defaults to the source tree's assets/video/v6_x264.mp4.
//
//     aula-make-film [FILE]          writes FILE
//     aula-make-film --check [FILE]  renders again and compares FILE with what it would write
//     aula-make-film --pictures DIR  also writes two frames a second (and the last) as PNGs
//     aula-make-film --scene FILE    draws another scene than tools/film/pelicula.json
//
// The pictures are the scene tools/film/pelicula.json drawn by the desktop renderer off screen:
// a title card, the heart model beating (its Animator's scale curve) and swinging, a wipe that
// opens it onto the inside model, and an end card. The sound is the heartbeat clip, one beat at
// every repeat of the animator's curve, so that each pulse of the picture has its sound. The film
// is 16 s of 640x360 at 24 frames a second, H.264 and AAC in MP4.
//
// The check cannot compare bytes: llvmpipe's output follows the CPU it runs on, and so would the
// encoded film. It compares what a viewer sees and hears instead: the streams' codecs, sizes,
// frame rate and length, the first frame, the last and one a second with fresh renders within a
// small tolerance, block by block, and the sound's loudness over time with the beats of a fresh
// track. A stale or damaged film fails, naming what differs.
#include "app/runtime.h"
#include "backends/desktop/window/desktop_host.h"
#include "film/film_media.h"
#include "platform/core/failure.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_manager.h"
#include "platform/services/animation.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <numbers>
#include <optional>
#include <sndfile.h>
#include <string>
#include <string_view>
#include <vector>

namespace aula::tools {
namespace {

constexpr FilmFormat kFormat{640, 360, 24, 44100};
constexpr double kLength = 16.0;
constexpr int kFrames = static_cast<int>(kLength * 24);
constexpr std::uintmax_t kMostBytes = 2 * 1024 * 1024;

// The film's timeline, in seconds.
constexpr double kHeartFrom = 3.0;  // the title card dissolves into the beating heart
constexpr double kDissolve = 0.5;   // how long a dissolve lasts
constexpr double kOpenFrom = 9.0;   // the wipe that opens the heart
constexpr double kOpenUntil = 10.0; // from here the inside shows
constexpr double kEndFrom = 13.5;   // the heart dissolves into the end card
constexpr double kSwingDegrees = 35.0;
constexpr double kSwingSeconds = 6.0;

enum class Card { None, Title, End };
enum class Model { Outside, Inside };

// What one picture of the film shows.
struct Shot {
    Card card = Card::None;
    Model model = Model::Outside;
};

enum class Transition { None, Dissolve, Wipe };

// A frame: one shot, or two mixed by a transition `mix` of the way from `from` to `to`.
struct Moment {
    Shot from;
    Shot to;
    Transition transition = Transition::None;
    double mix = 0.0;
};

Moment momentAt(double t) {
    const Shot title{Card::Title, Model::Outside};
    const Shot outside{Card::None, Model::Outside};
    const Shot inside{Card::None, Model::Inside};
    const Shot end{Card::End, Model::Inside};
    if (t < kHeartFrom)
        return {title, title};
    if (t < kHeartFrom + kDissolve)
        return {title, outside, Transition::Dissolve, (t - kHeartFrom) / kDissolve};
    if (t < kOpenFrom)
        return {outside, outside};
    if (t < kOpenUntil)
        return {outside, inside, Transition::Wipe, (t - kOpenFrom) / (kOpenUntil - kOpenFrom)};
    if (t < kEndFrom)
        return {inside, inside};
    if (t < kEndFrom + kDissolve)
        return {inside, end, Transition::Dissolve, (t - kEndFrom) / kDissolve};
    return {end, end};
}

// Whether the heart shows at `t`, so that its beats sound.
bool heartShows(double t) {
    return t >= kHeartFrom && t < kEndFrom + kDissolve;
}

// The parts of the film's scene that its shots show or hide, and the animator of the pulse.
struct Objects {
    SceneObject* giro = nullptr;
    SceneObject* exterior = nullptr;
    SceneObject* interior = nullptr;
    SceneObject* rotulosExterior = nullptr;
    SceneObject* rotulosInterior = nullptr;
    SceneObject* cartelInicio = nullptr;
    SceneObject* cartelFin = nullptr;
    Animator* latido = nullptr;
};

class Film {
public:
    Film(Runtime& runtime, DesktopHost& host) : runtime_(runtime), host_(host) {}

    // Loads the scene and finds its parts; the problem says what is missing.
    std::optional<std::string> open(const std::filesystem::path& scene) {
        Engine& engine = *runtime_.engine;
        engine.transcript().setRecording(true);
        engine.scenes().loadSceneFile(scene);
        engine.switchSceneNow();
        if (auto problem = errors())
            return problem;
        // Every part is active when the scene loads, so that it can be found by its name; each
        // shot then shows the ones it needs.
        Scene& s = engine.activeScene();
        std::string missing;
        auto find = [&](std::string_view name) {
            SceneObject* o = s.find(name);
            if (!o)
                missing += (missing.empty() ? "" : ", ") + ('"' + std::string(name) + '"');
            return o;
        };
        o_.giro = find("Giro");
        o_.exterior = find("CorazonExterior");
        o_.interior = find("CorazonInterior");
        o_.rotulosExterior = find("RotulosExterior");
        o_.rotulosInterior = find("RotulosInterior");
        o_.cartelInicio = find("CartelInicio");
        o_.cartelFin = find("CartelFin");
        SceneObject* latido = find("Latido");
        if (!missing.empty())
            return scene.string() + ": the film's scene has no active object named " + missing;
        o_.latido = latido->getComponent<Animator>();
        if (!o_.latido || o_.latido->scaleCurve().empty())
            return scene.string() + ": the object \"Latido\" needs an Animator with a scale curve";
        return errors();
    }

    // Moves the film on to frame `n` (frames are taken in order, from 0): the engine ticks by one
    // frame's time, the heart swings, and a beat is noted whenever the animator's curve starts
    // again while the heart shows.
    std::optional<std::string> advanceTo(int n) {
        const double t = static_cast<double>(n) / kFormat.framesPerSecond;
        runtime_.engine->tick(n == 0 ? 0.0 : 1.0 / kFormat.framesPerSecond);
        const double yaw =
            kSwingDegrees * std::sin(2.0 * std::numbers::pi * (t - kHeartFrom) / kSwingSeconds);
        o_.giro->transform().localRotation =
            glm::angleAxis(static_cast<float>(glm::radians(yaw)), glm::vec3(0.0f, 1.0f, 0.0f));
        // The beat's sound starts where the curve last started again: this frame's time less how
        // far into its repeat the state time is.
        const double period = static_cast<double>(o_.latido->scaleCurve().back().x);
        const double beat = t - std::fmod(static_cast<double>(o_.latido->stateTime()), period);
        if (heartShows(t) && (beats_.empty() || beat - beats_.back() > 0.5))
            beats_.push_back(beat);
        return errors();
    }

    // The picture of the frame last advanced to.
    FilmPicture picture(double t) {
        const Moment m = momentAt(t);
        FilmPicture from = draw(m.from);
        if (m.transition == Transition::None)
            return from;
        const FilmPicture to = draw(m.to);
        const int w = from.width;
        // A dissolve mixes the two pictures; a wipe opens the second from the left, behind a
        // bright edge, as a cut through the heart, while the captions above and below it change
        // in a quick dissolve halfway.
        const double edge = m.mix * (w + 24) - 12;
        const int band = from.height * 16 / 100;
        for (int y = 0; y < from.height; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t p = (static_cast<std::size_t>(y) * w + x) * 4;
                double a = m.transition == Transition::Wipe
                               ? std::clamp((m.mix - 0.4) / 0.2, 0.0, 1.0)
                               : m.mix;
                double glow = 0.0;
                if (m.transition == Transition::Wipe && y >= band && y < from.height - band) {
                    a = std::clamp((edge - x) / 4.0 + 0.5, 0.0, 1.0);
                    glow = std::max(0.0, 1.0 - std::abs(edge - x) / 3.0);
                }
                for (int c = 0; c < 3; ++c) {
                    const double v = from.rgba[p + c] * (1.0 - a) + to.rgba[p + c] * a;
                    from.rgba[p + c] = static_cast<std::uint8_t>(
                        std::lround(std::clamp(v + (255.0 - v) * glow, 0.0, 255.0)));
                }
            }
        return from;
    }

    // Where each beat of the sound starts, in seconds.
    const std::vector<double>& beats() const { return beats_; }

private:
    FilmPicture draw(const Shot& shot) {
        o_.cartelInicio->setActive(shot.card == Card::Title);
        o_.cartelFin->setActive(shot.card == Card::End);
        o_.exterior->setActive(shot.model == Model::Outside);
        o_.interior->setActive(shot.model == Model::Inside);
        o_.rotulosExterior->setActive(shot.model == Model::Outside);
        o_.rotulosInterior->setActive(shot.model == Model::Inside);
        host_.pumpEvents();
        host_.drawAndPresent();
        Picture frame = host_.renderer().readFrame();
        return {frame.width, frame.height, std::move(frame.rgba)};
    }

    // The error lines the engine wrote since the last look, as a problem: a scene that does not
    // draw as written must not make a film.
    std::optional<std::string> errors() {
        Transcript& transcript = runtime_.engine->transcript();
        std::optional<std::string> problem;
        for (const Transcript::Line& line : transcript.lines())
            if (line.body.starts_with("log error ") && !problem)
                problem = "the engine reported: " + line.body.substr(10);
        transcript.clear();
        return problem;
    }

    Runtime& runtime_;
    DesktopHost& host_;
    Objects o_;
    std::vector<double> beats_;
};

// The heartbeat clip, mono, at the film's rate.
std::optional<std::string> readBeat(const std::filesystem::path& file, std::vector<float>& beat) {
    SF_INFO info{};
    SNDFILE* f = sf_open(file.string().c_str(), SFM_READ, &info);
    if (!f)
        return file.string() + ": cannot read it as sound (" + sf_strerror(nullptr) + ")";
    std::vector<float> all(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    if (info.samplerate != kFormat.sampleRate)
        return file.string() + ": its rate is " + std::to_string(info.samplerate) +
               " Hz, not the film's " + std::to_string(kFormat.sampleRate);
    beat.assign(static_cast<std::size_t>(read), 0.0f);
    for (std::size_t i = 0; i < beat.size(); ++i)
        for (int c = 0; c < info.channels; ++c)
            beat[i] += all[i * info.channels + c] / static_cast<float>(info.channels);
    return std::nullopt;
}

// The film's sound track: the clip at each beat, over silence.
std::vector<float> soundTrack(const std::vector<float>& beat, const std::vector<double>& beats) {
    std::vector<float> track(static_cast<std::size_t>(kLength * kFormat.sampleRate), 0.0f);
    for (double at : beats) {
        const auto start = static_cast<std::size_t>(std::lround(at * kFormat.sampleRate));
        for (std::size_t i = 0; i < beat.size() && start + i < track.size(); ++i)
            track[start + i] += beat[i];
    }
    return track;
}

// Loudness in windows of 10 ms.
std::vector<double> loudness(const std::vector<float>& sound) {
    const std::size_t window = kFormat.sampleRate / 100;
    std::vector<double> out(sound.size() / window);
    for (std::size_t w = 0; w < out.size(); ++w) {
        double sum = 0.0;
        for (std::size_t i = 0; i < window; ++i)
            sum += static_cast<double>(sound[w * window + i]) * sound[w * window + i];
        out[w] = std::sqrt(sum / static_cast<double>(window));
    }
    return out;
}

// How a decoded frame differs from a fresh render: the mean over the whole picture and the worst
// 16x16 block's mean, in levels of 0..255 over the three colours.
struct Difference {
    double mean = 0.0;
    double worstBlock = 0.0;
    int blockX = 0, blockY = 0;
};

Difference compare(const FilmPicture& a, const FilmPicture& b) {
    Difference d;
    const int block = 16;
    double total = 0.0;
    for (int by = 0; by < a.height; by += block)
        for (int bx = 0; bx < a.width; bx += block) {
            double sum = 0.0;
            int n = 0;
            for (int y = by; y < std::min(by + block, a.height); ++y)
                for (int x = bx; x < std::min(bx + block, a.width); ++x) {
                    const std::size_t p = (static_cast<std::size_t>(y) * a.width + x) * 4;
                    for (int c = 0; c < 3; ++c)
                        sum += std::abs(int(a.rgba[p + c]) - int(b.rgba[p + c]));
                    n += 3;
                }
            total += sum;
            if (sum / n > d.worstBlock) {
                d.worstBlock = sum / n;
                d.blockX = bx;
                d.blockY = by;
            }
        }
    d.mean = total / (3.0 * a.width * a.height);
    return d;
}

// A decoded frame may differ from a fresh render by the encoder's loss and by the last bits of
// the software renderer on another CPU; a changed scene, title or timing differs by far more.
constexpr double kMostMeanDifference = 3.0;
constexpr double kMostBlockDifference = 24.0;

struct Options {
    bool check = false;
    std::filesystem::path file;
    std::filesystem::path pictures;
    std::filesystem::path scene;
};

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// What the committed film's streams say that the film would not: each a line.
std::vector<std::string> streamProblems(const FilmStreams& streams, std::uintmax_t bytes) {
    std::vector<std::string> problems;
    auto expect = [&](bool holds, const std::string& what) {
        if (!holds)
            problems.push_back(what);
    };
    expect(bytes < kMostBytes, "it is " + std::to_string(bytes) + " bytes, not under 2 MB");
    expect(streams.videoCodec == "h264",
           "its pictures are \"" + streams.videoCodec + "\", not h264");
    expect(streams.width == kFormat.width && streams.height == kFormat.height,
           "its pictures are " + std::to_string(streams.width) + "x" +
               std::to_string(streams.height) + ", not " + std::to_string(kFormat.width) + "x" +
               std::to_string(kFormat.height));
    expect(std::abs(streams.framesPerSecond - kFormat.framesPerSecond) < 0.01,
           "it runs at " + fixed(streams.framesPerSecond, 3) + " frames a second, not " +
               std::to_string(kFormat.framesPerSecond));
    expect(streams.frames == kFrames,
           "it has " + std::to_string(streams.frames) + " frames, not " + std::to_string(kFrames));
    expect(std::abs(streams.duration - kLength) < 0.05,
           "it lasts " + fixed(streams.duration, 3) + " s, not " + fixed(kLength, 0) + " s");
    expect(streams.audioCodec == "aac" && streams.sampleRate == kFormat.sampleRate,
           streams.audioCodec.empty()
               ? std::string("it has no sound track")
               : "its sound is \"" + streams.audioCodec + "\" at " +
                     std::to_string(streams.sampleRate) + " Hz, not AAC at " +
                     std::to_string(kFormat.sampleRate) + " Hz");
    return problems;
}

// How far the decoded sound is from the fresh track: its loudness over time, 10 ms at a time,
// at the shift (up to 50 ms either way) that fits best. The beats must fall where the pulses
// are, within 20 ms, and sound like the clip.
std::optional<std::string> soundProblem(const std::vector<float>& track, std::vector<float> heard,
                                        std::string& summary) {
    const std::vector<double> fresh = loudness(track);
    heard.resize(track.size(), 0.0f);
    const std::vector<double> got = loudness(heard);
    double freshSum = 0.0;
    for (double v : fresh)
        freshSum += v;
    int bestLag = 0;
    double bestError = 0.0;
    for (int lag = -5; lag <= 5; ++lag) {
        double error = 0.0;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const auto j = static_cast<std::ptrdiff_t>(i) + lag;
            const double g = j >= 0 && j < static_cast<std::ptrdiff_t>(got.size())
                                 ? got[static_cast<std::size_t>(j)]
                                 : 0.0;
            error += std::abs(g - fresh[i]);
        }
        if (lag == -5 || error < bestError) {
            bestError = error;
            bestLag = lag;
        }
    }
    const double relative = bestError / std::max(freshSum, 1e-9);
    summary = "sound " + std::to_string(bestLag * 10) + " ms off, " + fixed(relative * 100.0, 1) +
              "% in loudness";
    if (std::abs(bestLag) > 2 || relative > 0.25)
        return "its sound is not the heartbeat at the pulses: it lies " +
               std::to_string(bestLag * 10) + " ms off at best, its loudness " +
               fixed(relative * 100.0, 1) + "% away from a fresh track's";
    return std::nullopt;
}

int run(const Options& options) {
    const std::filesystem::path source = AULA_SOURCE_DIR;
    const std::string film = options.file.string();
    auto fail = [&](const std::string& problem, int code = 1) {
        std::fprintf(stderr, "aula-make-film: %s\n", problem.c_str());
        return code;
    };
    std::vector<float> beat;
    if (auto problem = readBeat(source / "assets" / "audio" / "latido.wav", beat))
        return fail(*problem);

    // The frames the check compares: the first, the last, and one a second two frames after the
    // whole second, at the peak of the pulse, so that a change of the beat shows too.
    std::vector<std::int64_t> sampled{0};
    for (int n = 2; n < kFrames; n += kFormat.framesPerSecond)
        sampled.push_back(n);
    sampled.push_back(kFrames - 1);
    FilmStreams streams;
    std::vector<FilmPicture> decoded;
    std::vector<float> heard;
    std::vector<std::string> problems;
    auto stale = [&] {
        for (const std::string& p : problems)
            std::fprintf(stderr, "aula-make-film: %s: %s\n", film.c_str(), p.c_str());
        std::fprintf(stderr,
                     "aula-make-film: %s is stale; write it again with aula-make-film and "
                     "commit it\n",
                     film.c_str());
        return 1;
    };
    if (options.check) {
        std::error_code ec;
        const std::uintmax_t bytes = std::filesystem::file_size(options.file, ec);
        if (ec)
            return fail(film + ": cannot be read (" + ec.message() + ")");
        if (auto problem = readFilm(options.file, sampled, streams, decoded, heard))
            return fail(film + ": " + *problem);
        problems = streamProblems(streams, bytes);
        if (!problems.empty() || decoded.size() != sampled.size())
            return stale();
    }

    RuntimeOptions ro;
    ro.assetRoot = source / "assets";
    ro.echoLog = false;
    Runtime runtime(ro);
    std::unique_ptr<DesktopHost> host;
    try {
        DesktopOptions d;
        d.size = {kFormat.width, kFormat.height};
        d.visibility = WindowVisibility::Hidden;
        d.role = HostRole::Scenario;
        d.sound = false;
        host = std::make_unique<DesktopHost>(*runtime.engine, d);
    } catch (const ServiceFailure& e) {
        return fail(e.what(), 2);
    }
    Film shots(runtime, *host);
    if (auto problem = shots.open(options.scene))
        return fail(*problem);

    // The film is written beside its place and moved there once whole, so that a failure leaves
    // the one before as it was.
    const std::filesystem::path partial = options.file.string() + ".part";
    FilmWriter writer;
    if (!options.check) {
        std::error_code ec;
        if (options.file.has_parent_path())
            std::filesystem::create_directories(options.file.parent_path(), ec);
        if (auto problem = writer.open(partial, kFormat))
            return fail(partial.string() + ": " + *problem);
    }
    auto abandon = [&](const std::string& problem) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        return fail(problem);
    };
    // Every frame is ticked, so that the animator's curve and the beats it gives are the film's
    // own; the check draws only the frames it compares.
    auto sampledIt = sampled.begin();
    double worstMean = 0.0, worstBlock = 0.0;
    for (int n = 0; n < kFrames; ++n) {
        if (auto problem = shots.advanceTo(n))
            return abandon("frame " + std::to_string(n) + ": " + *problem);
        const bool isSample = sampledIt != sampled.end() && *sampledIt == n;
        if (options.check && !isSample)
            continue;
        const double t = static_cast<double>(n) / kFormat.framesPerSecond;
        const FilmPicture picture = shots.picture(t);
        // Pictures to look at: two a second, and the last.
        if (!options.pictures.empty() && (n % 12 == 0 || n == kFrames - 1)) {
            char name[32];
            std::snprintf(name, sizeof name, "%03d.png", n);
            std::error_code ec;
            std::filesystem::create_directories(options.pictures, ec);
            if (Result<void> written = writePng(
                    options.pictures / name, Picture{picture.width, picture.height, picture.rgba});
                !written)
                return abandon(written.message());
        }
        if (options.check) {
            const std::optional<FilmPicture> fresh = throughFilmColours(picture);
            if (!fresh)
                return fail("frame " + std::to_string(n) +
                            ": cannot convert the fresh render to the film's colours");
            if (fresh->width != kFormat.width || fresh->height != kFormat.height)
                return fail("frame " + std::to_string(n) + ": the renderer drew " +
                            std::to_string(fresh->width) + "x" + std::to_string(fresh->height) +
                            ", not the film's " + std::to_string(kFormat.width) + "x" +
                            std::to_string(kFormat.height));
            const Difference d =
                compare(*fresh, decoded[static_cast<std::size_t>(sampledIt - sampled.begin())]);
            worstMean = std::max(worstMean, d.mean);
            worstBlock = std::max(worstBlock, d.worstBlock);
            if (d.mean > kMostMeanDifference || d.worstBlock > kMostBlockDifference)
                problems.push_back("frame " + std::to_string(n) + " (" + fixed(t, 3) +
                                   " s) differs from a fresh render: by " + fixed(d.mean, 2) +
                                   " on average, by " + fixed(d.worstBlock, 2) +
                                   " in the 16x16 block at " + std::to_string(d.blockX) + "," +
                                   std::to_string(d.blockY));
        } else if (auto problem = writer.addFrame(picture)) {
            return abandon(partial.string() + ": " + *problem);
        }
        if (isSample)
            ++sampledIt;
    }
    std::vector<float> track = soundTrack(beat, shots.beats());

    if (options.check) {
        std::string sound;
        if (auto problem = soundProblem(track, std::move(heard), sound))
            problems.push_back(*problem);
        if (!problems.empty())
            return stale();
        std::printf("aula-make-film: %s is the film as rendered here (%zu frames compared, the "
                    "worst %s on average and %s in a block; %s)\n",
                    film.c_str(), decoded.size(), fixed(worstMean, 2).c_str(),
                    fixed(worstBlock, 2).c_str(), sound.c_str());
        return 0;
    }
    if (auto problem = writer.finish(std::move(track)))
        return abandon(partial.string() + ": " + *problem);
    std::error_code ec;
    std::filesystem::rename(partial, options.file, ec);
    if (ec)
        return abandon("cannot move " + partial.string() + " to " + film + ": " + ec.message());
    std::printf("aula-make-film: wrote %s (%d frames, %zu beats)\n", film.c_str(), kFrames,
                shots.beats().size());
    return 0;
}

} // namespace
} // namespace aula::tools

int main(int argc, char** argv) {
    aula::tools::Options options;
    std::optional<std::filesystem::path> file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--check") {
            options.check = true;
        } else if (a == "--pictures" && i + 1 < argc) {
            options.pictures = argv[++i];
        } else if (a == "--scene" && i + 1 < argc) {
            options.scene = argv[++i];
        } else if (!a.starts_with("--") && !file) {
            file = a;
        } else {
            std::fputs("usage: aula-make-film [--check] [--pictures DIR] [--scene FILE] [FILE]\n",
                       stderr);
            return 2;
        }
    }
    options.file =
        file ? *file : std::filesystem::path(AULA_SOURCE_DIR) / "assets" / "video" / "v6_x264.mp4";
    if (options.scene.empty())
        options.scene = std::filesystem::path(AULA_SOURCE_DIR) / "tools" / "film" / "pelicula.json";
    return aula::tools::run(options);
}
