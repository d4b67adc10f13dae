// The camera frame traversal's kernels, written once over the vector names
// of simd_*.h like batch_kernels_impl.h and included after it (they use its
// sphere and triangle tests, so each lane gives the bits of the scalar
// tests).

#define CAMERA_KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace camera_impl {

// Fills one row of packets, each covering 4 by 4 pixels, with unit-independent start values and
// directions. Lane 4r + k is the pixel in row r and column k of its packet: x = 9 in row r = 2
// goes to packet 2, lane 9. The view's width must be a multiple of 4, or the last columns would
// have no packet.
void rays(const CameraView* view, int row, CameraPacket* out)
{
    const int across = view->width / 4;
    const F inf = bc(__builtin_inff()), zero = bc(0.0f);
    const I none = bci(-1);
    for (int c = 0; c < across; c++)
        for (int l = 0; l < 16; l += W) {
            // An infinite t lets the first real hit win, and a ray that meets nothing keeps it
            // along with hit -1.
            st(out[c].t + l, inf);
            st(out[c].u + l, zero);
            st(out[c].v + l, zero);
            sti(out[c].hit + l, none);
        }
    alignas(64) float dx[W], dy[W], dz[W];
    for (int r = 0; r < 4; r++) {
        float yf = (float)(4 * row + r) / (float)view->height - 0.5f;
        primary_impl::RowBasis basis = primary_impl::rowBasis(&view->cam, view->right, view->width, yf);
        // A vector may run past the right edge. With W = 16 and a width of 20, the second one
        // computes columns 16 to 31, and the bound in the inner loop stores just 16 to 19.
        for (int x = 0; x < view->width; x += W) {
            F vx, vy, vz;
            primary_impl::directions(basis, addi(bci(x), iota()), &vx, &vy, &vz);
            st(dx, vx);
            st(dy, vy);
            st(dz, vz);
            // Four columns at a time go to one packet's row of lanes.
            for (int q = 0; q < W && x + q < view->width; q += 4) {
                CameraPacket& p = out[(x + q) / 4];
                for (int k = 0; k < 4; k++) {
                    p.dx[4 * r + k] = dx[q + k];
                    p.dy[4 * r + k] = dy[q + k];
                    p.dz[4 * r + k] = dz[q + k];
                }
            }
        }
    }
}

// Narrows a node's packets to those that can still matter to a child covering rectangle r. An
// entry holds the packet's column in its low 16 bits and its row in the high 16. Returns how many
// were kept and puts the number of their set lanes in *lanes; order is preserved.
int filter(const float* farthest, int stride, const uint32_t* in, const uint16_t* masks, int n, PixelRect r,
           float nearest, uint32_t* out, uint16_t* outMasks, int* lanes)
{
    const int c0 = r.x0 >> 2, c1 = r.x1 >> 2, r0 = r.y0 >> 2, r1 = r.y1 >> 2;
    // Packets wholly inside the rectangle keep their lanes as they are.
    const int w0 = (r.x0 + 3) >> 2, w1 = ((r.x1 + 1) >> 2) - 1;
    // The far pixel is inclusive. For x0 = 5 and x1 = 14, columns 1 to 3 touch the rectangle, but
    // w0 and w1 are both 2: only pixels 8 to 11 lie wholly inside, and the columns beside them
    // need their lanes trimmed.
    const int h0 = (r.y0 + 3) >> 2, h1 = ((r.y1 + 1) >> 2) - 1;
    int kept = 0, count = 0;
    for (int k = 0; k < n; k++) {
        uint32_t e = in[k];
        int column = (int)(e & 0xffff), row = (int)(e >> 16);
        // When even the packet's farthest hit is nearer than the child, none of its lanes can
        // improve. Equal distances stay in.
        if (column < c0 || column > c1 || row < r0 || row > r1 || farthest[row * stride + column] < nearest)
            continue;
        unsigned m = masks[k];
        if (column < w0 || column > w1 || row < h0 || row > h1)
            m &= rectLanes(r, column, row);
        // Written before the lanes are known to be nonempty; `kept` then advances only if some
        // remain, so an empty packet is overwritten by the next. The outputs need room for n
        // entries.
        out[kept] = e;
        outMasks[kept] = (uint16_t)m;
        kept += m != 0;
        count += __builtin_popcount(m);
    }
    *lanes = count;
    return kept;
}

// A packet's rays and hits in registers, a block of lanes at a time.
CAMERA_KERNEL batch_impl::Regs loadPacket(const CameraPacket& p, int l, vec3 origin)
{
    // All rays share the camera's origin, so it is broadcast here and not stored per packet.
    batch_impl::Regs g;
    g.ox = bc(origin.x);
    g.oy = bc(origin.y);
    g.oz = bc(origin.z);
    g.dx = ld(p.dx + l);
    g.dy = ld(p.dy + l);
    g.dz = ld(p.dz + l);
    g.t = ld(p.t + l);
    g.u = ld(p.u + l);
    g.v = ld(p.v + l);
    g.hit = ldi(p.hit + l);
    return g;
}

CAMERA_KERNEL void storePacket(CameraPacket& p, int l, const batch_impl::Regs& g)
{
    st(p.t + l, g.t);
    st(p.u + l, g.u);
    st(p.v + l, g.v);
    sti(p.hit + l, g.hit);
}

// One primitive against the leaf's packets inside its rectangle, found in a
// grid of the leaf's packets (-1 where the leaf has none).
template <class Test>
CAMERA_KERNEL void primitiveOnPackets(CameraPacket* packets, int across, const uint16_t* masks, const int* grid,
                                      int gc0, int gr0, int gc1, int gr1, int gw, PixelRect r, int x0, int y0,
                                      vec3 origin, Test test)
{
    // Moves the rectangle into the coordinates of `packets`. Parts left of or above the corner
    // become negative; the shifts round them down and the clamps below pull them back to the grid.
    // A rectangle wholly outside leaves an empty loop.
    r.x0 -= x0;
    r.x1 -= x0;
    r.y0 -= y0;
    r.y1 -= y0;
    const unsigned block = W == 16 ? 0xffffu : (1u << W) - 1;
    int c0 = r.x0 >> 2, c1 = r.x1 >> 2, r0 = r.y0 >> 2, r1 = r.y1 >> 2;
    c0 = c0 < gc0 ? gc0 : c0;
    r0 = r0 < gr0 ? gr0 : r0;
    c1 = c1 > gc1 ? gc1 : c1;
    r1 = r1 > gr1 ? gr1 : r1;
    for (int row = r0; row <= r1; row++)
        for (int column = c0; column <= c1; column++) {
            int k = grid[(row - gr0) * gw + column - gc0];
            if (k < 0)
                continue;
            // The mask chooses blocks, not single lanes: with W = 8 and only lane 9 set, lanes 8
            // to 15 are all tested and stored.
            unsigned m = masks[k] & rectLanes(r, column, row);
            if (m == 0)
                continue;
            CameraPacket& p = packets[row * across + column];
            for (int l = 0; l < 16; l += W)
                if (m >> l & block) {
                    batch_impl::Regs g = loadPacket(p, l, origin);
                    test(g);
                    storePacket(p, l, g);
                }
        }
}

// `list` must hold at least one packet, because the grid's size comes from the bounds over it.
// `grid` is scratch space and needs room for that whole bounding box.
void leaf(CameraPacket* packets, int across, float* farthest, int stride, const uint32_t* list,
          const uint16_t* masks, int n, vec3 origin, const CameraLeaf* prims, int x0, int y0, int* grid)
{
    int gc0 = 1 << 30, gr0 = 1 << 30, gc1 = -1, gr1 = -1;
    for (int k = 0; k < n; k++) {
        int column = (int)(list[k] & 0xffff), row = (int)(list[k] >> 16);
        gc0 = column < gc0 ? column : gc0;
        gc1 = column > gc1 ? column : gc1;
        gr0 = row < gr0 ? row : gr0;
        gr1 = row > gr1 ? row : gr1;
    }
    const int gw = gc1 - gc0 + 1, gh = gr1 - gr0 + 1;
    for (int i = 0; i < gw * gh; i++)
        grid[i] = -1;
    // Maps a position back to its index in the list, hence to its mask. With columns 3 to 5 and
    // rows 1 to 2, the packet at column 4, row 2 lands in cell (2 - 1) * 3 + 1 = 4.
    for (int k = 0; k < n; k++)
        grid[((int)(list[k] >> 16) - gr0) * gw + (int)(list[k] & 0xffff) - gc0] = k;
    for (int i = 0; i < prims->numspheres; i++) {
        const PackedSphere& sphere = prims->spheres[i];
        primitiveOnPackets(packets, across, masks, grid, gc0, gr0, gc1, gr1, gw, prims->sphereRects[i], x0, y0, origin,
                           [&](batch_impl::Regs& g) { batch_impl::sphere(g, sphere); });
    }
    for (int i = 0; i < prims->numtris; i++) {
        const PackedTriangle& tri = prims->tris[i];
        primitiveOnPackets(packets, across, masks, grid, gc0, gr0, gc1, gr1, gw, prims->triRects[i], x0, y0, origin,
                           [&](batch_impl::Regs& g) { batch_impl::triangle(g, tri); });
    }
    // Refreshes the distances that filter culls by. The maximum covers all 16 lanes, masked or
    // not, so one ray without a hit keeps it infinite and the packet is not dropped by distance.
    for (int k = 0; k < n; k++) {
        int row = (int)(list[k] >> 16), column = (int)(list[k] & 0xffff);
        const CameraPacket& p = packets[row * across + column];
        F most = ld(p.t);
        for (int l = W; l < 16; l += W)
            most = maxf(most, ld(p.t + l));
        alignas(64) float lanes[W];
        st(lanes, most);
        float m = lanes[0];
        for (int l = 1; l < W; l++)
            m = lanes[l] > m ? lanes[l] : m;
        farthest[row * stride + column] = m;
    }
}

} // namespace camera_impl
} // namespace SIMD_NS

#undef CAMERA_KERNEL
