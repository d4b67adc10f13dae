// Fitting a picture of one size into a window of another, apart from OpenGL.
#pragma once

// Where a frame of frameWidth x frameHeight lands in a window of
// windowWidth x windowHeight: as large as fits with its aspect kept, centred,
// bars on two sides where the aspects differ. At least one pixel each way.
struct PixelBox {
    int x, y, width, height;
};
PixelBox letterbox(int frameWidth, int frameHeight, int windowWidth, int windowHeight);
