// The lit passes (primary, shadow and reflection rays) traced by DACRT and
// by Embree on the very same rays, for gambit's frames and for the large
// spheres with a light: `raytrace_bench --only gambit` (or "lit").
#pragma once

#include <string>

// Runs the scenes whose name holds `only`, at width x height, each frame
// timed `repeats` times after a warm-up; prints per pass and per frame, and
// records each figure for the CSV file.
void runLitPasses(const std::string& only, int width, int height, int repeats);
