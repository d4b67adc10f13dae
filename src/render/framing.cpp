#include "render/framing.h"

#include <algorithm>

namespace {

const float PI = 3.14159265358979f;
// The three-quarter view: from the box's centre towards the eye.
const Vec3 VIEW_FROM = {1.0f, 0.7f, 1.4f};
// The light's offset from the box's centre in box radii: up, towards the
// eye, and to the camera's left.
const float LIGHT_UP = 2.0f, LIGHT_TOWARDS_EYE = 1.2f, LIGHT_LEFT = 1.0f;
// The eye stays out of the box's sphere, so every corner lies in front of it.
const float MIN_EYE_DISTANCE = 1.05f;

Vec3 centreOf(Vec3 lo, Vec3 hi)
{
    return scale(add(lo, hi), 0.5f);
}

void store(Vec3 v, float* out)
{
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

} // namespace

GfCamera cameraAt(Vec3 eye, Vec3 look, float fovDegrees, int width, int height)
{
    GfCamera c;
    store(eye, c.eye);
    store(look, c.look);
    Vec3 forward = normalized(sub(look, eye));
    // Within about 0.6 degrees of vertical, y would make a poor up.
    bool vertical = std::fabs(forward.y) > 0.99995f;
    store(vertical ? Vec3{0, 0, -1} : Vec3{0, 1, 0}, c.up);
    c.fovDegrees = fovDegrees;
    c.width = width;
    c.height = height;
    return c;
}

CameraAxes cameraAxes(const GfCamera& c)
{
    CameraAxes a;
    a.forward = normalized(sub(fromArray(c.look), fromArray(c.eye)));
    a.right = normalized(cross(a.forward, fromArray(c.up)));
    a.up = cross(a.right, a.forward);
    return a;
}

GfCamera frameBox(Vec3 lo, Vec3 hi, float fovDegrees, int width, int height)
{
    const Vec3 centre = centreOf(lo, hi);
    const Vec3 toEye = normalized(VIEW_FROM);
    const CameraAxes axes = cameraAxes(cameraAt(add(centre, toEye), centre, fovDegrees, width, height));
    const float tanV = std::tan(fovDegrees * PI / 360) * FRAME_FILL;
    const float tanH = tanV * (float)width / (float)height;
    // A corner at offset q from the centre lies in the image when its
    // sideways offsets over its depth (distance + q . forward) stay within
    // the tangents; the nearest such distance over all corners.
    float distance = MIN_EYE_DISTANCE * length(sub(hi, centre));
    for (int corner = 0; corner < 8; corner++) {
        Vec3 p = {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z};
        Vec3 q = sub(p, centre);
        float depth = dot(q, axes.forward);
        distance = std::max(distance, std::fabs(dot(q, axes.right)) / tanH - depth);
        distance = std::max(distance, std::fabs(dot(q, axes.up)) / tanV - depth);
    }
    return cameraAt(add(centre, scale(toEye, distance)), centre, fovDegrees, width, height);
}

Vec3 lightAboveFront(const GfCamera& camera, Vec3 lo, Vec3 hi)
{
    const Vec3 centre = centreOf(lo, hi);
    const float radius = length(sub(hi, centre));
    const CameraAxes axes = cameraAxes(camera);
    Vec3 offset = add(scale(Vec3{0, 1, 0}, LIGHT_UP), scale(axes.forward, -LIGHT_TOWARDS_EYE));
    offset = add(offset, scale(axes.right, -LIGHT_LEFT));
    return add(centre, scale(offset, radius));
}
