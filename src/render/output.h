// The render command's PNG file: whole or not at all, never through a link.
#pragma once

#include <cstdint>
#include <string>

// 1 when path may be written: its folder exists, and path is absent or a
// regular file (an earlier picture is replaced). 0 with the reason for a
// symbolic link (never written through), a folder, a FIFO or another
// special file, or a missing folder. Checked before any work is done.
int checkOutputPath(const std::string& path, std::string* error);

// Writes the RGB image (rows bottom first) as a PNG to a new file in path's
// folder, then renames it to path: path holds the whole picture or what it
// held before. 0 with the reason, and no file left behind, on failure.
int writePngReplacing(const std::string& path, const uint8_t* rgbBottomFirst, int width, int height,
                      std::string* error);
