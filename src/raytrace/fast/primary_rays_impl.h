// Must equal primaryRay (effects/raytraced.h): every pixel's direction bit
// for bit, at every vector width.
//
// The direction of a primary ray, written once over the vector names of
// raytrace/fast/simd_*.h for every kernel that makes primary rays (the
// effects' rows and the camera frame traversal's packets), so that all of
// them give each pixel the same bits as primaryRay. Included by a file per
// instruction set after its vector header, with SIMD_NS naming that header's
// namespace.

#define PRIMARY_KERNEL inline __attribute__((always_inline))

namespace SIMD_NS {
namespace primary_impl {

// What the rays of one image row share.
struct RowBasis {
    F ax, ay, az; // up * (IMAGE_PLANE_HEIGHT * yf)
    F rx, ry, rz; // right
    F lx, ly, lz; // lookat
    F step;       // 1 / width
};

PRIMARY_KERNEL RowBasis rowBasis(const Camera* cam, vec3 right, int width, float yf)
{
    const float s = IMAGE_PLANE_HEIGHT * yf;
    RowBasis b;
    b.ax = bc(cam->up.x * s);
    b.ay = bc(cam->up.y * s);
    b.az = bc(cam->up.z * s);
    b.rx = bc(right.x);
    b.ry = bc(right.y);
    b.rz = bc(right.z);
    b.lx = bc(cam->lookat.x);
    b.ly = bc(cam->lookat.y);
    b.lz = bc(cam->lookat.z);
    b.step = bc(1.0f / (float)width);
    return b;
}

// The unit directions of the rays of the given columns.
PRIMARY_KERNEL void directions(const RowBasis& b, I column, F* dx, F* dy, F* dz)
{
    F xf = sub(mul(tof(column), b.step), bc(0.5f));
    F qx = add(add(b.ax, mul(b.rx, xf)), b.lx);
    F qy = add(add(b.ay, mul(b.ry, xf)), b.ly);
    F qz = add(add(b.az, mul(b.rz, xf)), b.lz);
    F len = sq(add(add(mul(qx, qx), mul(qy, qy)), mul(qz, qz)));
    *dx = dv(qx, len);
    *dy = dv(qy, len);
    *dz = dv(qz, len);
}

} // namespace primary_impl
} // namespace SIMD_NS

#undef PRIMARY_KERNEL
