// A model file read into the triangles the render command traces.
#pragma once

#include <string>
#include <vector>

#include "render/vec3.h"

// Larger files are refused rather than read into memory.
constexpr size_t MAX_MODEL_BYTES = (size_t)1 << 30;

struct RenderModel {
    std::vector<float> triangles; // 9 floats a triangle: corners a, b, c
    Vec3 lo, hi;                  // the box round every corner
    double scale;                 // model units to traced units (see scaleModel)
};

// The bytes of a regular file of at most maxBytes. Anything else (missing,
// a folder, a FIFO, a device, unreadable, too large) is 0 with the reason;
// the file's type is checked before a byte is read, and nothing blocks.
int readRegularFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error);

// A Wavefront OBJ model, triangulated, every face kept, then scaled as
// scaleModel says. 0 with one line's reason (without the path) for a file
// that is not a model that can be drawn.
int readObjModel(const std::string& path, RenderModel* model, std::string* error);

// Scales the triangles by a power of two, which changes no bit of the
// model's shape, so the largest side of its box lies in [64, 128): the
// standard triangle test leaves out triangles under an absolute size, which
// a model authored in small units would be made of. 0 for a model of no size
// or one whose coordinates cannot be scaled so.
int scaleModel(RenderModel* model, std::string* error);
