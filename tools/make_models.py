#!/usr/bin/env python3
"""Generates the simple heart models of the model-viewing scenes as glTF files.

Standard library only. Each model is a heart outline extruded along z, with its buffer embedded as
a base64 data URI so that one file is one model. Texture coordinates project a picture flat onto
the heart as the camera sees it (u from left to right, v from the top down, over the outline's
bounds), so that a texture set on its material shows across its front. The output is deterministic
(coordinates rounded to six decimals before packing), so running it again changes nothing in the
repository.

    python3 tools/make_models.py            # writes into assets/models next to this folder
    python3 tools/make_models.py --out DIR  # writes into DIR/models
"""

import argparse
import base64
import json
import math
import os
import struct


def heart_outline(points, size):
    """The classic heart curve, scaled so that it is `size` units wide, centred on x = 0."""
    outline = []
    for i in range(points):
        t = 2.0 * math.pi * i / points
        x = 16.0 * math.sin(t) ** 3
        y = 13.0 * math.cos(t) - 5.0 * math.cos(2 * t) - 2.0 * math.cos(3 * t) - math.cos(4 * t)
        outline.append((round(x * size / 32.0, 6), round(y * size / 32.0, 6)))
    return outline


def extruded(outline, depth):
    """Front and back faces fanned from the centre (the heart is star-shaped about it) and the
    side walls, as positions and triangle indices."""
    half = depth / 2.0
    n = len(outline)
    positions = [(0.0, 0.0, -half), (0.0, 0.0, half)]
    for x, y in outline:
        positions.append((x, y, -half))
    for x, y in outline:
        positions.append((x, y, half))
    front, back = 0, 1
    indices = []
    for i in range(n):
        j = (i + 1) % n
        f0, f1 = 2 + i, 2 + j
        b0, b1 = 2 + n + i, 2 + n + j
        indices += [front, f1, f0]      # the face toward -z, toward the camera
        indices += [back, b0, b1]       # the face toward +z
        indices += [f0, f1, b1, f0, b1, b0]
    return positions, indices


def flat_uvs(positions):
    """Each position's (u, v): its x and y over the bounds, v growing downward as the picture's
    rows do."""
    x0, x1 = min(p[0] for p in positions), max(p[0] for p in positions)
    y0, y1 = min(p[1] for p in positions), max(p[1] for p in positions)
    return [(round((p[0] - x0) / (x1 - x0), 6), round((y1 - p[1]) / (y1 - y0), 6))
            for p in positions]


def gltf(name, positions, indices):
    uvs = flat_uvs(positions)
    vertex_bytes = b"".join(struct.pack("<3f", *p) for p in positions)
    uv_bytes = b"".join(struct.pack("<2f", *uv) for uv in uvs)
    index_bytes = b"".join(struct.pack("<H", i) for i in indices)
    data = vertex_bytes + uv_bytes + index_bytes
    lo = [min(p[k] for p in positions) for k in range(3)]
    hi = [max(p[k] for p in positions) for k in range(3)]
    return {
        "asset": {"version": "2.0", "generator": "aula tools/make_models.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": name}],
        "buffers": [{
            "byteLength": len(data),
            "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode("ascii"),
        }],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(vertex_bytes), "target": 34962},
            {"buffer": 0, "byteOffset": len(vertex_bytes), "byteLength": len(uv_bytes),
             "target": 34962},
            {"buffer": 0, "byteOffset": len(vertex_bytes) + len(uv_bytes),
             "byteLength": len(index_bytes), "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
             "min": lo, "max": hi},
            {"bufferView": 1, "componentType": 5126, "count": len(uvs), "type": "VEC2"},
            {"bufferView": 2, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ],
        "meshes": [{"name": name, "primitives": [
            {"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2}]}],
    }


MODELS = {
    # The exterior heart: 4 units wide, 1.2 deep.
    "corazon01.gltf": ("corazon01", 48, 4.0, 1.2),
    # The interior heart: the same outline, smaller and thinner.
    "corazon02.gltf": ("corazon02", 48, 3.2, 0.6),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "assets"))
    args = parser.parse_args()
    folder = os.path.join(args.out, "models")
    os.makedirs(folder, exist_ok=True)
    for file, (name, points, size, depth) in MODELS.items():
        positions, indices = extruded(heart_outline(points, size), depth)
        with open(os.path.join(folder, file), "w", encoding="utf-8", newline="\n") as out:
            json.dump(gltf(name, positions, indices), out, indent=1, sort_keys=True)
            out.write("\n")


if __name__ == "__main__":
    main()
