// Checks an OBJ file's text before the OBJ reader sees it: the reader reads
// a coordinate it cannot parse ("nan") as 0, passes faces with corners
// outside the vertex list on with a warning, and drops faces of fewer than
// three corners, so such a file would be drawn as something else.
#pragma once

#include <cstddef>
#include <string>

// Longer lines are not an OBJ model's: no vertex or face needs one.
constexpr size_t MAX_OBJ_LINE = 65536;

struct ObjCounts {
    size_t vertices;
    size_t faces;
};

// 1 when text is an OBJ model the renderer can draw (vertices with three
// finite coordinates, faces of three or more corners that each name a vertex
// defined before them, at least one face); else 0 with the reason in *error,
// led by "line N: " where one line is at fault.
int checkObjText(const std::string& text, ObjCounts* counts, std::string* error);
