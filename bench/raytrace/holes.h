// Holes: rays that pass between the triangles of a closed mesh. Primary
// rays from inside gambit's pieces, where every ray must hit, traced with
// the standard and with the watertight triangle test on the same frames:
// `raytrace_bench --only holes`.
#pragma once

#include <string>

void runHoles(const std::string& only, int width, int height);
