// Intel Embree 3 on the same scenes and rays, rebuilding its BVH every frame
// (low build quality, dynamic scene) as a scene that moves must, and tracing
// one ray at a time with rtcIntersect1 or 16 at a time with rtcIntersect16.
#pragma once

#include "engines.h"
#include "scenes.h"

struct EmbreeEngine;

// A device limited to `threads` build threads, holding the scene's triangles
// and spheres. Null (with Embree's message printed) when it cannot be made.
EmbreeEngine* embreeCreate(const BenchScene& scene, int threads);
// Seconds to rebuild the BVH after marking the vertices changed.
double embreeBuild(EmbreeEngine* e);
// Seconds to trace every ray of the frame on `threads` OpenMP threads.
double embreeTrace(EmbreeEngine* e, const Frame& f, int threads, float* t);
// The same with the rays of a row in packets of 16 neighbouring pixels.
double embreeTrace16(EmbreeEngine* e, const Frame& f, int threads, float* t);
void embreeDestroy(EmbreeEngine* e);
