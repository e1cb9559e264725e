// Assets the model-viewing tests write at test time: box meshes as glTF files, and short videos
// encoded with libavcodec.
#pragma once

#include "platform/core/math.h"
#include "support/probe.h"
#include "video/test_video.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace aula::test {

// Writes a box mesh from `lo` to `hi` as `relative` (a .gltf file) with its buffer beside it in
// `<stem>.bin`: 8 corners, 12 triangles.
inline void writeBoxModel(const TempAssets& assets, const std::string& relative, Vec3 lo, Vec3 hi) {
    std::string bin;
    auto put = [&bin](const void* p, std::size_t n) { bin.append(static_cast<const char*>(p), n); };
    for (int i = 0; i < 8; ++i) {
        const float v[3] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        put(v, sizeof v);
    }
    const std::uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    put(faces, sizeof faces);
    const std::string stem = relative.substr(relative.find_last_of('/') + 1,
                                             relative.rfind('.') - relative.find_last_of('/') - 1);
    const std::string folder = relative.substr(0, relative.find_last_of('/') + 1);
    assets.write(folder + stem + ".bin", bin);
    auto f = [](float x) { return std::to_string(x); };
    assets.write(relative,
                 R"({"asset": {"version": "2.0"},
  "buffers": [{"uri": ")" +
                     stem +
                     R"(.bin", "byteLength": 168}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96},
                  {"buffer": 0, "byteOffset": 96, "byteLength": 72}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3",
                 "min": [)" +
                     f(lo.x) + ", " + f(lo.y) + ", " + f(lo.z) + "], \"max\": [" + f(hi.x) + ", " +
                     f(hi.y) + ", " + f(hi.z) + R"(]},
                {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}]})");
}

// A WAV file of `samples` samples of silence, 16-bit mono at 8 kHz: a sound that a video's name
// may be given.
inline std::string silentWave(std::uint32_t samples) {
    std::string wav = "RIFF";
    const auto le = [&wav](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    le(36 + 2 * samples, 4);
    wav += "WAVEfmt ";
    for (const auto& [value, bytes] :
         {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {8000u, 4}, {16000u, 4}, {2u, 2}, {16u, 2}})
        le(value, bytes);
    wav += "data";
    le(2 * samples, 4);
    return wav + std::string(2 * samples, '\0');
}

// Writes an MP4 of `frames` frames at `fps` frames a second under the asset folder.
inline void writeVideo(const TempAssets& assets, const std::string& relative, int frames,
                       int fps = 10) {
    const std::filesystem::path file = assets.root() / relative;
    std::filesystem::create_directories(file.parent_path());
    tools::TestVideo video;
    video.frames = frames;
    video.framesPerSecond = fps;
    const auto problem = tools::writeTestVideo(file, video);
    ASSERT_FALSE(problem) << *problem;
}

// The video lines of a transcript but for the plays themselves: what the controls did.
inline std::vector<std::string> withoutPlays(const std::vector<std::string>& videoLines) {
    std::vector<std::string> out;
    for (const std::string& l : videoLines)
        if (l.rfind("video play", 0) != 0)
            out.push_back(l);
    return out;
}

} // namespace aula::test
