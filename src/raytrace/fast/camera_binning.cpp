// Must list: see camera_binning.h.
#include "raytrace/fast/camera_binning.h"

#include <cstdint>

namespace camera_detail {

namespace {

// Pixel positions (below 2^18) over the tile side, by a multiplication:
// with m = ceil(2^40 / side), (x m) >> 40 is x / side for every such x, as
// x (m side - 2^40) < 2^18 side < 2^40.
struct TileSide {
    uint64_t m;
    int operator()(int x) const { return (int)(((uint64_t)x * m) >> 40); }
};

TileSide tileSide(int side)
{
    return TileSide{((uint64_t)1 << 40) / (uint64_t)side + 1};
}

// Calls f(tile) for every tile r reaches.
template <class F>
void forTiles(const PixelRect& r, TileSide over, int tilesAcross, F f)
{
    if (r.x0 > r.x1 || r.y0 > r.y1)
        return;
    const int tx0 = over(r.x0), tx1 = over(r.x1);
    for (int ty = over(r.y0); ty <= over(r.y1); ty++)
        for (int tx = tx0; tx <= tx1; tx++)
            f(ty * tilesAcross + tx);
}

} // namespace

TileLists binByTile(const PixelRect* rects, int n, int side, int tilesAcross, int tiles, Arena* a)
{
    const TileSide over = tileSide(side);
    return listByTile(n, tiles, a, [&](int i, auto add) { forTiles(rects[i], over, tilesAcross, add); });
}

} // namespace camera_detail
