// Must list, for every tile, each primitive whose rectangle reaches it, in
// increasing order: a primitive missing from a tile's list loses its hits
// there.
//
// Tile binning of DACRTCamera: which primitives each square tile of the
// image sees. Internal to DACRTCamera.
#pragma once

#include "raytrace/fast/camera_kernels.h"
#include "raytrace/fast/frame_memory.h"
#include "raytrace/fast/tile_lists.h"

namespace camera_detail {

// The primitives whose rectangles (n of them) reach each tile of `side`
// pixels, tilesAcross to a row of the image and `tiles` in all, in lists
// from `a`.
TileLists binByTile(const PixelRect* rects, int n, int side, int tilesAcross, int tiles, Arena* a);

} // namespace camera_detail
