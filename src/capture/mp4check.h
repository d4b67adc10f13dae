// A finished MP4 as the capture checks it: ffmpeg can exit 0 after failing
// to write its trailer (the index), so its status alone does not say that
// the file plays.
#pragma once

#include <string>

// Whether path is a regular file whose top-level boxes run back to back to
// its last byte and include the file type, the media data and the index.
// Returns 1, or 0 with what is wrong in *why. Never blocks on a FIFO.
int mp4IsWhole(const char* path, std::string* why);
