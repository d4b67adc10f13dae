// Where the render command's camera and light go.
#pragma once

#include <glimmerfall/raytrace.h>

#include "render/vec3.h"

// The box's farthest corner from the image's centre lies this far out of
// the way to the image's edge: a margin all round.
constexpr float FRAME_FILL = 0.92f;

// A camera at eye looking at look, the world's y up (z when the view is
// nearly vertical, where y would lie along it).
GfCamera cameraAt(Vec3 eye, Vec3 look, float fovDegrees, int width, int height);

// A camera looking at the box's centre from above, front and to the right
// (a three-quarter view), as near as lets every corner of the box inside
// the image with FRAME_FILL's margin.
GfCamera frameBox(Vec3 lo, Vec3 hi, float fovDegrees, int width, int height);

// A point light above the box, on the camera's side and to its left, a few
// of the box's sizes away, so the model's shadows fall behind and to the right
// of it, where the camera sees them.
Vec3 lightAboveFront(const GfCamera& camera, Vec3 lo, Vec3 hi);

// The camera's unit axes: right, up and forward (eye to look).
struct CameraAxes {
    Vec3 right, up, forward;
};
CameraAxes cameraAxes(const GfCamera& camera);
