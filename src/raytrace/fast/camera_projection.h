// Must bound: every rectangle here holds each pixel whose primary ray (as
// primaryRay makes it, rounding included) can meet what it was made for. A
// pixel left out loses a hit brute force finds; one too many costs time only.
//
// How the camera traversal sees points, boxes and triangles on the image:
// the view's projection and the rectangles of pixels whose rays can reach
// them. Internal to DACRTCamera.
#pragma once

#include "raytrace/fast/rounding_reach.h"

#include "raytrace/fast/camera_kernels.h"
#include "raytrace/fast/dacrt_camera.h"

namespace camera_detail {

// Where a point lands on the image: with q = point - eye written as
// alpha lookat + beta right + gamma IMAGE_PLANE_HEIGHT up, the ray of
// (beta / alpha, gamma / alpha) passes through it, that is pixel
// ((beta / alpha + 0.5) width, (gamma / alpha + 0.5) height).
struct Projection {
    double eye[3];
    double rows[3][3]; // alpha, beta, gamma as dot products with q
    bool usable;       // false for a degenerate view: nothing is left out
    int width, height;
    // The largest |q| / alpha of a point on a ray (a little beyond the
    // image's corners): a point a ray reaches at distance t from the eye has
    // alpha of at least t / stretch.
    double stretch;
    double norm[3]; // of each row: how far alpha, beta, gamma move when a point moves by 1
    // Pixels to spare around a projected rectangle for the rounding of the
    // rays' directions (see makeProjection).
    double spare;
};


// The projection of v's primary rays.
Projection makeProjection(const CameraView* v);

const PixelRect NO_PIXELS = {0, 0, -1, -1};

inline PixelRect everyPixel(const Projection& p)
{
    return PixelRect{0, 0, p.width - 1, p.height - 1};
}

// The smallest distance from the eye to a point of the box lo .. hi.
double distanceToBox(const Projection& p, const float lo[3], const float hi[3]);

// A point as the projection sees it: alpha, beta, gamma and the size of
// point - eye (the sum of its absolute components).
struct Seen {
    double a, b, c, size;
};

// A point is clearly in front of the eye, and its place on the image worked
// out, where its alpha exceeds this share of its size.
const double CLEARLY_IN_FRONT = 1e-6;

// A box as the projection sees it: corner i takes the high side on axis k
// where bit k of i is set; x, y are where the corners land on the image.
struct BoxView {
    Seen corner[8];
    double x[8], y[8];
    bool front; // every corner clearly in front of the eye
};

// The box lo .. hi as p sees it.
BoxView viewBox(const Projection& p, const float lo[3], const float hi[3]);

// The view of a half of the box seen by `whole`: the corners on the side the
// half keeps stay, the others move along `axis` from `from` to `to`.
BoxView viewHalf(const Projection& p, const BoxView& whole, int axis, int keep, float from, float to);

// The pixels whose rays can meet the box lo .. hi seen by v.
PixelRect pixelsSeeingBox(const Projection& p, const BoxView& v, const float lo[3], const float hi[3]);

// The pixels whose rays the triangle test can accept for t, whose hits lie
// within `slack` of it, inside the box lo .. hi.
PixelRect pixelsSeeingTriangle(const Projection& p, const PackedTriangle& t, double slack, const float lo[3],
                               const float hi[3]);

} // namespace camera_detail
