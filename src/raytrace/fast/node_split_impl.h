// Splitting a node's rays and primitives, written once over the vector
// names of simd_*.h; included by each ray-set kernel file after its target
// pragma, with SIMD_NS naming the vector namespace. Each list keeps its
// order, as the plain loops in the comments do, so every path sends the
// same rays and primitives the same way.

#define KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace rayset_impl {

// for k: (pos[rays[k]] < mid ? rays[below++] : above[up++]) = rays[k]
int raysBelow(int* rays, int n, const float* pos, float mid, int* above, int* nabove)
{
    int below = 0, up = 0, k = 0;
    // A group's packed rays may fill all W places from where they go: in
    // `rays` that is never past the group itself, which is already read.
    for (; k + W <= n; k += W) {
        const I ids = ldi(rays + k);
        const M down = lt(SIMD_NS::gather(pos, ids), bc(mid));
        up += packi(above + up, mnot(down), ids);
        below += packi(rays + below, down, ids);
    }
    for (; k < n; k++) {
        const int ray = rays[k];
        if (pos[ray] < mid)
            rays[below++] = ray;
        else
            above[up++] = ray;
    }
    *nabove = up;
    return below;
}

// Lane k: field `field` (0 to 3: x0, y0, x1, y1) of rects[ids lane k].
KERNEL F rectField(const FaceRect* rects, I ids, int field)
{
    static_assert(sizeof(FaceRect) == 4 * sizeof(float), "a rectangle is four floats");
    return SIMD_NS::gather((const float*)rects + field, shli<2>(ids));
}

// for i: p = prims[i]; if (low side of rects[p] < mid) lower[nlower++] = p;
//        if (high side of rects[p] >= mid) upper[nupper++] = p;
// the sides along x for axis 0, along y for axis 1.
void primsAround(const int* prims, int np, const FaceRect* rects, int axis, float mid, int* lower, int* nlower,
                 int* upper, int* nupper)
{
    int nl = 0, nu = 0, i = 0;
    for (; i + W <= np; i += W) {
        const I ids = ldi(prims + i);
        nl += packi(lower + nl, lt(rectField(rects, ids, axis), bc(mid)), ids);
        nu += packi(upper + nu, ge(rectField(rects, ids, 2 + axis), bc(mid)), ids);
    }
    for (; i < np; i++) {
        const FaceRect& r = rects[prims[i]];
        if ((axis == 0 ? r.x0 : r.y0) < mid)
            lower[nl++] = prims[i];
        if ((axis == 0 ? r.x1 : r.y1) >= mid)
            upper[nu++] = prims[i];
    }
    *nlower = nl;
    *nupper = nu;
}

// for i: p = prims[i]; (rects[p] holds all of node ? cover[ncover++] : kept[nkept++]) = p
int primsCovering(const int* prims, int np, const FaceRect* rects, FaceRect node, int* kept, int* cover, int* ncover)
{
    int nk = 0, nc = 0, i = 0;
    for (; i + W <= np; i += W) {
        const I ids = ldi(prims + i);
        const M covering = mand(
            mand(le(rectField(rects, ids, 0), bc(node.x0)), le(rectField(rects, ids, 1), bc(node.y0))),
            mand(ge(rectField(rects, ids, 2), bc(node.x1)), ge(rectField(rects, ids, 3), bc(node.y1))));
        nc += packi(cover + nc, covering, ids);
        nk += packi(kept + nk, mnot(covering), ids);
    }
    for (; i < np; i++) {
        const FaceRect& r = rects[prims[i]];
        if (r.x0 <= node.x0 && r.y0 <= node.y0 && r.x1 >= node.x1 && r.y1 >= node.y1)
            cover[nc++] = prims[i];
        else
            kept[nk++] = prims[i];
    }
    *ncover = nc;
    return nk;
}

} // namespace rayset_impl
} // namespace SIMD_NS

#undef KERNEL
