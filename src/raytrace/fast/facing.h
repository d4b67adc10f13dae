// The triangles a ray from one point can meet first, for scenes made of
// closed shells whose triangles face outwards (corners counter-clockwise
// seen from outside, so u x v points out). A ray from a point outside every
// shell that meets the scene at all meets it first where it enters a
// shell: on a triangle whose front faces that point. So for occlusion rays
// that all start there (shadow rays from a point light) the triangles
// turned away from it can be left out (two fifths of gambit's): the
// traversals' watertight test lets no ray through a shell's edges, so
// "is anything met" has the same answer. Not so for the nearest hit: a ray
// through a corner of a shell's outline meets the face turned away a float
// step nearer than the face towards it. Nor where a ray's range begins
// inside a shell.
#pragma once

#include <cstddef>

#include "raytrace/fast/dacrt_batch.h"

// How far behind a triangle's plane a point must be, as a share of its
// distance from the triangle, for the triangle to count as turned away:
// far above the rounding of a normal made from float edges, so a face
// nearly edge-on to the point is kept rather than lost.
const float TURNED_AWAY = 1e-4f;

// Whether triangle t is turned away from `from`.
bool turnedAway(const PackedTriangle& t, vec3 from);

// A scene's triangles not turned away from a point, remade for each point:
// packed in the scene's order, keys unchanged, its spheres and corners
// shared with it.
struct FacingScene {
    PackedScene scene;
    size_t capacity; // triangles the buffer holds
};

void freeFacingScene(FacingScene* f);

// Makes f the part of s not turned away from `from`, growing f's buffer
// to s's triangles, on the OpenMP threads. f reads s's spheres and corners
// while it is used.
void trianglesFacing(const PackedScene* s, vec3 from, FacingScene* f);
