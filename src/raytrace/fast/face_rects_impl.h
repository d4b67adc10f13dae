// The rectangles of triangles on a face of the cube of directions (see
// ray_set_kernels.h's rectsInFront), in doubles, half as many triangles at
// a time as the path has float lanes;
// included after ray_set_kernels_impl.h by each instruction set's file,
// whose target the vectors take. Each lane repeats the plain rule's double
// operations (rays_face_rects.cpp) in their order, with no contraction, so
// every path gives its bits; lanes the rule would take further (a
// triangle reaching behind the face) are left to it.

#define KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace rayset_impl {

const int DW = W / 2;
typedef double DV __attribute__((vector_size(DW * sizeof(double))));
typedef long long DM __attribute__((vector_size(DW * sizeof(double)))); // a comparison's lanes: all ones or zero
typedef float FV __attribute__((vector_size(DW * sizeof(float))));

KERNEL DV splatD(double x)
{
    return DV{} + x;
}

// The plain rule's lesser and greater, lane by lane: a < b ? a : b.
KERNEL DV lesserD(DV a, DV b)
{
    return a < b ? a : b;
}

KERNEL DV greaterD(DV a, DV b)
{
    return a > b ? a : b;
}

// |x| as fabs gives it: the sign bit cleared (a cast between vectors of one
// size keeps the bits).
KERNEL DV absD(DV x)
{
    return (DV)((DM)x & ~(DM{} + (long long)0x8000000000000000ull));
}

// Lanes of DW triangles as the plain rule sees them: each corner's
// offset from the origin (q) and the triangle's slack and nearest depth.
struct TriangleLanes {
    DV q[3][3];
    DV slack, nearest;
};

KERNEL TriangleLanes triangleLanes(const PackedTriangle* tris, const float* reach, const float* nearest, int first,
                                   int n, const double origin[3])
{
    alignas(64) double pt0[3][DW], u[3][DW], v[3][DW], slack[DW], near[DW];
    for (int j = 0; j < DW; j++) {
        const int i = first + (j < n ? j : 0);
        for (int k = 0; k < 3; k++) {
            pt0[k][j] = tris[i].pt0[k];
            u[k][j] = tris[i].u[k];
            v[k][j] = tris[i].v[k];
        }
        slack[j] = reach[i];
        near[j] = nearest[i];
    }
    TriangleLanes t;
    for (int k = 0; k < 3; k++) {
        t.q[0][k] = *(const DV*)pt0[k] - origin[k];
        t.q[1][k] = t.q[0][k] + *(const DV*)u[k];
        t.q[2][k] = t.q[0][k] + *(const DV*)v[k];
    }
    t.slack = *(const DV*)slack;
    t.nearest = *(const DV*)near;
    return t;
}

// outOfReach's answer, lane by lane.
KERNEL DM outOfReachLanes(const TriangleLanes& t, const FaceOfRays& face)
{
    const DM beyond = t.nearest > face.tmax * (1 + DISTANCE_ROUNDING);
    if (!(face.tmin > 0))
        return beyond;
    DV farthest2 = splatD(0);
    for (int i = 0; i < 3; i++)
        farthest2 = greaterD(farthest2, t.q[i][0] * t.q[i][0] + t.q[i][1] * t.q[i][1] + t.q[i][2] * t.q[i][2]);
    DV far;
    for (int j = 0; j < DW; j++)
        far[j] = std::sqrt(farthest2[j]);
    return beyond | ((far + t.slack) * (1 + DISTANCE_ROUNDING) < face.tmin);
}

// The depths of a lane's corners on the face, least and most.
KERNEL void depthSpan(const TriangleLanes& t, int f, DV* wlo, DV* whi)
{
    *wlo = splatD(INFINITY);
    *whi = splatD(-INFINITY);
    for (int i = 0; i < 3; i++) {
        const DV w = f % 2 ? -t.q[i][f / 2] : t.q[i][f / 2];
        *wlo = lesserD(*wlo, w);
        *whi = greaterD(*whi, w);
    }
}

// rectInFront's rectangle, lane by lane, before its test against `all`.
struct RectLanes {
    FV x0, y0, x1, y1;
};

KERNEL RectLanes rectInFrontLanes(const TriangleLanes& t, DV near, int f)
{
    const int a = f / 2, b = (a + 1) % 3, c = (a + 2) % 3;
    DV x0 = splatD(INFINITY), y0 = x0, x1 = splatD(-INFINITY), y1 = x1, far = splatD(0);
    for (int i = 0; i < 3; i++) {
        const DV w = f % 2 ? -t.q[i][a] : t.q[i][a];
        const DV inv = 1.0 / w;
        const DV x = t.q[i][b] * inv, y = t.q[i][c] * inv;
        x0 = lesserD(x0, x);
        x1 = greaterD(x1, x);
        y0 = lesserD(y0, y);
        y1 = greaterD(y1, y);
        far = greaterD(far, greaterD(absD(x), absD(y)));
    }
    const DV grow = t.slack * (1.0 + far) / near * (1 + GROWTH_ROUNDING) + POSITION_MARGIN;
    return RectLanes{__builtin_convertvector(x0 - grow, FV), __builtin_convertvector(y0 - grow, FV),
                     __builtin_convertvector(x1 + grow, FV), __builtin_convertvector(y1 + grow, FV)};
}

int rectsInFront(const PackedTriangle* tris, const float* reach, const float* nearest, int from, int to,
                 const FaceOfRays& face, FaceRect* rects, int* left)
{
    int nleft = 0;
    for (int first = from; first < to; first += DW) {
        const int n = to - first < DW ? to - first : DW;
        const TriangleLanes t = triangleLanes(tris, reach, nearest, first, n, face.origin);
        DV wlo, whi;
        depthSpan(t, face.face, &wlo, &whi);
        const DM nowhere = (t.slack < 0) | outOfReachLanes(t, face) | ~(whi + t.slack > 0);
        const DM inFront = wlo - t.slack > IN_FRONT_SHARE * (absD(wlo) + t.slack);
        const RectLanes r = rectInFrontLanes(t, wlo - t.slack, face.face);
        const FaceRect& all = face.all;
        for (int j = 0; j < n; j++) {
            const FaceRect rect = {r.x0[j], r.y0[j], r.x1[j], r.y1[j]};
            const bool meets = rect.x0 <= all.x1 && rect.x1 >= all.x0 && rect.y0 <= all.y1 && rect.y1 >= all.y0;
            if (nowhere[j])
                rects[first + j] = NOWHERE;
            else if (inFront[j])
                rects[first + j] = meets ? rect : NOWHERE;
            else
                left[nleft++] = first + j;
        }
    }
    return nleft;
}

} // namespace rayset_impl
} // namespace SIMD_NS

#undef KERNEL
