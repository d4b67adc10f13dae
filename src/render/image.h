// A model's picture, traced through the library's public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glimmerfall/raytrace.h>

#include "render/vec3.h"

// Where a shadow ray stops short of its surface point, so the surface does
// not shadow itself through rounding: a thousandth of the way, and a
// thousandth of a unit (gambit's rule). A point's own flat face cannot block
// a light it faces; only a face nearer the light within that margin, a
// crease under a hair's breadth deep, lights a point it would have shaded.
constexpr float SHADOW_SHORTFALL = 1e-3f;

struct RenderLighting {
    Vec3 light;   // the point light (the eye for a head-light)
    bool shadows; // whether shadow rays decide what the light reaches
};

struct RenderStats {
    size_t cameraRays, shadowRays;
    double traceSeconds; // in the library's trace calls alone
};

// Traces and shades the camera's image of the scene, whose triangle k has
// key k and corners triangles[9k .. 9k + 8]. rgb gets width x height x 3
// bytes, bottom row first. 0 with the library's reason when a call fails.
int renderImage(const GfScene* scene, const float* triangles, const GfCamera& camera, const RenderLighting& lighting,
                std::vector<uint8_t>* rgb, RenderStats* stats, std::string* error);

// The shadow ray from the light towards a surface point: tmax stops it
// SHADOW_SHORTFALL short of the point.
GfRay shadowRayTo(Vec3 light, Vec3 point);
