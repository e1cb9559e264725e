// The main thread's CPU time of a frame that draws 10,000 distinct labels, through the desktop
// backend's TextRenderer and QuadBatch into a hidden window (on Mesa's software OpenGL with
// SDL_VIDEODRIVER=offscreen, which this program sets when no display is there). The labels are one
// to three Spanish words at a common UI size. A frame counts from the first label to the swap,
// after the GPU has finished, in CLOCK_THREAD_CPUTIME_ID: the software renderer's own threads do
// not count, only what the app's main thread spends.
//
// - `labels_10k_main_ms`: the same 10,000 labels frame after frame, as a screen full of text that
//   stays (a list, a panel): what every frame pays for them once they have been seen.
// - `labels_10k_settle_main_ms`: what the frames between pay once, while the same labels settle:
//   the second frame composes their line runs at its end and the third makes the record that the
//   frames after it follow (the two frames' sum).
// - `labels_10k_first_main_ms`: a new set of labels every frame, so every layout is new while the
//   glyphs repeat, as when a long list or a new panel opens.
// The first and the steady figures are each the median over several frames.

#include "backends/desktop/gl/quad_batch.h"
#include "backends/desktop/gl/text.h"
#include "backends/desktop/window/window.h"
#include "bench_figures.h"
#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <epoxy/gl.h>
#include <exception>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace aula;

constexpr int kLabels = 10000;
constexpr int kFrames = 15;
// The frames the same labels take to settle after their first: runs composed, then the record.
constexpr int kSettleFrames = 2;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kUiSize = 16;

const std::vector<std::string> kWords = {
    "Área",       "Metropolitana", "Señal",    "cámara",    "ficha",      "impresa",  "actividad",
    "Corazón",    "latido",        "Parque",   "bosque",    "campaña",    "Créditos", "Información",
    "útil",       "Portada",       "Volver",   "Siguiente", "Anterior",   "Aceptar",  "Cancelar",
    "Términos",   "correo",        "Enviar",   "Registro",  "Decorado",   "modelo",   "Estilo",
    "Deslizar",   "secuencia",     "imagen",   "Sonido",    "Pantalla",   "Niño",     "año",
    "Ajustes",    "Cargando",      "escena",   "Acción",    "opción",     "Menú",     "Ayuda",
    "pregunta",   "respuesta",     "Lección",  "número",    "página",     "Búsqueda", "Mapa",
    "Río",        "montaña",       "Océano",   "ciudad",    "Energía",    "luz",      "Química",
    "Física",     "Biología",      "Historia", "Geografía", "Matemática", "Pingüino", "Él",
    "<b>Nota</b>"};

// A new label each call: one to three words, of which the last may be a number, never the same
// text twice in a run (so no layout is ever found in the cache).
class Labels {
public:
    std::string next() {
        for (;;) {
            std::uniform_int_distribution<int> count(1, 3);
            std::uniform_int_distribution<std::size_t> pick(0, kWords.size() - 1);
            std::uniform_int_distribution<int> number(1, 9999);
            const int words = count(random_);
            std::string label;
            for (int w = 0; w < words; ++w) {
                if (w > 0)
                    label += ' ';
                if (w == words - 1 && w > 0 && number(random_) % 3 == 0)
                    label += std::to_string(number(random_));
                else
                    label += kWords[pick(random_)];
            }
            if (seen_.insert(label).second)
                return label;
            label += ' ' + std::to_string(seen_.size());
            if (seen_.insert(label).second)
                return label;
        }
    }

private:
    std::mt19937 random_{20240611u};
    std::unordered_set<std::string> seen_;
};

} // namespace

int main() {
    bench::headlessDevicesWhenNoDisplay();
    try {
        Window window("bench_text", WindowSize{kWidth, kHeight}, WindowVisibility::Hidden);
        QuadBatch batch;
        TextRenderer text;
        Labels labels;

        // The labels of each frame are made before its clock starts: only drawing them counts.
        // The first frame also opens the fonts and renders every glyph: it is reported apart.
        auto measure = [&](bool fresh, const char* what, double* settle = nullptr) {
            std::vector<double> frames;
            double settling = 0.0;
            std::vector<double> layoutShare; // up to the batch's draw: layouts and quads
            std::size_t quads = 0;
            std::size_t calls = 0;
            std::vector<std::string> set;
            const int warmup = 1 + (fresh ? 0 : kSettleFrames);
            for (int f = 0; f < kFrames + warmup; ++f) {
                if (fresh || set.empty()) {
                    set.clear();
                    set.reserve(kLabels);
                    for (int i = 0; i < kLabels; ++i)
                        set.push_back(labels.next());
                }
                const std::size_t quads0 = batch.quads();
                const std::size_t calls0 = batch.drawCalls();
                const double start = bench::threadCpuMs();
                glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                batch.begin(kWidth, kHeight);
                TextStyle style;
                style.size = kUiSize;
                for (int i = 0; i < kLabels; ++i) {
                    // A grid of 40 columns and 250 rows folded onto the window, every third label
                    // centred in its cell.
                    const float x = static_cast<float>((i % 40) * 32);
                    const float y = static_cast<float>(((i / 40) * 24) % kHeight);
                    style.alignment = i % 3 == 0 ? TextAnchor::MiddleCenter : TextAnchor::UpperLeft;
                    text.draw(batch, Rect{x, y, 160.0f, 24.0f}, set[static_cast<std::size_t>(i)],
                              style);
                }
                const double laidOut = bench::threadCpuMs();
                batch.flush();
                glFinish();
                window.swap();
                text.endFrame();
                const double ms = bench::threadCpuMs() - start;
                if (f == 0)
                    continue;
                if (f < warmup) {
                    settling += ms;
                    continue;
                }
                frames.push_back(ms);
                layoutShare.push_back(laidOut - start);
                quads = batch.quads() - quads0;
                calls = batch.drawCalls() - calls0;
            }
            std::sort(frames.begin(), frames.end());
            std::sort(layoutShare.begin(), layoutShare.end());
            const double median = frames[frames.size() / 2];
            std::printf("%s: %.2f ms (median of %zu frames, %.2f to %.2f), of which layouts and "
                        "quads %.2f ms; %zu quads in %zu draw calls a frame; %zu line runs on %zu "
                        "line pages (%.1f MB)\n",
                        what, median, frames.size(), frames.front(), frames.back(),
                        layoutShare[layoutShare.size() / 2], quads, calls, text.lineRuns(),
                        text.linePages(), static_cast<double>(text.lineAtlasBytes()) / (1 << 20));
            if (settle) {
                *settle = settling;
                std::printf("labels_10k_settle_main_ms (the %d frames the same labels settle in): "
                            "%.2f ms\n",
                            kSettleFrames, settling);
            }
            return median;
        };
        const double first = measure(true, "labels_10k_first_main_ms (new labels every frame)");
        double settle = 0.0;
        const double steady =
            measure(false, "labels_10k_main_ms (the same labels every frame)", &settle);
        if (!bench::mergeFigures(bench::benchJsonFile(),
                                 {{"labels_10k_main_ms", steady},
                                  {"labels_10k_settle_main_ms", settle},
                                  {"labels_10k_first_main_ms", first}},
                                 "bench_text"))
            return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_text: %s\n", e.what());
        return 1;
    }
    return 0;
}
