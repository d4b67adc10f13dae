// Putting a ray-traced image on the window, and the short blackout that ends
// a ray-traced effect. Main thread, with the window's context current.
#pragma once

#include <cstddef>
#include <cstdint>

// Draws the xres x yres RGB image fb from the lower-left corner, zoomed to
// fill the window of width x height pixels. Needs a projection in which (0, 0) is the
// lower-left corner; leaves the raster position there, unpack alignment 1 and
// that pixel zoom.
void displayImage(const uint8_t* fb, size_t width, size_t height);

// The same picture as displayImage, drawn as a texture on a quad instead:
// under a software renderer glDrawPixels converts RGB bytes pixel by pixel,
// and a 1920 x 1080 image traced afresh every frame takes it several times
// as long as a texture upload and a textured quad (about 30 against 6 to 9
// ms on two cores). Nearest texels, so at 1:1 every pixel is its own byte
// for byte.
// Sets its own projection and restores the matrices, the enables and the
// texture state it changes; the window's context must be current.
void displayImageTextured(const uint8_t* fb, size_t width, size_t height);

// 5 * clip(time - 19.8, 0, 0.2): nonzero and below 1 only for 19.8 < time < 20.
float blackoutLevel(float time);

// For 19.8 < time < 20, covers the window of width x height pixels with one
// zoomed black pixel whose alpha grows with time, at the current raster
// position (displayImage leaves it at the corner); leaves the pixel zoom at
// (width, height) then. Whether that
// darkens the window depends on the blending in force: with the spotlight's
// one-minus-destination-alpha over an opaque image it turns it all black.
void drawBlackout(float time, size_t width, size_t height);
