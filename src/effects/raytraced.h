// Parallel row tracing, shared by the ray-traced effects: every pixel of a
// width x height RGB image is traced against a scene and written each frame.
//
// One OpenMP parallel region per image, rows scheduled statically: each
// thread takes one contiguous block of rows. For each row the thread copies
// the scene (the traversal reorders primitives in place), builds one ray per
// pixel in its own scratch, traces the row with one DACRT traversal, shades
// every ray and writes its pixel at the ray's id. The threads share the
// scene, camera and bounds read-only and write disjoint rows; no locks.
//
// Two forms give the same bytes. The reference form does each step in the
// plainest way: Ray records from primaryRay, DACRTWorkingNoEarlyTermAOS,
// shadeRay and gammaByte per pixel. The form the effects run keeps the same
// steps and their arithmetic but holds the row's rays as arrays
// (DACRTWorkingNoEarlyTermBatch), computes several pixels per instruction,
// fuses shading with the gamma step, and does no heap work per row.
//
// The image: rows of width * 3 bytes (red, green, blue) packed back to back,
// row 0 first (the bottom of the screen).
#pragma once

#include <cstddef>
#include <cstdint>

#include "raytrace/geometry.h"
#include "raytrace/scene.h"

enum Shading {
    // Only the face a surface's normal points to is lit; its back is black.
    SHADE_ONE_SIDED,
    // Normals are turned toward the ray first, so both faces are lit alike.
    SHADE_TWO_SIDED,
};

// What one image is traced from.
struct RowTracing {
    SceneAOS* scene; // only read: every row traces its own copy
    Camera camera;   // center, forward `lookat` and `up`, all shared
    vec3 right;      // the image plane's horizontal direction
    AABB bounds;     // the scene's box, the root of every row's traversal
    Shading shading;
    uint8_t* fb;     // width * height * 3 bytes
    size_t width;
    size_t height;
};

// The primary ray of column x in a row whose vertical image-plane offset is
// yf (imageRowOffset(y, height)), through the image plane of
// raytrace/geometry.h.
Ray primaryRay(const Camera* cam, vec3 right, size_t x, size_t width, float yf);

// The colour of a traced ray: black for a miss and for a surface seen from
// behind, else the hit material's shader dimmed by the cosine between ray and
// normal. Two-sided shading first turns the ray's normal toward the ray (and
// stores it).
vec3 shadeRay(Ray* ray, Shading shading);

// A colour component as a gamma-corrected byte (exponent about 1/2.2 by
// fastPow; 1 gives 250, not 255).
uint8_t gammaByte(float c);

// Traces every row of the image, in parallel.
void traceImage(const RowTracing* job);

// The reference form of one row: traces row y into job->fb using `rays`
// (job->width records) as scratch, leaving them as traced and shaded, in
// the traversal's order.
void traceRowReference(const RowTracing* job, size_t y, Ray* rays);

// The reference form of traceImage.
void traceImageReference(const RowTracing* job);
