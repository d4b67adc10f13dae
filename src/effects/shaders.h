// Surface shaders of the ray-traced effects. A Material points at one of
// them; the effects call it once per hit pixel, from every worker thread at
// once, so each is a pure function of its arguments.
//
// u, v: the hit's weights along a triangle's two edges (a sphere hit leaves
// them unset, so a sphere's shader must ignore them); t: the hit distance.
// Results are linear colours (red, green, blue) with w = 0.
//
// The row kernels compute these three themselves, several pixels at a time
// (shadeLanes in pixel_kernels_impl.h), and must give the same bytes: a
// change here is a change there too.
#pragma once

#include "veclib.h"

// Pure red, dimmed with distance by 1 / (t + 1).
vec3 red(float u, float v, float t);

// Cells a quarter of an edge wide in (u, v): grey dimmed by 1 / (t + 1) where
// the two cell indices add up odd, black where they add up even (so the cell
// at a triangle's first corner is black).
vec3 checker(float u, float v, float t);

// A constant blue.
vec3 blueish(float u, float v, float t);
