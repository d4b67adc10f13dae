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

// The xres x yres image of four-byte pixels bgra (effects/bgra_image.h)
// on the window, its lower-left corner at the window's, filling its width x
// height pixels. Uploaded to a texture kept between frames, stored in the pixels'
// own order so the upload is a copy, then copied to the window by a
// framebuffer blit into the framebuffer bound for drawing, with nearest
// pixels (at 1:1 every window pixel is its image pixel byte for byte;
// another window size takes the image pixel under each window pixel). Neither blending nor texturing nor the matrices
// take part, and every binding and enable it changes is put back. Without
// framebuffer objects the texture is drawn on a window-filling quad
// instead. The window's context must be current.
void displayBgraImage(const uint8_t* bgra, size_t width, size_t height);

// displayBgraImage of an image of imageWidth x imageHeight instead: at
// another size than the window's the blit filters linearly.
void displayBgraImageSized(const uint8_t* bgra, size_t imageWidth, size_t imageHeight, size_t width, size_t height);

// displayBgraImage of the RGB image fb, widened on the OpenMP threads.
void displayImageCopied(const uint8_t* fb, size_t width, size_t height);

// displayImageCopied of an RGB image of imageWidth x imageHeight.
void displayImageSized(const uint8_t* fb, size_t imageWidth, size_t imageHeight, size_t width, size_t height);

// For an image that covers what lies under it (no blending with the
// window): the window's pixels and state as displayImage leaves them (raster
// position at the corner, pixel zoom, unpack alignment 1), by
// displayImageCopied when the window is the image's size, by displayImage
// otherwise.
void displayImageOpaque(const uint8_t* fb, size_t width, size_t height);

// 5 * clip(time - 19.8, 0, 0.2): nonzero and below 1 only for 19.8 < time < 20.
float blackoutLevel(float time);

// For 19.8 < time < 20, covers the window of width x height pixels with one
// zoomed black pixel whose alpha grows with time, at the current raster
// position (displayImage leaves it at the corner); leaves the pixel zoom at
// (width, height) then. Whether that
// darkens the window depends on the blending in force: with the spotlight's
// one-minus-destination-alpha over an opaque image it turns it all black.
void drawBlackout(float time, size_t width, size_t height);
