/*
 * Lays named pictures out in a labelled grid, drawn into an offscreen target with the renderer's
 * shared quad batch and read back as one picture. Each picture gets a temporary texture that lives
 * until the batch has been drawn.
 */
#include "backends/desktop/contact_sheet.h"

#include "backends/desktop/frame_target.h"
#include "backends/desktop/renderer.h"

#include <algorithm>
#include <epoxy/gl.h>

namespace aula {
namespace {

constexpr int kColumns = 4;
constexpr int kCellWidth = 320;
constexpr int kCellHeight = 240;
constexpr int kLabelHeight = 28;
constexpr int kMargin = 16;
constexpr int kLabelSize = 16;

} // namespace

Picture makeContactSheet(Renderer& renderer, const std::vector<NamedPicture>& shots) {
    // Without this return the column count would be 0 and the row count would divide by it.
    if (shots.empty())
        return {};
    const int n = static_cast<int>(shots.size());
    const int columns = std::min(kColumns, n);
    // Rounds up: 5 shots in 4 columns give (5 + 3) / 4 = 2 rows, for a sheet of 1360 by 584
    // pixels.
    const int rows = (n + columns - 1) / columns;
    const int width = kMargin + columns * (kCellWidth + kMargin);
    const int height = kMargin + rows * (kCellHeight + kLabelHeight + kMargin);

    FrameTarget target;
    target.bind(width, height);
    glViewport(0, 0, width, height);
    glClearColor(0.16f, 0.17f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    QuadBatch& batch = renderer.batch();
    batch.begin(width, height);
    std::vector<unsigned> textures;
    for (int i = 0; i < n; ++i) {
        const Picture& p = shots[static_cast<std::size_t>(i)].picture;
        const float cellX = static_cast<float>(kMargin + (i % columns) * (kCellWidth + kMargin));
        const float cellY =
            static_cast<float>(kMargin + (i / columns) * (kCellHeight + kLabelHeight + kMargin));
        // A picture without pixels leaves its cell blank but still gets its name.
        if (p.width > 0 && p.height > 0) {
            // The smaller ratio keeps the proportions: 1280x720 scales by 0.25 to 320x180 and sits
            // 30 pixels down in its cell. Small pictures are enlarged.
            const float s =
                std::min(static_cast<float>(kCellWidth) / static_cast<float>(p.width),
                         static_cast<float>(kCellHeight) / static_cast<float>(p.height));
            const float w = static_cast<float>(p.width) * s;
            const float h = static_cast<float>(p.height) * s;
            textures.push_back(uploadTexture(p));
            batch.quad(Rect{cellX + (static_cast<float>(kCellWidth) - w) * 0.5f,
                            cellY + (static_cast<float>(kCellHeight) - h) * 0.5f, w, h},
                       textures.back(), Color{1.0f, 1.0f, 1.0f, 1.0f});
        }
        TextStyle style;
        style.size = kLabelSize;
        style.color = Color{0.92f, 0.93f, 0.95f, 1.0f};
        style.alignment = TextAnchor::MiddleCenter;
        // Names are drawn literally, even if they contain tags.
        style.markup = false;
        renderer.text().draw(batch,
                             Rect{cellX, cellY + static_cast<float>(kCellHeight),
                                  static_cast<float>(kCellWidth), static_cast<float>(kLabelHeight)},
                             shots[static_cast<std::size_t>(i)].name, style);
    }
    // The batch must be flushed before the target is read and before the textures its quads use
    // are deleted.
    batch.flush();
    Picture sheet = target.read();
    for (unsigned t : textures)
        deleteTexture(t);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return sheet;
}

} // namespace aula
