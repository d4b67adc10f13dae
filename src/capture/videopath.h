// Where --video may write, checked before the first frame: ffmpeg would
// otherwise replace whatever the path names.
#pragma once

#include <string>

// Returns 0 when path may be written; 2 with the reason when it is refused:
// it does not end in .mp4 (which also keeps the capture's own frames and
// audio.wav, and songs, out of ffmpeg's way), it is a link or not a regular
// file, or it exists and overwrite is false; 1 with the reason when its
// folder is missing or cannot be written.
int checkVideoPath(const std::string& path, bool overwrite, std::string* why);
