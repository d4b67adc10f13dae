// Frames as PNG files.
#pragma once

#include <cstdint>
#include <string>

// Writes an RGB image whose rows run bottom first (as OpenGL reads them) to
// path as a PNG, top row first as viewers expect. Favours speed over size.
// Returns 1, or 0 with the reason in *error and no file left behind.
int writeRgbPng(const char* path, const uint8_t* rowsBottomFirst, int width, int height, std::string* error);
